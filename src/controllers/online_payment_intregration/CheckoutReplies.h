#pragma once

#include "repository/HttpClient.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// How the check-out's roads read the booking service's replies: the
// envelope's words and the text to show for a request or a body that failed.
class CheckoutReplies
{
public:
    using Json = nlohmann::ordered_json;

    // The decoded body of a reply, or none with `failure` set to what the
    // passenger is told.
    static std::optional<Json> decoded(const HttpResult &result, const QString &label, QString &failure);
    // A field as text (trimmed), empty when missing or null.
    static QString textAt(const Json &reply, const char *key);
    static bool statusIsSuccess(const Json &reply);
    static bool responseIs200(const Json &reply);
};
