#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// One booked seat of a booking, with its fare class.
struct SeatDetailsModel
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> seatnumber;
    std::optional<QString> seatclass;

    // Either key may hold any scalar; it is kept in its text form. Fails with
    // nlohmann's type_error only when the value is not an object.
    static SeatDetailsModel fromJson(const Json &json);
    // {"seatnumber", "seatclass"}, absent values as null.
    Json toJson() const;

    bool operator==(const SeatDetailsModel &) const = default;
};
