#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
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

signals:
    void changed();

private:
    PaymentsUnderWay() = default;
    Json stored() const;
    void store(const Json &records);
};
