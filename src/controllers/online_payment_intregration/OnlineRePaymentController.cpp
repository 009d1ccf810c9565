/*
 * Takes a PayPal sale through asynchronous steps: build the order as JSON, trade the client
 * credentials for an access token, create the payment, and later execute it or read it back.
 * initPaypal chains the steps up to creation and keeps price, currency, token and both payment
 * addresses in members, which callers read afterwards through the getters. executePayment and
 * lookUpPayment work only from the address and token passed to them. Replies come back through a
 * callback with a result and an error text. The gateway records and options belong to an owned
 * OnlinePaymentController, whose change signals are passed on.
 */
#include "OnlineRePaymentController.h"

#include "OnlinePaymentController.h"

#include "common/RestApiStatus.h"
#include "platform/DebugLog.h"
#include "platform/DeploymentSettings.h"
#include "platform/MessageHost.h"
#include "repository/Repository.h"

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

constexpr int failureSnackBarMs = 10000;

// An exception from decoding is left to the caller, so each call sits in a try block that turns it
// into an error text.
Json decoded(const HttpResponse &response)
{
    return RestApiStatus::decodeBody(response, u"PayPal"_s);
}

void showFailure(const QString &text)
{
    MessageHost::SnackBar bar;
    bar.message = text;
    bar.actionLabel = u"Close"_s;
    bar.durationMs = failureSnackBarMs;
    MessageHost::instance().showSnackBar(std::move(bar));
}

} // namespace

OnlineRePaymentController::OnlineRePaymentController(QObject *parent)
    : Controller(parent), m_gateways(std::make_unique<OnlinePaymentController>())
{
    m_gateways->setRazorErrorFromErrorObject(true);
    m_defaultCurrency = {{u"symbol"_s, u"USD"_s},
                         {u"decimalDigits"_s, 2},
                         {u"symbolBeforeTheNumber"_s, true},
                         {u"currency"_s, u"USD"_s}};
    // USD holds until initPaypal is given a currency that is not blank.
    m_currency = m_defaultCurrency.value(u"currency"_s).toString();
    // Both addresses are read once here, so a later change of the settings does not reach this
    // object.
    m_returnURL = DeploymentSettings::instance().value(u"paypal_return_url"_s).trimmed();
    m_cancelURL = DeploymentSettings::instance().value(u"paypal_cancel_url"_s).trimmed();
    // The getters for the message and the options read from m_gateways, so its signals must be
    // repeated here or QML bound to this controller would not refresh.
    connect(m_gateways.get(), &OnlinePaymentController::errorMessageChanged, this,
            &OnlineRePaymentController::errorMessageChanged);
    connect(m_gateways.get(), &OnlinePaymentController::paymentOptionsChanged, this,
            &OnlineRePaymentController::paymentOptionsChanged);
}

// Defaulted here and not in the header, because the unique_ptr needs the complete
// OnlinePaymentController to delete it.
OnlineRePaymentController::~OnlineRePaymentController() = default;

void OnlineRePaymentController::onInit()
{
    m_gateways->onlinePaymentOptionsCTR();
}

QString OnlineRePaymentController::errorMessage() const
{
    return m_gateways->errorMessage();
}

QVariantList OnlineRePaymentController::paymentOptions() const
{
    return m_gateways->paymentOptionsList();
}

const OnlinePaymentModel &OnlineRePaymentController::paypalModel() const
{
    return m_gateways->paypalModel();
}

const OnlinePaymentModel &OnlineRePaymentController::stripeModel() const
{
    return m_gateways->stripeModel();
}

const OnlinePaymentModel &OnlineRePaymentController::flutterWaveModel() const
{
    return m_gateways->flutterWaveModel();
}

// Gives an empty string for a value that is no object, a missing key or a value that is not text,
// so a number such as 5 also reads as empty. The contains test must come before the lookup:
// operator[] on a const object has no defined result for a missing key.
QString OnlineRePaymentController::textAt(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}

// The same price text serves as subtotal, total and item price. With a quantity of 1 and no
// shipping the parts add up: "25.00" gives a subtotal of 25.00, shipping of 0 and a total of
// 25.00. The text is neither checked nor reformatted here.
Json OnlineRePaymentController::getOrderParams() const
{
    const std::string price = m_price.toStdString();
    const std::string currency = m_currency.toStdString();
    Json details = Json::object();
    details["subtotal"] = price;
    details["shipping"] = "0";
    details["shipping_discount"] = 0;
    Json amount = Json::object();
    amount["total"] = price;
    amount["currency"] = currency;
    amount["details"] = details;
    Json item = Json::object();
    item["name"] = "Ticket";
    item["quantity"] = 1;
    item["price"] = price;
    item["currency"] = currency;
    Json transaction = Json::object();
    transaction["amount"] = amount;
    transaction["description"] = "The payment transaction description.";
    // The outer braces make an object with the one key "items"; Json::array states outright that
    // its value is a list, even with a single entry.
    transaction["item_list"] = {{"items", Json::array({item})}};
    Json order = Json::object();
    order["intent"] = "sale";
    order["payer"] = {{"payment_method", "paypal"}};
    order["transactions"] = Json::array({transaction});
    order["note_to_payer"] = "Contact us for any questions on your order.";
    Json redirects = Json::object();
    redirects["return_url"] = m_returnURL.toStdString();
    redirects["cancel_url"] = m_cancelURL.toStdString();
    order["redirect_urls"] = redirects;
    return order;
}

void OnlineRePaymentController::getAccessToken(TokenDone done)
{
    const auto &record = paypalModel();
    if (!record.client_id || record.client_id->isEmpty() || !record.secrate_id || record.secrate_id->isEmpty()) {
        // The refusal is handed to deliverLater instead of calling done directly. The empty
        // response only fills the required argument and is ignored.
        HttpClient::deliverLater(this, [done](HttpResult) { done(std::nullopt, u"PayPal is not available right now"_s); },
                                 HttpResult::success(HttpResponse()));
        return;
    }
    Repository::paypalAccessTokenRepo(*record.client_id, *record.secrate_id, this, [done](HttpResult result) {
        if (!result)
            return done(std::nullopt, RestApiStatus::friendlyError(result.error()));
        try {
            const Json reply = decoded(*result);
            const QString token = textAt(reply, "access_token");
            // A 200 without a usable token counts as a refusal too. The text then comes from
            // "error_description", next from "message", and last from the fixed sentence.
            if (result->statusCode == 200 && !token.isEmpty())
                return done(token, {});
            QString why = textAt(reply, "error_description");
            if (why.isEmpty())
                why = textAt(reply, "message");
            done(std::nullopt, why.isEmpty() ? u"PayPal refused the request"_s : why);
        } catch (const std::exception &e) {
            done(std::nullopt, RestApiStatus::friendlyError(e));
        }
    });
}

void OnlineRePaymentController::createPaypalPayment(const Json &order, const QString &token, MapDone done)
{
    Repository::createPaypalPaymentRepo(order, token, this, [done](HttpResult result) {
        if (!result)
            return done(Json::object(), RestApiStatus::friendlyError(result.error()));
        Json reply;
        try {
            // Decoded before the status is looked at, because a refusal carries its explanation in
            // the body. A body that cannot be decoded therefore ends here whatever the status was.
            reply = decoded(*result);
        } catch (const std::exception &e) {
            return done(Json::object(), RestApiStatus::friendlyError(e));
        }
        if (result->statusCode != 200 && result->statusCode != 201) {
            const QString message = textAt(reply, "message");
            return done(Json::object(), message.isEmpty() ? u"PayPal refused the payment"_s : message);
        }
        // An empty object with an empty error is a separate outcome: initPaypal does not take its
        // fail path and passes false to its caller.
        if (!reply.is_object() || !reply.contains("links") || !reply["links"].is_array() || reply["links"].empty())
            return done(Json::object(), {});
        QString approval;
        QString execute;
        // The first link of each kind wins and other kinds are skipped. Either address can stay
        // empty while the returned object is not, so the caller has to check the one it needs.
        for (const auto &link : reply["links"]) {
            const QString rel = textAt(link, "rel");
            if (rel == u"approval_url" && approval.isEmpty())
                approval = textAt(link, "href");
            else if (rel == u"execute" && execute.isEmpty())
                execute = textAt(link, "href");
        }
        done(Json{{"executeUrl", execute.toStdString()}, {"approvalUrl", approval.toStdString()}}, {});
    });
}

void OnlineRePaymentController::executePayment(const QUrl &executeUrl, const QString &payerId, const QString &token,
                                               MapDone done)
{
    Repository::executePaypalPaymentRepo(executeUrl, payerId, token, this, [done](HttpResult result) {
        if (!result)
            return done(Json::object(), RestApiStatus::friendlyError(result.error()));
        try {
            const Json reply = decoded(*result);
            // A refusal has no error text, so the caller must test the reply for being empty as
            // well as the error.
            if (result->statusCode != 200 || !reply.is_object())
                return done(Json::object(), {});
            done(reply, {});
        } catch (const std::exception &e) {
            done(Json::object(), RestApiStatus::friendlyError(e));
        }
    });
}

void OnlineRePaymentController::lookUpPayment(const QUrl &executeUrl, const QString &token, MapDone done)
{
    // The execute address is the payment's own address and "/execute".
    QString address = executeUrl.toString(QUrl::FullyEncoded);
    // "/execute" is 8 characters long: an address ending in "/PAY-1/execute" becomes one ending in
    // "/PAY-1". An address without that ending is used as it is.
    if (address.endsWith(u"/execute"_s))
        address.chop(8);
    Repository::paypalPaymentRepo(QUrl(address), token, this, [done](HttpResult result) {
        if (!result)
            return done(Json::object(), RestApiStatus::friendlyError(result.error()));
        try {
            const Json reply = decoded(*result);
            if (result->statusCode == 200 && reply.is_object() && !textAt(reply, "state").isEmpty())
                return done(reply, {});
            done(Json::object(), u"PayPal did not say how the payment stands (HTTP %1)"_s.arg(result->statusCode));
        } catch (const std::exception &e) {
            done(Json::object(), RestApiStatus::friendlyError(e));
        }
    });
}

void OnlineRePaymentController::initPaypal(const QString &price, const QString &currency,
                                           std::function<void(bool created)> done)
{
    m_price = price;
    // A blank currency keeps the one from the previous call rather than going back to the default;
    // " eur " becomes "EUR".
    if (!currency.trimmed().isEmpty())
        m_currency = currency.trimmed().toUpper();
    // Built after the members are set, since getOrderParams reads them, and before the requests
    // start, so a later call with another price cannot alter this order.
    const Json order = getOrderParams();
    const auto fail = [done](const QString &why) {
        debugPrint(u"[PayPal] The payment could not be created: "_s + why);
        showFailure(why);
        if (done)
            done(false);
    };
    getAccessToken([this, order, done, fail](std::optional<QString> token, QString error) {
        if (!token)
            return fail(error);
        m_accessToken = token;
        createPaypalPayment(order, *token, [this, done, fail](Json created, QString error) {
            if (!error.isEmpty())
                return fail(error);
            if (!created.empty()) {
                m_approvalUrl = textAt(created, "approvalUrl");
                emit approvalUrlChanged();
                // m_isLoading starts true and is cleared by the first payment created; a failure
                // leaves it as it was.
                if (m_isLoading) {
                    m_isLoading = false;
                    emit isLoadingChanged();
                }
                m_executeUrl = textAt(created, "executeUrl");
            }
            // Both tests are needed: when nothing was created, m_approvalUrl may still hold the
            // address of an earlier payment.
            if (done)
                done(!created.empty() && !m_approvalUrl.isEmpty());
        });
    });
}
