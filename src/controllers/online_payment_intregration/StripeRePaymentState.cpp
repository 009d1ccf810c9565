/*
 * Runs one payment attempt per tap for the booking held in m_payment. A tap first has the payments
 * controller load the processor's record, then hands the key and the booking to its
 * payLaterNowHandler, and shows any error that comes back. The busy flag spans the whole chain of
 * callbacks, so the booking has to be set before tap().
 */
#include "StripeRePaymentState.h"

#include "CheckOutController.h"
#include "OnlinePaymentController.h"
#include "PaypalPayLaterExecution.h"
#include "StripePayLater.h"

#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"

#include <QPointer>

using namespace Qt::StringLiterals;

StripeRePaymentState::StripeRePaymentState(QObject *parent) : QObject(parent)
{
    auto &registry = ControllerRegistry::instance();
    m_payments = registry.putIfAbsent<OnlinePaymentController>([] { return std::make_shared<OnlinePaymentController>(); });
    m_checkOut = registry.putIfAbsent<CheckOutController>([] { return std::make_shared<CheckOutController>(); });
    // A PayPal payment of the booking is found from the card road too.
    PaypalPayLaterExecution::installReader();
}

StripeRePaymentState::~StripeRePaymentState() = default;

void StripeRePaymentState::setBooking(const QString &bookingId, const QString &paidAmount, const QString &payMethod)
{
    // Replaces the booking for later taps; a payment already running works on the copy that tap()
    // took.
    m_payment = PayLaterModel::withConfiguredDetail(bookingId, paidAmount, payMethod);
}

void StripeRePaymentState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void StripeRePaymentState::tap()
{
    // One road at a time: a second tap while a sheet is being prepared or
    // shown would open a second payment.
    if (m_busy)
        return;
    setBusy(true);
    const auto loading = DBHelper::loadingDialog();
    loading.show();
    QPointer<StripeRePaymentState> self(this);
    // The callbacks may outlive this object: the controller is held by a shared pointer and the
    // booking by value, while self is checked before busy is cleared.
    auto payments = m_payments;
    const PayLaterModel payment = m_payment;
    payments->onlinePaymentStripeCTRSecretKey([self, payments, payment, loading](bool) {
        loading.hide();
        const auto finish = [self] {
            if (self)
                self->setBusy(false);
        };
        // The callback's bool is ignored; a non-empty error message is what stops the payment
        // before a sheet is opened.
        if (!payments->errorMessage().isEmpty()) {
            CtmAlertDialog::apiServerErrorAlertDialog(StripePayLater::paymentIssueText(), payments->errorMessage());
            return finish();
        }
        const auto &key = payments->stripeModel().secrate_key;
        payments->payLaterNowHandler(payment.paidamount(), key ? *key : u"null"_s, payment,
                                     [finish](std::optional<QString> error) {
                                         if (error)
                                             CtmAlertDialog::apiServerErrorAlertDialog(StripePayLater::paymentIssueText(), *error);
                                         finish();
                                     });
    });
}
