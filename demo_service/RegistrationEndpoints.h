#pragma once

#include "EndpointTable.h"

#include <QList>
#include <QString>

#include <optional>

// New accounts and password recovery: "passangers/signup" registers an
// account and refuses an e-mail or mobile number already taken with the
// "fail" shape ({"status": "fail", "error": {"login_email"|"login_mobile":
// text}}); "website/emails/check/email/pass" issues a four-digit code and a
// slug per request, and "website/emails/reset/pass" sets a new password only
// for the latest code of that address. Each running service (by its origin)
// keeps its own accounts and codes; the sample passenger is always known.
class RegistrationEndpoints
{
public:
    static const QList<Endpoint> &rows();

    struct Account
    {
        QString email;
        QString mobile;
        QString password;
        QString firstName;
        QString lastName;
    };
    // The account of that e-mail address at the service at `origin`.
    static std::optional<Account> account(const QString &origin, const QString &email);
    // The code the last recovery request for that address was given (what
    // the passenger would read in the mail); none when none is pending.
    static std::optional<QString> latestRecoveryCode(const QString &origin, const QString &email);
    static void forget(const QString &origin);
};
