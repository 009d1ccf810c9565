/*
 * Reads and writes one cancellation rule; both values stay text, so a caller must convert them
 * before comparing hours or adding up charges.
 */
#include "CancelationPolicy.h"

#include "models/JsonRead.h"

CancelationPolicy CancelationPolicy::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "a cancellation rule");
    CancelationPolicy policy;
    policy.charges = JsonRead::text(json, {"charges"});
    policy.hours = JsonRead::text(json, {"hours"});
    return policy;
}

CancelationPolicy::Json CancelationPolicy::toJson() const
{
    Json json = Json::object();
    json["charges"] = JsonRead::write(charges);
    json["hours"] = JsonRead::write(hours);
    return json;
}
