#pragma once

#include <QString>
#include <QVariantMap>
#include <nlohmann/json.hpp>
#include <optional>

// The app settings the booking service configures the app with. Every value
// is a text; colours are hex colour texts and "max_ticket" a whole number
// written as text.
class SettingModel
{
public:
    using Json = nlohmann::ordered_json;
    using Text = std::optional<QString>;

    Text language;
    Text headerlogo;
    Text favicon;
    Text footerlogo;
    Text logotext;
    Text apptitle;
    Text copyright;
    Text headercolor;
    Text footercolor;
    Text bottomfootercolor;
    Text buttoncolor;
    Text buttoncolorhover;
    Text buttontextcolor;
    Text fontfamely;
    Text taxType;
    Text maxTicket;
    Text country;
    Text timezone;
    Text currencyCountry;
    Text currencyCode;
    Text currencySymbol;

    // Null and missing keys give absent values; any value that is not a text
    // (a number, true or false, a list, an object) refuses the whole record
    // with Json::type_error, as does a record that is not an object.
    static SettingModel fromJson(const Json &object);
    // The 21 keys in the service's order, absent values as null.
    Json toJson() const;
    // The same keys for QML, absent values as undefined.
    QVariantMap toVariantMap() const;

    bool operator==(const SettingModel &) const = default;
};
