/*
 * Reads typed values out of JSON objects for the records and turns fields back into JSON. A keyed
 * read goes through firstPresent, which tries the keys in order with member and yields the winning
 * key and its value; the reader then checks the kind and converts, or calls fail, which throws. A
 * missing key, a null and a container that is not an object all look the same to the readers: one
 * shared null. Nesting is measured before a list or object is copied or dumped. The one thing that
 * changes between calls is a search hint, kept per thread.
 */
#include "JsonRead.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace JsonRead {

namespace {

// One null that lives as long as the program, so a reader that finds nothing can still hand out a
// reference or pointer.
const Json &nullValue()
{
    static const Json null;
    return null;
}

std::string quoted(const char *key)
{
    return std::string("\"") + key + "\"";
}

std::string realText(double value)
{
    // dump writes null for NaN and the infinities, so they get their own words first.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // nlohmann prints the shortest text that reads back to the same double;
    // a real must still read as a real, so it always gets its decimal point.
    std::string text = Json(value).dump();
    if (text.find('.') != std::string::npos)
        return text;
    // Without a point the text may still carry an exponent, and the ".0" has to go before it:
    // 1e+30 becomes 1.0e+30.
    const auto exponent = text.find_first_of("eE");
    if (exponent == std::string::npos)
        return text + ".0";
    return text.insert(exponent, ".0");
}

} // namespace

// Walks the tree with its own list of pending nodes, so a very deep value cannot exhaust the call
// stack. In {"a":[1,[2]]} the object counts 1, the outer list 2 and the inner list 3. Once past
// the limit the result is stopAbove + 1, whatever the true depth.
std::size_t nestingDepth(const Json &value, std::size_t stopAbove)
{
    if (!value.is_structured())
        return 0;
    std::vector<std::pair<const Json *, std::size_t>> pending{{&value, 1}};
    std::size_t deepest = 0;
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (deepest > stopAbove)
            break;
        for (const Json &child : *node) {
            if (child.is_structured())
                pending.emplace_back(&child, depth + 1);
        }
    }
    return deepest;
}

// Scans the characters once without checking the syntax; wrong or missing brackets are left for
// the real parse to reject.
std::size_t nestingDepth(std::string_view text, std::size_t stopAbove)
{
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inText = false;
    bool escaped = false;
    for (const char c : text) {
        if (inText) {
            // A backslash shields just the next character, so in "a\"[" the inner quote does not
            // end the text and the bracket is not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inText = false;
            continue;
        }
        if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > stopAbove)
                break;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Only reached with depth above 0, so a stray closing bracket cannot wrap the unsigned
            // count round to a huge number.
            --depth;
        }
    }
    return deepest;
}

// Depth is measured on the raw text, before any value is built. Too deep a text raises the same
// exception type as malformed JSON, so one catch covers both.
Json parse(std::string_view text)
{
    if (nestingDepth(text) > maxNestingDepth)
        throw Json::parse_error::create(
            101, 0, "the text nests lists and objects more than " + std::to_string(maxNestingDepth) + " levels deep",
            nullptr);
    return Json::parse(text);
}

// 302 is the id nlohmann itself gives a type mismatch, so a handler for type_error catches both
// alike.
void fail(const std::string &message)
{
    throw Json::type_error::create(302, message, nullptr);
}

// Cuts after the first "] ", so "[json.exception.type_error.302] must be a list" gives "must be a
// list". A message without the prefix comes back whole.
std::string reason(const std::exception &error)
{
    std::string what = error.what();
    if (what.rfind("[json.exception.", 0) == 0) {
        const auto end = what.find("] ");
        if (end != std::string::npos)
            return what.substr(end + 2);
    }
    return what;
}

std::string kindName(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::string:
        return "a text";
    case Json::value_t::boolean:
        return "a truth value";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "a whole number";
    case Json::value_t::number_float:
        return "a real number";
    case Json::value_t::array:
        return "a list";
    case Json::value_t::object:
        return "an object";
    default:
        return "binary data";
    }
}

void requireObject(const Json &value, const char *record)
{
    if (!value.is_object())
        fail(std::string(record) + " must be an object, not " + kindName(value));
}

QString textForm(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string &>());
    case Json::value_t::number_float:
        return QString::fromStdString(realText(value.get<double>()));
    // The common scalars directly: dumping one sets up a whole serializer.
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    // Read as unsigned, because a value above the signed 64-bit maximum would otherwise turn
    // negative.
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::null:
        return QStringLiteral("null");
    default:
        if (nestingDepth(value) > maxNestingDepth)
            return QStringLiteral("(nested too deeply)");
        // Replace rather than throw on invalid UTF-8 in a hand-built value.
        return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

namespace {

// Records read their keys mostly in the order the service writes them, and
// an ordered object is a list searched from its start: a trip of some 70
// keys cost dozens of comparisons per field. The search starts instead just
// after the entry last found in the same object and wraps round, so a read
// in the object's own order costs one comparison per field. The hint only
// picks where to start; every entry is still looked at when needed, so a
// stale hint (another object at the same address) costs time, never a
// wrong value.
struct LookupHint
{
    // Compared as an address only, never followed, so it may outlast the object it names.
    const Json::object_t *object = nullptr;
    std::size_t next = 0;
};
thread_local LookupHint lookupHint;

const Json *member(const Json::object_t &object, std::string_view key)
{
    const std::size_t size = object.size();
    if (size == 0)
        return nullptr;
    std::size_t start = lookupHint.object == &object ? lookupHint.next : 0;
    // A hint left by the last entry lies one past the end, and one from a larger object may lie
    // further out; both restart at 0.
    if (start >= size)
        start = 0;
    const auto first = object.begin();
    // n counts the entries tried and i is the position: with 3 entries and start 2 the order is 2,
    // 0, 1. A missing key costs a full round and leaves the hint as it was.
    for (std::size_t n = 0, i = start; n < size; ++n, i = i + 1 == size ? 0 : i + 1) {
        const auto &entry = *(first + std::ptrdiff_t(i));
        if (entry.first.size() == key.size() && std::string_view(entry.first) == key) {
            lookupHint = {&object, i + 1};
            return &entry.second;
        }
    }
    return nullptr;
}

// The first key holding something other than null, with its value.
std::pair<const char *, const Json *> firstPresent(const Json &object, Keys keys)
{
    if (object.is_object()) {
        const auto &entries = object.get_ref<const Json::object_t &>();
        for (const char *key : keys) {
            const Json *value = member(entries, key);
            if (value && !value->is_null())
                return {key, value};
        }
    }
    // The null key tells callers that nothing was found, while the value pointer can still be
    // dereferenced.
    return {nullptr, &nullValue()};
}

} // namespace

// The reference points into the object or to the shared null, so it must not be used once the
// object is changed or destroyed.
const Json &firstNonNull(const Json &object, Keys keys)
{
    return *firstPresent(object, keys).second;
}

std::optional<QString> anyAsText(const Json &object, Keys keys)
{
    const auto &value = firstNonNull(object, keys);
    // Null is sorted out before textForm, which would turn it into the word "null".
    if (value.is_null())
        return std::nullopt;
    return textForm(value);
}

// Only the winning key is tested, with no second try: {"tripid": 7, "trip_id": "7"} read with the
// keys in that order fails on "tripid". An empty text counts as present.
std::optional<QString> text(const Json &object, Keys keys)
{
    const auto [key, value] = firstPresent(object, keys);
    if (!key)
        return std::nullopt;
    if (!value->is_string())
        fail(quoted(key) + " must be a text, not " + kindName(*value));
    return QString::fromStdString(value->get_ref<const std::string &>());
}

std::optional<qint64> integer(const Json &object, const char *key)
{
    const auto &value = firstNonNull(object, {key});
    if (value.is_null())
        return std::nullopt;
    // Also true for unsigned values, the kind the parser gives non-negative numbers. A real such
    // as 10.0 fails even though it has no fraction.
    if (value.is_number_integer()) {
        // Above 9223372036854775807 the conversion below would wrap to a negative number.
        if (value.is_number_unsigned()
            && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            fail(quoted(key) + " is a whole number too large to hold");
        return value.get<qint64>();
    }
    fail(quoted(key) + " must be a whole number, not " + kindName(value));
}

std::optional<bool> boolean(const Json &object, const char *key)
{
    const auto &value = firstNonNull(object, {key});
    if (value.is_null())
        return std::nullopt;
    if (!value.is_boolean())
        fail(quoted(key) + " must be a truth value, not " + kindName(value));
    return value.get<bool>();
}

Json number(const Json &object, const char *key)
{
    const auto &value = firstNonNull(object, {key});
    if (!value.is_null() && !value.is_number())
        fail(quoted(key) + " must be a number, not " + kindName(value));
    return value;
}

Json asDecoded(const Json &object, Keys keys)
{
    const auto [key, value] = firstPresent(object, keys);
    // Tested before the return, because returning copies the value and copying recurses.
    if (key && nestingDepth(*value) > maxNestingDepth)
        fail(quoted(key) + " is nested more than " + std::to_string(maxNestingDepth) + " levels deep");
    return *value;
}

std::optional<qint64> lenientWholeNumber(const Json &object, const char *key)
{
    const auto &value = firstNonNull(object, {key});
    if (!value.is_primitive() || value.is_null())
        return std::nullopt;
    // After trimming, " 42 " reads as 42. A leading sign is skipped for the digit test, so "-5"
    // passes, while a lone sign or a blank text has no digits left and gives null.
    const QString digits = textForm(value).trimmed();
    qsizetype start = 0;
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        start = 1;
    if (digits.size() == start)
        return std::nullopt;
    for (qsizetype i = start; i < digits.size(); ++i) {
        if (digits[i] < u'0' || digits[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    // Digits that do not fit 64 bits clear ok and give null, where integer would throw.
    const qint64 parsed = digits.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

QStringList textList(const Json &object, const char *key)
{
    const auto &value = firstNonNull(object, {key});
    if (value.is_null())
        return {};
    if (!value.is_array())
        fail(quoted(key) + " must be a list, not " + kindName(value));
    QStringList texts;
    texts.reserve(qsizetype(value.size()));
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A null element fails too, although a null in place of the whole list does not.
        if (!value[i].is_string())
            fail(quoted(key) + "[" + std::to_string(i) + "] must be a text, not " + kindName(value[i]));
        texts.append(QString::fromStdString(value[i].get_ref<const std::string &>()));
    }
    return texts;
}

// An empty optional becomes JSON null, so the caller's key stays in the output.
Json write(const std::optional<QString> &value)
{
    return value ? write(*value) : Json(nullptr);
}

Json write(const std::optional<qint64> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json write(const std::optional<bool> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json write(const QString &value)
{
    return Json(value.toStdString());
}

Json write(const QStringList &values)
{
    // Made a list up front: a default Json is null, so an empty input would otherwise write null
    // instead of [].
    Json list = Json::array();
    for (const auto &value : values)
        list.push_back(value.toStdString());
    return list;
}

} // namespace JsonRead
