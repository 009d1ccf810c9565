#pragma once

#include "models/BookingHistoryModel.h"
#include "models/TicketCancelPreviewData.h"
#include "models/TicketCancelResultData.h"

#include <QObject>
#include <QVariantList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

// The state of the bottom sheet in which one ticket is cancelled: the fee
// and refund preview, checked again when the passenger confirms (and shown
// once more, to be confirmed again, when the amounts changed meanwhile), the
// cancellation and its result. QML draws it (TicketCancellationSheet.qml).
//
// `onCancelled` runs when the ticket ends up cancelled (Done after success,
// or the service's word that it already was); `onAttempted` runs after any
// cancellation request that was sent, whatever its answer, so the ticket
// list can be read again. A sheet closed meanwhile drops every late answer.
class TicketCancellationSheet : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(bool feeUpdateShown READ feeUpdateShown NOTIFY changed)
    Q_PROPERTY(QString ticketAmount READ ticketAmount NOTIFY changed)
    Q_PROPERTY(QString cancelFee READ cancelFee NOTIFY changed)
    Q_PROPERTY(QString refundAmount READ refundAmount NOTIFY changed)
    Q_PROPERTY(QString policyText READ policyText NOTIFY changed)
    Q_PROPERTY(QVariantList policyRows READ policyRows NOTIFY changed)
    Q_PROPERTY(QString resultFee READ resultFee NOTIFY changed)
    Q_PROPERTY(QString resultRefund READ resultRefund NOTIFY changed)
    Q_PROPERTY(QString resultRefundStatus READ resultRefundStatus NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool closed READ isClosed NOTIFY closedChanged)

public:
    enum Step { Loading, Preview, FeeUpdated, Success, Error };
    Q_ENUM(Step)

    using Callback = std::function<void()>;

    TicketCancellationSheet(BookingHistoryModel ticket, Callback onCancelled, Callback onAttempted = {},
                            QObject *parent = nullptr);

    // Opens the sheet over the current page (modal, not dismissed by a tap
    // outside) and starts the first preview. The sheet object lives as long
    // as its navigator entry.
    static void show(Callback onCancelled, const BookingHistoryModel &ticket, Callback onAttempted = {});

    // Starts the first preview (show() does; tests call it directly).
    Q_INVOKABLE void start();
    // The confirm button: in the preview step checks the amounts again and
    // cancels; in the fee-updated step cancels at once.
    Q_INVOKABLE void confirm(const QString &note);
    // Done of the success step.
    Q_INVOKABLE void done();
    // Close, keep booking, Done of the error step, and the system back.
    Q_INVOKABLE void close();

    int step() const { return m_step; }
    bool submitting() const { return m_submitting; }
    bool feeUpdateShown() const { return m_feeUpdateShown; }
    QString ticketAmount() const;
    QString cancelFee() const;
    QString refundAmount() const;
    // The policy as readable rows, one a time band ("label", "value"), and
    // the same as lines of text.
    QString policyText() const;
    QVariantList policyRows() const;
    QString resultFee() const;
    QString resultRefund() const;
    QString resultRefundStatus() const;
    QString errorMessage() const;
    bool isClosed() const { return m_closed; }
    const QString &bookingId() const { return m_bookingId; }
    const QString &ticketId() const { return m_ticketId; }

    // The sheet's navigator entry, once shown.
    void setEntryId(int id) { m_entryId = id; }

    // An amount in the UI language with its currency; a missing one as a dash.
    static QString amountOrDash(const std::optional<QString> &value);

signals:
    void changed();
    void closedChanged();

private:
    void setStep(Step step);
    void postCancel(const QString &note);
    void handleFlowError(const QString &message);
    static QString messageOf(const std::exception_ptr &error);

    BookingHistoryModel m_ticket;
    Callback m_onCancelled;
    Callback m_onAttempted;
    QString m_bookingId;
    QString m_ticketId;
    Step m_step = Loading;
    std::optional<TicketCancelPreviewData> m_initialPreview;
    std::optional<TicketCancelPreviewData> m_currentPreview;
    std::optional<TicketCancelResultData> m_result;
    std::optional<QString> m_errorMessage;
    bool m_feeUpdateShown = false;
    bool m_submitting = false;
    bool m_closed = false;
    int m_entryId = -1;
};
