#pragma once

#include "models/NotificationItem.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// The notification-list reply; the home page's bell reads its unread count.
struct NotificationResponse
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> status;
    std::optional<NotificationItem> data; // none when "data" is absent or null

    // Fails with nlohmann's type_error when "status" is not a text, "data" is
    // not an object, or the data does not decode.
    static NotificationResponse fromJson(const Json &json);
    // "data" only when present.
    Json toJson() const;

    bool operator==(const NotificationResponse &) const = default;
};
