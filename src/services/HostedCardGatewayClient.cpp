/*
 * Both checkout kinds run through start(), which differs only in the payment method it asks for
 * and the page it shows. It posts a session request, checks the reply, announces the order through
 * orderOpened, then hands the session to a HostedCardCheckout and pushes its page on the
 * Navigator. From there the answer comes back through one finish callback, which closes the page
 * and frees m_callOpen for the next call. readOrder() stands apart: it asks for an order's state
 * without touching the open call.
 */
#include "HostedCardGatewayClient.h"

#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "models/JsonRead.h"
#include "platform/Navigator.h"
#include "services/HostedCardCheckout.h"
#include "repository/HttpClient.h"

#include <QHttpMultiPart>
#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// QUrl::resolved() replaces whatever follows the last slash of the base path. With "/api" as the
// path, "checkout/session" would resolve to "/checkout/session"; with "/api/" it becomes
// "/api/checkout/session".
QUrl withSlash(QUrl base)
{
    if (!base.path().endsWith(u'/'))
        base.setPath(base.path() + u'/');
    return base;
}

QString gatewayTextOf(const Json &object, const char *key)
{
    // The key must be known to exist before object[key], because operator[] on a const object does
    // not insert and has no defined result for a missing key. A non-object, a missing key and a
    // null all read as empty text.
    if (!object.is_object() || !object.contains(key) || object[key].is_null())
        return {};
    return JsonRead::textForm(object[key]);
}

} // namespace

HostedCardGatewayClient::~HostedCardGatewayClient() = default;

QUrl HostedCardGatewayClient::cardPage()
{
    return QUrl(u"qrc:/qml/pages/payment_gateway/HostedCardPage.qml"_s);
}

QUrl HostedCardGatewayClient::walletPage()
{
    return QUrl(u"qrc:/qml/pages/payment_gateway/WalletQrPage.qml"_s);
}

QByteArray HostedCardGatewayClient::authorization() const
{
    // Basic authorisation splits the decoded pair at its first colon, so the public key must not
    // contain one; the password may.
    return "Basic " + (environment().merchantPublicKey + u':' + environment().apiPassword).toUtf8().toBase64();
}

void HostedCardGatewayClient::startCardCheckout(const Json &options, Done done)
{
    start(options, false, std::move(done));
}

void HostedCardGatewayClient::startWalletQr(const Json &options, Done done)
{
    start(options, true, std::move(done));
}

void HostedCardGatewayClient::start(const Json &options, bool wallet, Done given)
{
    if (m_callOpen) {
        // The open call's answer may be a payment: a second page is never laid over it.
        HttpClient::deliverLater(this, [given](HttpResult) {
            // This answers through given, not the wrapped done below, which would clear m_callOpen
            // while the first call is still open.
            given(CardGatewayOutcome::failure(CardGatewayOutcome::ErrorKind::Platform, u"PaymentInProgress"_s,
                                              u"A payment is already open on the gateway."_s));
        }, HttpResult::success(HttpResponse(0, {})));
        return;
    }
    m_callOpen = true;
    const QPointer<HostedCardGatewayClient> self(this);
    // Every answer from here on must go through this wrapper, or m_callOpen stays set and later
    // calls are refused. The flag is cleared before the caller is told, so the caller may start a
    // new call from inside its own callback.
    const Done done = [self, given](CardGatewayOutcome outcome) {
        if (self)
            self->m_callOpen = false;
        given(std::move(outcome));
    };
    if (!isInitialized() || !hasCredentials() || !baseUrl().isValid()) {
        HttpClient::deliverLater(this, [done](HttpResult) {
            done(CardGatewayOutcome::failure(CardGatewayOutcome::ErrorKind::Platform, u"NotInitialised"_s,
                                             u"The card gateway is not set up."_s));
        }, HttpResult::success(HttpResponse(0, {})));
        return;
    }
    const QUrl base = withSlash(baseUrl());
    // The options must be a JSON object, since value() throws on other types. An option that was
    // not given is sent as null rather than left out.
    Json session = {{"amount", options.value("amount", Json())},
                    {"currency", options.value("currency", Json())},
                    {"merchantReferenceId", options.value("merchantReferenceId", Json())},
                    {"callbackUrl", options.value("callbackUrl", Json())},
                    {"returnUrl", options.value("returnUrl", Json())},
                    {"customerEmail", options.value("customerEmail", Json())},
                    {"language", options.value("language", Json())},
                    {"paymentMethod", wallet ? "MeezaQR" : "card"}};
    HttpClient::Request request;
    request.method = "POST";
    request.url = base.resolved(QUrl(u"checkout/session"_s));
    request.headers = {{u"Content-Type"_s, u"application/json"_s},
                       {u"Authorization"_s, QString::fromLatin1(authorization())}};
    request.body = QByteArray::fromStdString(session.dump());
    // Taken now and captured by value, so the page gets its credentials and base address without
    // reading them from the client when the reply arrives.
    const QByteArray auth = authorization();
    HttpClient::instance().send(std::move(request), this, [self, base, auth, options, wallet, done](HttpResult r) {
        if (!r.ok())
            return done(CardGatewayOutcome::failure(CardGatewayOutcome::ErrorKind::Socket, {}, r.errorDescription()));
        Json reply;
        try {
            reply = JsonRead::parse(r->body.toStdString());
        } catch (const std::exception &) {
            // An unreadable body becomes null and fails the check below, so a 502 with an HTML
            // body is reported with code "502" and an empty message.
            reply = nullptr;
        }
        if (r->statusCode != 200 || !reply.is_object() || !reply.value("session", Json()).is_object()) {
            return done(CardGatewayOutcome::failure(
                CardGatewayOutcome::ErrorKind::Platform,
                gatewayTextOf(reply, "detailedResponseCode").isEmpty() ? QString::number(r->statusCode)
                                                                : gatewayTextOf(reply, "detailedResponseCode"),
                gatewayTextOf(reply, "responseMessage")));
        }
        if (self) {
            const Json &opened = reply["session"];
            // The expiry falls back to 15 * 60 = 900 seconds from now when the gateway sends none
            // or one that is not ISO 8601, so listeners get a valid time either way.
            QDateTime ends = QDateTime::fromString(gatewayTextOf(opened, "expiresAt"), Qt::ISODate);
            if (!ends.isValid())
                ends = QDateTime::currentDateTimeUtc().addSecs(15 * 60);
            emit self->orderOpened(gatewayTextOf(reply.value("order", Json()), "orderId"), ends);
        }
        auto shared = std::make_shared<bool>(false);
        auto entry = std::make_shared<int>(-1);
        // The page, its removal from the stack and the gateway's replies can each end the
        // checkout; the shared flag lets the first one answer and drops the rest. It is set before
        // close(), so the removal callback below sees a finished checkout and does not call
        // pageLeft(). An entry of -1 means nothing has been pushed yet, so there is nothing to
        // close.
        auto finish = [shared, entry, done](CardGatewayOutcome outcome) {
            if (std::exchange(*shared, true))
                return;
            if (*entry >= 0)
                Navigator::instance().close(*entry);
            done(std::move(outcome));
        };
        auto page = std::make_shared<HostedCardCheckout>(base, auth, options, reply, finish);
        if (self)
            self->m_page = page;
        // The QVariant carries only a bare pointer for QML; the shared pointer beside it is what
        // keeps the object alive for the route.
        RouteSpec route{wallet ? walletPage() : cardPage(),
                       {{u"checkout"_s, QVariant::fromValue<QObject *>(page.get())}},
                       {page}};
        // The navigator's callbacks hold the checkout weakly, so they do not prolong its life and
        // do nothing once it is gone.
        const std::weak_ptr<HostedCardCheckout> weak = page;
        // Gone from the stack without the passenger's Close (its pages
        // replaced): no page cancels an order the passenger did not cancel;
        // the order's own state decides the answer.
        *entry = Navigator::instance().push(route, [weak, shared](const QVariant &) {
            if (const auto open = weak.lock(); open && !*shared)
                open->pageLeft();
        });
        // The system back (Escape on a desktop) is the page's own Close: it
        // asks first, as the check-out's back does over an open payment, and
        // the page stays until the gateway has said whether the order was paid.
        Navigator::instance().setBackHandler(*entry, [weak] {
            if (const auto open = weak.lock())
                open->askToLeave();
        });
        // Started last, when the entry number is known and the back handler is set, so an early
        // failure can still close the page.
        if (wallet)
            page->startWallet();
    });
}

void HostedCardGatewayClient::readOrder(const QString &orderId, OrderRead done)
{
    if (!done)
        return;
    // An empty id would otherwise request "orders/" itself. It gets the same nullopt as missing
    // set-up, a failed request or an unusable reply, so the caller learns only that the state is
    // unknown, not that the order is unpaid.
    if (orderId.isEmpty() || !isInitialized() || !hasCredentials() || !baseUrl().isValid()) {
        HttpClient::deliverLater(this, [done](HttpResult) { done(std::nullopt); },
                                 HttpResult::success(HttpResponse(0, {})));
        return;
    }
    HttpClient::Request request;
    request.url = withSlash(baseUrl()).resolved(QUrl(u"orders/"_s + orderId));
    request.headers = {{u"Authorization"_s, QString::fromLatin1(authorization())}};
    HttpClient::instance().send(std::move(request), this, [done](HttpResult result) {
        if (!result.ok() || result->statusCode != 200)
            return done(std::nullopt);
        try {
            Json order = JsonRead::parse(result->body.toStdString());
            if (!order.is_object() || !order.value("order", Json()).is_object())
                return done(std::nullopt);
            // The whole reply is passed on, not just its "order" member, which is guaranteed here
            // to be an object.
            done(std::move(order));
        } catch (const std::exception &) {
            done(std::nullopt);
        }
    });
}
