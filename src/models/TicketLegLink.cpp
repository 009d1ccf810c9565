/*
 * Carries the other leg of a return trip from JSON into a record, and from there back to JSON or
 * into a booking. fromJson, toJson and asBooking each list the same thirteen fields by hand, so a
 * new field has to be added to all three or it is silently dropped on one of these paths.
 */
#include "TicketLegLink.h"

#include "models/BookingHistoryModel.h"
#include "models/JsonRead.h"

TicketLegLink TicketLegLink::fromJson(const Json &json)
{
    using JsonRead::text;
    JsonRead::requireObject(json, "the other leg");
    TicketLegLink leg;
    leg.bookingId = text(json, {"booking_id"});
    leg.pickLocationName = text(json, {"pick_location_name"});
    leg.dropLocationName = text(json, {"drop_location_name"});
    leg.pickStandName = text(json, {"pick_stand_name"});
    leg.pickStandTime = text(json, {"pick_stand_time"});
    leg.journeydata = text(json, {"journeydata"});
    leg.startime = text(json, {"startime"});
    leg.endtime = text(json, {"endtime"});
    leg.paidamount = text(json, {"paidamount"});
    leg.payment_status = text(json, {"payment_status"});
    // This key and "refund_amount" accept any kind of value, while a number under "paidamount"
    // makes the whole read fail.
    leg.cancel_status = JsonRead::anyAsText(json, {"cancel_status"});
    leg.refund = text(json, {"refund"});
    leg.refund_amount = JsonRead::anyAsText(json, {"refund_amount"});
    return leg;
}

TicketLegLink::Json TicketLegLink::toJson() const
{
    using JsonRead::write;
    // An ordered_json keeps insertion order, so the order of the assignments below is the order of
    // the keys in the output.
    Json json = Json::object();
    json["booking_id"] = write(bookingId);
    json["pick_location_name"] = write(pickLocationName);
    json["drop_location_name"] = write(dropLocationName);
    json["pick_stand_name"] = write(pickStandName);
    json["pick_stand_time"] = write(pickStandTime);
    json["journeydata"] = write(journeydata);
    json["startime"] = write(startime);
    json["endtime"] = write(endtime);
    json["paidamount"] = write(paidamount);
    json["payment_status"] = write(payment_status);
    json["cancel_status"] = write(cancel_status);
    json["refund"] = write(refund);
    json["refund_amount"] = write(refund_amount);
    return json;
}

// Copies the fields one to one into a fresh booking, whose other members keep their defaults. The
// result is independent of this leg. The header only forward-declares BookingHistoryModel, so
// callers need its full definition to use the result.
BookingHistoryModel TicketLegLink::asBooking() const
{
    BookingHistoryModel booking;
    booking.bookingId = bookingId;
    booking.pickLocationName = pickLocationName;
    booking.dropLocationName = dropLocationName;
    booking.pickStandName = pickStandName;
    booking.pickStandTime = pickStandTime;
    booking.journeydata = journeydata;
    booking.startime = startime;
    booking.endtime = endtime;
    booking.paidamount = paidamount;
    booking.payment_status = payment_status;
    booking.cancel_status = cancel_status;
    booking.refund = refund;
    booking.refund_amount = refund_amount;
    return booking;
}
