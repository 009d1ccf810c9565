#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// One gateway's credentials as the booking service hands them out. These are
// secrets: the record lives in memory only and is never written to storage
// or to the log (it has no toJson on purpose). An "encryption_key" in the
// reply is not kept.
struct OnlinePaymentModel
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> secrate_id;
    std::optional<QString> client_id;
    std::optional<QString> email;
    std::optional<QString> merchantid;
    std::optional<QString> secret_key;
    std::optional<QString> secrate_key;
    std::optional<QString> private_key;
    std::optional<QString> public_key;
    std::optional<QString> environment;

    // Fails with nlohmann's type_error when the value is not an object or a
    // key holds something other than a text or null.
    static OnlinePaymentModel fromJson(const Json &json);

    // Every field absent: no record loaded.
    bool isEmpty() const { return *this == OnlinePaymentModel(); }
    bool operator==(const OnlinePaymentModel &) const = default;
};
