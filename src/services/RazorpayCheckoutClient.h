#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

// The Razorpay checkout client as the payment controller holds it. There is
// no Debian module for it, so this is our own small layer, shaped as the
// gateway's checkout reports: a handler per event name, each called with the
// event's response. No road of the app opens a Razorpay checkout; this base
// class cannot open one and answers an open with "payment.error".
class RazorpayCheckoutClient : public QObject
{
    Q_OBJECT
public:
    static constexpr auto paymentSuccess = "payment.success";
    static constexpr auto paymentError = "payment.error";
    static constexpr auto externalWallet = "payment.external_wallet";

    // What an event carries, read from its response object; a value of
    // another kind than text or number, or a missing one, reads as empty.
    struct SuccessResponse
    {
        QString paymentId; // "razorpay_payment_id"
        QString orderId;   // "razorpay_order_id"
        QString signature; // "razorpay_signature"
    };
    struct FailureResponse
    {
        QString code;    // "code"
        QString message; // "message"
    };
    struct ExternalWalletResponse
    {
        QString walletName; // "external_wallet"
    };

    using SuccessHandler = std::function<void(const SuccessResponse &)>;
    using FailureHandler = std::function<void(const FailureResponse &)>;
    using ExternalWalletHandler = std::function<void(const ExternalWalletResponse &)>;
    using Factory = std::function<std::shared_ptr<RazorpayCheckoutClient>()>;

    explicit RazorpayCheckoutClient(QObject *parent = nullptr);
    ~RazorpayCheckoutClient() override;

    // A new client with no handlers. Tests put a double in place with
    // setFactory (an empty factory restores the default).
    static std::shared_ptr<RazorpayCheckoutClient> create();
    static void setFactory(Factory factory);

    // A later registration for the same event replaces the earlier one.
    void onSuccess(SuccessHandler handler) { m_success = std::move(handler); }
    void onFailure(FailureHandler handler) { m_failure = std::move(handler); }
    void onExternalWallet(ExternalWalletHandler handler) { m_externalWallet = std::move(handler); }
    // The event names that have a handler, in no order.
    QStringList registeredEvents() const;

    // Opens the checkout with the gateway's options ("key", "amount", ...).
    virtual void open(const nlohmann::ordered_json &options);

    // Hands an event and its response to its handler; false when the name
    // is not one of the three or nothing is registered for it.
    bool deliver(const QString &event, const nlohmann::ordered_json &response);

    static SuccessResponse successFrom(const nlohmann::ordered_json &response);
    static FailureResponse failureFrom(const nlohmann::ordered_json &response);
    static ExternalWalletResponse externalWalletFrom(const nlohmann::ordered_json &response);

private:
    SuccessHandler m_success;
    FailureHandler m_failure;
    ExternalWalletHandler m_externalWallet;
};
