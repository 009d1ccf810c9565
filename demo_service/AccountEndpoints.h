#pragma once

#include "AccountStore.h"
#include "EndpointTable.h"

#include <QList>

#include <optional>

// The account endpoints of the local booking service, over its AccountStore:
// sign-in by e-mail or mobile number and password (a fresh session token
// each time), the signed-in passenger's profile, the password change, and
// the registration of a device for pushes. Every one but the sign-in needs
// a token the service issued (401 otherwise) and acts for its owner only.
class AccountEndpoints
{
public:
    static const QList<Endpoint> &rows();

    // The 401 every token-only endpoint answers without a valid session.
    static EndpointReply needsSession();

    // The sign-in in two halves around its password digest, which the
    // service works out off its request thread: the first either answers
    // (a refusal) or leaves the digest to check; the second answers with
    // its outcome.
    struct LoginStart
    {
        std::optional<EndpointReply> reply;
        std::optional<AccountStore::PendingSignIn> pending;
        QString password;
    };
    static LoginStart beginLogin(const EndpointCall &call);
    static EndpointReply finishLogin(const EndpointCall &call, const AccountStore::PendingSignIn &pending, bool matched);
};
