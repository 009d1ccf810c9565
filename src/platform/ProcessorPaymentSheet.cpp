/*
 * Runs a card payment in two steps and can look up a payment intent on its own. initPaymentSheet()
 * checks and stores the parameters; presentPaymentSheet() uses them up, shows the sheet over a
 * PaymentSheetSession and answers once the sheet has closed and no confirmation is pending. The
 * publishable key must be set before either step. Errors found before a sheet or request starts
 * are answered through the event loop, so the caller's callback never runs inside its own call.
 */
#include "ProcessorPaymentSheet.h"

#include "MessageHost.h"
#include "Navigator.h"
#include "PaymentSheetSession.h"

#include "common/ApiURL.h"
#include "common/RestApiStatus.h"
#include "repository/HttpClient.h"

#include <QHttpMultiPart>

#include <QQmlEngine>
#include <QTimer>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// If context is destroyed before the next event loop turn, the call is dropped.
void sheetLater(QObject *context, std::function<void()> call)
{
    QTimer::singleShot(0, context, std::move(call));
}

// The checks come first because reading a missing key of a const Json is undefined and get()
// throws on another type. A missing, null or numeric value thus gives an empty string.
QString sheetTextOf(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}

} // namespace

void ProcessorPaymentSheet::initPaymentSheet(const PaymentSheetParameters &parameters, Done done)
{
    // Cleared before the checks, so a failed setup also discards an earlier good one and cannot be
    // presented.
    m_parameters.reset();
    std::optional<PaymentSheetError> error;
    if (m_key.isEmpty())
        error = PaymentSheetError{u"Failed"_s, u"No publishable key has been set"_s};
    else if (PaymentSheetSession::intentId(parameters.paymentIntentClientSecret).isEmpty())
        error = PaymentSheetError{u"Failed"_s, u"The payment intent's client secret is not valid"_s};
    else
        m_parameters = parameters;
    sheetLater(this, [done, error] { done(error); });
}

void ProcessorPaymentSheet::presentPaymentSheet(Done done)
{
    if (!m_parameters) {
        sheetLater(this, [done] { done(PaymentSheetError{u"Failed"_s, u"The payment sheet has not been set up"_s}); });
        return;
    }
    auto session = std::make_shared<PaymentSheetSession>(ApiURL::stripePaymentIntentsUrl(), m_key,
                                                         m_parameters->paymentIntentClientSecret,
                                                         m_parameters->merchantDisplayName, m_parameters->darkStyle);
    // The shared_ptr owns this parentless object; the QML engine must not claim and delete it as
    // garbage.
    QQmlEngine::setObjectOwnership(session.get(), QQmlEngine::CppOwnership);
    // One sheet per setup, as the processor's own sheet works.
    m_parameters.reset();
    std::weak_ptr<PaymentSheetSession> watched = session;
    const int entry = MessageHost::instance().showBottomSheet(
        {QUrl(u"qrc:/qml/platform/PaymentSheetView.qml"_s),
         {{u"session"_s, QVariant::fromValue(static_cast<QObject *>(session.get()))}}},
        [this, done, watched](const QVariant &) {
            // The value the sheet closed with is ignored: only the session's state decides, so
            // closing by hand and closing after payment share this path. A session already gone
            // counts as canceled.
            const auto session = watched.lock();
            const auto answer = [done](const PaymentSheetSession *ended) {
                if (ended && ended->paid())
                    return done(std::nullopt);
                done(PaymentSheetError{u"Canceled"_s, u"The payment flow has been canceled"_s});
            };
            if (!session || !session->busy())
                return answer(session.get());
            // Closed while the card's confirmation is on its way: its answer
            // decides, not the close. The session is kept until it comes.
            auto waiting = std::make_shared<QMetaObject::Connection>();
            *waiting = connect(session.get(), &PaymentSheetSession::busyChanged, this, [this, session, answer, waiting] {
                // busyChanged also fires when busy turns on; only its end settles the payment.
                // paid() is read right then, so it must be set before busy drops.
                if (session->busy())
                    return;
                // Makes sure done runs once, and releases the session that this connection's own
                // lambda holds.
                disconnect(*waiting);
                answer(session.get());
                // The empty call carries the session into the next event loop turn, so it is not
                // destroyed while still emitting busyChanged.
                QTimer::singleShot(0, this, [session] {});
            });
        });
    // The local shared_ptr ends with this function and the close callback holds a weak one, so
    // this hand-over keeps the session alive for the sheet.
    Navigator::instance().retainForTop(session);
    // The sheet closes itself once the processor has taken the payment.
    connect(session.get(), &PaymentSheetSession::paidChanged, this, [entry] { Navigator::instance().close(entry, u"paid"_s); });
    // Started last, when the sheet and the connections are in place to follow its changes.
    session->load();
}

void ProcessorPaymentSheet::retrievePaymentIntent(const QString &clientSecret, IntentAnswer answer)
{
    const QString id = PaymentSheetSession::intentId(clientSecret);
    if (id.isEmpty()) {
        sheetLater(this, [answer] { answer(std::nullopt, PaymentSheetError{u"Failed"_s, u"Invalid client secret"_s}); });
        return;
    }
    // For the secret "pi_1_secret_x" the path ends in "/pi_1" and the query carries the whole
    // secret.
    QUrl url(ApiURL::stripePaymentIntentsUrl() + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(id)));
    url.setQuery(QUrlQuery{{u"client_secret"_s, clientSecret}});
    HttpClient::Request request;
    request.url = url;
    request.headers = {{u"Authorization"_s, u"Bearer "_s + m_key}};
    HttpClient::instance().send(std::move(request), this, [answer](HttpResult result) {
        // "Unreachable" covers no answer or an undecodable one; "Failed" means an answer arrived
        // but held no usable intent.
        if (!result)
            return answer(std::nullopt, PaymentSheetError{u"Unreachable"_s, RestApiStatus::friendlyError(result.error())});
        Json body;
        try {
            body = RestApiStatus::decodeBody(*result, u"payment intent"_s);
        } catch (const std::exception &e) {
            return answer(std::nullopt, PaymentSheetError{u"Unreachable"_s, RestApiStatus::friendlyError(e)});
        }
        if (result->statusCode != 200 || !body.is_object()) {
            // value() throws on anything but an object, hence the check. An "error" that is not an
            // object yields no message, and the general text is used.
            const Json error = body.is_object() ? body.value("error", Json::object()) : Json::object();
            const QString message = sheetTextOf(error, "message");
            return answer(std::nullopt, PaymentSheetError{u"Failed"_s, message.isEmpty() ? u"The payment intent could not be read"_s : message});
        }
        PaymentIntentInfo info;
        info.id = sheetTextOf(body, "id");
        info.status = sheetTextOf(body, "status");
        info.currency = sheetTextOf(body, "currency");
        // An amount sent as text or as a fraction is skipped, leaving the field's default.
        if (body.contains("amount") && body["amount"].is_number_integer())
            info.amount = body["amount"].get<qint64>();
        answer(info, std::nullopt);
    });
}
