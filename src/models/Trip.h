#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// A route an offer applies to, by location names.
struct Trip
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> from_location;
    std::optional<QString> to_location;

    // Fails with nlohmann's type_error when a value is neither text nor null.
    static Trip fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const Trip &) const = default;
};
