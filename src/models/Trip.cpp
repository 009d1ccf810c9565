/*
 * Maps an offer's trip to and from JSON, with the same four keys in both directions.
 */
#include "Trip.h"

#include "models/JsonRead.h"

Trip Trip::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "an offer trip");
    Trip trip;
    trip.id = JsonRead::text(json, {"id"});
    trip.name = JsonRead::text(json, {"name"});
    trip.from_location = JsonRead::text(json, {"from_location"});
    trip.to_location = JsonRead::text(json, {"to_location"});
    // A read that succeeds can still leave fields none, so users of a trip must test each one
    // before taking its value.
    return trip;
}

Trip::Json Trip::toJson() const
{
    Json json = Json::object();
    json["id"] = JsonRead::write(id);
    json["name"] = JsonRead::write(name);
    json["from_location"] = JsonRead::write(from_location);
    json["to_location"] = JsonRead::write(to_location);
    return json;
}
