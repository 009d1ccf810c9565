#include "StripePayLater.h"

#include "PayLaterReport.h"

#include "common/AppGlobals.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/PaymentsUnderWay.h"
#include "common/RestApiStatus.h"
#include "platform/DebugLog.h"
#include "platform/DeploymentSettings.h"
#include "platform/PaymentSheet.h"
#include "platform/Platform.h"
#include "repository/HttpClient.h"
#include "repository/Repository.h"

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

QString StripePayLater::openIntentFor(const QString &bookingId) const
{
    const auto it = m_open.constFind(bookingId);
    return it == m_open.constEnd() ? QString() : it->clientSecret;
}

QString StripePayLater::unknownOutcomeMessage()
{
    return AppGlobals::currentLanguageCode() == u"ar"
               ? u"تعذر التحقق من دفعتك السابقة لهذا الحجز. حاول مرة أخرى بعد قليل؛ لن يتم خصم المبلغ مرتين."_s
               : u"Your earlier payment for this booking could not be checked. Try again in a moment; you will not be charged twice."_s;
}

void StripePayLater::payLaterNowHandler(const QString &amount, const QString &secretKey, const PayLaterModel &payment,
                                        Done done)
{
    // A payment of another road (PayPal) for this booking whose end is not
    // known yet: no second payment meanwhile.
    if (PaymentsUnderWay::instance().find(payment.bookingId())) {
        HttpClient::deliverLater(this, [done](HttpResult) { done(unknownOutcomeMessage()); },
                                 HttpResult::success(HttpResponse()));
        return;
    }
    m_payment = payment;
    const auto open = m_open.constFind(payment.bookingId());
    if (open == m_open.constEnd() || open->amount != amount)
        return createIntent(amount, secretKey, std::move(done));

    // An earlier attempt for this booking may have been paid after its sheet
    // had gone: read it back before anything else.
    const QString clientSecret = open->clientSecret;
    const QPointer<StripePayLater> self(this);
    Platform::paymentSheet().retrievePaymentIntent(
        clientSecret, [self, clientSecret, done](std::optional<PaymentIntentInfo> intent, std::optional<PaymentSheetError> error) {
            if (!self)
                return;
            if (error || !intent) {
                debugPrint(u"[Stripe] The open payment intent could not be read back"_s);
                return done(unknownOutcomeMessage());
            }
            if (self->reportIfPaid(*intent))
                return done(std::nullopt);
            self->showSheet(clientSecret, {}, done);
        });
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
            CtmAlertDialog::apiServerErrorAlertDialog(QString::fromLatin1(paymentIssueTitle),
                                                      QString::fromLatin1(invalidKeyMessage));
            return done(std::nullopt);
        }
        if (!bookingId.isEmpty())
            self->m_open.insert(bookingId, {clientSecret, amount});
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

bool StripePayLater::reportIfPaid(const PaymentIntentInfo &intent)
{
    if (!intent.succeeded() || !m_payment)
        return false;
    const PayLaterModel &booked = *m_payment;
    m_open.remove(booked.bookingId());
    const QString currency = intent.currency.isEmpty() ? u"EGP"_s : intent.currency.toUpper();
    PayLaterReport::send(PayLaterModel::forPayment(booked.bookingId(), booked.paidamount(), booked.payMethod(),
                                                   u"stripe"_s, intent.id, currency));
    return true;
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
            if (self->reportIfPaid(*intent))
                return done(std::nullopt);
            // Closing the sheet or a declined card ends the road quietly: the
            // passenger is still on the booking and can try again.
            if (sheetPaid)
                CtmAlertDialog::apiServerErrorAlertDialog(
                    CtmAlertDialog::serverErrorTitle(),
                    CtmStrings::_getStr(std::nullopt, QString::fromLatin1(failedMessage), u"فشلت عملية الدفع"_s));
            done(std::nullopt);
        });
    });
}
