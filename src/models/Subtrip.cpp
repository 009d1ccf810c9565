/*
 * Converts an offer's subtrip between JSON and a record of optional texts. Reading and writing use
 * the same seven keys, so a value read from a key goes back under that key.
 */
#include "Subtrip.h"

#include "models/JsonRead.h"

Subtrip Subtrip::fromJson(const Json &json)
{
    // Checked first, so that a list or a plain value is refused before any key is looked up in it.
    JsonRead::requireObject(json, "an offer subtrip");
    Subtrip subtrip;
    subtrip.id = JsonRead::text(json, {"id"});
    subtrip.name = JsonRead::text(json, {"name"});
    subtrip.tripId = JsonRead::text(json, {"trip_id"});
    subtrip.from_location = JsonRead::text(json, {"from_location"});
    subtrip.to_location = JsonRead::text(json, {"to_location"});
    subtrip.departure_time = JsonRead::text(json, {"departure_time"});
    subtrip.arrival_time = JsonRead::text(json, {"arrival_time"});
    return subtrip;
}

Subtrip::Json Subtrip::toJson() const
{
    Json json = Json::object();
    json["id"] = JsonRead::write(id);
    json["name"] = JsonRead::write(name);
    json["trip_id"] = JsonRead::write(tripId);
    json["from_location"] = JsonRead::write(from_location);
    json["to_location"] = JsonRead::write(to_location);
    json["departure_time"] = JsonRead::write(departure_time);
    json["arrival_time"] = JsonRead::write(arrival_time);
    return json;
}
