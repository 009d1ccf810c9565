#pragma once

#include "EndpointReply.h"
#include "FakeCardGateway.h"
#include "RecordedRequest.h"
#include "StoredChanges.h"
#include "StoredRecord.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

class AccountStore;
class FakeCardGateway;
class ServiceDatabase;

// The paying side of the local booking service, which is the authority on
// what is booked and charged: the seat check against its own holds, the
// payment sessions of a one-way or a return booking, the confirmation of a
// payment and the release of held seats.
//
// - The passenger is the one of the session token, never the request's "user_id".
// - The amount of a session is worked out here from the trip, the seats and
//   the offer; a booking record whose "grandtotal" differs is refused.
// - A payment is confirmed only for an order its gateway recorded as paid,
//   for the session's amount, and only once: confirming the same order again
//   answers with the same booking, so a retried confirmation books nothing new.
// - Every order is bound to one session, and so to its passenger, by the
//   merchant reference the gateway carries; an order of no reference or of
//   another session's pays nothing here.
// - A session never paid ends (endAbandoned()) once its hold and its
//   gateway session are over; it keeps only what its booking records name
//   of the request, not the request as sent.
// - Opening a session (re)holds its seats for ten minutes, and each step its
//   gateway takes holds them again, at least until the gateway's session
//   ends, so they are never released under the gateway's page; a release
//   leaves the seats of a session whose order is paid.
// - The gateway's notice of a paid order (POST "tickets/payment-sucess",
//   signed by the merchant) confirms its session as the app's confirmation
//   does, from the gateway's own record of the order: a paid order whose app
//   never came back still ends booked, or refunded when it can book nothing,
//   and the app's confirmation afterwards answers with that same booking.
// - Every order paid to this service's merchant ends booked or refunded,
//   whatever keeps it from booking (a second order of a session already
//   booked, another amount than the session's, a session ended, a seat
//   lost, no session at all); one paid to another merchant under a
//   session's reference books nothing and is given back too.
//   Orders whose notice never came are swept (sweep()).
// - Only a session still open is confirmed. A replaced or released session's
//   unpaid gateway order is cancelled at the gateway; a paid order that can
//   book nothing (its session ended, a seat was lost) is refunded through the
//   gateway, and the refusal says so.
class PaymentEndpoints
{
public:
    static constexpr int holdSeconds = 600;

    struct Leg
    {
        QString subtripId;
        QString tripId;
        QString date; // "yyyy-MM-dd"
        QStringList seats;
        // Worked out when the session opens: the seats' fares, the leg's
        // discount, and what the leg costs after it.
        double fare = 0;
        double discount = 0;
        double paid = 0;
    };

    struct Session
    {
        enum class Status { Open, Confirmed, Released, Replaced, Refunded, Expired };
        QString id;
        QString passenger;
        qint64 amount = 0;
        bool roundTrip = false;
        QList<Leg> legs;
        Status status = Status::Open;
        QString orderId;   // the order that paid it (or was refunded)
        QString bookingId; // the booking it became
        QString refusal;   // why its paid order was refunded
        QString refusalArabic;
        QDateTime gatewayEnds; // the end of its gateway session, once one opened
        QDateTime opened;
        // What the booking records keep of the request: the stands,
        // passengers and offer. Once the session has ended and is written,
        // it is left in the file (requestInFile) rather than held.
        nlohmann::ordered_json request;
        bool requestInFile = false;
    };

    // `accounts` knows which passenger a session token belongs to: the
    // standing demo session and every token a sign-in issued.
    PaymentEndpoints(FakeCardGateway &gateway, const AccountStore &accounts);

    // Answers "tickets/checkseats/client", "tickets/payment-process",
    // "tickets/payment-sucess" (the gateway's notices),
    // "tickets/round-trip-payment-process", "tickets/payment-sucess-static" and
    // "tickets/deleteHoldSeat/<trip id>" (see release()); none for any other request.
    std::optional<EndpointReply> answer(const RecordedRequest &request);
    // The gateway's notice of a paid order, as its callback receives it.
    EndpointReply noticed(const QByteArray &body, const QByteArray &signature);
    // Settles every order the gateway holds as paid to this service's
    // merchant that no session took yet, as its notice would have (a notice
    // never sent, sent elsewhere or lost): booked from the gateway's record,
    // or refunded. How many it settled.
    int sweep();

    // The user id of the passenger signed in with the request's bearer
    // token, or "" when the token is missing or was never issued.
    QString passengerOf(const RecordedRequest &request) const;

    // Every session, the ended ones from the file once it has them.
    QList<Session> sessions() const;
    std::optional<Session> session(const QString &id) const;
    // Every booking it confirmed, as sent to the app, oldest first (a
    // return trip once, as its first leg's record with the way back's
    // "return_" keys; the ticket list has a record for each leg).
    QList<nlohmann::ordered_json> bookings() const;
    // Who holds the seat now ("" when nobody), or "booked".
    QString holderOf(const QString &subtripId, const QString &date, const QString &seat) const;

    // Holds, also for tests that start from held seats.
    void hold(const QString &passenger, const Leg &leg);
    // Drops every hold that has run out; how many seats it gave back.
    int pruneHolds();
    // Ends every open session left unpaid past its time: the hold of its
    // opening, or its gateway session's end when one opened later. Its
    // pending gateway order is cancelled and its seats let go; one whose
    // order is paid is left to its notice or the sweep. How many it ended.
    int endAbandoned();
    // When an open session ends unless paid.
    static QDateTime endOf(const Session &session);
    // The seats held now or once, expired or not, over every trip and day.
    qsizetype holdCount() const;
    // Gives booked seats back (their ticket was cancelled): anyone may hold them again.
    void freeSeats(const QString &subtripId, const QString &date, const QStringList &seats);
    // Marks the cells of the trip's seat plan for that day as the passenger
    // `viewer` ("" for nobody signed in) may see them: a seat booked through
    // the service "isBooked" 1, one another passenger holds "isHold" 1; the
    // viewer's own holds keep the plan's marks.
    void markTaken(nlohmann::ordered_json &plan, const QString &subtripId, const QString &date,
                   const QString &viewer) const;
    // The time the holds (and the gateway's sessions) are measured against;
    // the wall clock by default.
    void setClock(std::function<QDateTime()> now);
    QDateTime now() const { return m_now(); }
    // Told of every booking a confirmation makes, with its passenger, so the
    // service's ticket list shows it.
    using Booked = std::function<void(const QString &passenger, const nlohmann::ordered_json &booking)>;
    void setOnBooked(Booked booked) { m_onBooked = std::move(booked); }

    // Its records ("seat_holds", "booked_seats", "payment_sessions",
    // "confirmed_bookings" and its counter), and back; loading keeps the
    // clock and the booking hook.
    void save(StoredTables &tables) const;
    void load(const StoredTables &tables);
    // The rows changed since the service last wrote them, and one row's record as it is now.
    StoredChanges &changes() const { return m_changes; }
    std::optional<StoredRecord> stored(const QString &table, const QString &id) const;
    // As stored(), for many rows of one table at once: a start that ends
    // thousands of sessions writes them in one pass over the sessions and
    // one read of their requests, not a search and a read for each.
    QHash<QString, std::optional<StoredRecord>> storedRows(const QString &table, const QSet<QString> &ids) const;
    // From now on the confirmed bookings, and the requests of ended
    // sessions, are read from the database's file when needed rather than
    // held; load() then reads only what it holds.
    void readFrom(const ServiceDatabase *database) { m_database = database; }
    // The changed rows are in the file now: what is read from it need not be held any more.
    void written();

    // The fare of one seat of a sample trip: its class's "FinalFare" as the
    // trip search sends it (its "fare" when it gives none, the trip's adult
    // fare for a class it does not price); none for a seat the plan does not
    // name or without a readable fare.
    static std::optional<double> seatFare(const nlohmann::ordered_json &trip, const QString &seat);
    // A return trip's discount shared between its legs in proportion to
    // their whole-pound fares: {the outbound's part, the way back's}, whole
    // pounds, the way back taking the remainder; each part at most its
    // leg's fare.
    static std::pair<qint64, qint64> shareOfDiscount(qint64 outFare, qint64 backFare, qint64 discount);

private:
    struct Hold
    {
        QString passenger;
        QDateTime expires;
    };

    static nlohmann::ordered_json holdsJson(const QMap<QString, Hold> &holds);
    EndpointReply checkSeats(const QString &passenger, const nlohmann::ordered_json &body);
    EndpointReply oneWay(const QString &passenger, const nlohmann::ordered_json &body);
    EndpointReply roundTrip(const QString &passenger, const nlohmann::ordered_json &body);
    EndpointReply confirm(const QString &passenger, const nlohmann::ordered_json &body);
    // Books the session from the gateway's record of its paid order, or
    // refunds the order when it can book nothing; `reported` is the amount
    // the app says it paid (none from a notice).
    EndpointReply settle(Session &session, const QString &orderId, std::optional<double> reported);
    // The session of that id, held or read from the file (and held until the
    // request's changes are written); none when there is no such session.
    Session *heldSession(const QString &id);
    // The session of that id as the file has it.
    std::optional<Session> storedSession(const QString &id) const;
    // The session's booking request, from the file once it is left there.
    nlohmann::ordered_json requestOf(const Session &session) const;
    // The booking a confirmed session became, as it was answered.
    std::optional<nlohmann::ordered_json> bookingOf(const Session &session) const;
    // Without a body: every hold and unpaid session of the passenger on the
    // trip. With one: only the session it names ("session_id"), or only the
    // seats it names ("subtrip_id", "journeyDate", "seatnumbers").
    EndpointReply release(const QString &passenger, const QString &tripId, const nlohmann::ordered_json &named);
    EndpointReply releaseNamed(const QString &passenger, const nlohmann::ordered_json &named);

    // A refusal when a seat of the leg cannot be had by the passenger, else none.
    std::optional<EndpointReply> unavailable(const QString &passenger, const Leg &leg) const;
    // The sum of the leg's fares, or a refusal.
    std::optional<double> fareOf(const Leg &leg, QString *why) const;
    EndpointReply openSession(const QString &passenger, qint64 amount, bool roundTrip, QList<Leg> legs,
                              const nlohmann::ordered_json &request = {});
    // A step of the gateway for one of its orders: the order's session holds
    // its seats anew.
    void gatewayStep(const QString &reference, const QDateTime &sessionEnds);
    // Gives the paid order back through the gateway and ends the session.
    // A reason, said in the language of the request being answered.
    using Why = std::function<QString()>;
    EndpointReply refundAndRefuse(Session &session, const QString &orderId, const Why &why);
    // What a refunded order's refusal said when it was refunded, in the language asked now.
    QString refundedBefore(const FakeCardGateway::Order &order, const Session &session) const;
    // Gives the paid order back; the refusal that says so, in the language
    // of the request, and in each language when asked.
    QString refundOrder(const QString &orderId, const Why &why, QString *english = nullptr,
                        QString *arabic = nullptr);
    // The reason in English and in Arabic.
    std::pair<QString, QString> inBothLanguages(const Why &why);
    // A refunded session's refusal in the language asked now.
    QString refusalOf(const Session &session) const;
    // A gateway order told paid (by notice or sweep): its session settles
    // it, and one of no session is refunded.
    EndpointReply settleOrder(const FakeCardGateway::Order &order);
    Session *sessionOfReference(const QString &reference);
    // Whether the gateway has an order of the session under way or paid.
    bool isPaying(const Session &session) const;
    // The records of a confirmed session: one per leg, the first leg's first.
    QList<nlohmann::ordered_json> bookingsOf(const Session &session, const QString &bookingId) const;
    QString holdKey(const QString &subtripId, const QString &date) const { return subtripId + u'|' + date; }
    // The text in the language of the request being answered.
    QString said(const QString &english, const QString &arabic) const { return m_arabic ? arabic : english; }

    FakeCardGateway &m_gateway;
    const AccountStore &m_accounts;
    QMap<QString, QMap<QString, Hold>> m_holds; // trip|date -> seat -> hold
    QMap<QString, QStringList> m_booked;        // trip|date -> seats
    // The open sessions (every one without a database), and an ended one a
    // request is changing until it is written: ended ones are read from the
    // file by id, so no request walks every session ever opened.
    QList<Session> m_sessions;
    // The confirmed bookings from m_writtenBookings on (every one without a database).
    QList<nlohmann::ordered_json> m_bookings;
    qsizetype m_writtenBookings = 0;
    const ServiceDatabase *m_database = nullptr;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };
    Booked m_onBooked;
    int m_next = 0;
    bool m_arabic = false; // the request being answered asks for Arabic
    QDateTime m_lastPruned;
    QDateTime m_lastEnded;
    mutable StoredChanges m_changes;
};
