/*
 * Maps a profile to and from JSON through one table that pairs each key with a pointer to its
 * member. Both directions loop over that table, so they cannot disagree on keys or order, and a
 * new field needs its member and one table row.
 */
#include "ProfileInfoModel.h"

#include "models/JsonRead.h"

namespace {

using Field = std::optional<QString> ProfileInfoModel::*;

// One table row; the pointer to member names a field without an object, and each loop applies it
// to its own profile.
struct Key
{
    const char *name;
    Field field;
};

// Keys and fields in the record's order.
constexpr Key keys[] = {
    {"user_id", &ProfileInfoModel::user_id},       {"login_email", &ProfileInfoModel::login_email},
    {"login_mobile", &ProfileInfoModel::login_mobile}, {"slug", &ProfileInfoModel::slug},
    {"status", &ProfileInfoModel::status},         {"first_name", &ProfileInfoModel::first_name},
    {"last_name", &ProfileInfoModel::last_name},   {"id_number", &ProfileInfoModel::id_number},
    {"id_type", &ProfileInfoModel::id_type},       {"address", &ProfileInfoModel::address},
    {"country_id", &ProfileInfoModel::country_id}, {"city", &ProfileInfoModel::city},
    {"zip_code", &ProfileInfoModel::zip_code},     {"image", &ProfileInfoModel::image},
};

} // namespace

ProfileInfoModel ProfileInfoModel::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "a profile");
    ProfileInfoModel profile;
    for (const auto &key : keys)
        profile.*key.field = JsonRead::text(json, {key.name});
    return profile;
}

ProfileInfoModel::Json ProfileInfoModel::toJson() const
{
    Json json = Json::object();
    // The dot binds tighter than ->*, so key.field is picked first and then applied to this
    // profile.
    for (const auto &key : keys)
        json[key.name] = JsonRead::write(this->*key.field);
    return json;
}
