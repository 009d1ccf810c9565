#pragma once

#include "EndpointTable.h"

#include <QList>
#include <QString>

#include <optional>

// New accounts and password recovery, in the service's AccountStore (the
// one list sign-in reads): "passangers/signup" registers an account and
// refuses an e-mail or mobile number already taken with the "fail" shape
// ({"status": "fail", "error": {"login_email"|"login_mobile": text}});
// "website/emails/check/email/pass" issues a four-digit code and a slug per
// request (the mail carries the code; the store keeps its digest), and
// "website/emails/reset/pass" sets a new password only for the latest code
// of that address, within its time and tries.
class RegistrationEndpoints
{
public:
    static const QList<Endpoint> &rows();
};
