/*
 * Converts a booked seat between JSON and two texts, accepting numbers as well.
 */
#include "SeatDetailsModel.h"

#include "models/JsonRead.h"

SeatDetailsModel SeatDetailsModel::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "a booked seat");
    SeatDetailsModel seat;
    // A seat sent as the number 12 is held, and later written, as "12".
    seat.seatnumber = JsonRead::anyAsText(json, {"seatnumber"});
    seat.seatclass = JsonRead::anyAsText(json, {"seatclass"});
    return seat;
}

SeatDetailsModel::Json SeatDetailsModel::toJson() const
{
    Json json = Json::object();
    json["seatnumber"] = JsonRead::write(seatnumber);
    json["seatclass"] = JsonRead::write(seatclass);
    return json;
}
