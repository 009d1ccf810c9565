/*
 * Builds the one reply shape for both outcomes: success() fixes the code at 200, failure() takes
 * the caller's, and both hand their data on by move to envelope().
 */
#include "ServiceEnvelope.h"

#include <utility>

namespace {

nlohmann::ordered_json envelope(const char *status, int response, const QString &message,
                                nlohmann::ordered_json data)
{
    // The JSON library makes an object of this list because each element is a pair starting with a
    // string.
    return {
        {"status", status},
        {"response", response},
        {"message", message.toStdString()},
        {"data", std::move(data)},
    };
}

} // namespace

nlohmann::ordered_json ServiceEnvelope::success(nlohmann::ordered_json data, const QString &message)
{
    return envelope("success", 200, message, std::move(data));
}

nlohmann::ordered_json ServiceEnvelope::failure(int response, const QString &message,
                                                nlohmann::ordered_json data)
{
    return envelope("error", response, message, std::move(data));
}
