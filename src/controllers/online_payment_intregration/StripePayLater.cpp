#include "StripePayLater.h"

#include "PayLaterReport.h"

#include "common/CtmAlertDialog.h"
#include "common/RestApiStatus.h"
#include "platform/DebugLog.h"
#include "platform/DeploymentSettings.h"
#include "platform/PaymentSheet.h"
#include "platform/Platform.h"
#include "repository/Repository.h"

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {
QString textAt(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}
} // namespace

void StripePayLater::payLaterNowHandler(const QString &amount, const QString &secretKey, const PayLaterModel &payment,
                                        Done done)
{
    m_payment = payment;
    Repository::createStripePaymentIntent(amount, secretKey, this, [this, done](Repository::JsonResult result) {
        if (!result)
            return done(RestApiStatus::friendlyError(result.error()));
        const Json &reply = *result;
        const QString clientSecret = textAt(reply, "client_secret");
        if (clientSecret.isEmpty()) {
            CtmAlertDialog::apiServerErrorAlertDialog(QString::fromLatin1(paymentIssueTitle),
                                                      QString::fromLatin1(invalidKeyMessage));
            return done(std::nullopt);
        }
        PaymentSheetParameters parameters;
        parameters.customFlow = false;
        parameters.paymentIntentClientSecret = clientSecret;
        parameters.customerEphemeralKeySecret = textAt(reply, "ephemeralKey");
        parameters.merchantDisplayName = DeploymentSettings::instance().value(u"stripe_merchant_display_name"_s);
        parameters.darkStyle = true;
        parameters.allowsDelayedPaymentMethods = false;
        Platform::paymentSheet().initPaymentSheet(parameters, [this, clientSecret, done](std::optional<PaymentSheetError> error) {
            if (error)
                return done(error->message);
            confirmPayLaterPayment(clientSecret, done);
        });
    });
}

void StripePayLater::confirmPayLaterPayment(const QString &clientSecret, Done done)
{
    auto &sheet = Platform::paymentSheet();
    sheet.presentPaymentSheet([this, clientSecret, done, &sheet](std::optional<PaymentSheetError> error) {
        if (error) {
            // Closing the sheet or a declined card ends the road quietly: the
            // passenger is still on the booking and can try again.
            debugPrint(u"[Stripe] The payment sheet ended: "_s + error->code);
            return done(std::nullopt);
        }
        sheet.retrievePaymentIntent(clientSecret, [this, done](std::optional<PaymentIntentInfo> intent,
                                                               std::optional<PaymentSheetError> error) {
            if (error || !intent) {
                debugPrint(u"[Stripe] The payment intent could not be read back"_s);
                return done(std::nullopt);
            }
            if (!intent->succeeded() || !m_payment) {
                CtmAlertDialog::apiServerErrorAlertDialog(QString::fromLatin1(serverErrorTitle),
                                                          QString::fromLatin1(failedMessage));
                return done(std::nullopt);
            }
            const PayLaterModel &booked = *m_payment;
            const QString currency = intent->currency.isEmpty() ? u"EGP"_s : intent->currency.toUpper();
            PayLaterReport::send(PayLaterModel::forPayment(booked.bookingId(), booked.paidamount(), booked.payMethod(),
                                                           u"stripe"_s, intent->id, currency));
            done(std::nullopt);
        });
    });
}
