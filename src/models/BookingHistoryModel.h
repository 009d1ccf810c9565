#pragma once

#include "models/SeatDetailsModel.h"
#include "models/TicketLegLink.h"

#include <QString>
#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

// A passenger's booking (ticket), as the ticket list, the ticket details, the
// payment confirmation and the pay-later reply carry it. Every value is
// optional and travels as text; an absent key and null read the same.
//
// Several names have a second key, read only when the first is absent or
// null (the ticket list and the confirmation name them differently).
struct BookingHistoryModel
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> id; // the ticket id of the cancellation requests
    std::optional<QString> bookingId;
    std::optional<QString> tripId;
    std::optional<QString> subtripId;
    std::optional<QString> passanger_id;
    std::optional<QString> pick_location_id;
    std::optional<QString> drop_location_id;
    std::optional<QString> pickLocationName; // "pick_location_name", else "PickupLocation"
    std::optional<QString> dropLocationName; // "drop_location_name", else "PickDropLocation"
    std::optional<QString> pick_stand_id;
    std::optional<QString> drop_stand_id;
    std::optional<QString> price;
    std::optional<QString> discount;
    std::optional<QString> roundtrip_discount;
    std::optional<QString> totaltax;
    std::optional<QString> paidamount;
    std::optional<QString> pickStandName; // "pick_stand_name", else "Pickupstand"
    std::optional<QString> pickStandTime; // "pick_stand_time", else "PickupLocationTime"
    std::optional<QString> dropStandName; // "drop_stand_name", else "PickDropstand"
    std::optional<QString> dropStandTime; // "drop_stand_time", else "PickDropLocationTime"
    std::optional<QString> offerer;
    std::optional<QString> adult;
    std::optional<QString> chield;
    std::optional<QString> special;
    std::optional<QString> seatnumber; // all seat numbers in one text
    std::optional<QString> totalseat;
    std::optional<QString> journeydata; // a date, with or without a time
    std::optional<QString> payment_status;
    std::optional<QString> vehicle_id;
    std::optional<QString> payment_detail;
    std::optional<QString> startime;
    std::optional<QString> endtime;
    std::optional<QString> refund; // "1" when refunded
    std::optional<QString> refund_amount; // what was refunded, as the service writes amounts
    std::optional<QString> refund_status; // "refunded", "processing", ...
    // "0" or none while active, "1" when cancelled; any kind, in its text form.
    std::optional<QString> cancel_status;
    std::optional<QString> bookingDate; // "booking_date", else "created_at"
    std::optional<qint64> review_status;
    std::optional<QString> facility; // "facility", else "Facility"
    std::optional<QString> companyName;
    std::optional<QString> company_logo;
    std::optional<QString> fullName;
    std::optional<QString> mobile;
    // The ticket list's preview of a cancellation; kept only when an object.
    std::optional<Json> cancellationPreview;
    // "seatwithClass" when a list, else "seat_class" when a list, else none.
    std::optional<std::vector<SeatDetailsModel>> seatWithClass;
    // The legs of a return trip name each other: the outbound ticket its way
    // back's booking id, the way back its outbound's. A one-way booking, or
    // one kept from before the legs were linked, has neither.
    std::optional<QString> returnBookingId; // "return_booking_id"
    std::optional<QString> outboundBookingId; // "outbound_booking_id"
    // The other leg as it stands now; an object or null, anything else fails.
    std::optional<TicketLegLink> otherLeg; // "other_leg"

    // Fails with nlohmann's type_error when a text key holds anything but a
    // text or null, "review_status" is not a whole number, or an entry of the
    // seat list taken is not an object.
    static BookingHistoryModel fromJson(const Json &json);
    // The keys the tickets road reads back. It leaves out "roundtrip_discount",
    // "fullName", "mobile" and "cancellation_preview", writes the seats
    // under "seat_class" only when there is a seat list, and the legs'
    // links only when there are any.
    Json toJson() const;

    // The booking id of the other leg of a return trip; empty for a one-way booking.
    QString otherLegBookingId() const;
    // This ticket is the way back of a return trip (the other leg is the outbound one).
    bool isWayBack() const;

    // The list's preview says the ticket can be cancelled (the truth value,
    // never a text "true").
    bool cancellationPreviewCanCancel() const;

    bool operator==(const BookingHistoryModel &) const = default;
};
