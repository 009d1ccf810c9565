#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// What the card processor's payment sheet is set up with before it is shown.
struct PaymentSheetParameters
{
    bool customFlow = false;
    QString paymentIntentClientSecret;
    // The customer's ephemeral key; empty for a plain payment intent.
    QString customerEphemeralKeySecret;
    QString merchantDisplayName;
    bool darkStyle = true;
    bool allowsDelayedPaymentMethods = false;

    bool operator==(const PaymentSheetParameters &) const = default;
};

// Why the sheet or the processor refused: "Canceled" when the passenger
// closed the sheet, "Failed" for a refusal (a declined card), "Unreachable"
// for a processor that could not be reached or answered unreadably.
struct PaymentSheetError
{
    QString code;
    QString message;
};

// A payment intent as the processor reports it. `status` is the processor's
// own word ("succeeded", "requires_payment_method", ...).
struct PaymentIntentInfo
{
    QString id;
    QString status;
    qint64 amount = 0;
    QString currency;

    bool succeeded() const { return status == QLatin1StringView("succeeded"); }
};

// The card processor's payment sheet: the processor's own card form, shown
// over the app. Card data is typed and sent only inside the sheet; the app
// learns the outcome and reads the intent back by its client secret. Every
// call answers once, on the UI thread, never before it returns.
class PaymentSheet : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<PaymentSheetError> error)>;
    using IntentAnswer = std::function<void(std::optional<PaymentIntentInfo> intent, std::optional<PaymentSheetError> error)>;

    using QObject::QObject;

    // The publishable key, kept in memory only.
    virtual void setPublishableKey(const QString &key) = 0;
    virtual QString publishableKey() const = 0;
    virtual void initPaymentSheet(const PaymentSheetParameters &parameters, Done done) = 0;
    // Shows the sheet; answers when the passenger has paid, or with an error
    // when they closed it or the processor refused.
    virtual void presentPaymentSheet(Done done) = 0;
    virtual void retrievePaymentIntent(const QString &clientSecret, IntentAnswer answer) = 0;
};

// A sheet that answers as the test tells it and records what it was given.
class FakePaymentSheet : public PaymentSheet
{
    Q_OBJECT
public:
    enum class Outcome { Paid, Canceled, Declined };

    using PaymentSheet::PaymentSheet;

    void setPublishableKey(const QString &key) override { m_key = key; }
    QString publishableKey() const override { return m_key; }
    void initPaymentSheet(const PaymentSheetParameters &parameters, Done done) override;
    void presentPaymentSheet(Done done) override;
    void retrievePaymentIntent(const QString &clientSecret, IntentAnswer answer) override;

    Outcome outcome = Outcome::Paid;
    // A failure of initPaymentSheet, when set.
    std::optional<PaymentSheetError> initError;
    // The status retrieval reports; "succeeded" after a paid sheet unless set.
    std::optional<QString> retrievedStatus;
    QList<PaymentSheetParameters> initialised;
    int presented = 0;
    QStringList retrieved;

private:
    QString m_key;
    bool m_paid = false;
};
