#pragma once

#include "models/PayLaterModel.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The card processor's road of paying an unpaid booking: a payment intent
// for the booking's paid amount, the processor's payment sheet, the intent
// read back, and the report to the booking service.
class StripePayLater : public QObject
{
    Q_OBJECT
public:
    // An error the caller shows; none when the road ended (paid, refused or
    // closed by the passenger, each already handled here).
    using Done = std::function<void(std::optional<QString> error)>;

    static constexpr auto paymentIssueTitle = "Payment Issue";
    static constexpr auto invalidKeyMessage = "Invalid API Key provided";
    static constexpr auto serverErrorTitle = "Server Error :";
    static constexpr auto failedMessage = "Payment transaction has failed";

    using QObject::QObject;

    void payLaterNowHandler(const QString &amount, const QString &secretKey, const PayLaterModel &payment, Done done);
    void confirmPayLaterPayment(const QString &clientSecret, Done done);

    const std::optional<PayLaterModel> &payLaterModel() const { return m_payment; }

private:
    std::optional<PayLaterModel> m_payment;
};
