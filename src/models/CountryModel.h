#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// A country of the service's country list.
struct CountryModel
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> id;
    std::optional<QString> iso;
    std::optional<QString> name;
    std::optional<QString> nicename;
    std::optional<QString> iso3;
    std::optional<QString> numcode;
    std::optional<QString> phonecode;

    // Fails with nlohmann::json::type_error when a value is neither text nor null.
    static CountryModel fromJson(const Json &json);
    Json toJson() const;
};
