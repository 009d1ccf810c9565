#pragma once

#include "models/Company.h"
#include "models/Subtrip.h"
#include "models/Trip.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

// A promotion as the service lists it: its code pre-fills and discounts a
// search. Nothing changes an offer after decoding; the lists are never null.
struct Offer
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> id; // any kind, in its text form
    std::optional<QString> code;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> start_date;
    std::optional<QString> end_date;
    std::optional<QString> booking_start_date; // a date, maybe a blank and a time
    std::optional<QString> booking_end_date;
    std::optional<QString> travel_start_date;  // a date, maybe a blank and a time
    std::optional<QString> travel_end_date;
    // The service sends these as numbers or texts; whatever does not read as a
    // whole decimal number (10.0 included) is null rather than a failure.
    std::optional<qint64> min_passengers;
    std::optional<qint64> discount;
    std::optional<qint64> discount_type;
    std::optional<qint64> discount_cap;
    std::optional<qint64> min_discount;
    std::optional<qint64> max_discount;
    std::optional<QString> terms_conditions;
    std::optional<QString> offer_image; // image address
    QStringList seat_classes;
    QStringList trip_categories;
    std::vector<Company> companies;
    std::vector<Trip> trips;
    std::vector<Subtrip> subtrips;
    std::optional<bool> isActive; // "is_active"
    std::optional<QString> created_at;
    std::optional<QString> updated_at;

    // Fails with nlohmann's type_error for the whole offer when a text key,
    // "is_active", a list or one of its elements holds another kind.
    static Offer fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const Offer &) const = default;
};
