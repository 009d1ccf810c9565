#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// One payment method the booking service has enabled, as its options list
// gives it. "name" is the gateway's name ("stripe", "paypal", ...).
struct OnlinePaymentOptionsModel
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> status;
    std::optional<QString> created_at;
    std::optional<QString> updated_at;
    std::optional<QString> deleted_at;

    // Fails with nlohmann's type_error when the value is not an object or a
    // key holds something other than a text or null.
    static OnlinePaymentOptionsModel fromJson(const Json &json);

    bool operator==(const OnlinePaymentOptionsModel &) const = default;
};
