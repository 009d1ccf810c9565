/*
 * Converts one country between JSON and the struct, under the same seven keys both ways.
 */
#include "CountryModel.h"

#include "models/JsonRead.h"


CountryModel CountryModel::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "CountryModel");
    CountryModel m;
    m.id = JsonRead::text(json, {"id"});
    m.iso = JsonRead::text(json, {"iso"});
    m.name = JsonRead::text(json, {"name"});
    m.nicename = JsonRead::text(json, {"nicename"});
    m.iso3 = JsonRead::text(json, {"iso3"});
    // The codes are held as text, so leading zeros survive. A bare JSON number here fails the
    // whole country.
    m.numcode = JsonRead::text(json, {"numcode"});
    m.phonecode = JsonRead::text(json, {"phonecode"});
    return m;
}

CountryModel::Json CountryModel::toJson() const
{
    // Keys come out in the order they are assigned below.
    Json j = Json::object();
    j["id"] = JsonRead::write(id);
    j["iso"] = JsonRead::write(iso);
    j["name"] = JsonRead::write(name);
    j["nicename"] = JsonRead::write(nicename);
    j["iso3"] = JsonRead::write(iso3);
    j["numcode"] = JsonRead::write(numcode);
    j["phonecode"] = JsonRead::write(phonecode);
    return j;
}
