/*
 * Decodes the reply around the notification list: the status first, then "data" through
 * NotificationItem, where a failure in either refuses the whole reply.
 */
#include "NotificationResponse.h"

#include "models/JsonRead.h"

NotificationResponse NotificationResponse::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "the notification reply");
    NotificationResponse response;
    response.status = JsonRead::text(json, {"status"});
    const auto &data = JsonRead::firstNonNull(json, {"data"});
    if (!data.is_null()) {
        try {
            response.data = NotificationItem::fromJson(data);
        } catch (const Json::type_error &e) {
            // Thrown again with its place added, as in "data": "limit" must be a number, not a
            // text.
            JsonRead::fail("\"data\": " + JsonRead::reason(e));
        }
    }
    return response;
}

NotificationResponse::Json NotificationResponse::toJson() const
{
    Json json = Json::object();
    json["status"] = JsonRead::write(status);
    if (data)
        json["data"] = data->toJson();
    return json;
}
