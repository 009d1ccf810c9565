#pragma once

#include "RecordedRequest.h"
#include "ScriptedReply.h"

#include <QList>
#include <QMap>
#include <QString>

#include <nlohmann/json.hpp>
#include <optional>

// A stand-in for the card gateway, served by the local booking service under
// "/gateway/" (outside the booking service's API base): checkout sessions,
// a card payment with a 3-D Secure one-time-code step, a wallet payment by QR
// code that a test pays, and the orders it recorded. It keeps no card data:
// an order remembers the card's last four digits at most.
//
// Test cards: any number that passes the Luhn check pays after the 3-D
// Secure step, except 4000 0000 0000 0002 (declined) . The one-time code
// 123456 passes the step, any other fails it.
class FakeCardGateway
{
public:
    enum class Status { Initiated, AwaitingChallenge, AwaitingWallet, Paid, Failed, Cancelled };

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
        Status status = Status::Initiated;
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
    // The order whose merchant reference is that text, or none.
    std::optional<Order> orderByReference(const QString &reference) const;

    std::optional<Order> order(const QString &orderId) const;
    QList<Order> orders() const { return m_orders.values(); }
    // The orders it charged (paid), oldest first.
    QList<Order> charges() const;

    static QString statusText(Status status);
    static bool luhnValid(const QString &digits);

private:
    nlohmann::ordered_json orderJson(const Order &order) const;
    Order *orderOfSession(const QString &sessionId);

    QMap<QString, Order> m_orders; // by order id
    QList<QString> m_paidOrder;    // order ids in the order they were paid
    int m_next = 0;
    int m_challengeDelayMs = 0;
};
