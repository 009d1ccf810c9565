/*
 * Converts one notification between JSON and its struct: decoding refuses a value that is not an
 * object and then reads eleven keys by name, and encoding puts the same keys back in the same
 * order.
 */
#include "Notifications.h"

#include "models/JsonRead.h"

Notifications Notifications::fromJson(const Json &json)
{
    using JsonRead::text;
    JsonRead::requireObject(json, "a notification");
    Notifications n;
    n.id = text(json, {"id"});
    n.notification_id = text(json, {"notification_id"});
    n.user_id = text(json, {"user_id"});
    n.is_read = text(json, {"is_read"});
    // Kept as JSON because it may be a text or a flag, and the text reader used for the other keys
    // would refuse a flag.
    n.read_at = JsonRead::asDecoded(json, {"read_at"});
    n.sent_at = text(json, {"sent_at"});
    n.created_at = text(json, {"created_at"});
    n.updated_at = text(json, {"updated_at"});
    n.subject = text(json, {"subject"});
    n.message = text(json, {"message"});
    n.notification_date = text(json, {"notification_date"});
    return n;
}

Notifications::Json Notifications::toJson() const
{
    using JsonRead::write;
    Json json = Json::object();
    json["id"] = write(id);
    json["notification_id"] = write(notification_id);
    json["user_id"] = write(user_id);
    json["is_read"] = write(is_read);
    // Already JSON, so it is assigned without write() and keeps the kind it arrived in.
    json["read_at"] = read_at;
    json["sent_at"] = write(sent_at);
    json["created_at"] = write(created_at);
    json["updated_at"] = write(updated_at);
    json["subject"] = write(subject);
    json["message"] = write(message);
    json["notification_date"] = write(notification_date);
    return json;
}
