/*
 * Converts an operator between JSON and the struct, holding the logo and name to text while the
 * contact values pass through undecided.
 */
#include "Company.h"

#include "models/JsonRead.h"

Company Company::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "a company");
    Company company;
    company.id = JsonRead::anyAsText(json, {"id"});
    company.logo = JsonRead::text(json, {"logo"});
    company.contact_number = JsonRead::asDecoded(json, {"contact_number"});
    company.email = JsonRead::asDecoded(json, {"email"});
    company.name = JsonRead::text(json, {"company_name", "name", "companyName"});
    return company;
}

Company::Json Company::toJson() const
{
    Json json = Json::object();
    json["id"] = JsonRead::write(id);
    json["logo"] = JsonRead::write(logo);
    // Already a Json value, so it needs no write; an absent one goes out as null.
    json["contact_number"] = contact_number;
    json["email"] = email;
    json["company_name"] = JsonRead::write(name);
    return json;
}
