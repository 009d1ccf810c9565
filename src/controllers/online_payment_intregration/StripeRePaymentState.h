#pragma once

#include "models/PayLaterModel.h"

#include <QObject>
#include <memory>

class CheckOutController;
class OnlinePaymentController;

// The card processor's pay tile of an unpaid booking: each tap reloads the
// processor's record, then runs the payment sheet's road for the booking's
// paid amount.
class StripeRePaymentState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    explicit StripeRePaymentState(QObject *parent = nullptr);
    ~StripeRePaymentState() override;

    void setPayLaterModel(PayLaterModel payment) { m_payment = std::move(payment); }
    Q_INVOKABLE void setBooking(const QString &bookingId, const QString &paidAmount, const QString &payMethod);
    const PayLaterModel &payLaterModel() const { return m_payment; }
    const std::shared_ptr<OnlinePaymentController> &paymentController() const { return m_payments; }

    bool busy() const { return m_busy; }
    Q_INVOKABLE void tap();

signals:
    void busyChanged();

private:
    void setBusy(bool busy);

    PayLaterModel m_payment;
    std::shared_ptr<OnlinePaymentController> m_payments;
    std::shared_ptr<CheckOutController> m_checkOut;
    bool m_busy = false;
};
