#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// What a cancellation did: the fee kept and the money going back. Each value
// in its text form, from the snake-case key or else its camel-case twin.
struct TicketCancelResultData
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> cancelFee;    // "cancel_fee", else "cancelFee"
    std::optional<QString> refundAmount; // "refund_amount", else "refundAmount"
    std::optional<QString> refundStatus; // "refund_status", else "refundStatus"

    // Fails with nlohmann's type_error only when the value is not an object.
    static TicketCancelResultData fromJson(const Json &json);
    // The snake-case keys, absent values as null.
    Json toJson() const;

    bool operator==(const TicketCancelResultData &) const = default;
};
