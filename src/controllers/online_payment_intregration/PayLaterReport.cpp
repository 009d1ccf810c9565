/*
 * Sends one taken payment to the booking service and acts on the answer. send creates the report,
 * start notes the sign-in session and makes the request, and finished frees the booking, informs
 * the caller and opens the success page or a dialog. The dialog's button sends a fresh report with
 * the same payment and callback, so the gateway is not involved again.
 */
#include "PayLaterReport.h"

#include "common/AppGlobals.h"
#include "common/PaymentsUnderWay.h"
#include "controllers/booking/BookingController.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
bool arabic()
{
    return AppGlobals::currentLanguageCode() == u"ar";
}
} // namespace

QString PayLaterReport::unrecordedTitle()
{
    return arabic() ? u"تم استلام الدفع"_s : u"Payment received"_s;
}

QString PayLaterReport::unrecordedMessage(const QString &reference)
{
    return arabic() ? u"تم أخذ دفعتك (المرجع %1)، لكن خدمة الحجز لم تسجلها بعد. أعد المحاولة لتسجيلها؛ لن يتم خصم المبلغ مرة أخرى."_s.arg(reference)
                    : u"Your payment (reference %1) was taken, but the booking service has not recorded it yet. "
                      u"Try again to record it; you will not be charged again."_s.arg(reference);
}

QString PayLaterReport::tryAgainLabel()
{
    return arabic() ? u"إعادة المحاولة"_s : u"Try again"_s;
}

PayLaterReport::PayLaterReport(std::shared_ptr<BookingController> booking, PayLaterModel payment, Done done)
    : m_booking(std::move(booking)), m_payment(std::move(payment)), m_done(std::move(done))
{
}

PayLaterReport *PayLaterReport::send(const PayLaterModel &payment, Done done)
{
    auto booking = ControllerRegistry::instance().putIfAbsent<BookingController>(
        [] { return std::make_shared<BookingController>(); });
    // Lives until the service has answered, with no parent: it holds the
    // booking controller its request waits on, so the controller cannot go
    // first, and nothing deletes the report but itself.
    auto *report = new PayLaterReport(booking, payment, std::move(done));
    report->start();
    return report;
}

void PayLaterReport::start()
{
    m_session = PaymentsUnderWay::instance().sessionCount();
    // The callback may be held longer than the report exists; the guarded pointer turns a late
    // answer into nothing.
    const QPointer<PayLaterReport> self(this);
    m_booking->payLaterTicketBookingCTR(m_payment, [self](bool recorded) {
        if (self)
            self->finished(recorded);
    });
}

void PayLaterReport::finished(bool recorded)
{
    // Released before m_done runs, so the callback and a later retry find the booking free.
    PaymentsUnderWay::instance().releaseWork(m_payment.bookingId(), this);
    // Deletion waits for the event loop, so the members stay usable for the rest of this method.
    deleteLater();
    // Runs before the session check, so the stored payment is settled even when nothing may be
    // shown.
    if (m_done)
        m_done(recorded);
    // Signed out (or another passenger in) while it was on its way: what
    // the service answered is kept, and nobody else is shown it.
    if (m_session != PaymentsUnderWay::instance().sessionCount())
        return;
    if (recorded) {
        Navigator::instance().replaceAllNamed(u"/success_ful"_s);
        return;
    }
    const QString reference = m_payment.paymentReference();
    debugPrint(u"[API] A taken payment is not recorded yet: "_s + reference);
    MessageHost::Dialog dialog;
    dialog.kind = u"information"_s;
    dialog.title = unrecordedTitle();
    dialog.message = unrecordedMessage(reference);
    dialog.dismissibleByBack = false;
    // By the time the button is tapped this report has been deleted, so the button keeps copies
    // and does not capture this.
    const PayLaterModel payment = m_payment;
    const Done done = m_done;
    dialog.buttons = {{tryAgainLabel(),
                       [payment, done] {
                           // The new report is registered as the booking's work, which blocks
                           // other reports and payments for it until it finishes.
                           PaymentsUnderWay::instance().adoptWork(payment.bookingId(), PayLaterReport::send(payment, done));
                       },
                       true}};
    MessageHost::instance().showDialog(std::move(dialog));
}
