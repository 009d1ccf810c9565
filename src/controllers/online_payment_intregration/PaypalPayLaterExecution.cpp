#include "PaypalPayLaterExecution.h"

#include "OnlineRePaymentController.h"
#include "PayLaterReport.h"

#include "common/AppGlobals.h"
#include "platform/DebugLog.h"
#include "platform/MessageHost.h"

#include <QPointer>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

PaypalPayLaterExecution::PaypalPayLaterExecution(std::shared_ptr<OnlineRePaymentController> rePayment,
                                                 PayLaterModel payment, QString payerId)
    : m_rePayment(std::move(rePayment))
    , m_payment(std::move(payment))
    , m_payerId(std::move(payerId))
    , m_executeUrl(m_rePayment->executeUrl().value_or(QString()))
    , m_currency(m_rePayment->currency())
{
}

PaypalPayLaterExecution *PaypalPayLaterExecution::start(std::shared_ptr<OnlineRePaymentController> rePayment,
                                                        PayLaterModel payment, const QString &payerId)
{
    auto *execution = new PaypalPayLaterExecution(rePayment, std::move(payment), payerId);
    // Parented to the controller whose requests it waits on, so that it can
    // never outlive them nor be freed under them.
    execution->setParent(rePayment.get());
    execution->run();
    return execution;
}

QString PaypalPayLaterExecution::notCompletedMessage()
{
    return AppGlobals::currentLanguageCode() == u"ar" ? u"لم يكتمل الدفع عبر PayPal."_s
                                                       : u"The PayPal payment was not completed."_s;
}

void PaypalPayLaterExecution::fail(const QString &why)
{
    debugPrint(u"[PayPal] The payment was not executed: "_s + why);
    MessageHost::SnackBar bar;
    bar.message = notCompletedMessage();
    MessageHost::instance().showSnackBar(std::move(bar));
    emit notCompleted();
    deleteLater();
}

void PaypalPayLaterExecution::run()
{
    m_rePayment->getAccessToken([this](std::optional<QString> token, QString error) {
        if (!token)
            return fail(error);
        m_rePayment->executePayment(m_executeUrl, m_payerId, *token, [this](Json reply, QString error) {
            if (!error.isEmpty())
                return fail(error);
            const bool approved = reply.is_object() && reply.contains("id") && reply["id"].is_string()
                                  && reply.contains("state") && reply["state"] == "approved";
            // An id alone is no payment: only an approved sale has been paid.
            if (!approved)
                return fail(u"state is not approved"_s);
            const QString id = QString::fromStdString(reply["id"].get<std::string>());
            PayLaterReport::send(PayLaterModel::forPayment(m_payment.bookingId(), m_payment.paidamount(),
                                                           m_payment.payMethod(), u"paypal"_s, id, m_currency),
                                 // The report's own dialog may send it again
                                 // long after this object has gone.
                                 [self = QPointer<PaypalPayLaterExecution>(this)](bool) {
                                     if (!self)
                                         return;
                                     emit self->reported();
                                     self->deleteLater();
                                 });
        });
    });
}
