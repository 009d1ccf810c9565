/*
 * Decodes the notification list with its counts, writes it back, and turns the unread count into
 * an integer on request. The counts stay JSON numbers in between, so one sent as 3.0 is written as
 * a real again; unreadCountValue converts a copy and gives null instead of failing.
 */
#include "NotificationItem.h"

#include "models/JsonRead.h"

#include <cmath>
#include <cstdint>
#include <limits>

NotificationItem NotificationItem::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "the notification list");
    NotificationItem item;
    item.notifications = JsonRead::recordList<Notifications>(json, "notifications");
    item.unreadCount = JsonRead::number(json, "unread_count");
    item.totalCount = JsonRead::number(json, "total_count");
    item.limit = JsonRead::number(json, "limit");
    item.offset = JsonRead::number(json, "offset");
    return item;
}

NotificationItem::Json NotificationItem::toJson() const
{
    Json json = Json::object();
    if (notifications)
        json["notifications"] = JsonRead::write(*notifications);
    json["unread_count"] = unreadCount;
    json["total_count"] = totalCount;
    json["limit"] = limit;
    json["offset"] = offset;
    return json;
}

std::optional<qint64> NotificationItem::unreadCountValue() const
{
    // Tested first because is_number_integer is also true for unsigned values. One above the
    // signed 64-bit maximum gives null and does not wrap negative.
    if (unreadCount.is_number_unsigned())
        return unreadCount.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max())
            ? std::optional<qint64>(unreadCount.get<qint64>())
            : std::nullopt;
    if (unreadCount.is_number_integer())
        return unreadCount.get<qint64>();
    // 3.0 gives 3, while 2.5 gives null.
    if (unreadCount.is_number_float()) {
        const double value = unreadCount.get<double>();
        // Beyond 2^53 a double no longer holds a count exactly.
        if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) <= 9007199254740992.0)
            return qint64(value);
    }
    return std::nullopt;
}
