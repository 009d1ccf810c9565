/*
 * Reads and writes the app settings through one table that pairs each key with a pointer to its
 * member. fromJson, toJson and toVariantMap all loop over it, so a setting is added by declaring
 * the member, adding a row and raising the count in the assertion. Decoding fills a local model
 * and throws at the first wrong value, so a caller never receives a half-read record.
 */
#include "SettingModel.h"

#include <string>

namespace {

using Json = SettingModel::Json;
using SettingMember = SettingModel::Text SettingModel::*;

struct SettingKey
{
    const char *name;
    SettingMember member;
};

// In the order the service sends them and the cache keeps them.
constexpr SettingKey settingKeys[] = {
    {"language", &SettingModel::language},
    {"headerlogo", &SettingModel::headerlogo},
    {"favicon", &SettingModel::favicon},
    {"footerlogo", &SettingModel::footerlogo},
    {"logotext", &SettingModel::logotext},
    {"apptitle", &SettingModel::apptitle},
    {"copyright", &SettingModel::copyright},
    {"headercolor", &SettingModel::headercolor},
    {"footercolor", &SettingModel::footercolor},
    {"bottomfootercolor", &SettingModel::bottomfootercolor},
    {"buttoncolor", &SettingModel::buttoncolor},
    {"buttoncolorhover", &SettingModel::buttoncolorhover},
    {"buttontextcolor", &SettingModel::buttontextcolor},
    {"fontfamely", &SettingModel::fontfamely},
    {"tax_type", &SettingModel::taxType},
    {"max_ticket", &SettingModel::maxTicket},
    {"country", &SettingModel::country},
    {"timezone", &SettingModel::timezone},
    {"currency_country", &SettingModel::currencyCountry},
    {"currency_code", &SettingModel::currencyCode},
    {"currency_symbol", &SettingModel::currencySymbol},
};
// Stops the build when a row is added or dropped without updating the count. It does not notice a
// member that has no row; such a member would be neither read nor written.
static_assert(std::size(settingKeys) == 21);

// Gives the wording for the error texts in fromJson.
std::string settingKindName(const Json &value)
{
    if (value.is_number())
        return "a number";
    if (value.is_boolean())
        return "true or false";
    if (value.is_array())
        return "a list";
    if (value.is_object())
        return "an object";
    return "not a text";
}

} // namespace

SettingModel SettingModel::fromJson(const Json &object)
{
    // 302 is the number nlohmann itself gives to a value of the wrong type, so a handler for its
    // type_error covers this too.
    if (!object.is_object())
        throw Json::type_error::create(302, "the settings must be an object, not " + settingKindName(object), &object);
    SettingModel model;
    for (const auto &key : settingKeys) {
        const auto it = object.find(key.name);
        // Null and missing are treated alike: the member keeps its default, absent.
        if (it == object.end() || it->is_null())
            continue;
        // Must come before get_ref below, which needs the value to be a string. The message names
        // the key, as in settings "max_ticket" must be a text or null, not a number.
        if (!it->is_string())
            throw Json::type_error::create(
                302, std::string("settings \"") + key.name + "\" must be a text or null, not " + settingKindName(*it), &*it);
        model.*key.member = QString::fromStdString(it->get_ref<const std::string &>());
    }
    return model;
}

SettingModel::Json SettingModel::toJson() const
{
    Json object = Json::object();
    for (const auto &key : settingKeys) {
        const auto &value = this->*key.member;
        // An empty text is still a value and is written as ""; an absent one becomes null.
        object[key.name] = value ? Json(value->toStdString()) : Json(nullptr);
    }
    return object;
}

QVariantMap SettingModel::toVariantMap() const
{
    QVariantMap map;
    for (const auto &key : settingKeys) {
        const auto &value = this->*key.member;
        // An invalid QVariant is what QML sees as undefined. The map sorts by key, so the table's
        // order is not kept here.
        map.insert(QString::fromLatin1(key.name), value ? QVariant(*value) : QVariant());
    }
    return map;
}
