#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// A pickup or drop point of a trip. Both lists share this record, so it does
// not remember whether its stand id came as "pickid" or "dropid".
struct TripPoint
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> id;
    std::optional<QString> time; // time of day, "h:mm a"
    std::optional<QString> place;
    std::optional<QString> standId;

    // Fails with nlohmann's type_error when a value is neither text nor null.
    static TripPoint fromJson(const Json &json);
    // Writes the stand id under "dropid" for either kind of point; reading
    // falls back to "dropid", so the id survives a round trip.
    Json toJson() const;

    bool operator==(const TripPoint &) const = default;
};
