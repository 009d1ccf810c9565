#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// The signed-in passenger's profile as the service keeps it: fourteen
// optional texts, named after their keys.
struct ProfileInfoModel
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> user_id; // the service's user id
    std::optional<QString> login_email;
    std::optional<QString> login_mobile;
    std::optional<QString> slug;
    std::optional<QString> status;
    std::optional<QString> first_name;
    std::optional<QString> last_name;
    std::optional<QString> id_number;
    std::optional<QString> id_type;
    std::optional<QString> address;
    std::optional<QString> country_id;
    std::optional<QString> city;
    std::optional<QString> zip_code;
    std::optional<QString> image; // address of the profile picture

    // Reads the keys as they are. Fails with nlohmann's type_error when the
    // value is not an object or a key holds anything but a text or null.
    static ProfileInfoModel fromJson(const Json &json);
    // The fourteen keys in order, absent values as null.
    Json toJson() const;

    bool operator==(const ProfileInfoModel &) const = default;
};
