/*
 * Reads members of JSON objects whose types vary, turning text and numbers into each other where
 * that is possible. A missing member or one of an unfit type gives an empty or absent value
 * instead of an exception.
 */
#include "JsonFields.h"

#include <cmath>
#include <limits>

using Json = nlohmann::ordered_json;

QString JsonFields::text(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key))
        return {};
    const Json &value = object[key];
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).trimmed();
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number_float())
        return QString::number(value.get<double>(), 'f', 2);
    return {};
}

std::optional<qint64> JsonFields::whole(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key))
        return std::nullopt;
    const Json &value = object[key];
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        // 12.0 is twelve; 12.5, or a figure past what a whole number holds, is none.
        const double real = value.get<double>();
        // As a double this limit rounds up to 2^63, one more than a qint64 holds, so the
        // comparison has to be strictly less.
        constexpr double largest = double(std::numeric_limits<qint64>::max());
        if (std::isfinite(real) && std::trunc(real) == real && std::fabs(real) < largest)
            return qint64(real);
        return std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        // Blanks around the digits are fine, so " 12 " gives 12, but "12.0" as text gives none.
        const qint64 n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

bool JsonFields::truthy(const Json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0;
    // Other texts, "TRUE" and "2" among them, count as false.
    if (value.is_string())
        return value.get<std::string>() == "1" || value.get<std::string>() == "true";
    return false;
}
