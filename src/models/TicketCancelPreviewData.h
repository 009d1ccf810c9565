#pragma once

#include "models/TicketCancelSummary.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// The service's answer to "what would cancelling this ticket cost".
struct TicketCancelPreviewData
{
    using Json = nlohmann::ordered_json;

    // Only the truth value true allows it: "true", 1 or no key do not.
    bool canCancel = false;
    // None unless "summary" is an object.
    std::optional<TicketCancelSummary> summary;
    // Why it cannot be cancelled (a code such as "journey_passed"), in its
    // text form.
    std::optional<QString> reason;
    // None unless "global_cancellation_policy" is an object.
    std::optional<Json> global_cancellation_policy;

    // Fails with nlohmann's type_error only when the value is not an object
    // (or a kept object nests beyond what any reply does).
    static TicketCancelPreviewData fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const TicketCancelPreviewData &) const = default;
};
