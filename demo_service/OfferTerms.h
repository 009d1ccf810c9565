#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

// Whether the offer a booking names by its code applies to one leg, and
// what it takes off: the service prices a discount only from its own offers
// (offers.json), never from the figure a client sends.
//
// An offer applies while it is active and open for booking (its
// "booking_start_date" to "booking_end_date", in the service's own zone),
// on the trips it names (its "subtrips", else its "trips"), of the
// operators it names ("companies"), to buses leaving within its
// "travel_start_date" to "travel_end_date", of its "trip_categories", when
// every seat is of one of its "seat_classes" and the booking has at least
// its "min_passengers" seats. It takes its "discount" in whole pounds off
// the leg's whole fares once, never more than they come to, as the app
// shows it whatever its "discount_type".
class OfferTerms
{
public:
    enum class Fault { None, Unknown, Closed, Route, Operator, TravelDate, Category, SeatClass, Passengers };

    struct Verdict
    {
        Fault fault = Fault::Unknown;
        QString code;    // the offer's code, as the offer writes it
        QString detail;  // the seat or the day the offer does not cover
        qint64 discount = 0;
        qint64 minimum = 0; // the seats the offer asks for at least
    };

    // The verdict on the offer of `code` (any case) for the seats of the
    // trip leaving on `day`, booked at `now`; `wholeFare` is what the seats
    // come to in whole pounds.
    static Verdict check(const QString &code, const nlohmann::ordered_json &trip, const QDate &day,
                         const QStringList &seats, qint64 wholeFare, const QDateTime &now);
    // Why the verdict refuses, for the passenger, in English or Arabic; ""
    // for an offer that applies.
    static QString refusal(const Verdict &verdict, bool arabic);
};
