#include "HostedCardCheckout.h"

#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/MoneyText.h"
#include "models/JsonRead.h"
#include "repository/HttpClient.h"

#include <QHttpMultiPart>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

int pollIntervalMs = 2000;
int checkLimit = 60 * 1000;
int slowStepMs = 2000;

QString checkoutTextOf(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || object[key].is_null())
        return {};
    return JsonRead::textForm(object[key]);
}

Json parsed(const QByteArray &body)
{
    try {
        return JsonRead::parse(body.toStdString());
    } catch (const std::exception &) {
        return nullptr;
    }
}

QString orderStatus(const Json &reply)
{
    return checkoutTextOf(reply.value("order", Json()), "status").toLower();
}

bool settled(const Json &reply)
{
    const QString status = orderStatus(reply);
    return status == u"paid" || status == u"failed" || status == u"cancelled" || status == u"expired"
        || status == u"refunded";
}

const Json cancelledReply = {{"detailedResponseCode", "Payment cancelled"}};

// An order whose checkout session ran out at the gateway was never charged.
Json expiredReply(const Json &order, bool arabic)
{
    return {{"detailedResponseCode", "failed"},
            {"responseMessage", arabic ? "انتهت مهلة جلسة الدفع ولم يُخصم أي مبلغ." : "The payment session has expired. Nothing was charged."},
            {"order", order.value("order", Json())}};
}
// How often the order's state is asked for before the page gives up on
// learning it, and the longest pause between two asks.
constexpr int readTries = 6;
constexpr int longestPauseMs = 30 * 1000;

int pauseBeforeTry(int attempt)
{
    qint64 pause = pollIntervalMs;
    for (int i = 0; i < attempt && pause < longestPauseMs; ++i)
        pause *= 2;
    return int(std::min<qint64>(pause, longestPauseMs));
}

// How a settled order ends the page. The order record's own answer code
// says only that it was read, so the order's status is turned into the
// answer a step would have given.
CardGatewayOutcome settledOutcome(const Json &reply, bool arabic)
{
    const QString status = orderStatus(reply);
    if (status == u"paid")
        return CardGatewayOutcome::of(reply);
    if (status == u"expired")
        return CardGatewayOutcome::of(expiredReply(reply, arabic));
    if (status == u"cancelled") {
        // Who cancelled it matters to the passenger: a merchant's cancel
        // (a newer session for the same seats) is never the passenger's.
        Json cancelled = cancelledReply;
        const QString reason = checkoutTextOf(reply.value("order", Json()), "cancelReason");
        if (!reason.isEmpty())
            cancelled["cancelReason"] = reason.toStdString();
        return CardGatewayOutcome::of(cancelled);
    }
    const char *message = status == u"refunded"
                              ? (arabic ? "تم رد مبلغ هذا الدفع." : "This payment was refunded.")
                              : (arabic ? "لم يتم الدفع ولم يُخصم أي مبلغ." : "The payment did not go through. Nothing was charged.");
    return CardGatewayOutcome::of(
        {{"detailedResponseCode", "failed"}, {"responseMessage", message}, {"order", reply.value("order", Json())}});
}

} // namespace

void HostedCardCheckout::setPollIntervalMs(int ms)
{
    pollIntervalMs = ms > 0 ? ms : 2000;
}

HostedCardCheckout::HostedCardCheckout(QUrl gateway, QByteArray authorization, Json options, Json session,
                                       Finish finish, QObject *parent)
    : QObject(parent)
    , m_gateway(std::move(gateway))
    , m_authorization(std::move(authorization))
    , m_options(std::move(options))
    , m_session(std::move(session))
    , m_finish(std::move(finish))
{
    m_poll.setSingleShot(true);
    connect(&m_poll, &QTimer::timeout, this, &HostedCardCheckout::poll);
    m_checkLimit.setSingleShot(true);
    connect(&m_checkLimit, &QTimer::timeout, this, [this] {
        if (m_step != u"done")
            endUnsettled();
    });
    m_watchLimit.setSingleShot(true);
    connect(&m_watchLimit, &QTimer::timeout, this, [this] {
        // Nobody is on this page's road any more: the order is left to the
        // service, which books or refunds it from the gateway's record.
        if (m_step != u"done" && !m_leaveAsked)
            end(CardGatewayOutcome::failure(CardGatewayOutcome::ErrorKind::Left, orderId(), {}));
    });
    m_slowStep.setSingleShot(true);
    connect(&m_slowStep, &QTimer::timeout, this, [this] {
        // Silence is a lost answer as much as a closed connection: the
        // passenger hears now that the payment is being checked, and the
        // check limit bounds the wait.
        if (m_busy && !m_leaving && m_step != u"done")
            startChecking();
    });
}

void HostedCardCheckout::setSlowStepMs(int ms)
{
    slowStepMs = std::max(0, ms);
}

void HostedCardCheckout::setCheckLimitMs(int ms)
{
    checkLimit = std::max(0, ms);
}

int HostedCardCheckout::checkLimitMs()
{
    return checkLimit;
}

void HostedCardCheckout::stopChecking()
{
    // A slow step answered after all: the page is no longer checking.
    if (!m_checking || m_leaveAsked)
        return;
    m_checking = false;
    m_checkLimit.stop();
    m_leavingText.clear();
    emit changed();
}

void HostedCardCheckout::startChecking()
{
    if (m_checking)
        return;
    m_checking = true;
    m_leavingText = CtmStrings::keyPaymentBeingCheckedWait();
    m_checkLimit.start(checkLimit);
    emit changed();
}

QString HostedCardCheckout::amountText() const
{
    // In the order's language, which is the app's when the order was made.
    const Json amount = m_options.value("amount", Json());
    return MoneyText::format(amount.is_number() ? amount.get<double>() : 0.0, arabic() ? u"ar"_s : u"en"_s,
                             checkoutTextOf(m_options, "currency"));
}

bool HostedCardCheckout::arabic() const
{
    return checkoutTextOf(m_options, "language").startsWith(u"ar"_s);
}

QString HostedCardCheckout::walletPhone() const
{
    return checkoutTextOf(m_options.value("qrSettings", Json()), "phone");
}

QString HostedCardCheckout::primaryColor() const
{
    const QString colour = checkoutTextOf(m_options.value("appearance", Json()), "primaryColor");
    return colour.isEmpty() ? u"#3498DB"_s : colour;
}

QString HostedCardCheckout::qrText(const QString &key) const
{
    return checkoutTextOf(m_options.value("qrSettings", Json()), key.toStdString().c_str());
}

QString HostedCardCheckout::orderId() const
{
    return checkoutTextOf(m_session.value("order", Json()), "orderId");
}

void HostedCardCheckout::setStep(const QString &step)
{
    m_step = step;
    emit changed();
}

void HostedCardCheckout::post(const QString &path, const Json &body,
                              std::function<void(int status, const Json &reply)> then)
{
    HttpClient::Request request;
    request.method = "POST";
    request.url = m_gateway.resolved(QUrl(path));
    request.headers = {{u"Content-Type"_s, u"application/json"_s},
                       {u"Authorization"_s, QString::fromLatin1(m_authorization)}};
    request.body = QByteArray::fromStdString(body.dump());
    HttpClient::instance().send(std::move(request), this, [then = std::move(then)](HttpResult result) {
        if (!result.ok())
            return then(-1, Json());
        then(result->statusCode, parsed(result->body));
    });
}

void HostedCardCheckout::get(const QString &path, std::function<void(int status, const Json &reply)> then)
{
    HttpClient::Request request;
    request.url = m_gateway.resolved(QUrl(path));
    request.headers = {{u"Authorization"_s, QString::fromLatin1(m_authorization)}};
    HttpClient::instance().send(std::move(request), this, [then = std::move(then)](HttpResult result) {
        if (!result.ok())
            return then(-1, Json());
        then(result->statusCode, parsed(result->body));
    });
}

void HostedCardCheckout::fail(const Json &reply, int status)
{
    m_busy = false;
    if (status < 0)
        m_error = arabic() ? u"تعذر الاتصال بالبوابة. حاول مرة أخرى."_s
                           : u"The gateway cannot be reached. Please try again."_s;
    else
        m_error = checkoutTextOf(reply, "responseMessage").isEmpty()
                      ? (arabic() ? u"تعذرت معالجة الدفع."_s : u"The payment could not be processed."_s)
                      : checkoutTextOf(reply, "responseMessage");
    emit changed();
}

void HostedCardCheckout::submitCard(const QString &number, const QString &expiryMonth, const QString &expiryYear,
                                    const QString &cvc, const QString &holder)
{
    if (m_busy || m_step != u"card")
        return;
    m_busy = true;
    m_error.clear();
    emit changed();
    const Json card = {{"sessionId", checkoutTextOf(m_session.value("session", Json()), "id").toStdString()},
                       {"number", number.toStdString()},
                       {"expiryMonth", expiryMonth.toStdString()},
                       {"expiryYear", expiryYear.toStdString()},
                       {"cvc", cvc.toStdString()},
                       {"holder", holder.toStdString()}};
    m_slowStep.start(slowStepMs);
    post(u"card/pay"_s, card, [this](int status, const Json &reply) {
        m_slowStep.stop();
        if (status != 200 || !reply.is_object())
            return checkAfterUnclearStep(status, reply);
        stopChecking();
        m_busy = false;
        if (reply.value("threeDSecure", Json()).is_object()) {
            setStep(u"challenge"_s);
            return leaveIfAsked();
        }
        end(CardGatewayOutcome::of(reply));
    });
}

void HostedCardCheckout::submitChallenge(const QString &oneTimeCode)
{
    if (m_busy || m_step != u"challenge")
        return;
    m_busy = true;
    m_error.clear();
    emit changed();
    const Json code = {{"sessionId", checkoutTextOf(m_session.value("session", Json()), "id").toStdString()},
                       {"otp", oneTimeCode.toStdString()}};
    m_slowStep.start(slowStepMs);
    post(u"card/authenticate"_s, code, [this](int status, const Json &reply) {
        m_slowStep.stop();
        if (status != 200 || !reply.is_object())
            return checkAfterUnclearStep(status, reply);
        end(CardGatewayOutcome::of(reply));
    });
}

void HostedCardCheckout::startWallet()
{
    m_busy = true;
    setStep(u"qr"_s);
    const Json request = {{"sessionId", checkoutTextOf(m_session.value("session", Json()), "id").toStdString()},
                          {"phone", walletPhone().toStdString()}};
    post(u"meeza/qr"_s, request, [this](int status, const Json &reply) {
        if (m_leaving)
            return; // the order's state, asked for on leaving, decides
        if (status != 200 || !reply.is_object())
            return checkWalletRequest(status, reply);
        m_busy = false;
        m_qrCode = checkoutTextOf(reply, "qrCode");
        emit changed();
        waitForWallet();
    });
}

void HostedCardCheckout::waitForWallet()
{
    m_busy = false;
    emit changed();
    if (m_leaveAsked)
        return leave();
    m_poll.start(pollIntervalMs);
}

void HostedCardCheckout::checkWalletRequest(int status, const Json &reply)
{
    // The wallet may have been asked all the same (the answer lost on its
    // way, or a refusal of a request sent twice): then it can still pay,
    // so the page waits for it as it would with the code on screen.
    readOrder(0, [this, status, reply](const Json &order) {
        if (m_leaving)
            return;
        if (settled(order))
            return end(settledOutcome(order, arabic()));
        if (orderStatus(order) == u"pending") {
            // The wallet waits for this order: its code is drawn from the
            // order's own wallet reference, or the page says why it cannot be.
            m_qrCode = checkoutTextOf(order.value("order", Json()), "qrCode");
            m_error = m_qrCode.isEmpty() ? CtmStrings::keyWalletCodeNotShown() : QString();
            return waitForWallet();
        }
        if (status < 0)
            return end(CardGatewayOutcome::failure(CardGatewayOutcome::ErrorKind::Socket, {}, {}));
        end(CardGatewayOutcome::failure(CardGatewayOutcome::ErrorKind::Platform,
                                        checkoutTextOf(reply, "detailedResponseCode"),
                                        checkoutTextOf(reply, "responseMessage")));
    });
}

void HostedCardCheckout::checkAfterUnclearStep(int status, const Json &reply)
{
    // A lost answer, or a refusal that says nothing of the order (a step
    // sent again after it was taken is refused though the order is paid):
    // the gateway's record of the order decides what the page shows.
    readOrder(0, [this, status, reply](const Json &order) {
        if (settled(order))
            return end(settledOutcome(order, arabic()));
        if (orderStatus(order) == u"authenticating" && m_step != u"challenge") {
            // The card was taken: its 3-D Secure step waits.
            m_busy = false;
            m_error.clear();
            setStep(u"challenge"_s);
            return leaveIfAsked();
        }
        fail(reply, status);
        leaveIfAsked();
    });
}

void HostedCardCheckout::readOrder(int attempt, std::function<void(const Json &order)> known)
{
    startChecking();
    const auto keep = weak_from_this().lock();
    const QPointer<HostedCardCheckout> self(this);
    get(u"orders/"_s + orderId(), [self, keep, attempt, known](int status, const Json &reply) {
        if (!self || self->m_step == u"done")
            return;
        if (status == 200 && !orderStatus(reply).isEmpty()) {
            self->m_checking = false;
            self->m_checkLimit.stop();
            self->m_leavingText.clear();
            return known(reply);
        }
        if (attempt + 1 >= readTries)
            return self->endUnsettled();
        QTimer::singleShot(pauseBeforeTry(attempt), self.data(), [self, keep, attempt, known] {
            if (self)
                self->readOrder(attempt + 1, known);
        });
    });
}

void HostedCardCheckout::endUnsettled()
{
    // Never called failed or cancelled: the order may well be paid.
    end(CardGatewayOutcome::failure(CardGatewayOutcome::ErrorKind::Unsettled, orderId(),
                                    arabic() ? u"تعذر معرفة حالة الدفع لدى البوابة."_s
                                             : u"The gateway did not say how the payment stands."_s));
}

void HostedCardCheckout::poll()
{
    if (m_step == u"done" || m_leaving)
        return;
    get(u"orders/"_s + orderId(), [this](int status, const Json &reply) {
        if (m_step == u"done" || m_leaving)
            return;
        if (status == 200 && settled(reply))
            return end(settledOutcome(reply, arabic()));
        // Not paid yet, or a passing loss of connection: keep waiting.
        m_poll.start(pollIntervalMs);
    });
}

void HostedCardCheckout::cancel()
{
    if (m_step == u"done" || m_leaveAsked)
        return;
    m_leaveAsked = true;
    if (m_checking) {
        // Already asking the gateway how the order stands: the same answer
        // ends the page, and no second round of asking starts.
        m_leavingText = CtmStrings::keyPaymentBeingCheckedWait();
        emit changed();
        return;
    }
    if (m_busy) {
        // A card step is on its way: its answer may be the payment itself.
        m_leavingText = arabic() ? u"جارٍ تنفيذ الدفع. ستُغلق هذه الصفحة عند وصول رد البوابة."_s
                                 : u"Your payment is being processed. This page closes when the gateway answers."_s;
        emit changed();
        return;
    }
    leave();
}

void HostedCardCheckout::askToLeave()
{
    if (m_leaveAsked || m_step == u"done")
        return;
    CtmAlertDialog::ConfirmationOptions options;
    options.cancelText = CtmStrings::keyNo();
    const auto keep = weak_from_this();
    const QPointer<HostedCardCheckout> self(this);
    CtmAlertDialog::showConfirmationDialog(CtmStrings::keyPaymentCancelTitle(), CtmStrings::keyPaymentCancelMessage(),
                                           CtmStrings::keyYes(),
                                           [self, keep] {
                                               // Kept for the cancel's answers when the page is gone by then.
                                               const auto held = keep.lock();
                                               Q_UNUSED(held)
                                               if (self)
                                                   self->cancel();
                                           },
                                           std::move(options));
}

void HostedCardCheckout::leaveIfAsked()
{
    if (m_leaveAsked && m_step != u"done")
        return leave();
    if (m_pageGone && !m_busy && m_step != u"done" && !m_poll.isActive())
        m_poll.start(pollIntervalMs);
}

void HostedCardCheckout::pageLeft()
{
    if (m_step == u"done" || m_leaveAsked)
        return;
    m_pageGone = true;
    // The watch ends with its road: within the check limit, then the order is the service's.
    m_watchLimit.start(checkLimit);
    // A step on its way is waited for; its answer goes on watching.
    if (!m_busy && !m_poll.isActive())
        m_poll.start(pollIntervalMs);
}

void HostedCardCheckout::leave()
{
    if (m_leaving || m_step == u"done")
        return;
    m_leaving = true;
    m_poll.stop();
    m_busy = true;
    m_leavingText = arabic() ? u"جارٍ التحقق من الدفع لدى البوابة…"_s : u"Checking your payment with the gateway…"_s;
    emit changed();
    if (orderId().isEmpty())
        return end(CardGatewayOutcome::of(cancelledReply));
    // The cancel's own tries end at the same limit as any check.
    m_checkLimit.start(checkLimit);
    cancelAtGateway(0);
}

void HostedCardCheckout::cancelAtGateway(int attempt)
{
    // Cancelling an order the gateway has already settled changes nothing,
    // and its answer says how it was settled. Kept alive for the answer
    // when shared (the page may be gone by then).
    const auto keep = weak_from_this().lock();
    const QPointer<HostedCardCheckout> self(this);
    post(u"orders/"_s + orderId() + u"/cancel"_s, Json::object(), [self, keep, attempt](int status, const Json &reply) {
        if (!self)
            return;
        if (status == 200 && settled(reply))
            return self->end(settledOutcome(reply, self->arabic()));
        if (attempt + 1 >= readTries)
            return self->endUnsettled();
        QTimer::singleShot(pauseBeforeTry(attempt), self.data(), [self, keep, attempt] {
            if (self)
                self->cancelAtGateway(attempt + 1);
        });
    });
}

void HostedCardCheckout::end(CardGatewayOutcome outcome)
{
    if (m_step == u"done")
        return;
    m_poll.stop();
    m_checkLimit.stop();
    m_watchLimit.stop();
    m_slowStep.stop();
    m_checking = false;
    m_busy = false;
    m_leavingText.clear();
    setStep(u"done"_s);
    // A cancel nobody here asked for (another device, the gateway) is
    // never told as the passenger's own.
    if (outcome.reply && outcome.reply->is_object() && !m_leaveAsked
        && outcome.reply->value("detailedResponseCode", Json()) == "Payment cancelled"
        && !outcome.reply->contains("cancelReason"))
        (*outcome.reply)["cancelReason"] = "elsewhere";
    if (auto finish = std::exchange(m_finish, {}))
        finish(std::move(outcome));
}
