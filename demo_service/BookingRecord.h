#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

// The record of one leg of a paid booking, as the ticket list, the details
// page and the ticket read it: what the booking request chose (boarding and
// dropping stands, passengers, offer) with the names and times the sample
// data gives them, and the amounts the service worked out itself.
class BookingRecord
{
public:
    using Json = nlohmann::ordered_json;

    struct Leg
    {
        QString subtripId;
        QString date; // "yyyy-MM-dd"
        QStringList seats;
        double fare = 0;     // the seats' fares
        double discount = 0; // the offer's, or on a leg of a return trip its part of the round trip's
        double paid = 0;     // what this leg costs after it
        bool roundTrip = false; // a leg of a return trip, priced without offers
    };

    // The record of the request's first leg, or with `returnLeg` of its way
    // back, whose stands and places are the "return_" keys of the request
    // (sent crosswise: "return_pickstand" is where the way back ends).
    static Json of(const Json &request, const Leg &leg, bool returnLeg);

    // The names a stand and a place have in the sample data; empty for an
    // unknown id.
    static QString standName(const QString &standId);
    static QString placeName(const QString &locationId);
};
