#include "SettingModel.h"

#include <string>

namespace {

using Json = SettingModel::Json;
using Member = SettingModel::Text SettingModel::*;

struct Key
{
    const char *name;
    Member member;
};

// In the order the service sends them and the cache keeps them.
constexpr Key keys[] = {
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
static_assert(std::size(keys) == 21);

std::string kindName(const Json &value)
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
    if (!object.is_object())
        throw Json::type_error::create(302, "the settings must be an object, not " + kindName(object), &object);
    SettingModel model;
    for (const auto &key : keys) {
        const auto it = object.find(key.name);
        if (it == object.end() || it->is_null())
            continue;
        if (!it->is_string())
            throw Json::type_error::create(
                302, std::string("settings \"") + key.name + "\" must be a text or null, not " + kindName(*it), &*it);
        model.*key.member = QString::fromStdString(it->get_ref<const std::string &>());
    }
    return model;
}

SettingModel::Json SettingModel::toJson() const
{
    Json object = Json::object();
    for (const auto &key : keys) {
        const auto &value = this->*key.member;
        object[key.name] = value ? Json(value->toStdString()) : Json(nullptr);
    }
    return object;
}

QVariantMap SettingModel::toVariantMap() const
{
    QVariantMap map;
    for (const auto &key : keys) {
        const auto &value = this->*key.member;
        map.insert(QString::fromLatin1(key.name), value ? QVariant(*value) : QVariant());
    }
    return map;
}
