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
class PaypalPayLaterExecution : public QObject
{
    Q_OBJECT
public:
    // Starts at once; the object deletes itself when the road has ended.
    static PaypalPayLaterExecution *start(std::shared_ptr<OnlineRePaymentController> rePayment, PayLaterModel payment,
                                          const QString &payerId);

    static QString notCompletedMessage();

signals:
    // PayPal did not take the payment: the passenger has been told.
    void notCompleted();
    // The report has ended, recorded or not (the report says which).
    void reported();

private:
    PaypalPayLaterExecution(std::shared_ptr<OnlineRePaymentController> rePayment, PayLaterModel payment,
                            QString payerId);
    void run();
    void fail(const QString &why);

    std::shared_ptr<OnlineRePaymentController> m_rePayment;
    PayLaterModel m_payment;
    QString m_payerId;
    // Taken when the payer came back: a later payment on the same controller
    // must not redirect this one.
    QUrl m_executeUrl;
    QString m_currency;
};
