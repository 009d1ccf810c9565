#pragma once

#include "models/PayLaterModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class BookingController;
class OnlineRePaymentController;
class PaypalPayLaterExecution;

// The PayPal approval page of an unpaid booking: it shows the approval
// address that the re-payment controller prepared and, when PayPal sends the
// payer back, executes the payment and reports it.
class PaypalRePaymentViewState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString approvalUrl READ approvalUrl NOTIFY approvalUrlChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool executing READ executing NOTIFY executingChanged)
public:
    explicit PaypalRePaymentViewState(PayLaterModel payment, QObject *parent = nullptr);
    ~PaypalRePaymentViewState() override;

    QString title() const { return QStringLiteral("PayPal"); }
    QString approvalUrl() const;
    bool isLoading() const;
    bool executing() const { return !m_execution.isNull(); }
    const PayLaterModel &payLaterModel() const { return m_payment; }
    const std::shared_ptr<OnlineRePaymentController> &rePaymentController() const { return m_rePayment; }

    // Asked for every navigation of the web view; always lets it through.
    Q_INVOKABLE bool navigationRequested(const QString &address);
    // The back arrow.
    Q_INVOKABLE void close();

    static QString notCompletedMessage();

signals:
    void approvalUrlChanged();
    void isLoadingChanged();
    void executingChanged();

private:
    void execute(const QString &payerId);

    PayLaterModel m_payment;
    std::shared_ptr<OnlineRePaymentController> m_rePayment;
    std::shared_ptr<BookingController> m_booking;
    // Owned by the re-payment controller: it reports the payment even when
    // this page has gone.
    QPointer<PaypalPayLaterExecution> m_execution;
    bool m_executed = false;
    bool m_closed = false;
};
