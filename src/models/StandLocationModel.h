#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// A bus stand: a named place where trips board and drop passengers. Boarding
// and dropping points refer to it by its id.
struct StandLocationModel
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> createdAt; // "created_at", carried only
    std::optional<QString> updatedAt; // "updated_at", carried only
    std::optional<QString> deletedAt; // "deleted_at", carried only

    // Fails with nlohmann's type_error when the value is not an object or a
    // key holds something other than a text or null.
    static StandLocationModel fromJson(const Json &json);
    // Every key, absent values as null.
    Json toJson() const;

    bool operator==(const StandLocationModel &) const = default;
};
