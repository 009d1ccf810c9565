#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// A passenger of a booking, as kept on the device and offered again on the
// next booking.
struct Member
{
    using Json = nlohmann::ordered_json;

    // The signed-in user's id for the member taken from the profile, else the
    // save time in milliseconds since the epoch, as decimal text.
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> mobile;
    std::optional<QString> age;
    std::optional<QString> ticketEmail; // "ticketEmail"

    // Fails with nlohmann's type_error when the value is not an object or a
    // key holds something other than a text or null.
    static Member fromJson(const Json &json);
    // "id", "name", "mobile", "age", "ticketEmail", absent values as null.
    Json toJson() const;

    bool operator==(const Member &) const = default;
};
