#pragma once

#include "services/CardGatewayClient.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

// The state of one of the card gateway's own pages: the hosted card form
// with its 3-D Secure step, or the wallet's QR page. The page hands what the
// passenger types straight to submitCard()/submitChallenge(), which send it
// to the gateway and keep none of it; only the gateway's answers stay here.
//
// Leaving the page never ends the payment on a guess: while a card step is
// on its way the page waits for its answer (and says so), then asks the
// gateway to cancel the order; the gateway's answer tells whether the order
// was paid after all, and a paid order ends the page as paid. Held by a
// shared pointer (the page's route keeps it), so a page closed from outside
// lives on until the gateway has answered.
class HostedCardCheckout : public QObject, public std::enable_shared_from_this<HostedCardCheckout>
{
    Q_OBJECT
    // "card", "challenge", "qr" or "done".
    Q_PROPERTY(QString step READ step NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // What the page is waiting for after the passenger asked to leave; "" otherwise.
    Q_PROPERTY(QString leavingText READ leavingText NOTIFY changed)
    Q_PROPERTY(QString amountText READ amountText CONSTANT)
    Q_PROPERTY(bool arabic READ arabic CONSTANT)
    Q_PROPERTY(QString qrCode READ qrCode NOTIFY changed)
    Q_PROPERTY(QString walletPhone READ walletPhone CONSTANT)
    Q_PROPERTY(QString primaryColor READ primaryColor CONSTANT)
public:
    using Json = nlohmann::ordered_json;
    using Finish = std::function<void(CardGatewayOutcome)>;

    HostedCardCheckout(QUrl gateway, QByteArray authorization, Json options, Json session, Finish finish,
                       QObject *parent = nullptr);

    QString step() const { return m_step; }
    bool busy() const { return m_busy; }
    QString errorText() const { return m_error; }
    QString leavingText() const { return m_leavingText; }
    bool isLeaving() const { return m_leaveAsked; }
    QString amountText() const;
    bool arabic() const;
    QString qrCode() const { return m_qrCode; }
    QString walletPhone() const;
    QString primaryColor() const;
    // One of the wallet page's texts ("title", "scanToFinish", ...), "" when not given.
    Q_INVOKABLE QString qrText(const QString &key) const;

    Q_INVOKABLE void submitCard(const QString &number, const QString &expiryMonth, const QString &expiryYear,
                                const QString &cvc, const QString &holder);
    Q_INVOKABLE void submitChallenge(const QString &oneTimeCode);
    // The passenger closed the page (or went back): the order's state decides.
    Q_INVOKABLE void cancel();
    // Close, Escape and the system back alike: "Cancel payment?" first, then cancel().
    Q_INVOKABLE void askToLeave();
    // The page left the stack without the passenger closing it (its pages
    // replaced): the order is never cancelled for that; the gateway is
    // asked how it stands until it settles (paid, cancelled by the
    // merchant, or expired at the end of its session).
    void pageLeft();
    // The wallet page asks the gateway for its QR code, then waits for the payment.
    void startWallet();

    // How often the wallet page asks whether the wallet has paid; tests shorten it.
    static void setPollIntervalMs(int ms);
    // The longest the page checks how an order stands after an unclear
    // answer before it ends as being checked (60 s; tests shorten it).
    static void setCheckLimitMs(int ms);
    static int checkLimitMs();
    // How long a card step waits for its answer before the page says it is
    // checking (2 s; tests change it).
    static void setSlowStepMs(int ms);

signals:
    void changed();

private:
    void post(const QString &path, const Json &body, std::function<void(int status, const Json &reply)> then);
    void get(const QString &path, std::function<void(int status, const Json &reply)> then);
    void poll();
    void end(CardGatewayOutcome outcome);
    void fail(const Json &reply, int status);
    void setStep(const QString &step);
    QString orderId() const;
    // After a card step answered: leaves now when the passenger asked to.
    void leaveIfAsked();
    void leave();
    void cancelAtGateway(int attempt);
    // The order's record at the gateway, asked for again with growing pauses
    // while it cannot be read; after the last try the page ends unsettled.
    void readOrder(int attempt, std::function<void(const Json &order)> known);
    void checkAfterUnclearStep(int status, const Json &reply);
    void checkWalletRequest(int status, const Json &reply);
    void waitForWallet();
    void endUnsettled();
    // From the first read back of an unclear step until the order is known:
    // the page says so, and ends as being checked at the limit.
    void startChecking();
    void stopChecking();

    QUrl m_gateway;
    QByteArray m_authorization;
    Json m_options;
    Json m_session;
    Finish m_finish;
    QString m_step = QStringLiteral("card");
    bool m_busy = false;
    QString m_error;
    QString m_qrCode;
    QString m_leavingText;
    bool m_leaveAsked = false;
    bool m_leaving = false;
    QTimer m_poll;
    QTimer m_checkLimit;
    // A left page's watch of its order: it ends at the check limit.
    QTimer m_watchLimit;
    // A card step with no answer yet: said after a moment, not at its time-out.
    QTimer m_slowStep;
    bool m_checking = false;
    bool m_pageGone = false;
};
