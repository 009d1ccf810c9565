#include "PaypalPayLaterExecution.h"

#include "OnlineRePaymentController.h"
#include "PayLaterReport.h"

#include "common/AppGlobals.h"
#include "common/PaymentsUnderWay.h"
#include "common/UserPreferences.h"
#include "platform/DebugLog.h"
#include "platform/MessageHost.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {
int firstReadBackPauseMs = 1000;

QString paypalTextAt(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}
} // namespace

PaypalPayLaterExecution::PaypalPayLaterExecution(std::shared_ptr<OnlineRePaymentController> rePayment,
                                                 PayLaterModel payment, QString payerId, QUrl executeUrl)
    : m_rePayment(std::move(rePayment))
    , m_payment(std::move(payment))
    , m_payerId(std::move(payerId))
    , m_executeUrl(std::move(executeUrl))
    , m_currency(m_rePayment->currency())
    , m_pauseMs(firstReadBackPauseMs)
{
}

PaypalPayLaterExecution *PaypalPayLaterExecution::adopt(PaypalPayLaterExecution *execution)
{
    // Parented to the controller whose requests it waits on, so that it can
    // never outlive them nor be freed under them.
    execution->setParent(execution->m_rePayment.get());
    // From here until PayPal's answer is known and the booking service has
    // recorded it, no second payment for the booking, whatever page is shown
    // and across a restart.
    auto &underWay = PaymentsUnderWay::instance();
    const QString bookingId = execution->m_payment.bookingId();
    auto payment = underWay.find(bookingId).value_or(PaymentsUnderWay::Payment());
    payment.key = bookingId;
    payment.method = u"paypal"_s;
    payment.executeUrl = execution->m_executeUrl;
    if (payment.passengerId.isEmpty())
        payment.passengerId =
            Platform::preferences().getString(QString::fromLatin1(UserPreferences::userIdKey)).value_or(QString());
    if (payment.state.isEmpty())
        payment.state = u"open"_s;
    underWay.put(payment);
    return execution;
}

PaypalPayLaterExecution *PaypalPayLaterExecution::start(std::shared_ptr<OnlineRePaymentController> rePayment,
                                                        PayLaterModel payment, const QString &payerId)
{
    const QUrl executeUrl(rePayment->executeUrl().value_or(QString()));
    auto *execution = adopt(new PaypalPayLaterExecution(rePayment, std::move(payment), payerId, executeUrl));
    execution->run();
    return execution;
}

PaypalPayLaterExecution *PaypalPayLaterExecution::recheck(std::shared_ptr<OnlineRePaymentController> rePayment,
                                                          PayLaterModel payment, const QUrl &executeUrl)
{
    auto *execution = adopt(new PaypalPayLaterExecution(rePayment, std::move(payment), QString(), executeUrl));
    execution->m_rePayment->getAccessToken([execution](std::optional<QString> token, QString error) {
        if (!token)
            return execution->giveUp(error);
        execution->m_token = *token;
        execution->readBack();
    });
    return execution;
}

QString PaypalPayLaterExecution::notCompletedMessage()
{
    return AppGlobals::currentLanguageCode() == u"ar" ? u"لم يكتمل الدفع عبر PayPal."_s
                                                       : u"The PayPal payment was not completed."_s;
}

QString PaypalPayLaterExecution::beingCheckedMessage()
{
    return AppGlobals::currentLanguageCode() == u"ar"
               ? u"لم نتمكن بعد من معرفة حالة دفعتك عبر PayPal، وجارٍ التحقق منها. لا تدفع مرة أخرى؛ سيظهر الحجز مدفوعًا في سجل الحجوزات عند تأكيدها."_s
               : u"We could not yet learn how your PayPal payment stands; it is being checked. Do not pay again: the booking will show as paid in your booking history once it is confirmed."_s;
}

void PaypalPayLaterExecution::setReadBackPauseMs(int ms)
{
    firstReadBackPauseMs = std::max(0, ms);
}

void PaypalPayLaterExecution::fail(const QString &why)
{
    debugPrint(u"[PayPal] The payment was not executed: "_s + why);
    PaymentsUnderWay::instance().remove(m_payment.bookingId());
    MessageHost::SnackBar bar;
    bar.message = notCompletedMessage();
    MessageHost::instance().showSnackBar(std::move(bar));
    emit notCompleted();
    deleteLater();
}

void PaypalPayLaterExecution::giveUp(const QString &why)
{
    // The payment stays the booking's payment under way: the next tap reads it back again.
    debugPrint(u"[PayPal] How the payment stands is not known yet: "_s + why);
    PaymentsUnderWay::instance().setState(m_payment.bookingId(), u"unknown"_s);
    MessageHost::SnackBar bar;
    bar.message = beingCheckedMessage();
    MessageHost::instance().showSnackBar(std::move(bar));
    emit unresolved();
    deleteLater();
}

void PaypalPayLaterExecution::run()
{
    m_rePayment->getAccessToken([this](std::optional<QString> token, QString error) {
        // Nothing was sent to PayPal: nothing can have been taken.
        if (!token)
            return fail(error);
        m_token = *token;
        m_rePayment->executePayment(m_executeUrl, m_payerId, m_token, [this](Json reply, QString error) {
            // A lost, refused or unreadable answer says nothing of the
            // payment (a re-sent execute is refused as already done).
            if (!error.isEmpty() || !reply.is_object() || paypalTextAt(reply, "state").isEmpty())
                return readBack();
            judge(reply);
        });
    });
}

void PaypalPayLaterExecution::readBack()
{
    ++m_reads;
    m_rePayment->lookUpPayment(m_executeUrl, m_token, [this](Json payment, QString error) {
        if (error.isEmpty())
            return judge(payment);
        if (m_reads >= readBackTries)
            return giveUp(error);
        QTimer::singleShot(m_pauseMs, this, &PaypalPayLaterExecution::readBack);
        m_pauseMs = std::min(m_pauseMs * 2, 30000);
    });
}

void PaypalPayLaterExecution::judge(const Json &payment)
{
    const QString id = paypalTextAt(payment, "id");
    // An id alone is no payment: only an approved sale has been paid.
    if (paypalTextAt(payment, "state") != u"approved" || id.isEmpty())
        return fail(u"state is "_s + paypalTextAt(payment, "state"));
    PaymentsUnderWay::instance().setState(m_payment.bookingId(), u"paid"_s);
    report(id);
}

void PaypalPayLaterExecution::report(const QString &paymentId)
{
    const QString bookingId = m_payment.bookingId();
    PayLaterReport::send(PayLaterModel::forPayment(bookingId, m_payment.paidamount(), m_payment.payMethod(),
                                                   u"paypal"_s, paymentId, m_currency),
                         // The report's own dialog may send it again
                         // long after this object has gone.
                         [self = QPointer<PaypalPayLaterExecution>(this), bookingId](bool recorded) {
                             if (recorded)
                                 PaymentsUnderWay::instance().remove(bookingId);
                             if (!self)
                                 return;
                             emit self->reported();
                             self->deleteLater();
                         });
}
