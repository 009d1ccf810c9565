#pragma once

#include "StoredChanges.h"
#include "StoredRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The bookings the local service keeps, per passenger: the sample ones (in
// every status: upcoming paid and unpaid, past, cancelled, refunded, one
// sold at a counter) and every booking the app makes through it. One store
// per service; the ticket list, the details, the cancellation preview and
// the cancellation read and change it, and paying adds to it.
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
    };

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

    Preview preview(const Json &booking, const QDateTime &now = QDateTime::currentDateTime()) const;
    static Json previewJson(const Preview &preview);
    // Cancels it when the preview allows: sets "cancel_status" "1" and, for
    // a paid booking, "refund" "1"; the preview it was cancelled under, or
    // the refusal, comes back.
    Preview cancel(const QString &passengerId, const QString &bookingId, const QString &ticketId,
                   const QString &note, const QDateTime &now = QDateTime::currentDateTime());

    // When the journey starts: "journeydata" with "startime".
    static std::optional<QDateTime> departure(const Json &booking);
    // Two decimals, as the service writes amounts ("25.00").
    static QString amountText(double amount);
    // What the booking costs by the service's own figures: the price less
    // the discounts, plus the tax. An unpaid booking's "paidamount" is kept
    // at this amount, so that the app asks for what is owed.
    static double amountOwed(const Json &booking);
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

private:
    struct Kept
    {
        QString passengerId;
        Json booking;
        // Its record as last written, so that an unchanged booking is not
        // written out again for every request; emptied by every change.
        mutable QByteArray stored;
    };
    // Its record is to be written anew.
    void changed(Kept &kept);
    StoredRecord recordOf(qsizetype index) const;

    QList<Kept> m_bookings;
    int m_next = 3001;
    mutable StoredChanges m_changes;
};
