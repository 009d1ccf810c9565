#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The reading rules the service's records are decoded with. A value a rule
// cannot accept throws nlohmann's type_error (the same failure the other
// records raise), with a message naming the key and what was found, so the
// caller can drop that one record and keep the rest of the reply.
//
// Keys are tried in the order given; the first whose value is not null wins.
namespace JsonRead {
using Json = nlohmann::ordered_json;
using Keys = std::initializer_list<const char *>;

// No reply of the service nests anywhere near this deep. Copying, comparing
// and writing a JSON value recurse once per level, so a value nested deeper
// (a hostile or broken reply of some tens of kilobytes of brackets) would
// overflow the stack: it is refused where it is read instead.
constexpr std::size_t maxNestingDepth = 100;
// Levels of lists and objects: 0 for a scalar, 1 for [] or {}, 2 for [[]].
// Counted without recursion; stops counting once past `stopAbove`.
std::size_t nestingDepth(const Json &value, std::size_t stopAbove = maxNestingDepth);
// The same, counted on a JSON text (brackets inside texts do not count).
std::size_t nestingDepth(std::string_view text, std::size_t stopAbove = maxNestingDepth);
// Json::parse of a reply's text, refusing (with Json::parse_error) a text
// nested deeper than maxNestingDepth.
Json parse(std::string_view text);

[[noreturn]] void fail(const std::string &message);
// The message of a failure without nlohmann's "[json.exception...]" prefix,
// for nesting one failure inside another's context.
std::string reason(const std::exception &error);
// "a number", "a text", ... for messages.
std::string kindName(const Json &value);
void requireObject(const Json &value, const char *record);

// The text form of any value: texts as they are, whole numbers as their
// digits, reals always with a decimal point ("12.0", "0.0"), truth values as
// "true"/"false", lists and objects as compact JSON. Null gives "null".
// Never fails: a value nested deeper than maxNestingDepth gives
// "(nested too deeply)".
QString textForm(const Json &value);

// The value of the first key that holds something other than null; a null
// value when none does. Never inserts into the object.
const Json &firstNonNull(const Json &object, Keys keys);

// Any kind is accepted and turned into its text form; null when absent.
std::optional<QString> anyAsText(const Json &object, Keys keys);
// Must be a text (or null / absent).
std::optional<QString> text(const Json &object, Keys keys);
// Must be a JSON whole number that fits 64 bits (or null / absent).
std::optional<qint64> integer(const Json &object, const char *key);
// Must be a JSON truth value (or null / absent).
std::optional<bool> boolean(const Json &object, const char *key);
// Must be a JSON number, whole or real, kept as decoded; null when absent.
Json number(const Json &object, const char *key);
// Kept exactly as decoded, of any kind; null when absent. Fails only for a
// value nested deeper than maxNestingDepth.
Json asDecoded(const Json &object, Keys keys);
// Never fails: the text form parsed as a whole decimal number, else null.
// So 10 and "10" give 10, while 10.0, "10.5" and "abc" give null.
std::optional<qint64> lenientWholeNumber(const Json &object, const char *key);
// A list whose every element is a text; absent or null gives the empty list.
QStringList textList(const Json &object, const char *key);

// A list of records, one per element in order, every element an object;
// no list at all (not an empty one) when the key is absent or null. A failure
// inside an element names the list and the element's index.
template <typename Record>
std::optional<std::vector<Record>> recordList(const Json &object, const char *key)
{
    const auto &value = firstNonNull(object, {key});
    if (value.is_null())
        return std::nullopt;
    if (!value.is_array())
        fail(std::string("\"") + key + "\" must be a list, not " + kindName(value));
    std::vector<Record> records;
    records.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        try {
            if (!value[i].is_object())
                fail("must be an object, not " + kindName(value[i]));
            records.push_back(Record::fromJson(value[i]));
        } catch (const Json::type_error &e) {
            fail(std::string("\"") + key + "\"[" + std::to_string(i) + "]: " + reason(e));
        }
    }
    return records;
}

// As recordList, but an absent or null key gives the empty list.
template <typename Record>
std::vector<Record> recordListOrEmpty(const Json &object, const char *key)
{
    auto list = recordList<Record>(object, key);
    return list ? std::move(*list) : std::vector<Record>{};
}

Json write(const std::optional<QString> &value);
Json write(const std::optional<qint64> &value);
Json write(const std::optional<bool> &value);
Json write(const QString &value);
Json write(const QStringList &values);

template <typename Record>
Json write(const std::vector<Record> &records)
{
    Json list = Json::array();
    for (const auto &record : records)
        list.push_back(record.toJson());
    return list;
}
} // namespace JsonRead
