#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// One search location: where a trip can start or end.
struct CountryWiseAreaModel
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<QString> deletedAt;
    Json uniqueid; // kept exactly as sent

    // Fails with nlohmann::json::type_error when a text field holds another kind.
    static CountryWiseAreaModel fromJson(const Json &json);
    Json toJson() const;

    QString nameOrEmpty() const { return name.value_or(QString()); }
};
