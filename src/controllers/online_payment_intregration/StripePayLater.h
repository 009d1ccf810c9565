#pragma once

#include "models/PayLaterModel.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>


// The card processor's road of paying an unpaid booking: a payment intent
// for the booking's paid amount, the processor's payment sheet, the intent
// read back, and the report to the booking service.
//
// The intent is recorded with the booking's confirmation before the sheet
// can take money, and read back however the sheet ended: a sheet closed
// while its confirmation was on the way, or a confirmation whose answer was
// lost, may still have been paid. An intent not known to be paid stays the
// booking's payment under way (on disk, by its id): the next attempt for
// that booking, from any page, after a restart too, reads it back first
// (and reports it when it has been paid since), and pays the same intent
// rather than opening a second one while its client secret is still in
// memory, so no booking is charged twice.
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
    static QString openIntentFor(const QString &bookingId);
    // Makes the intent's read back by id the confirmation's reader of card payments.
    static void installReader();

    // Told when an earlier intent could not be read back, so that no new one is opened.
    static QString unknownOutcomeMessage();
    // The card road's failure title and the refused key's text, in the app's language.
    static QString paymentIssueText();
    static QString invalidKeyText();

private:
    void pay(const QString &amount, const QString &secretKey, Done done);
    void createIntent(const QString &amount, const QString &secretKey, Done done);
    void record(const QString &intentId, const QString &amount, const QString &currency);
    void showSheet(const QString &clientSecret, const QString &ephemeralKey, Done done);

    std::optional<PayLaterModel> m_payment;
};
