/*
 * Loads the enabled payment methods and fetches the credentials record of each gateway it
 * recognises, keeping the parsed records in members. onInit() starts the load; the reply's list
 * goes to walkOptions(), which stops at a gateway it must wait for and is resumed by that
 * gateway's callback. Whatever happens on the way, the load ends in finishOptions(), and only then
 * is the Razorpay client made. errorMessage is one slot shared by the whole load, so a later
 * gateway clears or replaces what an earlier one left. Paying later is handed to a helper object
 * made on first use.
 */
#include "OnlinePaymentController.h"
#include "common/CtmStrings.h"

#include "StripePayLater.h"
#include "platform/PaymentSheet.h"
#include "platform/Platform.h"

#include "common/ApiResponseException.h"
#include "common/CtmAlertDialog.h"
#include "common/RestApiStatus.h"
#include "controllers/booking/BookingController.h"
#include "models/JsonRead.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/DeploymentSettings.h"
#include "platform/MessageHost.h"
#include "repository/Repository.h"
#include "services/RazorpayCheckoutClient.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
using Json = nlohmann::ordered_json;

bool optionsStatusIsSuccess(const Json &reply)
{
    if (!reply.is_object())
        return false;
    const auto it = reply.find("status");
    // The type is tested before the read because get<std::string>() throws on a value that is not
    // a string.
    return it != reply.end() && it->is_string() && it->get<std::string>() == "success";
}

bool optionsStatusIs200(const Json &reply)
{
    // find() gives end() on a value that is not an object, so no object test is needed here. Only
    // an integer counts: 200 passes, 200.0 and "200" do not.
    const auto it = reply.find("response");
    return it != reply.end() && it->is_number_integer() && it->get<qint64>() == 200;
}

bool successful(const Json &reply)
{
    // Both marks are needed: status "success" with response 404 is not a success.
    return optionsStatusIsSuccess(reply) && optionsStatusIs200(reply);
}

const Json &dataOf(const Json &reply)
{
    // The result is a reference, so the fallback must outlive the call, hence the static.
    // Otherwise it points into the reply, which must stay alive while the data is used. Missing
    // data and a null "data" look the same to callers: both are null.
    static const Json none;
    if (!reply.is_object())
        return none;
    const auto it = reply.find("data");
    return it == reply.end() ? none : *it;
}

// A text of the reply to show, or none when it holds no readable one.
std::optional<QString> textAt(const Json &reply, std::initializer_list<const char *> path)
{
    // Steps one level down per key. For {"error", "message"}, a reply of {"error": {"message":
    // "Declined"}} ends at the inner text, while {"error": "Declined"} gives none, because the
    // value at "error" is not an object to step into.
    const Json *value = &reply;
    for (const char *key : path) {
        if (!value->is_object())
            return std::nullopt;
        const auto it = value->find(key);
        if (it == value->end())
            return std::nullopt;
        value = &*it;
    }
    if (value->is_null())
        return std::nullopt;
    const QString text = JsonRead::textForm(*value).trimmed();
    // A blank text counts as none, so that failureText() goes on to its next source instead of
    // showing an empty message.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QString failureText(const Json &reply)
{
    // The nested text wins over the top-level one, and the fixed sentence comes last, so the
    // result is not empty even for a reply that explains nothing.
    if (auto text = textAt(reply, {"error", "message"}))
        return *text;
    if (auto text = textAt(reply, {"message"}))
        return *text;
    return CtmStrings::_getStr(std::nullopt, u"Something went wrong. Please try again."_s, u"حدث خطأ ما. يرجى المحاولة مرة أخرى."_s);
}
} // namespace

OnlinePaymentController::OnlinePaymentController(QObject *parent) : Controller(parent)
{
    m_bookingController = ControllerRegistry::instance().putIfAbsent<BookingController>(
        [] { return std::make_shared<BookingController>(); });
    const auto &settings = DeploymentSettings::instance();
    m_returnURL = settings.value(u"paypal_return_url"_s);
    m_cancelURL = settings.value(u"paypal_cancel_url"_s);
}

OnlinePaymentController::~OnlinePaymentController() = default;

void OnlinePaymentController::onInit()
{
    // The handlers are registered also when the options could not be
    // loaded: they only tell the passenger what a checkout reported.
    QPointer<OnlinePaymentController> self(this);
    // The load ends after network waits, and the controller may be gone by then. The QPointer
    // turns null in that case, so createRazorpay() is not called on a destroyed object.
    onlinePaymentOptionsCTR([self] {
        if (self)
            self->createRazorpay();
    });
}

void OnlinePaymentController::createRazorpay()
{
    // Keeps a second call from replacing a client that razorpay() may already have handed out.
    if (m_razorpay)
        return;
    m_razorpay = RazorpayCheckoutClient::create();
    // The three handlers are static and capture nothing, so they stay valid if a holder of the
    // shared client keeps it longer than this controller.
    m_razorpay->onSuccess([](const RazorpayCheckoutClient::SuccessResponse &response) {
        _handleRazorPaymentSuccess(response);
    });
    m_razorpay->onFailure([](const RazorpayCheckoutClient::FailureResponse &response) {
        _handleRazorPaymentError(response);
    });
    m_razorpay->onExternalWallet([](const RazorpayCheckoutClient::ExternalWalletResponse &response) {
        _handleExternalRazorWallet(response);
    });
}

void OnlinePaymentController::showToast(const QString &text)
{
    MessageHost::SnackBar toast;
    toast.kind = MessageHost::SnackBar::Kind::Plain;
    toast.message = text;
    MessageHost::instance().showSnackBar(toast);
}

void OnlinePaymentController::_handleRazorPaymentSuccess(const RazorpayCheckoutClient::SuccessResponse &response)
{
    showToast(u"SUCCESS: "_s + response.paymentId);
}

void OnlinePaymentController::_handleRazorPaymentError(const RazorpayCheckoutClient::FailureResponse &response)
{
    showToast(u"ERROR: "_s + response.code + u" - "_s + response.message);
}

void OnlinePaymentController::_handleExternalRazorWallet(const RazorpayCheckoutClient::ExternalWalletResponse &response)
{
    showToast(u"EXTERNAL_WALLET: "_s + response.walletName);
}

QVariantList OnlinePaymentController::paymentOptionsList() const
{
    QVariantList list;
    // A missing field becomes an invalid QVariant rather than an empty string, so a screen can
    // tell "not sent" from "sent empty".
    const auto text = [](const std::optional<QString> &t) { return t ? QVariant(*t) : QVariant(); };
    for (const auto &option : m_paymentOptions) {
        list.append(QVariantMap{{u"id"_s, text(option.id)},
                                {u"name"_s, text(option.name)},
                                {u"status"_s, text(option.status)}});
    }
    return list;
}

void OnlinePaymentController::setErrorMessage(const QString &message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

std::optional<OnlinePaymentController::Json> OnlinePaymentController::decodeReply(const HttpResult &result,
                                                                                const QString &label)
{
    // A request that failed and a body that does not decode both end as errorMessage plus none, so
    // a caller only has to stop. It need not set a message of its own.
    if (!result) {
        setErrorMessage(RestApiStatus::friendlyError(result.error()));
        debugPrint(u"[API] "_s + label + u": the request failed"_s);
        return std::nullopt;
    }
    try {
        return RestApiStatus::decodeBody(*result, label);
    } catch (const ApiResponseException &e) {
        setErrorMessage(e.message());
        // Logs the label and the HTTP status but not the body, since these replies carry
        // credentials.
        debugPrint(u"[API] "_s + label + u": unreadable reply (HTTP %1)"_s.arg(result->statusCode));
        return std::nullopt;
    }
}

void OnlinePaymentController::requestRecord(Gateway gateway, std::function<void(const HttpResult &)> handle)
{
    auto done = [handle = std::move(handle)](HttpResult result) { handle(result); };
    // Each gateway needs its case here. One without a case would send no request and never call
    // its handler, and an options walk waiting on it would never reach finishOptions().
    switch (gateway) {
    case Gateway::Stripe:
        return Repository::onlinePaymentStripeSecretKey(this, std::move(done));
    case Gateway::Paypal:
        return Repository::onlinePaymentPaypalSecretKey(this, std::move(done));
    case Gateway::PayStack:
        return Repository::onlinePaymentPayStackSecretKey(this, std::move(done));
    case Gateway::Razor:
        return Repository::onlinePaymentRazorpaySecretKey(this, std::move(done));
    case Gateway::FlutterWave:
        return Repository::onlinePaymentFlutterWaveSecretKey(this, std::move(done));
    }
}

// --- Options -----------------------------------------------------------------------

void OnlinePaymentController::onlinePaymentOptionsCTR(Done done)
{
    // Each early exit goes through finishOptions(), because onInit() makes the Razorpay client
    // only when the load reports its end.
    Repository::onlinePaymentOptions(this, [this, done = std::move(done)](HttpResult result) {
        const auto reply = decodeReply(result, u"payment methods"_s);
        if (!reply)
            return finishOptions(done);
        if (!successful(*reply)) {
            CtmAlertDialog::apiServerErrorAlertDialog(CtmAlertDialog::serverErrorTitle(), QString());
            return finishOptions(done);
        }
        const Json &data = dataOf(*reply);
        // A successful reply without data is treated as a list with no methods: the load ends
        // without a message.
        if (data.is_null())
            return finishOptions(done);
        // The walk indexes by position, which throws on a JSON object or text, so anything but an
        // array stops here.
        if (!data.is_array()) {
            setErrorMessage(CtmStrings::_getStr(std::nullopt, u"Invalid data format received from server"_s, u"وصلت من الخادم بيانات بصيغة غير صحيحة"_s));
            debugPrint(u"[API] payment methods: \"data\" is not a list"_s);
            return finishOptions(done);
        }
        // The reply dies with this callback while the walk goes on in later ones, so the list is
        // copied into shared ownership that each continuation holds.
        walkOptions(std::make_shared<const Json>(data), 0, done);
    });
}

void OnlinePaymentController::walkOptions(std::shared_ptr<const Json> list, std::size_t index, Done done)
{
    // The loop runs until a gateway has to be awaited, then returns, and that gateway's callback
    // enters it again one entry further. With [stripe, paystack, paypal], index 0 requests Stripe
    // and returns; its reply resumes at 1, starts Paystack without waiting, and goes on to 2,
    // which requests PayPal and returns; that reply resumes at 3, past the end, and the load
    // finishes.
    for (; index < list->size(); ++index) {
        OnlinePaymentOptionsModel option;
        try {
            option = OnlinePaymentOptionsModel::fromJson((*list)[index]);
        } catch (const Json::exception &e) {
            // One unreadable entry costs only itself.
            debugPrint(u"[API] payment methods: entry %1 skipped: "_s.arg(index)
                       + QString::fromStdString(JsonRead::reason(e)));
            continue;
        }
        // Added before its record is requested, so a method is listed even when its credentials
        // cannot be fetched.
        m_paymentOptions.push_back(option);
        emit paymentOptionsChanged();

        // An option without a name matches no gateway below; it stays in the list and the walk
        // moves on.
        const QString name = option.name.value_or(QString());
        // The outcome is ignored on purpose of the walk: one gateway's failure does not keep the
        // rest from loading.
        const auto next = [this, list, index, done](bool) { walkOptions(list, index + 1, done); };
        // The return matters: the continuation handles everything after this entry, so carrying on
        // with the loop as well would process those entries twice.
        if (name == u"paypal"_s)
            return onlinePaymentPaypalCTRSecretKey(next);
        if (name == u"stripe"_s)
            return onlinePaymentStripeCTRSecretKey(next);
        if (name == u"flutterwave"_s)
            return onlinePaymentFlutterWaveCTRSecretKey(next);
        if (name == u"paystack"_s) {
            // The two requests that are not awaited do not clear errorMessage themselves, unlike
            // the other three, so it is done here.
            setErrorMessage(QString());
            onlinePaymentPayStackCTRSecretKey();
        } else if (name == u"razorpay"_s) {
            setErrorMessage(QString());
            onlinePaymentRazorPayCTRSecretKey();
        }
    }
    // Also reached at once for an empty list. Paystack and Razorpay replies may still be on their
    // way at this point.
    finishOptions(done);
}

void OnlinePaymentController::finishOptions(Done done)
{
    // Set before the signal, which is the property's NOTIFY, so that a reader woken by it sees
    // true. It means the load has ended, not that it succeeded. The callback runs after the
    // signal, so on the first load a directly connected slot does not find the Razorpay client
    // yet.
    m_optionsLoaded = true;
    emit optionsFinished();
    if (done)
        done();
}

// --- Gateway records -------------------------------------------------------------------

void OnlinePaymentController::onlinePaymentStripeCTRSecretKey(BoolDone done)
{
    setErrorMessage(QString());
    requestRecord(Gateway::Stripe, [this, done = std::move(done)](const HttpResult &result) {
        const auto finish = [&done](bool taken) {
            if (done)
                done(taken);
        };
        const auto reply = decodeReply(result, u"Stripe record"_s);
        if (!reply)
            return finish(false);
        // The two marks are tested apart: a refusal is explained through failureText(), while a
        // "success" with another response code or without data ends with false and no message.
        if (!optionsStatusIsSuccess(*reply)) {
            setErrorMessage(failureText(*reply));
            return finish(false);
        }
        const Json &data = dataOf(*reply);
        if (!optionsStatusIs200(*reply) || data.is_null())
            return finish(false);
        try {
            // The member is assigned only after fromJson() has returned, so an unreadable record
            // leaves the earlier one in place.
            m_stripeModel = OnlinePaymentModel::fromJson(data);
        } catch (const Json::exception &) {
            setErrorMessage(CtmStrings::_getStr(std::nullopt, u"Invalid data format received from server"_s, u"وصلت من الخادم بيانات بصيغة غير صحيحة"_s));
            debugPrint(u"[API] Stripe record: unreadable record"_s);
            return finish(false);
        }
        m_stripePublishableKey = m_stripeModel.private_key;
        // The sheet gets its key before recordsChanged goes out, so a screen reacting to the
        // signal finds it set. A record without a key passes an empty one.
        Platform::paymentSheet().setPublishableKey(m_stripePublishableKey.value_or(QString()));
        emit recordsChanged();
        finish(true);
    });
}

void OnlinePaymentController::onlinePaymentPaypalCTRSecretKey(BoolDone done)
{
    setErrorMessage(QString());
    requestRecord(Gateway::Paypal, [this, done = std::move(done)](const HttpResult &result) {
        const auto finish = [&done](bool taken) {
            if (done)
                done(taken);
        };
        const auto reply = decodeReply(result, u"PayPal record"_s);
        if (!reply)
            return finish(false);
        // A refusal is shown in the dialog with no detail text, and errorMessage stays cleared,
        // unlike in the Stripe handler.
        if (!successful(*reply)) {
            CtmAlertDialog::apiServerErrorAlertDialog(CtmAlertDialog::serverErrorTitle(), QString());
            return finish(false);
        }
        const Json &data = dataOf(*reply);
        if (!data.is_null()) {
            try {
                m_paypalModel = OnlinePaymentModel::fromJson(data);
            } catch (const Json::exception &) {
                setErrorMessage(CtmStrings::_getStr(std::nullopt, u"Invalid data format received from server"_s, u"وصلت من الخادم بيانات بصيغة غير صحيحة"_s));
                debugPrint(u"[API] PayPal record: unreadable record"_s);
                return finish(false);
            }
            emit recordsChanged();
        }
        finish(true);
    });
}

void OnlinePaymentController::onlinePaymentFlutterWaveCTRSecretKey(BoolDone done)
{
    setErrorMessage(QString());
    requestRecord(Gateway::FlutterWave, [this, done = std::move(done)](const HttpResult &result) {
        bool taken = false;
        const auto reply = decodeReply(result, u"Flutterwave record"_s);
        // A refused reply or one without data changes nothing and is not reported beyond
        // done(false); an unreadable record is only logged. Of the failures here, only those found
        // by decodeReply() reach errorMessage.
        if (reply && successful(*reply) && !dataOf(*reply).is_null()) {
            try {
                m_flutterWaveModel = OnlinePaymentModel::fromJson(dataOf(*reply));
                taken = true;
                emit recordsChanged();
            } catch (const Json::exception &) {
                debugPrint(u"[API] Flutterwave record: unreadable record"_s);
            }
        }
        if (done)
            done(taken);
    });
}

void OnlinePaymentController::onlinePaymentPayStackCTRSecretKey()
{
    requestRecord(Gateway::PayStack, [this](const HttpResult &result) {
        // The walk has moved on by the time this reply comes, and errorMessage may belong to
        // another gateway. Failures therefore go to a dialog, and decodeReply(), which would write
        // that message, is not used.
        if (!result) {
            CtmAlertDialog::apiServerErrorAlertDialog(CtmAlertDialog::serverErrorTitle(),
                                                      RestApiStatus::friendlyError(result.error()));
            return;
        }
        try {
            const Json reply = RestApiStatus::decodeBody(*result, u"Paystack record"_s);
            // A reply that decodes but is refused, or has no data, leaves the record as it was and
            // shows nothing.
            if (successful(reply) && !dataOf(reply).is_null()) {
                m_payStackModel = OnlinePaymentModel::fromJson(dataOf(reply));
                emit recordsChanged();
            }
        } catch (const ApiResponseException &e) {
            CtmAlertDialog::apiServerErrorAlertDialog(CtmAlertDialog::serverErrorTitle(), e.message());
        } catch (const Json::exception &) {
            CtmAlertDialog::apiServerErrorAlertDialog(CtmAlertDialog::serverErrorTitle(),
                                                      CtmStrings::_getStr(std::nullopt, u"Invalid data format received from server"_s, u"وصلت من الخادم بيانات بصيغة غير صحيحة"_s));
        }
    });
}

void OnlinePaymentController::onlinePaymentRazorPayCTRSecretKey()
{
    requestRecord(Gateway::Razor, [this](const HttpResult &result) {
        if (!result) {
            CtmAlertDialog::apiServerErrorAlertDialog(CtmAlertDialog::serverErrorTitle(),
                                                      RestApiStatus::friendlyError(result.error()));
            return;
        }
        try {
            const Json reply = RestApiStatus::decodeBody(*result, u"Razorpay record"_s);
            if (!optionsStatusIsSuccess(reply)) {
                // The flag picks one place to look, with no fallback to the other: for {"message":
                // "A", "error": {"message": "B"}} it gives A when off and B when on. If the chosen
                // place holds no text, errorMessage becomes empty.
                setErrorMessage(m_razorErrorFromErrorObject ? textAt(reply, {"error", "message"}).value_or(QString())
                                                            : textAt(reply, {"message"}).value_or(QString()));
                return;
            }
            if (successful(reply) && !dataOf(reply).is_null()) {
                // RazorModel is built from the whole reply, unlike the other records, which are
                // built from "data" alone. The test above only makes sure that there is data.
                m_razorModel = RazorModel::fromJson(reply);
                emit recordsChanged();
            }
        } catch (const ApiResponseException &e) {
            CtmAlertDialog::apiServerErrorAlertDialog(CtmAlertDialog::serverErrorTitle(), e.message());
        } catch (const Json::exception &) {
            CtmAlertDialog::apiServerErrorAlertDialog(CtmAlertDialog::serverErrorTitle(),
                                                      CtmStrings::_getStr(std::nullopt, u"Invalid data format received from server"_s, u"وصلت من الخادم بيانات بصيغة غير صحيحة"_s));
        }
    });
}

// --- Paying an unpaid booking with the card processor's sheet ---------------------------------

void OnlinePaymentController::payLaterNowHandler(const QString &amount, const QString &secretKey,
                                                 const PayLaterModel &payment,
                                                 std::function<void(std::optional<QString> error)> done)
{
    // Made on first use and parented to this controller, which deletes it through Qt's ownership.
    // The same helper serves later calls.
    if (!m_stripePayLater)
        m_stripePayLater = new StripePayLater(this);
    m_stripePayLater->payLaterNowHandler(amount, secretKey, payment, std::move(done));
}

void OnlinePaymentController::confirmPayLaterPayment(const QString &clientSecret,
                                                     std::function<void(std::optional<QString> error)> done)
{
    // Uses the helper that payLaterNowHandler() made if there is one, so what it holds from that
    // call is still there.
    if (!m_stripePayLater)
        m_stripePayLater = new StripePayLater(this);
    m_stripePayLater->confirmPayLaterPayment(clientSecret, std::move(done));
}

std::optional<PayLaterModel> OnlinePaymentController::payLaterModel() const
{
    // None until one of the two calls above has made the helper; after that, the helper decides.
    return m_stripePayLater ? m_stripePayLater->payLaterModel() : std::nullopt;
}
