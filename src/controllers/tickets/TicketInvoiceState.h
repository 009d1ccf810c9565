#pragma once

#include "models/BookingHistoryModel.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

// The PDF ticket screen of one booking: takes ready bytes when it is given
// them, else builds the ticket; shows it (QtPdf, from the ticket's file in
// the app's private ticket folder), prints it (QtPrintSupport) and shares it. A
// ticket that cannot be built shows its error and a retry, never an endless
// spinner.
class TicketInvoiceState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QUrl pdfUrl READ pdfUrl NOTIFY changed)
    Q_PROPERTY(QString bookingId READ bookingId CONSTANT)
    Q_PROPERTY(bool printing READ printing NOTIFY printingChanged)
    Q_PROPERTY(QString retryText READ retryText CONSTANT)
    Q_PROPERTY(QString printText READ printText CONSTANT)
    Q_PROPERTY(QString shareText READ shareText CONSTANT)
    // What the pages say, for a screen reader that cannot read the picture:
    // the ticket's name, then its lines (TicketInvoice::readableLines).
    Q_PROPERTY(QString readerTitle READ readerTitle CONSTANT)
    Q_PROPERTY(QString readerText READ readerText CONSTANT)

public:
    TicketInvoiceState(BookingHistoryModel booking, std::optional<QByteArray> ready, QObject *parent = nullptr);
    // The ticket's file goes with the screen.
    ~TicketInvoiceState() override;

    // Pushes the screen (a company-information controller is registered
    // first when none is).
    static void open(const BookingHistoryModel &booking, const std::optional<QByteArray> &ready = std::nullopt);

    Q_INVOKABLE void retry();
    // The platform's print dialog ("Document"); while the pages render the
    // loading dialog shows "Printing...", and the notice follows a print.
    Q_INVOKABLE void print();
    // Prints every page into the PDF file `file` as a printer would; false
    // when there is nothing to print or printing is not available.
    bool printToFile(const QString &file);
    // The ticket's own name ("ticket_BK-1003"), for the print dialog and the printed job.
    QString documentName() const;
    Q_INVOKABLE void share();

    bool loading() const { return m_loading; }
    bool printing() const { return m_printing; }
    QString errorText() const { return m_error; }
    QString retryText() const;
    QString printText() const;
    QString shareText() const;
    QString readerTitle() const { return m_readable.value(0); }
    QString readerText() const { return m_readable.join(u'\n'); }
    // The error shown for a ticket that could not be built or written.
    static QString notPrepared(const QString &reason);
    QUrl pdfUrl() const { return m_file.isEmpty() ? QUrl() : QUrl::fromLocalFile(m_file); }
    QString bookingId() const { return m_booking.bookingId.value_or(QString()); }
    const std::optional<QByteArray> &bytes() const { return m_bytes; }

signals:
    void changed();
    void printed();
    void printingChanged();

private:
    void load();
    void keep(QByteArray bytes);

    BookingHistoryModel m_booking;
    // In the language of the pages, drawn when the screen opened.
    QStringList m_readable;
    std::optional<QByteArray> m_bytes;
    QString m_file;
    QString m_error;
    bool m_loading = true;
    bool m_printing = false;
};
