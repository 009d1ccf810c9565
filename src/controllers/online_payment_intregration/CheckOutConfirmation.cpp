#include "CheckOutConfirmation.h"

#include "CheckoutRecords.h"
#include "CheckoutReplies.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmColors.h"
#include "common/CtmStrings.h"
#include "common/UserPreferences.h"
#include "local_store/DBHelper.h"
#include "models/JsonRead.h"
#include "platform/Clock.h"
#include "platform/DebugLog.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "repository/Repository.h"
#include "services/CardGatewayClient.h"

#include <QLocale>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
using Json = nlohmann::ordered_json;
using Replies = CheckoutReplies;
} // namespace

CheckOutConfirmation::CheckOutConfirmation(QObject *parent) : QObject(parent)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &CheckOutConfirmation::confirm);
}

// --- The seats' record -------------------------------------------------------------------------

QString CheckOutConfirmation::signedInPassenger()
{
    return Platform::preferences().getString(QString::fromLatin1(UserPreferences::userIdKey)).value_or(QString());
}

void CheckOutConfirmation::recordOpened(const QString &method, const QString &sessionId)
{
    if (m_seatsKey.isEmpty())
        return;
    PaymentsUnderWay::Payment payment;
    payment.key = m_seatsKey;
    payment.method = method;
    payment.passengerId = signedInPassenger();
    payment.sessionId = sessionId;
    payment.state = u"open"_s;
    // Until the gateway has said when its session ends: the longest one it opens.
    payment.until = Platform::clock().now().addSecs(15 * 60);
    PaymentsUnderWay::instance().put(payment);
}

void CheckOutConfirmation::recordOrder(const QString &orderId, const QDateTime &ends)
{
    auto payment = PaymentsUnderWay::instance().find(m_seatsKey);
    if (!payment)
        return;
    payment->orderId = orderId;
    if (ends.isValid())
        payment->until = ends;
    PaymentsUnderWay::instance().put(*payment);
}

void CheckOutConfirmation::recordState(const QString &state)
{
    PaymentsUnderWay::instance().setState(m_seatsKey, state);
}

void CheckOutConfirmation::forgetRecord()
{
    PaymentsUnderWay::instance().remove(m_seatsKey);
}

void CheckOutConfirmation::showUnderWay(const PaymentsUnderWay::Payment &payment,
                                        std::shared_ptr<CardGatewayClient> gateway, std::function<void()> over)
{
    // The order is read back from the gateway first: one that can take no
    // money any more no longer blocks the seats.
    const QPointer<CheckOutConfirmation> self(this);
    const auto judge = [self, payment, gateway, over](std::optional<Json> order) {
        if (!self)
            return;
        const QString status = order ? Replies::textAt((*order)["order"], "status").toLower() : QString();
        if (status == u"cancelled"_s || status == u"failed"_s || status == u"expired"_s
            || status == u"refunded"_s) {
            PaymentsUnderWay::instance().remove(payment.key);
            return over();
        }
        QString stands = CtmStrings::keyPaymentStandsOpen();
        if (status == u"paid"_s || payment.state == u"paid"_s)
            stands = CtmStrings::keyPaymentStandsPaid();
        else if (status.isEmpty() && payment.state != u"open"_s)
            stands = CtmStrings::keyPaymentStandsUnknown();
        const QString language = AppGlobals::currentLanguageCode();
        const QLocale locale(language == u"ar"_s ? QLocale::Arabic : QLocale::English);
        const QString seats = payment.key.section(u'|', 2);
        const QString until = payment.until.isValid()
                                  ? locale.toString(payment.until.toLocalTime(), u"d MMM, h:mm AP"_s)
                                  : CtmStrings::keyPaymentStandsUnknown();
        const QString message = CtmStrings::keyPaymentUnderWaySeats()
                                    .arg(AppLocale::shownDigits(seats, language), stands, until);
        CtmAlertDialog::ConfirmationOptions options;
        options.cancelText = CtmStrings::keyClose();
        options.confirmBtnColor = CtmColors::primaryColor();
        CtmAlertDialog::showConfirmationDialog(
            CtmStrings::keyPaymentUnderWayTitle(), message, CtmStrings::keyCheckAgain(),
            [self, payment, gateway, over] {
                if (!self)
                    return;
                if (const auto still = PaymentsUnderWay::instance().find(payment.key))
                    return self->showUnderWay(*still, gateway, over);
                over();
            },
            std::move(options));
    };
    if (payment.orderId.isEmpty() || !gateway)
        return judge(std::nullopt);
    gateway->readOrder(payment.orderId, judge);
}

// --- The paid order ----------------------------------------------------------------------------

void CheckOutConfirmation::setConfirming(bool confirming)
{
    m_confirming = confirming;
    emit confirmingChanged(confirming);
}

void CheckOutConfirmation::paid(PaidOrder order)
{
    m_unconfirmed = std::move(order);
}

void CheckOutConfirmation::confirm()
{
    if (!m_unconfirmed || m_confirming)
        return;
    m_retry.stop();
    if (!payerSignedIn())
        return waitForPayer();
    m_waitingForPayer = false;
    setConfirming(true);
    const Json record =
        CheckoutRecords::confirmation(m_unconfirmed->sessionId, m_unconfirmed->gatewayReply, m_unconfirmed->amount);
    const QPointer<CheckOutConfirmation> self(this);
    Repository::paymentSuccessAPI(record, this, [self](HttpResult result) {
        if (self)
            self->onReply(result);
    });
}

void CheckOutConfirmation::onReply(const HttpResult &result)
{
    if (result && result->statusCode == 401)
        return askToSignInAgain();
    QString failure;
    std::optional<Json> reply;
    if (result)
        reply = Replies::decoded(result, u"tickets/payment-sucess-static"_s, failure);
    // Only a reply the service could have meant for this order ends it: a
    // server error (whatever its body), a gateway time-out or a busy answer
    // says nothing about the order.
    const int status = result ? result->statusCode : 0;
    const bool definite = reply && status < 500 && status != 408 && status != 429;
    if (!definite) {
        // No answer: the order is paid, so it is confirmed again (the same
        // record) until the service answers. The passenger hears once that
        // the payment arrived. Still confirming meanwhile: the road has not
        // ended.
        if (!m_toldPaymentReceived) {
            m_toldPaymentReceived = true;
            CtmAlertDialog::successAlertDialog(CtmStrings::keyPaymentReceivedTitle(),
                                               CtmStrings::keyPaymentReceivedMessage());
        }
        m_retry.start(m_retryNextMs);
        m_retryNextMs = std::min(m_retryNextMs * 2, 30000);
        setConfirming(false);
        return;
    }
    m_unconfirmed.reset();
    setConfirming(false);
    m_toldPaymentReceived = false;
    m_retryNextMs = m_retryMs;
    // The service has answered for the order: booked, or refunded.
    forgetRecord();

    if (reply->is_array() && reply->empty()) {
        emit booked(std::nullopt);
        return;
    }
    if (reply->is_object()) {
        if (result->statusCode == 200 && Replies::statusIsSuccess(*reply)) {
            // The order is paid and confirmed: an unreadable booking record
            // only costs the ticket's shortcut on the success page.
            std::optional<BookingHistoryModel> booking;
            const auto data = reply->find("data");
            if (data != reply->end() && data->is_object()) {
                try {
                    booking = BookingHistoryModel::fromJson(*data);
                } catch (const Json::exception &error) {
                    debugPrint(u"[API] Payment confirmed, booking record not readable: "_s
                               + QString::fromStdString(JsonRead::reason(error)));
                }
            }
            emit booked(std::move(booking));
            return;
        }
        const QString message = Replies::textAt(*reply, "message");
        CtmAlertDialog::apiServerErrorAlertDialog(
            CtmStrings::_getStr(std::nullopt, u"Booking Failed"_s, u"فشل الحجز"_s),
            message.isEmpty() ? CtmStrings::_getStr(std::nullopt, u"Failed to confirm booking with server."_s,
                                                    u"تعذر تأكيد الحجز مع الخادم."_s)
                              : message);
        emit notBooked();
        return;
    }
    CtmAlertDialog::apiServerErrorAlertDialog(
        CtmStrings::_getStr(std::nullopt, u"Booking Error"_s, u"خطأ في الحجز"_s),
        CtmStrings::_getStr(std::nullopt, u"Received unexpected response from server: "_s,
                            u"وصل رد غير متوقع من الخادم: "_s)
            + QString::fromUtf8(result->body));
    emit notBooked();
}

// --- The paying passenger ----------------------------------------------------------------------

void CheckOutConfirmation::askToSignInAgain()
{
    // Signed out while paying: the order is paid all the same. It stays
    // unconfirmed (its seats held) and is confirmed under the same session
    // and order once the paying passenger has signed in again.
    debugPrint(u"[API] Payment confirmation: the session has ended (401)"_s);
    m_refusedToken = DBHelper::getToken().value_or(QString());
    setConfirming(false);
    waitForPayer();
}

bool CheckOutConfirmation::payerSignedIn() const
{
    const QString token = DBHelper::getToken().value_or(QString()).trimmed();
    if (token.isEmpty() || token == m_refusedToken)
        return false;
    if (!m_unconfirmed || m_unconfirmed->passengerId.isEmpty())
        return true;
    return signedInPassenger() == m_unconfirmed->passengerId;
}

bool CheckOutConfirmation::otherPassengerSignedIn() const
{
    const QString token = DBHelper::getToken().value_or(QString()).trimmed();
    if (token.isEmpty() || token == m_refusedToken || !m_unconfirmed || m_unconfirmed->passengerId.isEmpty())
        return false;
    const QString signedIn = signedInPassenger();
    return !signedIn.isEmpty() && signedIn != m_unconfirmed->passengerId;
}

void CheckOutConfirmation::waitForPayer()
{
    if (otherPassengerSignedIn())
        return leaveToTheService();
    m_waitingForPayer = true;
    // One sign-in page for the whole wait: none while one is on the stack.
    auto &navigator = Navigator::instance();
    if ((m_signInEntry >= 0 && navigator.entry(m_signInEntry)) || navigator.routeNames().contains(u"/login"_s))
        return;
    CtmAlertDialog::apiServerErrorAlertDialog(CtmStrings::keySignInAgainTitle(),
                                              CtmStrings::keySignInToConfirmBooking());
    m_signInEntry = navigator.pushNamed(u"/login"_s);
}

void CheckOutConfirmation::leaveToTheService()
{
    debugPrint(u"[API] Payment confirmation left to the gateway's notice: another passenger signed in"_s);
    m_waitingForPayer = false;
    m_unconfirmed.reset();
    m_retry.stop();
    m_toldPaymentReceived = false;
    // Nothing of the payer's payment is told to the passenger signed in now.
    emit leftToService();
}

void CheckOutConfirmation::pagesChanged()
{
    if (m_signInEntry >= 0 && !Navigator::instance().entry(m_signInEntry))
        m_signInEntry = -1;
    // A sign-in ends with a change of pages: the paying passenger back, the
    // paid order is confirmed as it was; anyone else, it is left to the
    // gateway's notice. Signed out still, it waits without asking again.
    if (!m_waitingForPayer || !m_unconfirmed || m_confirming)
        return;
    if (payerSignedIn())
        m_retry.start(m_retryMs);
    else if (otherPassengerSignedIn())
        QTimer::singleShot(0, this, [self = QPointer<CheckOutConfirmation>(this)] {
            if (self && self->m_waitingForPayer && self->otherPassengerSignedIn())
                self->leaveToTheService();
        });
}
