#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

// The texts of one language as the booking service supplies them: one
// nullable text per field, null when the service has no text for its key.
// An empty text is a text. A record never changes once built; a new table
// gives a new record.
//
// The fields and the keys that fill them are generated from
// common/strings/ctm_strings.tsv.
class LanguageModel
{
public:
    using Text = std::optional<QString>;
    using Json = nlohmann::ordered_json;

    // Every field null.
    LanguageModel() = default;

    // Fills a record from one language's entries (text key -> any JSON value).
    // A value other than a text or null under any key the app reads, kept or
    // dropped, refuses the whole table with Json::type_error; keys the app does
    // not read are never looked at.
    static LanguageModel fromJson(const Json &entries);

#include "LanguageModelFields.inc"

    // Every field alike: the same text, or null in both.
    bool operator==(const LanguageModel &other) const = default;

    struct FieldInfo
    {
        const char *name;
        const char *key;
        Text LanguageModel::*member;
        // What screens that read the field directly show when it is null;
        // null when they show nothing.
        const char16_t *fallback;
    };
    // Every field, in declaration order.
    static std::span<const FieldInfo> fieldTable();
    // The keys that are read and type-tested, their values never kept.
    static std::span<const char *const> droppedKeys();
    // The field of that name, or null.
    static const FieldInfo *findField(QStringView name);
};
