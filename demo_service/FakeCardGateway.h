#pragma once

#include "RecordedRequest.h"
#include "ScriptedReply.h"
#include "StoredChanges.h"
#include "StoredRecord.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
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
//
// It serves only the merchants it was started with (the sample pair unless
// told otherwise), each by its public key and API password (kept as a
// digest). An order belongs to the merchant that opened it: another one
// neither reads, steps nor cancels it. Orders and sessions are named by 128
// random bits, so a client cannot reach one it was not given.
//
// When an order is paid it notifies the order's callback address with a
// signed notice (see notice()), as a real gateway tells the merchant's
// server, so the booking stands whether or not the app comes back.
//
// A wallet-QR order has a page of its own ("/gateway/wallet/<order id>")
// whose Pay button pays it as the passenger's wallet app would: the local
// run's way of paying a wallet QR by hand in a browser.
class ServiceDatabase;

class FakeCardGateway
{
public:
    enum class Status { Initiated, AwaitingChallenge, AwaitingWallet, Paid, Failed, Cancelled, Expired, Refunded };

    static constexpr int sessionSeconds = 900;

    static constexpr auto samplePublicKey = "local-sample-merchant";
    static constexpr auto samplePassword = "local-sample-password";
    // The header that carries a notice's signature.
    static constexpr auto signatureHeader = "X-Gateway-Signature";

    FakeCardGateway();

    // The only merchant it serves from now on (its orders stay its own):
    // the booking service's own, whose paid orders alone book.
    void setMerchant(const QString &publicKey, const QString &password);
    // The public key of the merchant set last with setMerchant().
    QString serviceMerchant() const { return m_serviceMerchant; }
    // One more merchant served beside the others.
    void addMerchant(const QString &publicKey, const QString &password);

    struct Order
    {
        QString orderId;
        QString merchant; // the public key of the merchant that opened it
        QString sessionId;
        qint64 amount = 0; // whole pounds, as the booking asks
        QString currency;
        QString merchantReference;
        QString method; // "card" or "MeezaQR"
        QString customerEmail;
        QString phone;
        QString cardLast4;
        QString callbackUrl; // where its payment is notified
        QString language; // "ar" or "en": the session's, for the texts its page shows
        Status status = Status::Initiated;
        QDateTime expires; // the end of its checkout session
        // Why the merchant cancelled it ("replaced": a newer session for the
        // same seats; "released": its seats were let go); empty when the
        // payer cancelled it or it was never cancelled. Not stored: a
        // restarted service tells only that it is cancelled.
        QString cancelReason;
        // Paid, and neither booked nor refunded by the service yet.
        bool awaiting = false;
    };

    struct Refund
    {
        QString orderId;
        double amount = 0; // pounds, to the piastre: a cancelled ticket's refund is its amount less a fee
        QString reason;
    };

    static constexpr auto passingCode = "123456";
    // The text of a wallet order's QR code.
    static QString walletReference(const Order &order);
    static constexpr auto declinedCard = "4000000000000002";

    // Answers a request to "/gateway/..."; none for any other path.
    std::optional<ScriptedReply> answer(const RecordedRequest &request);

    // The 3-D Secure answer is held back this long (the order is settled at
    // once): a gateway that answers only after the app stopped waiting.
    void setChallengeDelayMs(int ms) { m_challengeDelayMs = ms; }

    // The wallet's payment of an order awaiting it, as the passenger's
    // wallet app would make it; false when no such order waits.
    bool payWallet(const QString &orderId);
    // The address of an order's wallet page, relative to the origin.
    static QString walletPagePath(const QString &orderId);

    // A payment notice: the order's id, reference, status, amount and
    // currency as JSON, and its signature, the hex HMAC-SHA256 of the body
    // keyed with the SHA-256 of the merchant's API password.
    struct Notice
    {
        QString callbackUrl;
        QByteArray body;
        QByteArray signature;
    };
    using Notify = std::function<void(const Notice &notice)>;
    // Told of every order as it is paid.
    void setOnNotify(Notify notify) { m_onNotify = std::move(notify); }
    // Notices are not sent while held back: a notice lost on its way, or one
    // that comes only after the app's own confirmation.
    void setNoticesHeldBack(bool heldBack) { m_noticesHeldBack = heldBack; }
    // The gateway's own record of the order a notice names, when the notice
    // is signed by that order's merchant; none for a forged or altered one.
    std::optional<Order> noticedOrder(const QByteArray &body, const QByteArray &signature) const;
    // The notice of an order as it is now (for a merchant that asks again).
    std::optional<Notice> notice(const QString &orderId) const;

    // Told of every wallet-QR order as it starts waiting for the wallet.
    using WalletWaiting = std::function<void(const Order &order)>;
    void setOnWalletWaiting(WalletWaiting waiting) { m_onWalletWaiting = std::move(waiting); }
    // The orders carrying that merchant reference, oldest first.
    QList<Order> ordersByReference(const QString &reference) const;
    // One of them that is paid (and not refunded), or none.
    std::optional<Order> paidOrderByReference(const QString &reference) const;
    // Cancels every order of the reference that is not settled yet, so a
    // page still open on it can no longer pay.
    void cancelPending(const QString &reference, const QString &reason);
    // Gives a paid order's money back; true when it is refunded (now or before).
    bool refund(const QString &orderId, const QString &reason);
    // Gives part of a paid order's money back (a cancelled ticket less its
    // fee); the parts of one order add up to what it charged at most, and
    // the order reads "Refunded" once they do. False, and nothing recorded,
    // for an order that is not paid, an amount that is not above nothing or
    // more than is left.
    bool refundPart(const QString &orderId, double amount, const QString &reason);
    // What of the order has been given back so far.
    double refunded(const QString &orderId) const;
    QList<Refund> refunds() const { return m_refunds; }

    using Step = std::function<void(const Order &order)>;
    void setOnStep(Step step) { m_onStep = std::move(step); }
    // Asked before an order of the service's merchant is opened: whether
    // what its reference pays for can still be paid (a replaced or ended
    // payment session cannot). Unset: every reference can.
    using Admits = std::function<bool(const QString &reference)>;
    void setAdmits(Admits admits) { m_admits = std::move(admits); }
    // The time session ends are measured against; the wall clock by default.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    std::optional<Order> order(const QString &orderId) const;
    QList<Order> orders() const;
    // The orders it charged (paid), oldest first.
    QList<Order> charges() const;
    // The charged orders that still read "Paid" (none of their money given back in full).
    QList<Order> paidOrders(const QSet<QString> &except = {}) const;
    // The service has booked the paid order: the sweep no longer looks at it.
    void settled(const QString &orderId);

    // Its records ("gateway_orders", "gateway_charges" and
    // "gateway_refunds"), and back; loading keeps the merchants, the clock,
    // the hooks and the challenge delay.
    void save(StoredTables &tables) const;
    void load(const StoredTables &tables);
    // The rows changed since the service last wrote them, and one row's record as it is now.
    StoredChanges &changes() const { return m_changes; }
    std::optional<StoredRecord> stored(const QString &table, const QString &id) const;
    // From now on the settled orders are read from the database's file when
    // asked for rather than held; load() then reads only the open ones.
    void readFrom(const ServiceDatabase *database) { m_database = database; }
    // The changed rows are in the file now: the settled orders need not be held any more.
    void written();
    qsizetype heldOrderCount() const { return m_orders.size(); }

    static QString statusText(Status status);
    static bool luhnValid(const QString &digits);

private:
    nlohmann::ordered_json orderJson(const Order &order) const;
    // The public key of the merchant whose pair the request carries, or "".
    QString merchantOf(const RecordedRequest &request) const;
    Order *orderOfSession(const QString &merchant, const QString &sessionId);
    // Records the order as paid.
    void markPaid(Order &order);
    // Notifies the paid order's callback address.
    void tellPaid(const QString &orderId);
    std::optional<ScriptedReply> walletPage(const RecordedRequest &request);
    // True (and the order marked expired) when its session has ended unsettled.
    bool lapsed(Order &order) const;
    void stepTaken(const Order &order) const;
    void orderChanged(const QString &orderId);
    // Records the order's charge.
    void charged(const QString &orderId);
    StoredRecord recordOf(const Order &order) const;
    StoredRecord chargeRecord(qsizetype index) const;
    StoredRecord refundRecord(qsizetype index) const;

    // The order, held (read from the file first when it is not); null when there is none.
    Order *held(const QString &orderId) const;
    std::optional<Order> orderOf(const StoredRecord &record) const;
    // Every charged order's id, in the order paid.
    QStringList chargedOrders() const;
    // Every order held, and without a database every one; by order id.
    mutable QMap<QString, Order> m_orders;
    mutable QHash<QString, QString> m_orderOfSession; // session id -> order id, of those held
    const ServiceDatabase *m_database = nullptr;
    // Order ids in the order they were paid: those after the m_writtenCharges
    // the file has (every one without a database).
    QList<QString> m_paidOrder;
    qsizetype m_writtenCharges = 0;
    QList<Refund> m_refunds;
    QMap<QString, QByteArray> m_merchants; // public key -> SHA-256 of the API password
    QString m_serviceMerchant;
    int m_challengeDelayMs = 0;
    bool m_noticesHeldBack = false;
    Step m_onStep;
    Admits m_admits;
    Notify m_onNotify;
    WalletWaiting m_onWalletWaiting;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };
    mutable StoredChanges m_changes;
};
