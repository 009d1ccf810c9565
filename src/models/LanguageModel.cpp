/*
 * Fills a language's text record from a JSON table, guided by two static tables, one of fields and
 * one of dropped keys. Their first use by fromJson merges them into a map from key to target
 * fields, which later calls share unchanged. Each entry is then looked up in that map, tested and
 * stored. findField searches the field table by name and takes no part in the filling.
 */
#include "LanguageModel.h"

#include "LanguageModelKeys.inc"

#include <string>
#include <string_view>
#include <unordered_map>

namespace {

using Json = LanguageModel::Json;
using LanguageMember = LanguageModel::Text LanguageModel::*;

// Two keys fill two fields each; every other key one field or none.
struct KeyTarget
{
    // Filled in order, first before second. Both null marks a dropped key, whose value is tested
    // but not stored.
    LanguageMember first = nullptr;
    LanguageMember second = nullptr;
};

const std::unordered_map<std::string_view, KeyTarget> &keyTargets()
{
    // Built once, on first use. The string views point at the tables' own key characters, so those
    // must last as long as the map.
    static const auto targets = [] {
        std::unordered_map<std::string_view, KeyTarget> map;
        for (const auto &field : LanguageModel::fieldTable()) {
            auto &target = map[field.key];
            (target.first ? target.second : target.first) = field.member;
        }
        // emplace leaves an existing entry alone, so a key that is also in the field table keeps
        // its fields. This relies on the fields going in first.
        for (const char *key : LanguageModel::droppedKeys())
            map.emplace(key, KeyTarget{});
        return map;
    }();
    return targets;
}

const char *kindName(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return "true or false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return "a number";
    case Json::value_t::array:
        return "a list";
    case Json::value_t::object:
        return "an object";
    default:
        return "not a text";
    }
}

} // namespace

std::span<const LanguageModel::FieldInfo> LanguageModel::fieldTable()
{
#define BUS_FIELD_INFO(name, key, member, fallback) FieldInfo{name, key, &LanguageModel::member, fallback},
    static const FieldInfo fields[] = {LANGUAGE_MODEL_FIELDS(BUS_FIELD_INFO)};
#undef BUS_FIELD_INFO
    // Stops the build when the expanded table and languageModelFieldCount disagree.
    static_assert(std::size(fields) == languageModelFieldCount);
    return fields;
}

std::span<const char *const> LanguageModel::droppedKeys()
{
#define BUS_DROPPED_KEY(key) key,
    static const char *const keys[] = {LANGUAGE_MODEL_DROPPED_KEYS(BUS_DROPPED_KEY)};
#undef BUS_DROPPED_KEY
    return keys;
}

// The match is exact and case-sensitive; the pointer leads into the static table and stays valid.
const LanguageModel::FieldInfo *LanguageModel::findField(QStringView name)
{
    for (const auto &field : fieldTable()) {
        if (name == QLatin1StringView(field.name))
            return &field;
    }
    return nullptr;
}

LanguageModel LanguageModel::fromJson(const Json &entries)
{
    if (!entries.is_object())
        throw Json::type_error::create(302, std::string("the text table of a language must be an object, not ")
                                                 + kindName(entries), &entries);
    // One pass over the entries: a table carries several hundred keys, and
    // looking each known key up in the ordered object would be quadratic.
    const auto &targets = keyTargets();
    // A throw below discards this local, so no caller gets a half-filled record.
    LanguageModel model;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const auto target = targets.find(it.key());
        if (target == targets.end() || it->is_null())
            continue;
        if (!it->is_string())
            throw Json::type_error::create(302, "\"" + it.key() + "\" must be a text or null, not " + kindName(*it),
                                           &*it);
        // Comes after the type test, so a dropped key holding a number still refuses the table.
        if (!target->second.first)
            continue;
        const QString text = QString::fromStdString(it->get_ref<const std::string &>());
        model.*(target->second.first) = text;
        if (target->second.second)
            model.*(target->second.second) = text;
    }
    return model;
}
