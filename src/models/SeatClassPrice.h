#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// The fare of one seat class of a trip.
struct SeatClassPrice
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> seatClass;
    std::optional<QString> seatClassId;
    std::optional<QString> fare;
    // Always a text once decoded: the trip card compares it with "0" as text,
    // so an absent discount reads as the text "null" and a real zero as "0.0".
    std::optional<QString> discountAmount;
    std::optional<QString> finalFare;

    SeatClassPrice() = default;
    SeatClassPrice(std::optional<QString> seatClass, std::optional<QString> seatClassId,
                   std::optional<QString> fare, std::optional<QString> discountAmount,
                   std::optional<QString> finalFare);

    // Fails with nlohmann's type_error when "seatClass", "seatClassId" or "fare"
    // holds anything but a text.
    static SeatClassPrice fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const SeatClassPrice &) const = default;
};
