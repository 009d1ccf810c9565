#pragma once

#include "common/PaymentsUnderWay.h"
#include "models/BookingHistoryModel.h"
#include "repository/HttpClient.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class CardGatewayClient;

// What a check-out's payment is to the rest of the app, apart from the
// check-out's pages: its record under the seats' key (PaymentsUnderWay, on
// disk before the gateway can take money, with the order and the gateway
// session's end once known), the reading back of an earlier payment for the
// same seats, and the confirmation of a paid order with the booking service
// under the paying passenger's session, again and again until the service
// answers definitely for that order. Only then is the record forgotten.
//
// It knows no page and no controller: the check-out's controller hands it a
// paid order and hears from it how the order ended (booked, refused, left to
// the gateway's notice), and keeps the steps of its pages to itself.
class CheckOutConfirmation : public QObject
{
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    // A paid order: the session, the gateway's answer and the amount charged.
    struct PaidOrder
    {
        QString sessionId;
        Json gatewayReply;
        double amount = 0.0;
        // The service's id of the passenger who paid ("" when not known).
        QString passengerId;
    };

    explicit CheckOutConfirmation(QObject *parent = nullptr);

    // --- The seats' record ------------------------------------------------------
    // The seats being paid for, as PaymentsUnderWay names them.
    const QString &seatsKey() const { return m_seatsKey; }
    void setSeatsKey(const QString &key) { m_seatsKey = key; }
    // Recorded before the gateway is called: the method, the signed-in
    // passenger and the payment session.
    void recordOpened(const QString &method, const QString &sessionId);
    // The gateway opened its order: the record names it and lasts as long
    // as the order's gateway session, so a restart can read it back.
    void recordOrder(const QString &orderId, const QDateTime &ends);
    void recordState(const QString &state);
    void forgetRecord();
    static QString signedInPassenger();
    // A payment of the passenger for the same seats: read back from the
    // gateway; `over` runs when it can no longer take money, else it is
    // shown (seats, how it stands, until when) with a way to check again.
    void showUnderWay(const PaymentsUnderWay::Payment &payment, std::shared_ptr<CardGatewayClient> gateway,
                      std::function<void()> over);

    // --- The paid order ---------------------------------------------------------
    // The gateway took the money for `order`: it is confirmed from now on.
    void paid(PaidOrder order);
    bool hasPaidOrder() const { return m_unconfirmed.has_value(); }
    bool isConfirming() const { return m_confirming; }
    // Confirms the paid order with the service (again, when an earlier try
    // got no answer); waits for the paying passenger when signed out.
    void confirm();
    // The first pause before a confirmation is sent again (it doubles up to 30 s).
    void setRetryMs(int ms) { m_retryMs = m_retryNextMs = ms; }
    void stopRetrying() { m_retry.stop(); }
    // The pages changed: a sign-in that ended brings the payer back (the
    // order is confirmed as it was) or another passenger (it is left to the
    // gateway's notice).
    void pagesChanged();

signals:
    void confirmingChanged(bool confirming);
    // The service has booked the order (the booking when its record could be read).
    void booked(std::optional<BookingHistoryModel> booking);
    // The service answered for the order without booking it; the passenger was told.
    void notBooked();
    // Another passenger signed in: the order is left to the gateway's notice.
    void leftToService();

private:
    void setConfirming(bool confirming);
    void onReply(const HttpResult &result);
    void askToSignInAgain();
    // Whether the confirmation may go now: a session is stored, it is not the
    // one the service refused, and it is the paying passenger's.
    bool payerSignedIn() const;
    bool otherPassengerSignedIn() const;
    // Signed out (or refused as signed out): one sign-in page, and the
    // confirmation waits for the paying passenger.
    void waitForPayer();
    void leaveToTheService();

    QString m_seatsKey;
    std::optional<PaidOrder> m_unconfirmed;
    bool m_confirming = false;
    bool m_toldPaymentReceived = false;
    int m_retryMs = 2000;
    int m_retryNextMs = 2000;
    QTimer m_retry;
    // The sign-in page opened for a confirmation the service refused as
    // signed out; the confirmation goes again once it has left.
    int m_signInEntry = -1;
    bool m_waitingForPayer = false;
    // The session the service refused the confirmation under (401).
    QString m_refusedToken;
};
