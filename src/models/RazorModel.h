#pragma once

#include <QString>
#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <optional>

// The whole reply of the Razorpay record request, envelope included. Kept in
// memory only, like every gateway record.
struct RazorModel
{
    using Json = nlohmann::ordered_json;

    struct Data
    {
        std::optional<QString> secrate_key;
        std::optional<QString> environment;

        static Data fromJson(const Json &json);
        bool operator==(const Data &) const = default;
    };

    std::optional<QString> status;
    std::optional<qint64> response;
    // Absent when "data" is missing or null.
    std::optional<Data> data;

    // Fails with nlohmann's type_error when a value has another type than
    // its field.
    static RazorModel fromJson(const Json &json);

    bool isEmpty() const { return *this == RazorModel(); }
    bool operator==(const RazorModel &) const = default;
};
