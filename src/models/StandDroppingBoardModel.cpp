/*
 * Converts a boarding or dropping point between JSON and its struct, with nine optional texts that
 * keep the same keys in both directions.
 */
#include "StandDroppingBoardModel.h"

#include "models/JsonRead.h"

StandDroppingBoardModel StandDroppingBoardModel::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "a boarding or dropping point");
    StandDroppingBoardModel point;
    point.id = JsonRead::text(json, {"id"});
    // From here some members drop the underscore of their key, so the pairs have to be matched by
    // hand with those in toJson().
    point.tripId = JsonRead::text(json, {"trip_id"});
    point.standId = JsonRead::text(json, {"stand_id"});
    // Taken as text without parsing, so a time in an unexpected format is kept as it came and does
    // not fail the record.
    point.time = JsonRead::text(json, {"time"});
    point.type = JsonRead::text(json, {"type"});
    point.detail = JsonRead::text(json, {"detail"});
    point.createdAt = JsonRead::text(json, {"created_at"});
    point.updatedAt = JsonRead::text(json, {"updated_at"});
    point.deletedAt = JsonRead::text(json, {"deleted_at"});
    return point;
}

StandDroppingBoardModel::Json StandDroppingBoardModel::toJson() const
{
    // Starting from object() fixes the kind, and ordered_json keeps the keys in the order they are
    // added below.
    Json json = Json::object();
    json["id"] = JsonRead::write(id);
    json["trip_id"] = JsonRead::write(tripId);
    json["stand_id"] = JsonRead::write(standId);
    json["time"] = JsonRead::write(time);
    json["type"] = JsonRead::write(type);
    json["detail"] = JsonRead::write(detail);
    json["created_at"] = JsonRead::write(createdAt);
    json["updated_at"] = JsonRead::write(updatedAt);
    json["deleted_at"] = JsonRead::write(deletedAt);
    return json;
}
