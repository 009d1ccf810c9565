/*
 * Decodes a promotion from the service's JSON and encodes it again under the same keys. Decoding
 * is strict for texts, lists and the active flag, where a wrong kind fails the whole offer, but
 * tolerant for the id and the numeric fields. Companies, trips and subtrips are decoded as nested
 * records of their own types. Both directions spell out the key list by hand, so a new field needs
 * a line in each.
 */
#include "Offer.h"

#include "models/JsonRead.h"

Offer Offer::fromJson(const Json &json)
{
    using JsonRead::lenientWholeNumber;
    using JsonRead::text;
    JsonRead::requireObject(json, "an offer");
    Offer offer;
    // Any kind is accepted here and turned into text, so a numeric id 7 is held as "7" and
    // compares equal to one sent as a text.
    offer.id = JsonRead::anyAsText(json, {"id"});
    offer.code = text(json, {"code"});
    offer.title = text(json, {"title"});
    offer.description = text(json, {"description"});
    offer.start_date = text(json, {"start_date"});
    offer.end_date = text(json, {"end_date"});
    offer.booking_start_date = text(json, {"booking_start_date"});
    offer.booking_end_date = text(json, {"booking_end_date"});
    offer.travel_start_date = text(json, {"travel_start_date"});
    offer.travel_end_date = text(json, {"travel_end_date"});
    // These six reads never fail the offer: 10 and "10" both give 10, while 10.0 or a word leaves
    // the field null.
    offer.min_passengers = lenientWholeNumber(json, "min_passengers");
    offer.discount = lenientWholeNumber(json, "discount");
    offer.discount_type = lenientWholeNumber(json, "discount_type");
    offer.discount_cap = lenientWholeNumber(json, "discount_cap");
    offer.min_discount = lenientWholeNumber(json, "min_discount");
    offer.max_discount = lenientWholeNumber(json, "max_discount");
    offer.terms_conditions = text(json, {"terms_conditions"});
    offer.offer_image = text(json, {"offer_image"});
    offer.seat_classes = JsonRead::textList(json, "seat_classes");
    offer.trip_categories = JsonRead::textList(json, "trip_categories");
    // A missing list becomes an empty vector, so callers can loop without a check; an element of
    // the wrong kind still fails the whole offer.
    offer.companies = JsonRead::recordListOrEmpty<Company>(json, "companies");
    offer.trips = JsonRead::recordListOrEmpty<Trip>(json, "trips");
    offer.subtrips = JsonRead::recordListOrEmpty<Subtrip>(json, "subtrips");
    offer.isActive = JsonRead::boolean(json, "is_active");
    offer.created_at = text(json, {"created_at"});
    offer.updated_at = text(json, {"updated_at"});
    return offer;
}

Offer::Json Offer::toJson() const
{
    using JsonRead::write;
    Json json = Json::object();
    json["id"] = write(id);
    json["code"] = write(code);
    json["title"] = write(title);
    json["description"] = write(description);
    json["start_date"] = write(start_date);
    json["end_date"] = write(end_date);
    json["booking_start_date"] = write(booking_start_date);
    json["booking_end_date"] = write(booking_end_date);
    json["travel_start_date"] = write(travel_start_date);
    json["travel_end_date"] = write(travel_end_date);
    // The field holds just the number or nothing, so whether the service sent 5 or "5" can no
    // longer be told here, and an unreadable value comes out as absent.
    json["min_passengers"] = write(min_passengers);
    json["discount"] = write(discount);
    json["discount_type"] = write(discount_type);
    json["discount_cap"] = write(discount_cap);
    json["min_discount"] = write(min_discount);
    json["max_discount"] = write(max_discount);
    json["terms_conditions"] = write(terms_conditions);
    json["offer_image"] = write(offer_image);
    json["seat_classes"] = write(seat_classes);
    json["trip_categories"] = write(trip_categories);
    json["companies"] = write(companies);
    json["trips"] = write(trips);
    json["subtrips"] = write(subtrips);
    // The one key here that differs from its member's name; it must stay the same as the key
    // fromJson reads.
    json["is_active"] = write(isActive);
    json["created_at"] = write(created_at);
    json["updated_at"] = write(updated_at);
    return json;
}
