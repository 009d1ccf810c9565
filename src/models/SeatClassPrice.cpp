/*
 * Converts one seat class's fare between JSON and optional texts, taking the three plain fields
 * strictly and the two computed amounts in whatever kind they come.
 */
#include "SeatClassPrice.h"

#include "models/JsonRead.h"

#include <utility>

// The parameters share the members' names: inside each initializer's parentheses the name means
// the parameter, which is moved from.
SeatClassPrice::SeatClassPrice(std::optional<QString> seatClass, std::optional<QString> seatClassId,
                               std::optional<QString> fare, std::optional<QString> discountAmount,
                               std::optional<QString> finalFare)
    : seatClass(std::move(seatClass))
    , seatClassId(std::move(seatClassId))
    , fare(std::move(fare))
    , discountAmount(std::move(discountAmount))
    , finalFare(std::move(finalFare))
{
}

SeatClassPrice SeatClassPrice::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "a seat-class fare");
    SeatClassPrice price;
    price.seatClass = JsonRead::text(json, {"seatClass"});
    price.seatClassId = JsonRead::text(json, {"seatClassId"});
    price.fare = JsonRead::text(json, {"fare"});
    // Read raw first and then put into text form, so a number does not fail the record.
    price.discountAmount = JsonRead::textForm(JsonRead::asDecoded(json, {"discountAmount"}));
    // Takes the same path as the discount, so a missing final fare also reads as the text "null".
    // The key starts with a capital F, unlike the others.
    price.finalFare = JsonRead::textForm(JsonRead::asDecoded(json, {"FinalFare"}));
    return price;
}

SeatClassPrice::Json SeatClassPrice::toJson() const
{
    Json json = Json::object();
    json["seatClass"] = JsonRead::write(seatClass);
    json["seatClassId"] = JsonRead::write(seatClassId);
    json["fare"] = JsonRead::write(fare);
    json["discountAmount"] = JsonRead::write(discountAmount);
    json["FinalFare"] = JsonRead::write(finalFare);
    return json;
}
