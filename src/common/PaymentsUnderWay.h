#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>

// Every payment under way, app-wide, by what it pays for: an unpaid booking
// (its id) or the seats of a check-out (seatsKey). A payment is under way
// from the moment it may take money until the booking service has answered
// for it definitely; no page owns it, so leaving, reopening or replacing
// pages never forgets it, and it is kept on disk (the box
// "payments_under_way") so that a restart does not either. Every road that
// could start a payment for the same booking or seats asks here first.
//
// Only what identifies the payment is kept: no token, card data or PayPal
// credential ever reaches this record.
class PaymentsUnderWay : public QObject
{
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    struct Payment
    {
        // The booking's id, or a check-out's seatsKey.
        QString key;
        // "paypal", "card" or "wallet".
        QString method;
        // Who pays: a payment is never confirmed under another passenger's session.
        QString passengerId;
        QString sessionId;
        QString orderId;
        // PayPal's payment, by its execute address.
        QUrl executeUrl;
        // "open": the gateway has it and its end is not known; "paid": taken,
        // not yet recorded by the booking service; "unknown": how it stands
        // could not be learnt.
        QString state;
        // A check-out's payment can take money only while its gateway
        // session lives: after this it is over whatever it did (a paid order
        // is booked or refunded by the service on the gateway's notice).
        // Invalid: until the service has answered.
        QDateTime until;
        // What the gateway was asked to take, as it was asked: the amount in
        // the C locale ("300.00") and the ISO code. A read back or a report
        // after a restart names these, never a default.
        QString amount;
        QString currency;
        // PayPal's payer, once they approved the payment.
        QString payerId;
        // The booking service's number of the pay method, for its report.
        QString payMethod;

        Json toJson() const;
        static std::optional<Payment> fromJson(const QString &key, const Json &record);
        bool operator==(const Payment &other) const = default;
    };

    static constexpr auto boxName = "payments_under_way";

    static PaymentsUnderWay &instance();

    std::optional<Payment> find(const QString &key) const;
    // Adds or replaces the payment of payment.key; written to disk at once.
    void put(const Payment &payment);
    void setState(const QString &key, const QString &state);
    void remove(const QString &key);
    QList<Payment> all() const;
    bool isEmpty() const { return all().isEmpty(); }

    // The key of a check-out's seats: one trip, one day, the seat names in order.
    static QString seatsKey(const QString &subtripId, const QString &journeyDate, QStringList seats);

    // --- Bound to its passenger ---------------------------------------------
    // The passenger signed in now (their service id), or empty when no one is.
    static QString signedInPassenger();
    // The payment of `key` when it is the signed-in passenger's (a record
    // that names no passenger counts as theirs). What every road asks before
    // a new payment and what it may show; another passenger's record is
    // neither shown nor worked on, only kept.
    std::optional<Payment> findMine(const QString &key) const;
    QList<Payment> mine() const;
    // Whether the payment may be worked on now: its passenger is signed in.
    static bool isPayersSession(const Payment &payment);

    // --- Work in memory ------------------------------------------------------
    // The one object (an execution, a read back, a report) working on the
    // payment of `key` now, watched, not owned: it ends itself. A road that
    // finds work under way waits for it rather than reading the payment
    // back beside it (a read back while an execution is on its way sees a
    // payment not executed yet).
    void adoptWork(const QString &key, QObject *work);
    // Said by the work as it ends, before it hands on what it learnt.
    void releaseWork(const QString &key, const QObject *work);
    QObject *workFor(const QString &key) const;

    // Sign-out and sign-in call these. At sign-out every work is told to
    // stop (passengerLeft): it sends nothing more, shows nothing, and keeps
    // what it learns on disk for that passenger. A sign-in says who came.
    void passengerSignedOut();
    void passengerSignedIn(const QString &passengerId);
    // Counts sign-outs and sign-ins: work begun under another count must
    // not act on what it hears back.
    quint64 sessionCount() const { return m_sessions; }

signals:
    void changed();
    void passengerLeft();
    void passengerArrived(const QString &passengerId);

private:
    PaymentsUnderWay() = default;
    Json stored() const;
    void store(const Json &records);

    QHash<QString, QPointer<QObject>> m_work;
    quint64 m_sessions = 0;
};
