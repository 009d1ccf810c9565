#pragma once

#include "models/FindTicketListModel.h"
#include "models/SeatClassPrice.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// What a trip card shows, as pure functions of one trip record: nothing here
// reads a controller or the network, so every rule is testable on a record.
// The caller says whether an offer is applied and which language is shown.
class TripCardModel
{
public:
    // One row of the bus-type table; names are compared in lower case,
    // otherwise exactly as written (no trimming).
    struct BusType
    {
        QString lowerName;
        QString iconAsset;  // "assets/bus/....png"
        QString arabicName;
    };

    // A departure or arrival time as the card shows it.
    struct TimeColumn
    {
        QString text;
        // A sun icon from 06:00 to 17:59 (or, for a time that does not
        // read, when it says "AM"); otherwise a moon.
        bool morning = false;
    };

    struct Card
    {
        bool offerShown = false;
        QString operatorName;
        QString operatorLogo;   // an image address, never empty
        QString busTypeText;
        QString busIcon;        // "qrc:/assets/bus/....png"
        QString oldFareText;    // only when offerShown
        QString fareText;
        int stopCount = 0;
        QString seatsText;
        QString stopsText;
        TimeColumn departure;
        TimeColumn arrival;
        QString journeyText;
        QString distanceText;
        QString ratingText;
        bool hasImages = false;

        // Keys as the members are named, for QML.
        QVariantMap toVariantMap() const;
    };

    static const QList<BusType> &busTypeTable();

    // The badge and the struck-through old fare show when an offer is applied,
    // or when the trip's price list carries a real discount.
    static bool isOfferShown(const FindTicketListModel &trip, bool offerApplied);
    // A discount text counts only when it reads as a number other than zero:
    // the record turns an absent discount into the text "null", and a zero
    // may come as "0.0"; neither is a discount.
    static bool countsAsDiscount(const std::optional<QString> &discount);
    // With the offer shown, the first price; otherwise the "Economy class"
    // price (exact text). The empty entry when there is none.
    static SeatClassPrice fareEntry(const FindTicketListModel &trip, bool offerShown);
    // An amount as shown: the text as it came, or "" for a missing amount
    // (absent, or the text "null" the record stands in for one).
    static QString amountText(const std::optional<QString> &amount);
    // The final fare of an entry; a missing final fare of an undiscounted
    // entry is its fare.
    static QString finalAmount(const SeatClassPrice &entry);

    static int stopCount(const FindTicketListModel &trip);
    // The first pick-up (drop) point's time, else the trip's start (end)
    // time; "--:--" when there is none.
    static QString departureTime(const FindTicketListModel &trip);
    static QString arrivalTime(const FindTicketListModel &trip);
    // A "h:mm a" time is shown in the language's own form; any other text as
    // it came (in Arabic with its AM and PM markers translated).
    static TimeColumn timeColumn(const QString &time, const QString &languageCode);
    static constexpr int daylightFromHour = 6;
    static constexpr int daylightUntilHour = 18;
    // "<n> Stops", and "1 Stop" for one; in Arabic the count phrase.
    static QString stopsText(int count, const QString &languageCode);
    // "40 Seats (12 Available)"; in Arabic "٤٠ مقعدًا (المتاح ١٢)".
    static QString seatsText(const QString &total, const QString &available, const QString &languageCode);

    static QString getBusIcon(const QString &busType);
    static QString localizedBusType(const QString &busType, const QString &languageCode);

    // The operator logo shown when a trip names none.
    static QString defaultOperatorLogo();

    // `offerDiscount`: what the applied offer takes off a booking (whole
    // pounds); the card's fare is one seat's with it taken off, the seat's
    // own fare struck above it. A struck fare equal to the fare is not shown.
    static Card build(const FindTicketListModel &trip, bool offerApplied, const QString &languageCode,
                      std::optional<qint64> offerDiscount = std::nullopt);

    static constexpr auto economyClass = "Economy class";
    static constexpr auto noTime = "--:--";
    static constexpr auto defaultOperatorLogoPath = "booking_service/public/image/websetting/default_operator_logo.png";
};
