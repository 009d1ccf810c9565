#pragma once

#include "controllers/online_payment_intregration/PaymentState.h"
#include "models/FindTicketListModel.h"
#include "models/Member.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

// The signed-in passenger's profile as the checkout records read it.
struct CheckoutProfile
{
    std::optional<QString> userId;     // "user_id"
    std::optional<QString> loginEmail; // "login_email"
    std::optional<QString> loginMobile;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
};

// Everything one leg of a check-out puts into its records. The controller
// fills it from its fields; the records below read nothing else, so they
// can be checked field by field without a controller or a network.
struct CheckoutLeg
{
    FindTicketListModel trip;
    CheckoutProfile profile;
    std::vector<Member> passengers;
    QString boardingStandId;
    QString droppingStandId;
    QString seatCount;     // the hand-off record's "totalseat" as text
    QString selectedSeats; // the selected seats joined with ","
    double subtotal = 0.0; // this leg's seat fares
    double vat = 0.0;
    double grandTotal = 0.0;
    double finalTotal = 0.0; // the amount to charge, a stored first leg included
    std::optional<qint64> offerDiscount; // the applied offer's discount
    std::optional<QString> offerCode;    // the code of the offer chosen on the offers page
    QString journeyDate;       // "yyyy-MM-dd"
    QString returnJourneyDate; // "yyyy-MM-dd"
};

// The figures of one check-out's fare summary in whole pounds: what every
// screen shows and what the service charges. `fares` is both legs' seat
// fares on a return leg; the total never falls below 0.
struct CheckoutTotals
{
    qint64 fares = 0;
    qint64 offerDiscount = 0;     // what the applied offer takes off
    qint64 roundTripDiscount = 0; // what the return-trip percentage takes off
    qint64 total = 0;
};

// The request records of seat check, payment session, first leg and
// payment confirmation, and the readers of their replies. Pure functions:
// values in, JSON out, never throw.
//
// Amounts the service reads as whole numbers are never below 0, and the
// amount the gateway is asked for is always the booking record's
// "grandtotal" (see chargeAmount), so the passenger pays what is booked.
// Mobile numbers stay texts everywhere, keeping a leading zero.
class CheckoutRecords
{
public:
    using Json = nlohmann::ordered_json;

    // The Base64 form (standard alphabet, padded) of the public address's
    // UTF-8 bytes; "" for "".
    static QString ticketToken(const QString &publicIp);

    // "yyyy-MM-dd" of a service or form date: the ISO date before the first
    // blank, else "dd/MM/yyyy", else (also for "" and the "dd/MM/yyyy"
    // placeholder itself) `today`.
    static QString convertDateFormat(const QString &text, const QDate &today);
    // The trip's own journey date when it has one, else the form's date,
    // else the booking controller's date text.
    static QString resolveJourneyDate(const FindTicketListModel &trip, const QDateTime &formDate,
                                      const QString &bookingJourneyDate, const QDate &today);
    // A stored first leg's "return_journeyDate" when it has one, else the
    // form's return date, else as resolveJourneyDate.
    static QString resolveReturnJourneyDate(const std::optional<Json> &firstLeg, const FindTicketListModel &trip,
                                            const QDateTime &formReturnDate, const QString &bookingJourneyDate,
                                            const QDate &today);

    // The hand-off record's "seatnumbers": a list joined with ",", else its text form.
    static QString seatNames(const Json &seatnumbers);
    // A whole decimal number ("12", " 12 ", "-3"), else none.
    static std::optional<qint64> parseInteger(const QString &text);
    // The whole part of `amount`, never below 0.
    static qint64 wholeAmount(double amount);

    // The four texts of "tickets/checkseats/client".
    static Json seatCheck(const QString &subtripId, const QString &ticketToken, const QString &seatNames,
                          const QString &journeyDate);

    // A: the whole part of the subtotal less the applied offer's discount, never below 0.
    static qint64 bookedAmount(double subtotal, const std::optional<qint64> &offerDiscount);
    // The one rule for the figures shown and charged: each leg's fares in
    // whole pounds (the first leg's as stored, none for a one-way booking),
    // less the applied offer's discount, then less the return-trip
    // percentage of what is left, the total rounded down to the pound.
    static CheckoutTotals totals(double subtotal, const std::optional<qint64> &offerDiscount,
                                 const std::optional<double> &firstLegFare, double roundTripPercentage);
    // The 25 keys of "tickets/payment-process".
    static Json oneWayBooking(const CheckoutLeg &leg, const QString &ticketToken);
    // The 27 keys stored under "keyStoreRoundTripDetails" when a first leg is held.
    static Json firstLeg(const CheckoutLeg &leg);
    // Ids, stands and mobile as texts (absent: ""), "offerer" absent as "".
    static Json normalised(Json record);
    // The body of "tickets/round-trip-payment-process": the stored first
    // leg, a ticket token when it has none, and the return leg's 12 keys.
    static Json roundTripBooking(const Json &storedFirstLeg, const CheckoutLeg &returnLeg,
                                 const QString &ticketToken, const QString &returnTicketToken);
    // The stored first leg when the text is a JSON object, else none.
    static std::optional<Json> decodeFirstLeg(const QString &stored);

    // What the gateway is asked to charge and the confirmation reports: the
    // booking record's "grandtotal". 0 when the record has none readable.
    static qint64 chargeAmount(const Json &bookingRecord);

    // The session id of a successful payment-session reply's "data": its
    // "sessionId" as text, or that object's "id"; none without one.
    static std::optional<QString> sessionIdOf(const Json &data);
    // The message shown for a refused reply.
    static QString apiErrorMessage(const Json &reply);

    // "QN" and the session id's letters and digits, at most 32 characters after "QN".
    static QString merchantReference(const QString &sessionId);
    // An Egyptian mobile-wallet number as "01XXXXXXXXX", else none.
    static std::optional<QString> normalizeEgyptianPhoneNumber(const QString &text);
    // The gateway reply judged; a reply that is not an object is unknown.
    static PaymentState paymentState(const Json &reply);
    // The gateway's order id, and the payment id (first of the order's
    // "paymentIntentId", "paymentIntent"."id", "paymentIntent"."paymentIntentId",
    // then the order id); null when absent.
    static Json orderIdOf(const Json &reply);
    static Json paymentIdOf(const Json &reply);
    // A real number's text with at least one decimal: 450 -> "450.0", 12.5 -> "12.5".
    static QString amountText(double amount);
    // The 10 keys of "tickets/payment-sucess-static".
    static Json confirmation(const QString &sessionId, const Json &gatewayReply, double amount);
};
