#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// An operator an offer applies to.
struct Company
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> id;   // any kind, in its text form
    std::optional<QString> logo;
    Json contact_number;         // as decoded; null when absent
    Json email;                  // as decoded; null when absent
    std::optional<QString> name; // "company_name", else "name", else "companyName"

    // Fails with nlohmann's type_error when "logo" or the name is not a text.
    static Company fromJson(const Json &json);
    // The name is always written under "company_name".
    Json toJson() const;

    bool operator==(const Company &) const = default;
};
