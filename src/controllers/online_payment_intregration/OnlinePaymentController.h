#pragma once

#include "models/OnlinePaymentModel.h"
#include "models/OnlinePaymentOptionsModel.h"
#include "models/PayLaterModel.h"
#include "models/RazorModel.h"
#include "platform/Controller.h"
#include "repository/HttpClient.h"
#include "services/RazorpayCheckoutClient.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BookingController;
class StripePayLater;

// The online payment methods the booking service has enabled and the
// credentials record of each gateway it names. Loaded once per instance,
// when it is registered. The records are secrets: they stay in this object's
// memory, are never logged or stored, and only their presence is shown to
// screens.
class OnlinePaymentController : public Controller
{
    Q_OBJECT
    Q_PROPERTY(QVariantList paymentOptions READ paymentOptionsList NOTIFY paymentOptionsChanged)
    Q_PROPERTY(int paymentOptionCount READ paymentOptionCount NOTIFY paymentOptionsChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasStripeRecord READ hasStripeRecord NOTIFY recordsChanged)
    Q_PROPERTY(bool hasPaypalRecord READ hasPaypalRecord NOTIFY recordsChanged)
    Q_PROPERTY(bool hasFlutterWaveRecord READ hasFlutterWaveRecord NOTIFY recordsChanged)
    Q_PROPERTY(QString checkoutUrl READ checkoutUrl NOTIFY checkoutUrlChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool optionsLoaded READ optionsLoaded NOTIFY optionsFinished)
public:
    using Json = nlohmann::ordered_json;
    using Done = std::function<void()>;
    using BoolDone = std::function<void(bool taken)>;

    static constexpr auto serverErrorTitle = "Server Error :";

    explicit OnlinePaymentController(QObject *parent = nullptr);
    ~OnlinePaymentController() override;

    // Loads the options list, and on the way each named gateway's record:
    // "paypal", "stripe" and "flutterwave" one after another, "paystack" and
    // "razorpay" started without waiting. Names are matched exactly. A
    // refused list shows the server-error snack bar; a list that cannot be
    // fetched or read leaves the records as they are and says why in
    // errorMessage (the passenger did not ask for these: nothing is shown).
    void onlinePaymentOptionsCTR(Done done = {});
    // Each takes its record from a successful reply; `done` tells whether it
    // did.
    void onlinePaymentStripeCTRSecretKey(BoolDone done = {});
    void onlinePaymentPaypalCTRSecretKey(BoolDone done = {});
    void onlinePaymentFlutterWaveCTRSecretKey(BoolDone done = {});
    // Started by the options load, not awaited.
    void onlinePaymentPayStackCTRSecretKey();
    void onlinePaymentRazorPayCTRSecretKey();

    // The Razorpay event handlers: a toast "SUCCESS: <payment id>",
    // "ERROR: <code> - <message>", "EXTERNAL_WALLET: <wallet>".
    static void _handleRazorPaymentSuccess(const RazorpayCheckoutClient::SuccessResponse &response);
    static void _handleRazorPaymentError(const RazorpayCheckoutClient::FailureResponse &response);
    static void _handleExternalRazorWallet(const RazorpayCheckoutClient::ExternalWalletResponse &response);

    const std::vector<OnlinePaymentOptionsModel> &paymentOptions() const { return m_paymentOptions; }
    QVariantList paymentOptionsList() const;
    int paymentOptionCount() const { return int(m_paymentOptions.size()); }
    const QString &errorMessage() const { return m_errorMessage; }
    bool optionsLoaded() const { return m_optionsLoaded; }

    const OnlinePaymentModel &stripeModel() const { return m_stripeModel; }
    const OnlinePaymentModel &paypalModel() const { return m_paypalModel; }
    const OnlinePaymentModel &payStackModel() const { return m_payStackModel; }
    const OnlinePaymentModel &flutterWaveModel() const { return m_flutterWaveModel; }
    const RazorModel &razorModel() const { return m_razorModel; }
    bool hasStripeRecord() const { return !m_stripeModel.isEmpty(); }
    bool hasPaypalRecord() const { return !m_paypalModel.isEmpty(); }
    bool hasFlutterWaveRecord() const { return !m_flutterWaveModel.isEmpty(); }
    // The payment sheet's publishable key ("private_key" of the Stripe
    // record); none until a Stripe record with one has been taken.
    const std::optional<QString> &stripePublishableKey() const { return m_stripePublishableKey; }

    const std::shared_ptr<BookingController> &bookingController() const { return m_bookingController; }
    // The Razorpay checkout client, made once the options load has ended,
    // with its three handlers: each shows its toast. None before then.
    const std::shared_ptr<RazorpayCheckoutClient> &razorpay() const { return m_razorpay; }

    // The PayPal page's fields.
    const QString &checkoutUrl() const { return m_checkoutUrl; }
    const std::optional<QString> &executeUrl() const { return m_executeUrl; }
    bool isLoading() const { return m_isLoading; }
    const QString &returnURL() const { return m_returnURL; }
    const QString &cancelURL() const { return m_cancelURL; }

    // The re-payment controller's twin reads a refused Razorpay record's
    // text at "error" then "message".
    void setRazorErrorFromErrorObject(bool on) { m_razorErrorFromErrorObject = on; }
    // The card processor's pay-later road.
    void payLaterNowHandler(const QString &amount, const QString &secretKey, const PayLaterModel &payment,
                            std::function<void(std::optional<QString> error)> done);
    void confirmPayLaterPayment(const QString &clientSecret, std::function<void(std::optional<QString> error)> done);
    std::optional<PayLaterModel> payLaterModel() const;

signals:
    void paymentOptionsChanged();
    void errorMessageChanged();
    void recordsChanged();
    void checkoutUrlChanged();
    void isLoadingChanged();
    // The options load has ended, with its records or not.
    void optionsFinished();

protected:
    void onInit() override;

private:
    enum class Gateway { Stripe, Paypal, PayStack, Razor, FlutterWave };

    void setErrorMessage(const QString &message);
    void requestRecord(Gateway gateway, std::function<void(const HttpResult &)> handle);
    // The reply as JSON, or none with errorMessage set to why not.
    std::optional<Json> decodeReply(const HttpResult &result, const QString &label);
    void walkOptions(std::shared_ptr<const Json> list, std::size_t index, Done done);
    void finishOptions(Done done);
    void createRazorpay();
    static void showToast(const QString &text);

    std::vector<OnlinePaymentOptionsModel> m_paymentOptions;
    QString m_errorMessage;
    bool m_optionsLoaded = false;
    OnlinePaymentModel m_stripeModel;
    OnlinePaymentModel m_paypalModel;
    OnlinePaymentModel m_payStackModel;
    OnlinePaymentModel m_flutterWaveModel;
    RazorModel m_razorModel;
    std::optional<QString> m_stripePublishableKey;
    std::shared_ptr<BookingController> m_bookingController;
    std::shared_ptr<RazorpayCheckoutClient> m_razorpay;

    QString m_checkoutUrl;
    std::optional<QString> m_executeUrl;
    bool m_isLoading = true;
    QString m_returnURL;
    QString m_cancelURL;
    bool m_razorErrorFromErrorObject = false;
    StripePayLater *m_stripePayLater = nullptr;
};
