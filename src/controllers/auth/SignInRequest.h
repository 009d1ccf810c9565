#pragma once

#include "repository/HttpClient.h"

#include <QString>
#include <nlohmann/json.hpp>

// The sign-in request and the reading of its reply, shared by the password
// sign-in of the sign-in screen and the biometric sign-in.
class SignInRequest
{
public:
    using Json = nlohmann::ordered_json;

    // Whether the identifier is an e-mail address (else a mobile number).
    static bool isEmail(const QString &identifier);
    // {"userid", "password", "type", "device_id"}: the identifier trimmed,
    // the password exactly as typed (blanks at either end are part of it),
    // and the installation's device id kept with the preferences
    // (UserPreferences::signInDeviceId), left out when there is none.
    static Json body(const QString &identifier, const QString &password);

    struct Reply
    {
        enum class Kind {
            Accepted,   // a token came: `token`, `userId` ("" when the reply named none)
            NoToken,    // accepted without a usable token ("data" absent, or not a text)
            Refused,    // the service said no: `message` ("" when it gave none)
            Unreadable  // no reply, or a body that is not a JSON object: `message` says why
        };
        Kind kind = Kind::Unreadable;
        QString token;
        QString userId;
        QString message;
        int statusCode = 0; // the HTTP status of a reply that came
        // NoToken because "data" held something other than text (a number,
        // a list): a fault of the reply rather than a refusal.
        bool dataNotText = false;
    };
    // Accepted only with status 200, 201 or 202, "status" "success" and
    // "response" the number 200.
    static Reply read(const HttpResult &result);
    // The title a refusal is shown under, by what the service said: wrong
    // credentials, too many attempts, a refused request; a fault of the
    // service itself (5xx, or no status) stays a server error.
    static QString refusalTitle(const Reply &reply);
};
