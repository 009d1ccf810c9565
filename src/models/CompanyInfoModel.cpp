/*
 * Reads an information page or FAQ question from JSON and writes it back either as JSON or as a
 * map for screens. Both outputs use the same key names, so a field that is added or renamed has to
 * be changed in all three methods.
 */
#include "CompanyInfoModel.h"

#include "models/JsonRead.h"

CompanyInfoModel CompanyInfoModel::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "CompanyInfoModel");
    CompanyInfoModel m;
    m.id = JsonRead::text(json, {"id"});
    m.title = JsonRead::text(json, {"title"});
    m.question = JsonRead::text(json, {"question"});
    m.sub_title = JsonRead::text(json, {"sub_title"});
    m.description = JsonRead::text(json, {"description"});
    m.created_at = JsonRead::text(json, {"created_at"});
    m.updated_at = JsonRead::text(json, {"updated_at"});
    m.deleted_at = JsonRead::text(json, {"deleted_at"});
    return m;
}

CompanyInfoModel::Json CompanyInfoModel::toJson() const
{
    Json j = Json::object();
    j["id"] = JsonRead::write(id);
    j["title"] = JsonRead::write(title);
    j["question"] = JsonRead::write(question);
    j["sub_title"] = JsonRead::write(sub_title);
    j["description"] = JsonRead::write(description);
    j["created_at"] = JsonRead::write(created_at);
    j["updated_at"] = JsonRead::write(updated_at);
    j["deleted_at"] = JsonRead::write(deleted_at);
    return j;
}

QVariantMap CompanyInfoModel::toVariantMap() const
{
    // QVariantMap sorts by key, so the order of the put calls below does not show in the result.
    QVariantMap map;
    const auto put = [&map](const char *key, const std::optional<QString> &value) {
        // Tests presence, not content: an absent title adds no key, while an empty title is
        // inserted as an empty text.
        if (value)
            map.insert(QString::fromLatin1(key), *value);
    };
    put("id", id);
    put("title", title);
    put("question", question);
    put("sub_title", sub_title);
    put("description", description);
    put("created_at", created_at);
    put("updated_at", updated_at);
    put("deleted_at", deleted_at);
    return map;
}
