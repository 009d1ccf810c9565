/*
 * Converts a bus stand between JSON and its struct, with the same five keys read and written as
 * optional texts.
 */
#include "StandLocationModel.h"

#include "models/JsonRead.h"

StandLocationModel StandLocationModel::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "a stand");
    StandLocationModel stand;
    // Kept as text, the same form as the standId of a boarding or dropping point, so the two
    // compare directly.
    stand.id = JsonRead::text(json, {"id"});
    stand.name = JsonRead::text(json, {"name"});
    stand.createdAt = JsonRead::text(json, {"created_at"});
    stand.updatedAt = JsonRead::text(json, {"updated_at"});
    stand.deletedAt = JsonRead::text(json, {"deleted_at"});
    return stand;
}

StandLocationModel::Json StandLocationModel::toJson() const
{
    Json json = Json::object();
    json["id"] = JsonRead::write(id);
    json["name"] = JsonRead::write(name);
    // Written under the service's key, not the member's name, so that fromJson can read it back.
    json["created_at"] = JsonRead::write(createdAt);
    json["updated_at"] = JsonRead::write(updatedAt);
    json["deleted_at"] = JsonRead::write(deletedAt);
    return json;
}
