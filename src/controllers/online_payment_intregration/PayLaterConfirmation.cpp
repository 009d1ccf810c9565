/*
 * Decides whether an unpaid booking may be charged and follows a payment until the booking service
 * has it. beforeNewPayment looks for a record of the booking, reads it back through the gateway's
 * reader or asks the service, and goes on to mayPay or handled. A record starts as "open", becomes
 * "paid" with a reference in taken, and is then reported. It is removed when the report is
 * recorded, the service says the booking is paid, or nothing was taken. Reads remember the session
 * count beforehand, so an answer arriving after a sign-out starts nothing for the next passenger.
 */
#include "PayLaterConfirmation.h"

#include "PayLaterReport.h"
#include "PaypalPayLaterExecution.h"
#include "StripePayLater.h"

#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "common/RestApiStatus.h"
#include "platform/DebugLog.h"
#include "platform/MessageHost.h"
#include "repository/Repository.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

void tellPayLaterPassenger(const QString &message)
{
    MessageHost::SnackBar bar;
    bar.message = message;
    MessageHost::instance().showSnackBar(std::move(bar));
}

// The gateway's name in the booking service's report.
QString reportedGateway(const QString &method)
{
    // "card" is reported as "stripe", as is every method other than "paypal".
    return method == u"paypal" ? u"paypal"_s : u"stripe"_s;
}

// Pay-later records use the bare booking id as key. Keys starting with "seats:" are not booking
// ids and must not reach the report.
bool isPayLaterKey(const QString &key)
{
    return !key.startsWith(u"seats:"_s);
}

// The booking's "payment_status" as the service has it, lower case; empty
// when it could not be read.
QString paymentStatusOf(const HttpResult &result)
{
    if (!result || result->statusCode != 200)
        return {};
    try {
        const auto body = RestApiStatus::decodeBody(*result, u"ticket details"_s);
        // A body that is no object yields end(), so the one test below covers both that case and a
        // missing "data".
        const auto data = body.is_object() ? body.find("data") : body.end();
        if (data == body.end() || !data->is_object())
            return {};
        const auto status = data->find("payment_status");
        if (status == data->end() || !status->is_string())
            return {};
        // Trimmed and lowered because callers compare exact words: " Paid " has to match "paid".
        return QString::fromStdString(status->get<std::string>()).trimmed().toLower();
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

PayLaterConfirmation &PayLaterConfirmation::instance()
{
    static PayLaterConfirmation confirmation;
    return confirmation;
}

PayLaterConfirmation::PayLaterConfirmation()
{
    // The payer back: what was taken for them and not yet recorded is
    // reported, once the sign-in has settled.
    connect(&PaymentsUnderWay::instance(), &PaymentsUnderWay::passengerArrived, this,
            [this] { QTimer::singleShot(0, this, &PayLaterConfirmation::resume); });
}

QString PayLaterConfirmation::unknownMessage(const QString &method)
{
    return method == u"paypal" ? PaypalPayLaterExecution::beingCheckedMessage() : StripePayLater::unknownOutcomeMessage();
}

void PayLaterConfirmation::setReader(const QString &method, Reader reader)
{
    // Setting a method again replaces its reader, so repeated installation leaves one per method.
    m_readers.insert(method, std::move(reader));
}

void PayLaterConfirmation::beforeNewPayment(const PayLaterModel &booking, std::function<void()> mayPay,
                                            std::function<void()> handled)
{
    auto &underWay = PaymentsUnderWay::instance();
    const auto record = underWay.findMine(booking.bookingId());
    if (!record)
        return askService(booking, nullptr, std::move(mayPay), std::move(handled));
    // Work on it is under way (an execution whose answer is on its way, a
    // report): reading it back beside that work would see it unfinished.
    if (underWay.workFor(booking.bookingId())) {
        tellPayLaterPassenger(unknownMessage(record->method));
        return handled();
    }
    // The gateway has already confirmed this one, so it is not asked again. handled runs at once,
    // without waiting for the report's answer.
    if (record->state == u"paid" && !record->orderId.isEmpty()) {
        report(*record);
        return handled();
    }
    readBack(*record, booking, std::move(mayPay), std::move(handled));
}

void PayLaterConfirmation::readBack(const Payment &payment, const PayLaterModel &booking,
                                    std::function<void()> mayPay, std::function<void()> handled)
{
    const auto reader = m_readers.value(payment.method);
    // Without a reader the payment counts as unread, and passing it along keeps askService from
    // allowing a new one.
    if (!reader)
        return askService(booking, &payment, std::move(mayPay), std::move(handled));
    const quint64 session = PaymentsUnderWay::instance().sessionCount();
    // payment and booking are captured by value, because the caller's objects may be gone when the
    // gateway answers.
    reader(payment, [this, payment, booking, session, mayPay, handled](Standing standing, const QString &reference) {
        // A sign-out in between: the answer is kept, nothing more is done.
        if (session != PaymentsUnderWay::instance().sessionCount()) {
            // taken still stores the payment as "paid". Its report is held back outside the
            // payer's session, and resume sends it when they return.
            if (standing == Standing::Taken)
                taken(payment.key, reference);
            return;
        }
        switch (standing) {
        case Standing::Taken:
            taken(payment.key, reference);
            return handled();
        case Standing::NotTaken:
            notTaken(payment.key);
            // The service is still asked, since the booking may have been paid some other way. The
            // null pointer says no payment is in doubt, so "unpaid" now leads to mayPay.
            return askService(booking, nullptr, mayPay, handled);
        case Standing::Open:
            tellPayLaterPassenger(unknownMessage(payment.method));
            return handled();
        case Standing::Unknown:
            return askService(booking, &payment, mayPay, handled);
        }
    });
}

void PayLaterConfirmation::askService(const PayLaterModel &booking, const Payment *unread,
                                      std::function<void()> mayPay, std::function<void()> handled)
{
    // Copied before the request starts, because the pointer is not valid once the caller has
    // returned.
    const std::optional<Payment> kept = unread ? std::optional<Payment>(*unread) : std::nullopt;
    const quint64 session = PaymentsUnderWay::instance().sessionCount();
    Repository::getTicketDetailsRep(booking.bookingId(), &m_requests,
                                    [kept, session, mayPay, handled](HttpResult result) {
        if (session != PaymentsUnderWay::instance().sessionCount())
            return;
        const QString status = paymentStatusOf(result);
        // With a payment in doubt mayPay is not reached, even if the service answers "unpaid": the
        // gateway may hold money the service has not heard of, and paying again could charge
        // twice.
        if (kept) {
            // The service has a payment for it: this one is settled there.
            if (status == u"paid") {
                PaymentsUnderWay::instance().remove(kept->key);
                tellPayLaterPassenger(CtmStrings::keyBookingAlreadyPaid());
                return handled();
            }
            // Not known either way: kept, and read back again next time.
            debugPrint(u"[Payments] A payment under way could not be read back; it stays the booking's"_s);
            tellPayLaterPassenger(unknownMessage(kept->method));
            return handled();
        }
        // Only the exact word "unpaid" opens the way to a payment; an empty or different status
        // stops here.
        if (status == u"unpaid")
            return mayPay();
        // Unread: nothing is started on a guess.
        tellPayLaterPassenger(status.isEmpty() ? CtmStrings::keyPaymentStateNotRead() : CtmStrings::keyBookingAlreadyPaid());
        handled();
    });
}

void PayLaterConfirmation::opened(Payment payment)
{
    // Records are found by booking id, so one without a key could not be looked up again.
    if (payment.key.isEmpty())
        return;
    if (payment.passengerId.isEmpty())
        payment.passengerId = PaymentsUnderWay::signedInPassenger();
    if (payment.currency.isEmpty())
        payment.currency = AppGlobals::settingsCurrencyCode();
    if (payment.state.isEmpty())
        payment.state = u"open"_s;
    PaymentsUnderWay::instance().put(payment);
}

void PayLaterConfirmation::taken(const QString &bookingId, const QString &reference)
{
    auto &underWay = PaymentsUnderWay::instance();
    auto payment = underWay.find(bookingId);
    if (!payment) {
        debugPrint(u"[Payments] A taken payment had no record; it is reported without one"_s);
        return;
    }
    // Stored as paid with its reference before the report goes out. If the report fails or the app
    // closes first, resume still finds what it needs to send it again.
    payment->state = u"paid"_s;
    payment->orderId = reference;
    underWay.put(*payment);
    report(*payment);
}

void PayLaterConfirmation::notTaken(const QString &bookingId)
{
    PaymentsUnderWay::instance().remove(bookingId);
}

void PayLaterConfirmation::resume()
{
    auto &underWay = PaymentsUnderWay::instance();
    // Only payments known to be taken are reported here. Those still "open" wait for the next
    // beforeNewPayment, which reads them back.
    for (const auto &payment : underWay.mine()) {
        if (isPayLaterKey(payment.key) && payment.state == u"paid" && !payment.orderId.isEmpty()
            && !underWay.workFor(payment.key))
            report(payment);
    }
}

void PayLaterConfirmation::report(const Payment &payment)
{
    auto &underWay = PaymentsUnderWay::instance();
    // Only under the payer's own session; kept for them otherwise.
    if (!PaymentsUnderWay::isPayersSession(payment) || underWay.workFor(payment.key))
        return;
    // The callback outlives the payment reference, so it holds its own copy of the key.
    const QString key = payment.key;
    const QString currency = payment.currency.isEmpty() ? AppGlobals::settingsCurrencyCode() : payment.currency;
    auto *work = PayLaterReport::send(
        PayLaterModel::forPayment(key, payment.amount, payment.payMethod, reportedGateway(payment.method),
                                  payment.orderId, currency),
        [this, key](bool recorded) {
            // A retry from the report's dialog carries this same callback, so every attempt ends
            // in one of these two branches.
            if (recorded)
                return PaymentsUnderWay::instance().remove(key);
            settleRefusedReport(key);
        });
    // Marks the booking as busy until the report releases it, so beforeNewPayment and resume do
    // not send a second report alongside.
    underWay.adoptWork(key, work);
}

void PayLaterConfirmation::settleRefusedReport(const QString &key)
{
    // Not recorded, or its answer lost: the service says whether the
    // booking is paid now (by this report or otherwise). Only then is the
    // payment forgotten; else it is reported again at the next attempt.
    const quint64 session = PaymentsUnderWay::instance().sessionCount();
    Repository::getTicketDetailsRep(key, &m_requests, [key, session](HttpResult result) {
        if (session != PaymentsUnderWay::instance().sessionCount())
            return;
        // An unread or different status leaves the record in place. Nothing is shown here, because
        // PayLaterReport tells the passenger itself.
        if (paymentStatusOf(result) == u"paid") {
            debugPrint(u"[Payments] The booking service has the booking paid: its payment under way is settled"_s);
            PaymentsUnderWay::instance().remove(key);
        }
    });
}
