#pragma once

#include "AccountStore.h"
#include "EndpointTable.h"

#include <QList>

// The account endpoints of the local booking service, over its AccountStore:
// sign-in by e-mail or mobile number and password (a fresh session token
// each time), the signed-in passenger's profile, the password change, and
// the registration of a device for pushes. Every one but the sign-in needs
// a token the service issued (401 otherwise) and acts for its owner only.
// The sign-in and the password change work out their password digests off
// the service's request thread (see PasswordWork).
class AccountEndpoints
{
public:
    static const QList<Endpoint> &rows();

    // The 401 every token-only endpoint answers without a valid session.
    static EndpointReply needsSession();
};
