#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// A leg of a route an offer applies to.
struct Subtrip
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> tripId; // "trip_id"
    std::optional<QString> from_location;
    std::optional<QString> to_location;
    std::optional<QString> departure_time;
    std::optional<QString> arrival_time;

    // Fails with nlohmann's type_error when a value is neither text nor null.
    static Subtrip fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const Subtrip &) const = default;
};
