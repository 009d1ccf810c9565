#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// One cancellation rule of a trip: the charge that applies so many hours
// before departure.
struct CancelationPolicy
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> charges;
    std::optional<QString> hours;

    // Fails with nlohmann's type_error when a value is neither text nor null.
    static CancelationPolicy fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const CancelationPolicy &) const = default;
};
