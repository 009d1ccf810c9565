#pragma once

#include "StoredChanges.h"
#include "StoredRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>

class ServiceDatabase;

// The bookings the local service keeps, per passenger: the sample ones (in
// every status: upcoming paid and unpaid, past, cancelled, refunded, one
// sold at a counter) and every booking the app makes through it. One store
// per service; the ticket list, the details, the cancellation preview and
// the cancellation read and change it, and paying adds to it.
//
// Once it reads from a database (readFrom()) it holds no booking: each is
// read from the file when asked for (a passenger's by an indexed query), and
// only the rows changed since the last write are held, until written.
//
// Cancellation fees, by the time left before departure: more than 48 hours
// 10 %, 24 to 48 hours 25 %, 3 to 24 hours 50 % of the amount paid; within
// 3 hours of departure, or after it, it can no longer be cancelled. An
// unpaid booking is cancelled without fee or refund.
class BookingStore
{
public:
    using Json = nlohmann::ordered_json;

    struct Preview
    {
        bool canCancel = false;
        // "journey_passed", "too_close_to_departure", "already_cancelled",
        // "not_passenger_online_booking"; empty when it can be cancelled.
        QString reason;
        double ticketAmount = 0;
        double cancelFee = 0;
        double refundAmount = 0;
        // Once cancelled: "refunded" when the money went back where it was
        // paid, "processing" when no gateway of this service charged it,
        // "none" when nothing is due.
        QString refundStatus;
    };

    // Told of each cancellation, with the booking as it was and the preview
    // it is cancelled under: gives the seats back and the refund where the
    // booking was paid, and answers whether that gateway recorded it.
    using Cancelled = std::function<bool(const QString &passengerId, const Json &booking, const Preview &preview)>;
    void setOnCancelled(Cancelled cancelled) { m_onCancelled = std::move(cancelled); }

    // Seeded with the sample bookings of data/bookings.json, dated around today.
    BookingStore();

    // The store of handlers called without one (a service built elsewhere).
    static BookingStore &shared();

    // Keeps a booking for the passenger: its "booking_id" (else a new
    // "BK-<n>"), its "id" (else a new one), "cancel_status" "0" and
    // "booking_date" now unless given. Returns the booking as kept.
    Json add(const QString &passengerId, Json booking);
    QList<Json> forPassenger(const QString &passengerId) const;
    // The passenger's booking of that booking id (and, when given, ticket id).
    std::optional<Json> find(const QString &passengerId, const QString &bookingId,
                             const QString &ticketId = {}) const;

    // `now` the store's clock unless given.
    Preview preview(const Json &booking, const QDateTime &now = {}) const;
    static Json previewJson(const Preview &preview);
    // Cancels it when the preview allows: sets "cancel_status" "1" and, for
    // a paid booking, "refund" "1" with "refund_amount" and "refund_status";
    // the preview it was cancelled under, or the refusal, comes back.
    Preview cancel(const QString &passengerId, const QString &bookingId, const QString &ticketId,
                   const QString &note, const QDateTime &now = {});
    // The time departures are measured against; the wall clock by default.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    QDateTime now() const { return m_now(); }

    // When the journey starts: "journeydata" with "startime", in the
    // service's own time zone.
    static std::optional<QDateTime> departure(const Json &booking);
    // Two decimals, as the service writes amounts ("25.00").
    static QString amountText(double amount);
    // What the booking costs by the service's own figures: the price less
    // the discounts, plus the tax. An unpaid booking's "paidamount" is kept
    // at this amount, so that the app asks for what is owed.
    static double amountOwed(const Json &booking);
    // The booking id of the other leg of a return trip: the way back's
    // ("return_booking_id") on the outbound ticket, the outbound's
    // ("outbound_booking_id") on the way back; empty for a one-way booking.
    static QString otherLegId(const Json &booking);
    // What one leg's ticket says of the other, as the ticket list, the
    // details and the confirmation answer under "other_leg": its booking id,
    // places, date and times, what it was paid and whether it is cancelled.
    static Json legSummary(const Json &otherLeg);
    // The passenger's other leg of the booking; none for a one-way booking
    // or when that leg is not the passenger's (a booking kept from before).
    std::optional<Json> otherLegOf(const QString &passengerId, const Json &booking) const;
    // Marks the passenger's booking paid under the gateway's payment detail
    // (kept as "payment_detail"); the booking as kept, none when there is no such booking.
    std::optional<Json> markPaid(const QString &passengerId, const QString &bookingId, const Json &paymentDetail);

    // Its records ("bookings", each with its passenger, and its counter), and back.
    void save(StoredTables &tables) const;
    void load(const StoredTables &tables);
    // The rows changed since the service last wrote them, and one row's record as it is now.
    StoredChanges &changes() const { return m_changes; }
    std::optional<StoredRecord> stored(const QString &table, const QString &id) const;

    void clear();
    // Forgets every booking of the passenger (a deleted account).
    void removePassenger(const QString &passengerId);

    // From now on the bookings are those of the database's "bookings" table
    // (what the store held is dropped: it is to be in the file already);
    // load() then reads only the counter.
    void readFrom(const ServiceDatabase *database);
    // The changed rows are in the file now: they need not be held any more.
    void written();
    // How many bookings it holds in memory (all of them without a database).
    qsizetype heldCount() const { return qsizetype(m_rows.size()); }

private:
    struct Kept
    {
        QString passengerId;
        Json booking;
    };
    using Rows = std::map<qint64, Kept>;
    // The passenger's bookings by row, as they are now.
    Rows rowsOf(const QString &passengerId) const;
    void put(qint64 row, const Kept &kept);
    static std::optional<Kept> keptOf(const StoredRecord &record);

    // Without a database every row; with one, the rows changed since the
    // last write (none for a row that went).
    std::map<qint64, std::optional<Kept>> m_rows;
    const ServiceDatabase *m_database = nullptr;
    // Whether the table is to be written anew from m_rows alone.
    bool m_cleared = false;
    qint64 m_nextRow = 0;
    int m_next = 3001;
    Cancelled m_onCancelled;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };
    mutable StoredChanges m_changes;
};
