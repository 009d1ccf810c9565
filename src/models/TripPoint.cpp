/*
 * Converts a pickup or drop point between JSON and one shared record, merging the two stand id
 * keys into a single field.
 */
#include "TripPoint.h"

#include "models/JsonRead.h"

TripPoint TripPoint::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "a trip point");
    TripPoint point;
    point.id = JsonRead::text(json, {"id"});
    point.time = JsonRead::text(json, {"time"});
    point.place = JsonRead::text(json, {"place"});
    // "pickid" is tried first. A point read with "pickid": "7" is written as "dropid": "7" and
    // reads back with the same stand id.
    point.standId = JsonRead::text(json, {"pickid", "dropid"});
    return point;
}

TripPoint::Json TripPoint::toJson() const
{
    Json json = Json::object();
    json["id"] = JsonRead::write(id);
    json["time"] = JsonRead::write(time);
    json["place"] = JsonRead::write(place);
    json["dropid"] = JsonRead::write(standId);
    return json;
}
