#pragma once

#include "PaymentSheet.h"

// The payment sheet of the app: the processor's card form drawn as a bottom
// sheet (PaymentSheetView.qml) that talks to the processor's API at the
// deployment's payment-intents address with the publishable key.
class ProcessorPaymentSheet : public PaymentSheet
{
    Q_OBJECT
public:
    using PaymentSheet::PaymentSheet;

    void setPublishableKey(const QString &key) override { m_key = key; }
    QString publishableKey() const override { return m_key; }
    void initPaymentSheet(const PaymentSheetParameters &parameters, Done done) override;
    void presentPaymentSheet(Done done) override;
    void retrievePaymentIntent(const QString &clientSecret, IntentAnswer answer) override;

private:
    QString m_key;
    std::optional<PaymentSheetParameters> m_parameters;
};
