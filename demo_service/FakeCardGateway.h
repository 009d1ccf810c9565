#pragma once

#include "RecordedRequest.h"
#include "ScriptedReply.h"
#include "StoredChanges.h"
#include "StoredRecord.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

// A stand-in for the card gateway, served by the local booking service under
// "/gateway/" (outside the booking service's API base): checkout sessions,
// a card payment with a 3-D Secure one-time-code step, a wallet payment by QR
// code that a test pays, and the orders it recorded. It keeps no card data:
// an order remembers the card's last four digits at most.
//
// Every order carries the merchant's reference (a session without one is
// refused) and lives as long as its checkout session: sessionSeconds from
// its opening, after which no step of it is taken and it reads "Expired".
// The merchant is told of every step (the session opening, the card, the
// 3-D Secure step, the wallet's request), as a real gateway notifies it.
//
// Test cards: any number that passes the Luhn check pays after the 3-D
// Secure step, except 4000 0000 0000 0002 (declined) . The one-time code
// 123456 passes the step, any other fails it.
class FakeCardGateway
{
public:
    enum class Status { Initiated, AwaitingChallenge, AwaitingWallet, Paid, Failed, Cancelled, Expired, Refunded };

    static constexpr int sessionSeconds = 900;

    struct Order
    {
        QString orderId;
        QString sessionId;
        qint64 amount = 0; // whole pounds, as the booking asks
        QString currency;
        QString merchantReference;
        QString method; // "card" or "MeezaQR"
        QString customerEmail;
        QString phone;
        QString cardLast4;
        QString language; // "ar" or "en": the session's, for the texts its page shows
        Status status = Status::Initiated;
        QDateTime expires; // the end of its checkout session
    };

    struct Refund
    {
        QString orderId;
        qint64 amount = 0;
        QString reason;
    };

    static constexpr auto passingCode = "123456";
    static constexpr auto declinedCard = "4000000000000002";

    // Answers a request to "/gateway/..."; none for any other path.
    std::optional<ScriptedReply> answer(const RecordedRequest &request);

    // The 3-D Secure answer is held back this long (the order is settled at
    // once): a gateway that answers only after the app stopped waiting.
    void setChallengeDelayMs(int ms) { m_challengeDelayMs = ms; }

    // The wallet's payment of an order awaiting it, as the passenger's
    // wallet app would make it; false when no such order waits.
    bool payWallet(const QString &orderId);
    // The orders carrying that merchant reference, oldest first.
    QList<Order> ordersByReference(const QString &reference) const;
    // One of them that is paid (and not refunded), or none.
    std::optional<Order> paidOrderByReference(const QString &reference) const;
    // Cancels every order of the reference that is not settled yet, so a
    // page still open on it can no longer pay.
    void cancelPending(const QString &reference);
    // Gives a paid order's money back; true when it is refunded (now or before).
    bool refund(const QString &orderId, const QString &reason);
    QList<Refund> refunds() const { return m_refunds; }

    using Step = std::function<void(const Order &order)>;
    void setOnStep(Step step) { m_onStep = std::move(step); }
    // The time session ends are measured against; the wall clock by default.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    std::optional<Order> order(const QString &orderId) const;
    QList<Order> orders() const { return m_orders.values(); }
    // The orders it charged (paid), oldest first.
    QList<Order> charges() const;

    // Its records ("gateway_orders", "gateway_charges", "gateway_refunds"
    // and its counter), and back; loading keeps the clock, the step hook and
    // the challenge delay.
    void save(StoredTables &tables) const;
    void load(const StoredTables &tables);
    // The rows changed since the service last wrote them, and one row's record as it is now.
    StoredChanges &changes() const { return m_changes; }
    std::optional<StoredRecord> stored(const QString &table, const QString &id) const;

    static QString statusText(Status status);
    static bool luhnValid(const QString &digits);

private:
    nlohmann::ordered_json orderJson(const Order &order) const;
    Order *orderOfSession(const QString &sessionId);
    // True (and the order marked expired) when its session has ended unsettled.
    bool lapsed(Order &order) const;
    void stepTaken(const Order &order) const;
    void orderChanged(const QString &orderId);
    // Records the order's charge.
    void charged(const QString &orderId);
    StoredRecord recordOf(const Order &order) const;
    StoredRecord chargeRecord(qsizetype index) const;
    StoredRecord refundRecord(qsizetype index) const;

    QMap<QString, Order> m_orders; // by order id
    QHash<QString, QString> m_orderOfSession; // session id -> order id
    QList<QString> m_paidOrder;    // order ids in the order they were paid
    QList<Refund> m_refunds;
    int m_next = 0;
    int m_challengeDelayMs = 0;
    Step m_onStep;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };
    mutable StoredChanges m_changes;
};
