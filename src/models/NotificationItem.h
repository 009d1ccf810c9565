#pragma once

#include "models/Notifications.h"

#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

// The "data" of the notification-list reply: the notifications and the counts.
struct NotificationItem
{
    using Json = nlohmann::ordered_json;

    std::optional<std::vector<Notifications>> notifications; // none when absent or null
    // The counts are JSON numbers kept as sent (whole or real), null when absent.
    Json unreadCount;
    Json totalCount;
    Json limit;
    Json offset;

    // Fails with nlohmann's type_error when a count is not a number,
    // "notifications" is not a list, or one of its elements does not decode.
    static NotificationItem fromJson(const Json &json);
    // "notifications" only when present.
    Json toJson() const;

    // The unread count for the badge: a whole number, or a real without a
    // fraction; null otherwise.
    std::optional<qint64> unreadCountValue() const;

    bool operator==(const NotificationItem &) const = default;
};
