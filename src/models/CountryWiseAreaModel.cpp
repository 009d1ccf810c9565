/*
 * Converts one search location between JSON and the struct, mapping the snake_case date keys to
 * camelCase fields.
 */
#include "CountryWiseAreaModel.h"

#include "models/JsonRead.h"


CountryWiseAreaModel CountryWiseAreaModel::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "CountryWiseAreaModel");
    CountryWiseAreaModel m;
    m.id = JsonRead::text(json, {"id"});
    m.name = JsonRead::text(json, {"name"});
    m.createdAt = JsonRead::text(json, {"created_at"});
    m.updatedAt = JsonRead::text(json, {"updated_at"});
    m.deletedAt = JsonRead::text(json, {"deleted_at"});
    // Kept as decoded, so a number or a text is accepted alike, and toJson can return it in the
    // kind it arrived in.
    m.uniqueid = JsonRead::asDecoded(json, {"uniqueid"});
    return m;
}

CountryWiseAreaModel::Json CountryWiseAreaModel::toJson() const
{
    Json j = Json::object();
    j["id"] = JsonRead::write(id);
    j["name"] = JsonRead::write(name);
    j["created_at"] = JsonRead::write(createdAt);
    j["updated_at"] = JsonRead::write(updatedAt);
    j["deleted_at"] = JsonRead::write(deletedAt);
    j["uniqueid"] = uniqueid;
    return j;
}
