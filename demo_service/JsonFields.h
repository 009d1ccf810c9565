#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The members of the JSON records the service reads (requests, its own
// data, its stored rows), read as leniently as clients and earlier files
// write them: a number may come as text and text as a number.
class JsonFields
{
public:
    // A text member without blanks around it; an integer as its digits, a
    // real with two decimals. Empty when missing or of another type.
    static QString text(const nlohmann::ordered_json &object, const char *key);
    // A whole number, as an integer, a real without a fraction, or text of
    // one; none when missing or anything else.
    static std::optional<qint64> whole(const nlohmann::ordered_json &object, const char *key);
    // true, a number other than 0, "1" or "true".
    static bool truthy(const nlohmann::ordered_json &value);
};
