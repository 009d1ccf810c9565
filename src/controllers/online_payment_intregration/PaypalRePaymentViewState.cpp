/*
 * Backs the page that shows PayPal's approval address and watches where the web view goes. Each
 * navigation is compared with the controller's return and cancel addresses, and the decision
 * leaves the page alone, closes it or starts the execution. The execution outlives the page if
 * need be; while both exist, its signals close the page or refresh the executing property.
 */
#include "PaypalRePaymentViewState.h"

#include "OnlineRePaymentController.h"
#include "PaypalPayLaterExecution.h"
#include "PaypalReturnDecision.h"

#include "controllers/booking/BookingController.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"

using namespace Qt::StringLiterals;

PaypalRePaymentViewState::PaypalRePaymentViewState(PayLaterModel payment, QObject *parent)
    : QObject(parent), m_payment(std::move(payment))
{
    auto &registry = ControllerRegistry::instance();
    // The registry's shared controller is used, so the page sees the approval address prepared on
    // it before the page opened.
    m_rePayment = registry.putIfAbsent<OnlineRePaymentController>(
        [] { return std::make_shared<OnlineRePaymentController>(); });
    m_booking = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
    connect(m_rePayment.get(), &OnlineRePaymentController::approvalUrlChanged, this,
            &PaypalRePaymentViewState::approvalUrlChanged);
    connect(m_rePayment.get(), &OnlineRePaymentController::isLoadingChanged, this,
            &PaypalRePaymentViewState::isLoadingChanged);
}

PaypalRePaymentViewState::~PaypalRePaymentViewState() = default;

QString PaypalRePaymentViewState::approvalUrl() const
{
    return m_rePayment->approvalUrl();
}

bool PaypalRePaymentViewState::isLoading() const
{
    // An approval address the web view cannot load keeps the progress on screen.
    return m_rePayment->isLoading() || !QUrl(m_rePayment->approvalUrl()).isValid()
           || QUrl(m_rePayment->approvalUrl()).scheme().isEmpty();
}

void PaypalRePaymentViewState::close()
{
    // The back arrow, a cancel and a failed execution can all lead here. A second pop would take
    // away the page underneath.
    if (m_closed)
        return;
    m_closed = true;
    Navigator::instance().pop();
}

bool PaypalRePaymentViewState::navigationRequested(const QString &address)
{
    const auto decision = PaypalReturnDecision::decide(QUrl(address), QUrl(m_rePayment->returnURL()),
                                                       QUrl(m_rePayment->cancelURL()));
    switch (decision.action) {
    case PaypalReturnDecision::Action::None:
        break;
    case PaypalReturnDecision::Action::Close:
        close();
        break;
    case PaypalReturnDecision::Action::Execute:
        execute(decision.payerId);
        break;
    }
    return true;
}

void PaypalRePaymentViewState::execute(const QString &payerId)
{
    // The return address can load more than once; the payment executes once.
    if (m_executed || m_closed)
        return;
    // Never reset, so this page starts no second execution even after the first has deleted itself
    // and m_execution is null.
    m_executed = true;
    m_execution = PaypalPayLaterExecution::start(m_rePayment, m_payment, payerId);
    connect(m_execution, &PaypalPayLaterExecution::notCompleted, this, &PaypalRePaymentViewState::close);
    connect(m_execution, &PaypalPayLaterExecution::unresolved, this, &PaypalRePaymentViewState::close);
    // Qt clears QPointers before it emits destroyed, so executing() already reads false when the
    // property is read again.
    connect(m_execution, &QObject::destroyed, this, &PaypalRePaymentViewState::executingChanged);
    emit executingChanged();
}
