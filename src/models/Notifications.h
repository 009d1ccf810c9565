#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// One notification of the signed-in passenger's list.
struct Notifications
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> id;
    std::optional<QString> notification_id;
    std::optional<QString> user_id;
    std::optional<QString> is_read;
    Json read_at; // as decoded: the service sends a date text or a flag; null when absent
    std::optional<QString> sent_at;
    std::optional<QString> created_at;
    std::optional<QString> updated_at;
    std::optional<QString> subject;
    std::optional<QString> message;
    std::optional<QString> notification_date;

    // Fails with nlohmann's type_error when a text member holds another kind.
    static Notifications fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const Notifications &) const = default;
};
