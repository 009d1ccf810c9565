#pragma once

#include "models/PayLaterModel.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

struct PaymentIntentInfo;

// The card processor's road of paying an unpaid booking: a payment intent
// for the booking's paid amount, the processor's payment sheet, the intent
// read back, and the report to the booking service.
//
// The intent is read back however the sheet ended: a sheet closed while its
// confirmation was on the way, or a confirmation whose answer was lost, may
// still have been paid. An intent that is not known to be paid stays the
// booking's open intent: the next attempt for that booking reads it back
// first (and reports it when it has been paid since) and pays it rather
// than opening a second one, so no booking is charged twice.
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
    // The client secret of the booking's intent not known to be paid, or empty.
    QString openIntentFor(const QString &bookingId) const;

    // Told when an earlier intent could not be read back, so that no new one is opened.
    static QString unknownOutcomeMessage();

private:
    struct OpenIntent
    {
        QString clientSecret;
        QString amount;
    };

    void createIntent(const QString &amount, const QString &secretKey, Done done);
    void showSheet(const QString &clientSecret, const QString &ephemeralKey, Done done);
    // Reports a succeeded intent and forgets it; false when it is not paid.
    bool reportIfPaid(const PaymentIntentInfo &intent);

    std::optional<PayLaterModel> m_payment;
    QHash<QString, OpenIntent> m_open; // by booking id
};
