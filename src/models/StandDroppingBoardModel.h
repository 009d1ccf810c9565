#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// A boarding or a dropping point of a subtrip: a stand and the bus's time
// there. Both lists share this record.
struct StandDroppingBoardModel
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> id;
    std::optional<QString> tripId;  // "trip_id"
    std::optional<QString> standId; // "stand_id": a StandLocationModel id
    std::optional<QString> time;    // as the service writes it
    std::optional<QString> type;    // carried only
    std::optional<QString> detail;  // a description of the place
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<QString> deletedAt;

    // Fails with nlohmann's type_error when the value is not an object or a
    // key holds something other than a text or null.
    static StandDroppingBoardModel fromJson(const Json &json);
    // Every key, absent values as null.
    Json toJson() const;

    bool operator==(const StandDroppingBoardModel &) const = default;
};
