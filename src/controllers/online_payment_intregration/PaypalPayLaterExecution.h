#pragma once

#include "PayLaterConfirmation.h"

#include "models/PayLaterModel.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

class OnlineRePaymentController;

// One execution of an approved PayPal payment for an unpaid booking, or one
// read back of a payment recorded earlier. It belongs to no page and no
// controller: it holds the re-payment controller its requests wait on and
// deletes itself when its road has ended, and the booking's confirmation
// (PayLaterConfirmation) reports what PayPal took. The passenger may leave
// the page, reopen the booking or sign out meanwhile; at sign-out it tells
// and reports nothing more and keeps what PayPal answers on disk.
//
// An execute answer that is lost, refused or unreadable says nothing of the
// payment: it is read back from PayPal (again, with pauses, while that read
// fails), and an approved payment is reported. While the payment's end is
// not known, or it is approved but not yet recorded, the booking keeps it as
// its payment under way and no second payment is created for it.
class PaypalPayLaterExecution : public QObject
{
    Q_OBJECT
public:
    // Starts at once; the object deletes itself when the road has ended.
    static PaypalPayLaterExecution *start(std::shared_ptr<OnlineRePaymentController> rePayment, PayLaterModel payment,
                                          const QString &payerId);
    // Reads back a recorded payment and answers how it stands, telling the
    // passenger nothing itself: the confirmation's PayPal reader.
    static PaypalPayLaterExecution *readBack(std::shared_ptr<OnlineRePaymentController> rePayment,
                                             const PaymentsUnderWay::Payment &payment,
                                             PayLaterConfirmation::ReadDone done);
    // Makes readBack() the confirmation's reader of PayPal payments.
    static void installReader();

    static QString notCompletedMessage();
    static QString beingCheckedMessage();
    // The first pause before a failed read back is tried again (it doubles),
    // and how many reads are tried in all.
    static void setReadBackPauseMs(int ms);
    static constexpr int readBackTries = 4;

signals:
    // PayPal did not take the payment: the passenger has been told.
    void notCompleted();
    // PayPal could not say how the payment stands: the passenger has been
    // told it is being checked.
    void unresolved();
    // The report has ended, recorded or not (the report says which).
    void reported();

private:
    PaypalPayLaterExecution(std::shared_ptr<OnlineRePaymentController> rePayment, PayLaterModel payment,
                            QString payerId, QUrl executeUrl, QString currency);
    void watchSession();
    void stop();
    // Leaves the payment's work and deletes itself later.
    void end();
    void run();
    void readAgain();
    void judge(const nlohmann::ordered_json &payment);
    void report(const QString &paymentId);
    void fail(const QString &why);
    void giveUp(const QString &why);

    std::shared_ptr<OnlineRePaymentController> m_rePayment;
    PayLaterModel m_payment;
    QString m_payerId;
    // Taken when the payer came back: a later payment on the same controller
    // must not redirect this one.
    QUrl m_executeUrl;
    QString m_currency;
    QString m_token;
    int m_reads = 0;
    int m_pauseMs = 0;
    // Set on a read back: the answer goes there, and nothing is told.
    PayLaterConfirmation::ReadDone m_answer;
    // Signed out (or another passenger in): nothing more is told or reported.
    bool m_stopped = false;
};
