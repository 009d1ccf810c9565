/*
 * Runs one ticket's cancellation as a small state machine that QML draws. show() hands the sheet
 * to the navigator and calls start(), which fetches a preview; confirm() fetches a second one and
 * either asks again or goes on to postCancel(). Failures of these requests meet in
 * handleFlowError(). Each answer first checks that the sheet still exists and is not closed, and
 * fields are written before setStep(), since its signal makes QML read them again.
 */
#include "TicketCancellationSheet.h"

#include "common/ApiResponseException.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/MoneyText.h"
#include "controllers/tickets/CancellationPolicyRows.h"
#include "models/JsonRead.h"
#include "platform/Navigator.h"
#include "services/PassengerTicketsApi.h"

using namespace Qt::StringLiterals;

TicketCancellationSheet::TicketCancellationSheet(BookingHistoryModel ticket, Callback onCancelled,
                                                 Callback onAttempted, QObject *parent)
    : QObject(parent)
    , m_ticket(std::move(ticket))
    , m_onCancelled(std::move(onCancelled))
    , m_onAttempted(std::move(onAttempted))
{
    // Read from the member, as the parameter has been moved from by now.
    std::tie(m_bookingId, m_ticketId) = PassengerTicketsApi::resolveIdsFromModel(m_ticket);
}

void TicketCancellationSheet::show(Callback onCancelled, const BookingHistoryModel &ticket, Callback onAttempted)
{
    // Shared pointers own the sheet, so it must have no QObject parent, which would delete it a
    // second time.
    auto sheet = std::make_shared<TicketCancellationSheet>(ticket, std::move(onCancelled), std::move(onAttempted));
    QPointer<TicketCancellationSheet> guard(sheet.get());
    const int id = Navigator::instance().showBottomSheet(
        {QUrl(u"qrc:/qml/pages/booking_process/TicketCancellationSheet.qml"_s),
         {{u"sheet"_s, QVariant::fromValue<QObject *>(sheet.get())}},
         {sheet}},
        [guard](const QVariant &) {
            // Left by back or by its own buttons: late answers are dropped.
            if (guard && !guard->m_closed) {
                guard->m_closed = true;
                emit guard->closedChanged();
            }
        });
    // The entry id is set before start(), so that any close() that follows can find the entry to
    // remove.
    sheet->setEntryId(id);
    sheet->start();
}

void TicketCancellationSheet::setStep(Step step)
{
    m_step = step;
    emit changed();
}

void TicketCancellationSheet::start()
{
    m_errorMessage.reset();
    setStep(Loading);
    if (m_bookingId.isEmpty() || m_ticketId.isEmpty())
        return handleFlowError(CtmStrings::ticketsCancelGenericError());
    QPointer<TicketCancellationSheet> self(this);
    PassengerTicketsApi::fetchTicketCancelPreview(
        m_bookingId, m_ticketId, this, [self](Result<TicketCancelPreviewData> r) {
            if (!self || self->m_closed)
                return;
            if (!r)
                return self->handleFlowError(messageOf(r.error()));
            // Both start equal: the initial one stays as the yardstick for confirm(), the current
            // one is what the amount getters show.
            self->m_initialPreview = *r;
            self->m_currentPreview = *r;
            self->setStep(Preview);
        });
}

// A tap counts only in the Preview and FeeUpdated steps, and not while a request runs. Say the
// preview showed a fee of 50 and the recheck brings 80: the sheet moves to FeeUpdated with the new
// amounts, and the next tap cancels without a third preview. Had nothing changed, postCancel()
// would follow directly.
void TicketCancellationSheet::confirm(const QString &note)
{
    if (m_closed || m_submitting)
        return;
    if (m_step == FeeUpdated)
        return postCancel(note);
    if (m_step != Preview)
        return;
    m_submitting = true;
    emit changed();
    QPointer<TicketCancellationSheet> self(this);
    PassengerTicketsApi::fetchTicketCancelPreview(
        m_bookingId, m_ticketId, this, [self, note](Result<TicketCancelPreviewData> r) {
            if (!self || self->m_closed)
                return;
            if (!r) {
                self->m_submitting = false;
                return self->handleFlowError(messageOf(r.error()));
            }
            const auto earlier = self->m_initialPreview ? self->m_initialPreview->summary : std::nullopt;
            if (!self->m_feeUpdateShown && PassengerTicketsApi::previewAmountsChanged(earlier, r->summary)) {
                self->m_currentPreview = *r;
                self->m_feeUpdateShown = true;
                self->m_submitting = false;
                return self->setStep(FeeUpdated);
            }
            // m_submitting is still set here, so no tap can slip in between the two requests.
            self->postCancel(note);
        });
}

void TicketCancellationSheet::postCancel(const QString &note)
{
    m_submitting = true;
    emit changed();
    QPointer<TicketCancellationSheet> self(this);
    PassengerTicketsApi::cancelPassengerTicket(
        m_bookingId, note, m_ticketId, this, [self](Result<TicketCancelResultData> r) {
            if (!self || self->m_closed)
                return;
            self->m_submitting = false;
            // Runs before the answer is looked at, so the list is read again after a refusal too.
            if (self->m_onAttempted)
                self->m_onAttempted();
            if (!r)
                return self->handleFlowError(messageOf(r.error()));
            self->m_result = *r;
            self->setStep(Success);
        });
}

// Sorts a failure by its text. An already cancelled ticket counts as success, so the callback runs
// and the sheet closes; a missing login closes the sheet and opens sign-in; anything else stays on
// the sheet as the error step.
void TicketCancellationSheet::handleFlowError(const QString &message)
{
    // The service's own words, or the client's text for its reason code (in
    // the current language, which the service's test does not read).
    if (PassengerTicketsApi::messageIndicatesAlreadyCancelled(message)
        || message == CtmStrings::ticketsCancelAlreadyCancelled()) {
        CtmAlertDialog::successAlertDialog(CtmStrings::ticketsCancelSuccessTitle(),
                                           CtmStrings::ticketsCancelAlreadyCancelled());
        if (m_onCancelled)
            m_onCancelled();
        return close();
    }
    if (message == CtmStrings::ticketsCancelLoginRequired()) {
        close();
        Navigator::instance().pushNamed(u"/login"_s);
        return;
    }
    m_errorMessage = message;
    setStep(Error);
}

// Rethrowing gets at the type behind the exception_ptr, which must not be null. Anything but an
// ApiResponseException becomes the generic text, and nothing escapes into the calling callback.
QString TicketCancellationSheet::messageOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiResponseException &e) {
        return e.message();
    } catch (...) {
    }
    return CtmStrings::ticketsCancelGenericError();
}

void TicketCancellationSheet::done()
{
    if (m_closed)
        return;
    // After success this is the one place that runs onCancelled; leaving through close() alone
    // does not, though onAttempted has run by then.
    if (m_onCancelled)
        m_onCancelled();
    close();
}

void TicketCancellationSheet::close()
{
    if (m_closed)
        return;
    // Set before the navigator is called, so the dismissal callback in show() finds the sheet
    // closed and does not signal twice.
    m_closed = true;
    emit closedChanged();
    if (m_entryId >= 0)
        Navigator::instance().close(m_entryId);
}

QString TicketCancellationSheet::amountOrDash(const std::optional<QString> &value)
{
    return MoneyText::shownText(value);
}

// The amount is missing both before the first preview and when a preview has no summary; either
// way amountOrDash() gets nullopt. cancelFee() and refundAmount() work alike.
QString TicketCancellationSheet::ticketAmount() const
{
    return amountOrDash(m_currentPreview && m_currentPreview->summary ? m_currentPreview->summary->ticketAmount
                                                                      : std::nullopt);
}

QString TicketCancellationSheet::cancelFee() const
{
    return amountOrDash(m_currentPreview && m_currentPreview->summary ? m_currentPreview->summary->cancelFee
                                                                      : std::nullopt);
}

QString TicketCancellationSheet::refundAmount() const
{
    return amountOrDash(m_currentPreview && m_currentPreview->summary ? m_currentPreview->summary->refundAmount
                                                                      : std::nullopt);
}

QString TicketCancellationSheet::policyText() const
{
    if (!m_currentPreview || !m_currentPreview->global_cancellation_policy)
        return {};
    QStringList lines;
    for (const auto &row : CancellationPolicyRows::rows(*m_currentPreview->global_cancellation_policy))
        lines << row.band + u": "_s + row.fee;
    return lines.join(u'\n');
}

QVariantList TicketCancellationSheet::policyRows() const
{
    if (!m_currentPreview || !m_currentPreview->global_cancellation_policy)
        return {};
    return CancellationPolicyRows::forScreen(*m_currentPreview->global_cancellation_policy);
}

QString TicketCancellationSheet::resultFee() const
{
    return amountOrDash(m_result ? m_result->cancelFee : std::nullopt);
}

QString TicketCancellationSheet::resultRefund() const
{
    return amountOrDash(m_result ? m_result->refundAmount : std::nullopt);
}

QString TicketCancellationSheet::resultRefundStatus() const
{
    // No result and a result without a status both come out empty, as refundStatus() hands back
    // text it does not know.
    return m_result ? CancellationPolicyRows::refundStatus(m_result->refundStatus.value_or(QString())) : QString();
}

QString TicketCancellationSheet::errorMessage() const
{
    return m_errorMessage.value_or(CtmStrings::ticketsCancelGenericError());
}
