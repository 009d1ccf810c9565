/*
 * Maps a passenger's text keys to optional fields and back, leaving the kind checks to the
 * JsonRead helpers.
 */
#include "Member.h"

#include "models/JsonRead.h"

Member Member::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "a member");
    Member member;
    member.id = JsonRead::text(json, {"id"});
    member.name = JsonRead::text(json, {"name"});
    member.mobile = JsonRead::text(json, {"mobile"});
    member.age = JsonRead::text(json, {"age"});
    member.ticketEmail = JsonRead::text(json, {"ticketEmail"});
    return member;
}

Member::Json Member::toJson() const
{
    // An ordered object keeps its keys as inserted, so the order of these lines is the order of
    // the output.
    Json json = Json::object();
    json["id"] = JsonRead::write(id);
    json["name"] = JsonRead::write(name);
    json["mobile"] = JsonRead::write(mobile);
    json["age"] = JsonRead::write(age);
    json["ticketEmail"] = JsonRead::write(ticketEmail);
    return json;
}
