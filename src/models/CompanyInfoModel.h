#pragma once

#include <QString>
#include <QVariantMap>
#include <nlohmann/json.hpp>
#include <optional>

// One operator information page (about, privacy policy, cookies, terms, the
// FAQ page) or one FAQ question, as the booking service publishes it.
struct CompanyInfoModel
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> id;
    std::optional<QString> title;
    std::optional<QString> question;
    std::optional<QString> sub_title;
    std::optional<QString> description; // an HTML fragment
    std::optional<QString> created_at;
    std::optional<QString> updated_at;
    std::optional<QString> deleted_at;

    // Every value must be a text or null; anything else (a numeric "id")
    // fails with nlohmann's type_error, as does a value that is not an object.
    static CompanyInfoModel fromJson(const Json &json);
    // The eight keys in the order above, empty fields as null.
    Json toJson() const;
    // The same for screens, empty fields left out.
    QVariantMap toVariantMap() const;

    bool operator==(const CompanyInfoModel &) const = default;
};
