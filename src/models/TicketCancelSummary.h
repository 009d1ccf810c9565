#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// The amounts of a cancellation preview. Each comes in its text form, from
// the snake-case key or else its camel-case twin.
struct TicketCancelSummary
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> ticketAmount; // "ticket_amount", else "ticketAmount"
    std::optional<QString> cancelFee;    // "cancel_fee", else "cancelFee"
    std::optional<QString> refundAmount; // "refund_amount", else "refundAmount"

    // Any kind of value is taken in its text form (50.0 stays "50.0").
    // Fails with nlohmann's type_error only when the value is not an object.
    static TicketCancelSummary fromJson(const Json &json);
    // The snake-case keys, absent values as null.
    Json toJson() const;

    // Whether the fee or the refund changed, compared as texts; the ticket's
    // own amount does not count.
    bool amountsDifferFrom(const TicketCancelSummary &other) const;

    bool operator==(const TicketCancelSummary &) const = default;
};
