#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

struct BookingHistoryModel;

// What one leg's ticket of a return trip says of the other leg ("other_leg"
// of the ticket list, the details and the confirmation): its booking id,
// places, date and times, what it was paid and its state now. Every value is
// optional and travels as text, as in the booking itself.
struct TicketLegLink
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> bookingId;
    std::optional<QString> pickLocationName;
    std::optional<QString> dropLocationName;
    std::optional<QString> pickStandName;
    std::optional<QString> pickStandTime;
    std::optional<QString> journeydata;
    std::optional<QString> startime;
    std::optional<QString> endtime;
    std::optional<QString> paidamount;
    std::optional<QString> payment_status;
    std::optional<QString> cancel_status; // any kind, in its text form
    std::optional<QString> refund;
    std::optional<QString> refund_amount; // any kind, in its text form

    // Fails with nlohmann's type_error when the value is not an object or a
    // text key holds anything but a text or null.
    static TicketLegLink fromJson(const Json &json);
    Json toJson() const;

    // The leg as a booking of its own, for the rules that read one (its
    // status, its date).
    BookingHistoryModel asBooking() const;

    bool operator==(const TicketLegLink &) const = default;
};
