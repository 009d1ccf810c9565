#include "StripePayLater.h"

#include "OnlinePaymentController.h"
#include "PayLaterConfirmation.h"

#include "common/ApiURL.h"
#include "common/AppGlobals.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/PaymentsUnderWay.h"
#include "common/RestApiStatus.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/DeploymentSettings.h"
#include "platform/PaymentSheet.h"
#include "platform/Platform.h"
#include "repository/HttpClient.h"
#include "repository/Repository.h"

#include <QHash>
#include <QPointer>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {
QString intentTextAt(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}
} // namespace

namespace {
struct OpenIntent
{
    QString clientSecret;
    QString amount;
};

// The client secrets of intents not known to be paid, by booking id: app-wide
// and in memory only (a secret is never written down), so that reopening
// the booking pays the same intent.
QHash<QString, OpenIntent> &openIntents()
{
    static QHash<QString, OpenIntent> intents;
    return intents;
}

// An intent belongs to its processor and its payer.
QString openIntentKey(const QString &bookingId)
{
    return PaymentsUnderWay::signedInPassenger() + u'|' + ApiURL::stripePaymentIntentsUrl() + u'|' + bookingId;
}

// The intent's id is the client secret's head.
QString intentIdOf(const QString &clientSecret)
{
    const auto at = clientSecret.indexOf(u"_secret_"_s);
    return at > 0 ? clientSecret.left(at) : QString();
}

PayLaterConfirmation::Standing standingOf(const QString &status)
{
    using Standing = PayLaterConfirmation::Standing;
    if (status == u"succeeded")
        return Standing::Taken;
    if (status == u"processing" || status == u"requires_action" || status == u"requires_capture")
        return Standing::Open;
    if (status == u"requires_payment_method" || status == u"requires_confirmation" || status == u"canceled")
        return Standing::NotTaken;
    return Standing::Unknown;
}

// Context of the read backs: the reader belongs to no page.
QObject &cardReadContext()
{
    static QObject context;
    return context;
}
} // namespace

QString StripePayLater::openIntentFor(const QString &bookingId)
{
    const auto it = openIntents().constFind(openIntentKey(bookingId));
    return it == openIntents().constEnd() ? QString() : it->clientSecret;
}

void StripePayLater::installReader()
{
    PayLaterConfirmation::instance().setReader(
        u"card"_s, [](const PaymentsUnderWay::Payment &payment, PayLaterConfirmation::ReadDone done) {
            using Standing = PayLaterConfirmation::Standing;
            auto payments = ControllerRegistry::instance().find<OnlinePaymentController>();
            const QString key = payments ? payments->stripeModel().secrate_key.value_or(QString()) : QString();
            if (key.isEmpty() || payment.orderId.isEmpty())
                return done(Standing::Unknown, {});
            const QString bookingId = payment.key;
            Repository::retrieveStripePaymentIntent(
                payment.orderId, key, &cardReadContext(), [done, bookingId](Repository::JsonResult result) {
                    if (!result) {
                        debugPrint(u"[Stripe] The recorded payment intent could not be read back"_s);
                        return done(Standing::Unknown, {});
                    }
                    const QString status = intentTextAt(*result, "status");
                    const Standing standing = standingOf(status);
                    // An intent that can take no card any more cannot be paid again.
                    if (status == u"canceled" || standing == Standing::Taken)
                        openIntents().remove(openIntentKey(bookingId));
                    done(standing, intentTextAt(*result, "id"));
                });
        });
}

QString StripePayLater::unknownOutcomeMessage()
{
    return AppGlobals::currentLanguageCode() == u"ar"
               ? u"تعذر التحقق من دفعتك السابقة لهذا الحجز. حاول مرة أخرى بعد قليل؛ لن يتم خصم المبلغ مرتين."_s
               : u"Your earlier payment for this booking could not be checked. Try again in a moment; you will not be charged twice."_s;
}

QString StripePayLater::paymentIssueText()
{
    return CtmStrings::_getStr(std::nullopt, QString::fromLatin1(paymentIssueTitle), u"مشكلة في الدفع"_s);
}

QString StripePayLater::invalidKeyText()
{
    return CtmStrings::_getStr(std::nullopt, QString::fromLatin1(invalidKeyMessage),
                               u"رفض معالج البطاقات مفتاح الدفع. لم يتم خصم أي مبلغ."_s);
}

void StripePayLater::payLaterNowHandler(const QString &amount, const QString &secretKey, const PayLaterModel &payment,
                                        Done done)
{
    installReader();
    m_payment = payment;
    const QPointer<StripePayLater> self(this);
    // A payment of either road for this booking that may have taken money is
    // read back (and reported when it has) before anything else; the
    // service is asked whether the booking is still unpaid.
    PayLaterConfirmation::instance().beforeNewPayment(
        payment,
        [self, amount, secretKey, done] {
            if (self)
                self->pay(amount, secretKey, done);
        },
        [done] { done(std::nullopt); });
}

void StripePayLater::pay(const QString &amount, const QString &secretKey, Done done)
{
    const QString bookingId = m_payment ? m_payment->bookingId() : QString();
    const auto open = openIntents().constFind(openIntentKey(bookingId));
    if (open == openIntents().constEnd() || open->amount != amount)
        return createIntent(amount, secretKey, std::move(done));
    // An earlier sheet's intent: it may have been paid after that sheet had
    // gone. Read back first; the same intent is paid when it was not.
    const QString clientSecret = open->clientSecret;
    record(intentIdOf(clientSecret), amount, u"EGP"_s);
    const QPointer<StripePayLater> self(this);
    Platform::paymentSheet().retrievePaymentIntent(
        clientSecret, [self, clientSecret, done](std::optional<PaymentIntentInfo> intent, std::optional<PaymentSheetError> error) {
            if (!self)
                return;
            if (error || !intent) {
                debugPrint(u"[Stripe] The open payment intent could not be read back"_s);
                return done(unknownOutcomeMessage());
            }
            if (intent->succeeded() && self->m_payment) {
                openIntents().remove(openIntentKey(self->m_payment->bookingId()));
                PayLaterConfirmation::instance().taken(self->m_payment->bookingId(), intent->id);
                return done(std::nullopt);
            }
            self->showSheet(clientSecret, {}, done);
        });
}

void StripePayLater::record(const QString &intentId, const QString &amount, const QString &currency)
{
    if (!m_payment || m_payment->bookingId().isEmpty())
        return;
    PaymentsUnderWay::Payment payment;
    payment.key = m_payment->bookingId();
    payment.method = u"card"_s;
    payment.orderId = intentId;
    payment.amount = amount;
    payment.currency = currency;
    payment.payMethod = m_payment->payMethod();
    PayLaterConfirmation::instance().opened(payment);
}

void StripePayLater::createIntent(const QString &amount, const QString &secretKey, Done done)
{
    const QPointer<StripePayLater> self(this);
    const QString bookingId = m_payment ? m_payment->bookingId() : QString();
    Repository::createStripePaymentIntent(amount, secretKey, this, [self, amount, bookingId, done](Repository::JsonResult result) {
        if (!self)
            return;
        if (!result)
            return done(RestApiStatus::friendlyError(result.error()));
        const Json &reply = *result;
        const QString clientSecret = intentTextAt(reply, "client_secret");
        if (clientSecret.isEmpty()) {
            CtmAlertDialog::apiServerErrorAlertDialog(paymentIssueText(), invalidKeyText());
            return done(std::nullopt);
        }
        if (!bookingId.isEmpty())
            openIntents().insert(openIntentKey(bookingId), {clientSecret, amount});
        // On disk before the sheet can take money.
        QString intentId = intentTextAt(reply, "id");
        if (intentId.isEmpty())
            intentId = intentIdOf(clientSecret);
        const QString currency = intentTextAt(reply, "currency").toUpper();
        self->record(intentId, amount, currency.isEmpty() ? u"EGP"_s : currency);
        self->showSheet(clientSecret, intentTextAt(reply, "ephemeralKey"), done);
    });
}

void StripePayLater::showSheet(const QString &clientSecret, const QString &ephemeralKey, Done done)
{
    PaymentSheetParameters parameters;
    parameters.customFlow = false;
    parameters.paymentIntentClientSecret = clientSecret;
    parameters.customerEphemeralKeySecret = ephemeralKey;
    parameters.merchantDisplayName = DeploymentSettings::instance().value(u"stripe_merchant_display_name"_s);
    parameters.darkStyle = true;
    parameters.allowsDelayedPaymentMethods = false;
    const QPointer<StripePayLater> self(this);
    Platform::paymentSheet().initPaymentSheet(parameters, [self, clientSecret, done](std::optional<PaymentSheetError> error) {
        if (!self)
            return;
        if (error)
            return done(error->message);
        self->confirmPayLaterPayment(clientSecret, done);
    });
}

void StripePayLater::confirmPayLaterPayment(const QString &clientSecret, Done done)
{
    auto &sheet = Platform::paymentSheet();
    const QPointer<StripePayLater> self(this);
    sheet.presentPaymentSheet([self, clientSecret, done, &sheet](std::optional<PaymentSheetError> sheetError) {
        if (!self)
            return;
        if (sheetError)
            debugPrint(u"[Stripe] The payment sheet ended: "_s + sheetError->code);
        // Read back whatever the sheet said: it may have been closed after
        // the card was charged, or lost the charge's answer.
        const bool sheetPaid = !sheetError;
        sheet.retrievePaymentIntent(clientSecret, [self, done, sheetPaid](std::optional<PaymentIntentInfo> intent,
                                                                          std::optional<PaymentSheetError> error) {
            if (!self)
                return;
            if (error || !intent) {
                debugPrint(u"[Stripe] The payment intent could not be read back"_s);
                // Kept open: the next attempt reads it back before paying.
                return done(unknownOutcomeMessage());
            }
            if (intent->succeeded() && self->m_payment) {
                openIntents().remove(openIntentKey(self->m_payment->bookingId()));
                PayLaterConfirmation::instance().taken(self->m_payment->bookingId(), intent->id);
                return done(std::nullopt);
            }
            // Closing the sheet or a declined card ends the road quietly: the
            // passenger is still on the booking and can try again. An intent
            // that can take nothing without its sheet is no payment under
            // way; one still being confirmed stays recorded.
            if (self->m_payment && standingOf(intent->status) == PayLaterConfirmation::Standing::NotTaken)
                PayLaterConfirmation::instance().notTaken(self->m_payment->bookingId());
            if (sheetPaid)
                CtmAlertDialog::apiServerErrorAlertDialog(
                    CtmAlertDialog::serverErrorTitle(),
                    CtmStrings::_getStr(std::nullopt, QString::fromLatin1(failedMessage), u"فشلت عملية الدفع"_s));
            done(std::nullopt);
        });
    });
}
