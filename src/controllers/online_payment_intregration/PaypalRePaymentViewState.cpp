#include "PaypalRePaymentViewState.h"

#include "OnlineRePaymentController.h"
#include "PayLaterReport.h"
#include "PaypalReturnDecision.h"

#include "common/AppGlobals.h"
#include "controllers/booking/BookingController.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QPointer>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

PaypalRePaymentViewState::PaypalRePaymentViewState(PayLaterModel payment, QObject *parent)
    : QObject(parent), m_payment(std::move(payment))
{
    auto &registry = ControllerRegistry::instance();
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

QString PaypalRePaymentViewState::notCompletedMessage()
{
    return AppGlobals::currentLanguageCode() == u"ar" ? u"لم يكتمل الدفع عبر PayPal."_s
                                                       : u"The PayPal payment was not completed."_s;
}

void PaypalRePaymentViewState::close()
{
    if (m_closed)
        return;
    m_closed = true;
    Navigator::instance().pop();
}

void PaypalRePaymentViewState::setExecuting(bool executing)
{
    if (m_executing == executing)
        return;
    m_executing = executing;
    emit executingChanged();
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
    if (m_executing || m_closed)
        return;
    setExecuting(true);
    const auto ended = [this](const QString &why) {
        debugPrint(u"[PayPal] The payment was not executed: "_s + why);
        setExecuting(false);
        MessageHost::SnackBar bar;
        bar.message = notCompletedMessage();
        MessageHost::instance().showSnackBar(std::move(bar));
        close();
    };
    m_rePayment->getAccessToken([this, payerId, ended](std::optional<QString> token, QString error) {
        if (!token)
            return ended(error);
        m_accessToken = token;
        const QUrl executeUrl(m_rePayment->executeUrl().value_or(QString()));
        m_rePayment->executePayment(executeUrl, payerId, *token, [this, ended](Json reply, QString error) {
            if (!error.isEmpty())
                return ended(error);
            const bool approved = reply.is_object() && reply.contains("id") && reply["id"].is_string()
                                  && reply.contains("state") && reply["state"] == "approved";
            // An id alone is no payment: only an approved sale has been paid.
            if (!approved)
                return ended(u"state is not approved"_s);
            const QString id = QString::fromStdString(reply["id"].get<std::string>());
            PayLaterReport::send(PayLaterModel::forPayment(m_payment.bookingId(), m_payment.paidamount(),
                                                           m_payment.payMethod(), u"paypal"_s, id,
                                                           m_rePayment->currency()),
                                 [self = QPointer<PaypalRePaymentViewState>(this)](bool) {
                                     if (self)
                                         self->setExecuting(false);
                                 });
        });
    });
}
