/*
 * Takes a PayPal payment of a booking from the payer's return to a verdict: taken, not taken or
 * unknown. start() records the payment as under way and executes it, while readBack() asks PayPal
 * about one recorded earlier. A usable reply on either path goes to judge(), and the road ends in
 * report(), fail() or giveUp(), which call end() before passing the verdict on. On a read back the
 * verdict goes to m_answer alone; otherwise it goes to the booking's record, and messages and
 * signals follow unless the session has changed.
 */
#include "PaypalPayLaterExecution.h"

#include "OnlineRePaymentController.h"

#include "common/AppGlobals.h"
#include "common/PaymentsUnderWay.h"
#include "platform/DebugLog.h"
#include "platform/MessageHost.h"
#include "platform/Platform.h"
#include "platform/ControllerRegistry.h"

#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {
// Copied into each execution when it is built, so a change reaches later executions and not those
// already waiting.
int firstReadBackPauseMs = 1000;

QString paypalTextAt(const Json &object, const char *key)
{
    // The order of the tests matters: contains() guards the const lookup, which is undefined for a
    // missing key, and is_string() guards get(), which throws on another type. A numeric "id"
    // therefore reads as empty text.
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}
} // namespace

PaypalPayLaterExecution::PaypalPayLaterExecution(std::shared_ptr<OnlineRePaymentController> rePayment,
                                                 PayLaterModel payment, QString payerId, QUrl executeUrl,
                                                 QString currency)
    : m_rePayment(std::move(rePayment))
    , m_payment(std::move(payment))
    , m_payerId(std::move(payerId))
    , m_executeUrl(std::move(executeUrl))
    , m_currency(std::move(currency))
    , m_pauseMs(firstReadBackPauseMs)
{
    // No parent: it holds the controller whose requests it waits on, and a
    // parent deleting it while that controller went with it would delete it
    // twice. It ends itself on every road.
    PaymentsUnderWay::instance().adoptWork(m_payment.bookingId(), this);
    watchSession();
}

void PaypalPayLaterExecution::watchSession()
{
    auto &underWay = PaymentsUnderWay::instance();
    connect(&underWay, &PaymentsUnderWay::passengerLeft, this, &PaypalPayLaterExecution::stop);
    // The payer is read once, from the booking's record, which start() hands to the confirmation
    // before it builds the object. Without a record the payer is empty, and the arrival of anyone
    // with a non-empty id stops the execution.
    const QString payer = underWay.find(m_payment.bookingId()).value_or(PaymentsUnderWay::Payment()).passengerId;
    connect(&underWay, &PaymentsUnderWay::passengerArrived, this, [this, payer](const QString &passenger) {
        if (passenger != payer)
            stop();
    });
}

void PaypalPayLaterExecution::end()
{
    PaymentsUnderWay::instance().releaseWork(m_payment.bookingId(), this);
    // Deletion waits for the event loop, so the callers can still use the members, m_answer and
    // the signals after end() returns.
    deleteLater();
}

void PaypalPayLaterExecution::stop()
{
    if (!m_stopped)
        debugPrint(u"[PayPal] The payer signed out: the payment's answer is kept for them"_s);
    // Nothing here clears the flag again: if the payer signs back in, this execution still stays
    // silent. Requests and retries carry on regardless, because their verdict must still be
    // stored.
    m_stopped = true;
}

PaypalPayLaterExecution *PaypalPayLaterExecution::start(std::shared_ptr<OnlineRePaymentController> rePayment,
                                                        PayLaterModel payment, const QString &payerId)
{
    // Read before rePayment is moved into the execution below.
    const QUrl executeUrl(rePayment->executeUrl().value_or(QString()));
    // From here until PayPal's answer is known and the booking service has
    // recorded it, no second payment for the booking, whatever page is
    // shown and across a restart.
    auto &underWay = PaymentsUnderWay::instance();
    const QString bookingId = payment.bookingId();
    // An earlier record is the starting point, so an amount, currency or pay method it already
    // holds wins over the new values. With 50 recorded and 60 in the payment, 50 stays; the
    // address, payer and state are overwritten.
    auto record = underWay.find(bookingId).value_or(PaymentsUnderWay::Payment());
    record.key = bookingId;
    record.method = u"paypal"_s;
    record.executeUrl = executeUrl;
    record.payerId = payerId;
    if (record.amount.isEmpty())
        record.amount = payment.paidamount();
    if (record.currency.isEmpty())
        record.currency = rePayment->currency();
    if (record.payMethod.isEmpty())
        record.payMethod = payment.payMethod();
    record.state = u"open"_s;
    PayLaterConfirmation::instance().opened(record);

    auto *execution = new PaypalPayLaterExecution(std::move(rePayment), std::move(payment), payerId, executeUrl,
                                                  record.currency);
    execution->run();
    return execution;
}

PaypalPayLaterExecution *PaypalPayLaterExecution::readBack(std::shared_ptr<OnlineRePaymentController> rePayment,
                                                           const PaymentsUnderWay::Payment &payment,
                                                           PayLaterConfirmation::ReadDone done)
{
    auto *execution = new PaypalPayLaterExecution(
        std::move(rePayment), PayLaterModel::withConfiguredDetail(payment.key, payment.amount, payment.payMethod),
        payment.payerId, payment.executeUrl, payment.currency);
    // Set before the first request, so that each way of ending finds it and the passenger is told
    // nothing.
    execution->m_answer = std::move(done);
    execution->m_rePayment->getAccessToken([execution](std::optional<QString> token, QString error) {
        // A missing token means unknown here, unlike in run(): the payment may have been executed
        // earlier, and no token says nothing about that.
        if (!token)
            return execution->giveUp(error);
        execution->m_token = *token;
        execution->readAgain();
    });
    return execution;
}

void PaypalPayLaterExecution::installReader()
{
    // The key must match the method that start() writes into the record.
    PayLaterConfirmation::instance().setReader(
        u"paypal"_s, [](const PaymentsUnderWay::Payment &payment, PayLaterConfirmation::ReadDone done) {
            // Without its execute address nothing can execute it: it can take nothing.
            if (!payment.executeUrl.isValid() || payment.executeUrl.isEmpty())
                return done(PayLaterConfirmation::Standing::NotTaken, {});
            auto rePayment = ControllerRegistry::instance().putIfAbsent<OnlineRePaymentController>(
                [] { return std::make_shared<OnlineRePaymentController>(); });
            readBack(std::move(rePayment), payment, std::move(done));
        });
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
    end();
    // A read back leaves here, before the record is touched or a message shown: what to do with
    // the verdict is up to whoever asked.
    if (m_answer)
        return m_answer(PayLaterConfirmation::Standing::NotTaken, {});
    // Comes before the m_stopped test, so the booking's record is settled even when the payer has
    // signed out.
    PayLaterConfirmation::instance().notTaken(m_payment.bookingId());
    if (m_stopped)
        return;
    MessageHost::SnackBar bar;
    bar.message = notCompletedMessage();
    MessageHost::instance().showSnackBar(std::move(bar));
    emit notCompleted();
}

void PaypalPayLaterExecution::giveUp(const QString &why)
{
    // The payment stays the booking's payment under way: the next tap reads it back again.
    debugPrint(u"[PayPal] How the payment stands is not known yet: "_s + why);
    end();
    if (m_answer)
        return m_answer(PayLaterConfirmation::Standing::Unknown, {});
    // Keeps the record and changes its state alone, also for a payer who has left.
    PaymentsUnderWay::instance().setState(m_payment.bookingId(), u"unknown"_s);
    if (m_stopped)
        return;
    MessageHost::SnackBar bar;
    bar.message = beingCheckedMessage();
    MessageHost::instance().showSnackBar(std::move(bar));
    emit unresolved();
}

void PaypalPayLaterExecution::run()
{
    m_rePayment->getAccessToken([this](std::optional<QString> token, QString error) {
        // Nothing was sent to PayPal: nothing can have been taken.
        if (!token)
            return fail(error);
        // Kept for the whole road: the read backs after an unclear execute answer use the same
        // token.
        m_token = *token;
        m_rePayment->executePayment(m_executeUrl, m_payerId, m_token, [this](Json reply, QString error) {
            // A lost, refused or unreadable answer says nothing of the
            // payment (a re-sent execute is refused as already done).
            if (!error.isEmpty() || !reply.is_object() || paypalTextAt(reply, "state").isEmpty())
                return readAgain();
            judge(reply);
        });
    });
}

void PaypalPayLaterExecution::readAgain()
{
    // Counted before the request, so the first read is number 1 and the failure of read number
    // readBackTries gives up without another pause.
    ++m_reads;
    m_rePayment->lookUpPayment(m_executeUrl, m_token, [this](Json payment, QString error) {
        if (error.isEmpty())
            return judge(payment);
        if (m_reads >= readBackTries)
            return giveUp(error);
        // The timer is bound to this object and cannot fire once it is deleted. The pause is
        // doubled after it is used: starting from 1000 ms, the four reads are separated by 1000,
        // 2000 and 4000 ms. The 30000 ms cap matters for longer first pauses, such as 20000,
        // 30000, 30000.
        QTimer::singleShot(m_pauseMs, this, &PaypalPayLaterExecution::readAgain);
        m_pauseMs = std::min(m_pauseMs * 2, 30000);
    });
}

void PaypalPayLaterExecution::judge(const Json &payment)
{
    const QString id = paypalTextAt(payment, "id");
    // An id alone is no payment: only an approved sale has been paid.
    if (paypalTextAt(payment, "state") != u"approved" || id.isEmpty())
        return fail(u"state is "_s + paypalTextAt(payment, "state"));
    // Reached with state "approved" and a non-empty id; a state of "created" has already gone to
    // fail().
    report(id);
}

void PaypalPayLaterExecution::report(const QString &paymentId)
{
    end();
    if (m_answer)
        return m_answer(PayLaterConfirmation::Standing::Taken, paymentId);
    // Kept as taken on disk whoever is signed in; reported only under the
    // payer's own session.
    PayLaterConfirmation::instance().taken(m_payment.bookingId(), paymentId);
    if (!m_stopped)
        emit reported();
}
