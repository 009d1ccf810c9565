/*
 * Converts a booking between the service's JSON and the struct, and answers three questions about
 * a booking already read. fromJson fills the fields through the JsonRead helpers; a value of the
 * wrong kind ends the reading with an exception, so callers get a whole booking or none. toJson
 * writes a narrower set of keys than fromJson reads, so the two are not exact mirrors. The
 * questions at the end work only on the stored fields and treat a blank id like a missing one.
 */
#include "BookingHistoryModel.h"

#include "models/JsonRead.h"

namespace {

using Json = nlohmann::ordered_json;

// The seat list under `key` when that key holds a list; none otherwise.
std::optional<std::vector<SeatDetailsModel>> seatsUnder(const Json &json, const char *key)
{
    const auto found = json.find(key);
    // A null, a text or an object under the key counts as no list instead of failing the booking,
    // which lets the caller go on to its other key.
    if (found == json.end() || !found->is_array())
        return std::nullopt;
    return JsonRead::recordList<SeatDetailsModel>(json, key);
}

} // namespace

BookingHistoryModel BookingHistoryModel::fromJson(const Json &json)
{
    using JsonRead::text;
    JsonRead::requireObject(json, "a booking");
    BookingHistoryModel booking;
    booking.id = text(json, {"id"});
    booking.bookingId = text(json, {"booking_id"});
    booking.tripId = text(json, {"trip_id"});
    booking.subtripId = text(json, {"subtrip_id"});
    booking.passanger_id = text(json, {"passanger_id"});
    booking.pick_location_id = text(json, {"pick_location_id"});
    booking.drop_location_id = text(json, {"drop_location_id"});
    booking.pick_stand_id = text(json, {"pick_stand_id"});
    // The second key counts only when the first is absent or null. With "pick_location_name" null
    // and "PickupLocation" "Central" the name is "Central"; an empty text under the first key is a
    // value and stays.
    booking.pickLocationName = text(json, {"pick_location_name", "PickupLocation"});
    booking.dropLocationName = text(json, {"drop_location_name", "PickDropLocation"});
    booking.drop_stand_id = text(json, {"drop_stand_id"});
    booking.price = text(json, {"price"});
    booking.discount = text(json, {"discount"});
    booking.roundtrip_discount = text(json, {"roundtrip_discount"});
    booking.totaltax = text(json, {"totaltax"});
    booking.paidamount = text(json, {"paidamount"});
    booking.pickStandName = text(json, {"pick_stand_name", "Pickupstand"});
    booking.pickStandTime = text(json, {"pick_stand_time", "PickupLocationTime"});
    booking.dropStandName = text(json, {"drop_stand_name", "PickDropstand"});
    booking.dropStandTime = text(json, {"drop_stand_time", "PickDropLocationTime"});
    booking.offerer = text(json, {"offerer"});
    booking.adult = text(json, {"adult"});
    booking.chield = text(json, {"chield"});
    booking.special = text(json, {"special"});
    booking.seatnumber = text(json, {"seatnumber"});
    booking.totalseat = text(json, {"totalseat"});
    booking.journeydata = text(json, {"journeydata"});
    booking.payment_status = text(json, {"payment_status"});
    booking.vehicle_id = text(json, {"vehicle_id"});
    booking.payment_detail = text(json, {"payment_detail"});
    booking.startime = text(json, {"startime"});
    booking.endtime = text(json, {"endtime"});
    booking.refund = text(json, {"refund"});
    // Taken in any kind, because text would refuse a bare number and the whole booking would fail
    // with it.
    booking.refund_amount = JsonRead::anyAsText(json, {"refund_amount"});
    booking.refund_status = text(json, {"refund_status"});
    // Some replies send the state as a number.
    booking.cancel_status = JsonRead::anyAsText(json, {"cancel_status"});

    // A preview of any other kind is skipped without an error. The field then stays empty and
    // cancellationPreviewCanCancel answers false.
    const auto preview = json.find("cancellation_preview");
    if (preview != json.end() && preview->is_object())
        booking.cancellationPreview = JsonRead::asDecoded(json, {"cancellation_preview"});

    booking.review_status = JsonRead::integer(json, "review_status");
    booking.bookingDate = text(json, {"booking_date", "created_at"});
    booking.facility = text(json, {"facility", "Facility"});
    booking.companyName = text(json, {"company_name"});
    booking.company_logo = text(json, {"company_logo"});
    booking.fullName = text(json, {"fullName"});
    booking.mobile = text(json, {"mobile"});
    // Checked like the others, though nothing keeps them.
    text(json, {"email"});
    text(json, {"privacy_policy"});

    booking.seatWithClass = seatsUnder(json, "seatwithClass");
    // Tried only when the first key gave no list. toJson writes the seats under this second key,
    // so a booking that was written out gets its seats back here.
    if (!booking.seatWithClass)
        booking.seatWithClass = seatsUnder(json, "seat_class");

    booking.returnBookingId = text(json, {"return_booking_id"});
    booking.outboundBookingId = text(json, {"outbound_booking_id"});
    // An absent or null leg leaves otherLeg empty, as for a one-way booking.
    if (const Json &leg = JsonRead::firstNonNull(json, {"other_leg"}); !leg.is_null()) {
        if (!leg.is_object())
            JsonRead::fail("\"other_leg\" must be an object, not " + JsonRead::kindName(leg));
        // A type_error from inside the leg is raised again with the key in front, so the message
        // tells a bad value in the leg from one in the booking itself. Other exceptions pass
        // through unchanged.
        try {
            booking.otherLeg = TicketLegLink::fromJson(leg);
        } catch (const Json::type_error &e) {
            JsonRead::fail("\"other_leg\": " + JsonRead::reason(e));
        }
    }
    return booking;
}

BookingHistoryModel::Json BookingHistoryModel::toJson() const
{
    using JsonRead::write;
    // ordered_json keeps keys in the order of insertion, so the order of these lines is the order
    // in the output.
    Json json = Json::object();
    json["id"] = write(id);
    json["booking_id"] = write(bookingId);
    json["trip_id"] = write(tripId);
    json["subtrip_id"] = write(subtripId);
    json["passanger_id"] = write(passanger_id);
    json["pick_location_id"] = write(pick_location_id);
    json["drop_location_id"] = write(drop_location_id);
    json["pick_location_name"] = write(pickLocationName);
    json["drop_location_name"] = write(dropLocationName);
    json["pick_stand_id"] = write(pick_stand_id);
    json["drop_stand_id"] = write(drop_stand_id);
    json["price"] = write(price);
    json["discount"] = write(discount);
    json["totaltax"] = write(totaltax);
    json["paidamount"] = write(paidamount);
    json["pick_stand_name"] = write(pickStandName);
    json["pick_stand_time"] = write(pickStandTime);
    json["drop_stand_time"] = write(dropStandTime);
    json["drop_stand_name"] = write(dropStandName);
    json["offerer"] = write(offerer);
    json["adult"] = write(adult);
    json["chield"] = write(chield);
    json["special"] = write(special);
    json["seatnumber"] = write(seatnumber);
    json["totalseat"] = write(totalseat);
    json["journeydata"] = write(journeydata);
    json["payment_status"] = write(payment_status);
    json["vehicle_id"] = write(vehicle_id);
    json["payment_detail"] = write(payment_detail);
    json["startime"] = write(startime);
    json["endtime"] = write(endtime);
    json["refund"] = write(refund);
    // Goes out as text whatever kind came in: a state read as the number 1 is written as "1".
    json["cancel_status"] = write(cancel_status);
    json["review_status"] = write(review_status);
    json["booking_date"] = write(bookingDate);
    json["facility"] = write(facility);
    json["company_name"] = write(companyName);
    json["company_logo"] = write(company_logo);
    if (seatWithClass)
        json["seat_class"] = write(*seatWithClass);
    // The link keys are left out when unset, unlike the fields above, which are written as null.
    // Only presence is tested, so a link holding an empty text is still written.
    if (returnBookingId)
        json["return_booking_id"] = write(returnBookingId);
    if (outboundBookingId)
        json["outbound_booking_id"] = write(outboundBookingId);
    if (otherLeg)
        json["other_leg"] = otherLeg->toJson();
    return json;
}

// Takes the first id that is not blank, from the other leg's own record, then the return id, then
// the outbound id. With a leg whose id is "  ", a return id " B7 " and an outbound id "A3", the
// result is "B7".
QString BookingHistoryModel::otherLegBookingId() const
{
    // Folds missing, empty and all-space ids into one empty text, so a single isEmpty test covers
    // the three cases.
    const auto named = [](const std::optional<QString> &id) { return id.value_or(QString()).trimmed(); };
    if (otherLeg && !named(otherLeg->bookingId).isEmpty())
        return named(otherLeg->bookingId);
    return named(returnBookingId).isEmpty() ? named(outboundBookingId) : named(returnBookingId);
}

// Decided by the two link ids alone; otherLeg is not looked at. An outbound id "A3" with no return
// id gives true. A booking with both ids, or with neither, gives false.
bool BookingHistoryModel::isWayBack() const
{
    return returnBookingId.value_or(QString()).trimmed().isEmpty()
        && !outboundBookingId.value_or(QString()).trimmed().isEmpty();
}

bool BookingHistoryModel::cancellationPreviewCanCancel() const
{
    // fromJson stores only objects, but the field is public and may be set elsewhere, so the kind
    // is checked again.
    if (!cancellationPreview || !cancellationPreview->is_object())
        return false;
    const auto canCancel = cancellationPreview->find("can_cancel");
    // The order of the tests matters: the iterator must be valid before it is read, and get<bool>
    // throws on anything but a boolean. A missing key, the number 1 and the text "true" all give
    // false.
    return canCancel != cancellationPreview->end() && canCancel->is_boolean() && canCancel->get<bool>();
}
