/*
 * Turns a checkout event name and its JSON response into a typed call on the handler registered
 * for it. Events enter through deliver(), which picks the handler and has the matching reader pull
 * its fields out by key. The base open() takes the same road, so it can be observed only through
 * the failure handler. One process-wide factory decides which client create() hands out.
 */
#include "RazorpayCheckoutClient.h"

#include "models/JsonRead.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {
using Json = nlohmann::ordered_json;

RazorpayCheckoutClient::Factory &razorpayFactory()
{
    // Built on first use and shared by create() and setFactory(). It starts empty, which create()
    // takes as "build the base class".
    static RazorpayCheckoutClient::Factory f;
    return f;
}

QString responseTextAt(const Json &response, const char *key)
{
    if (!response.is_object())
        return {};
    const auto it = response.find(key);
    // Numbers are let through beside strings, so a "code" of 0 and one of "0" both reach
    // textForm(); null, booleans, arrays and objects end as an empty string.
    if (it == response.end() || !(it->is_string() || it->is_number()))
        return {};
    return JsonRead::textForm(*it);
}
} // namespace

RazorpayCheckoutClient::RazorpayCheckoutClient(QObject *parent) : QObject(parent) {}

RazorpayCheckoutClient::~RazorpayCheckoutClient() = default;

std::shared_ptr<RazorpayCheckoutClient> RazorpayCheckoutClient::create()
{
    if (razorpayFactory())
        return razorpayFactory()();
    return std::make_shared<RazorpayCheckoutClient>();
}

void RazorpayCheckoutClient::setFactory(Factory f)
{
    razorpayFactory() = std::move(f);
}

QStringList RazorpayCheckoutClient::registeredEvents() const
{
    QStringList events;
    if (m_success)
        events << QString::fromLatin1(paymentSuccess);
    if (m_failure)
        events << QString::fromLatin1(paymentError);
    if (m_externalWallet)
        events << QString::fromLatin1(externalWallet);
    return events;
}

void RazorpayCheckoutClient::open(const nlohmann::ordered_json &)
{
    deliver(QString::fromLatin1(paymentError),
            Json{{"code", "0"}, {"message", "Razorpay checkout is not available in this app"}});
}

bool RazorpayCheckoutClient::deliver(const QString &event, const nlohmann::ordered_json &response)
{
    // The handler is tested before the call because invoking an empty std::function throws; a
    // known name without a handler falls through to the final false.
    if (event == QLatin1StringView(paymentSuccess) && m_success) {
        m_success(successFrom(response));
        return true;
    }
    if (event == QLatin1StringView(paymentError) && m_failure) {
        m_failure(failureFrom(response));
        return true;
    }
    if (event == QLatin1StringView(externalWallet) && m_externalWallet) {
        m_externalWallet(externalWalletFrom(response));
        return true;
    }
    return false;
}

RazorpayCheckoutClient::SuccessResponse RazorpayCheckoutClient::successFrom(const nlohmann::ordered_json &response)
{
    return {responseTextAt(response, "razorpay_payment_id"), responseTextAt(response, "razorpay_order_id"),
            responseTextAt(response, "razorpay_signature")};
}

RazorpayCheckoutClient::FailureResponse RazorpayCheckoutClient::failureFrom(const nlohmann::ordered_json &response)
{
    return {responseTextAt(response, "code"), responseTextAt(response, "message")};
}

RazorpayCheckoutClient::ExternalWalletResponse
RazorpayCheckoutClient::externalWalletFrom(const nlohmann::ordered_json &response)
{
    return {responseTextAt(response, "external_wallet")};
}
