#pragma once

#include "models/PayLaterModel.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

class OnlineRePaymentController;

// One execution of an approved PayPal payment for an unpaid booking and its
// report to the booking service. It belongs to the re-payment controller,
// not to the approval page: the passenger may leave the page while PayPal or
// the booking service is still answering, and a payment PayPal has taken
// must still be reported.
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
    // Reads back the booking's payment under way and reports it when PayPal
    // has taken it; used in place of creating a new payment.
    static PaypalPayLaterExecution *recheck(std::shared_ptr<OnlineRePaymentController> rePayment,
                                            PayLaterModel payment, const QUrl &executeUrl);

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
                            QString payerId, QUrl executeUrl);
    static PaypalPayLaterExecution *adopt(PaypalPayLaterExecution *execution);
    void run();
    void readBack();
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
};
