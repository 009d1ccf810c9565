/*
 * Carries one ticket from bytes to screen: the bytes, given or built by load(), go through keep(),
 * which writes the ticket file, and changed() then tells the page about loading, error and file
 * together. Showing and sharing need that file, while printing works from the bytes in memory, so
 * a ticket whose file could not be written can still be printed. A failed build never reaches
 * keep() and waits for retry().
 */
#include "TicketInvoiceState.h"

#include "TicketFile.h"
#include "TicketInvoice.h"

#include "common/CtmStrings.h"
#include "controllers/company_info/CompanyInfoController.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/DocumentPrinter.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/FrameScheduler.h"
#include "platform/ShareSheet.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

// The readable lines are built from m_booking because the parameter has already been moved from;
// this relies on m_booking being declared before m_readable in the class.
TicketInvoiceState::TicketInvoiceState(BookingHistoryModel booking, std::optional<QByteArray> ready, QObject *parent)
    : QObject(parent)
    , m_booking(std::move(booking))
    , m_readable(TicketInvoice::readableLines(m_booking))
{
    if (ready) {
        // Runs inside the constructor, so m_loading is already false when the page first reads it
        // and no spinner appears.
        keep(std::move(*ready));
        return;
    }
    // Built on the next turn, so the spinner is drawn first.
    QTimer::singleShot(0, this, &TicketInvoiceState::load);
}

TicketInvoiceState::~TicketInvoiceState()
{
    TicketFile::remove(m_file);
}

// The reason is the platform's own (English) wording: the Arabic text says
// what happened and leaves the reason to the log.
QString TicketInvoiceState::notPrepared(const QString &reason)
{
    debugPrint(u"Ticket not prepared: "_s + reason);
    return CtmStrings::_getStr(std::nullopt, u"The ticket could not be prepared: "_s + reason,
                               u"تعذر تجهيز التذكرة. حاول مرة أخرى."_s);
}

QString TicketInvoiceState::retryText() const
{
    return CtmStrings::keyTryAgain();
}

QString TicketInvoiceState::printText() const
{
    return CtmStrings::_getStr(std::nullopt, u"Print"_s, u"طباعة"_s);
}

QString TicketInvoiceState::shareText() const
{
    return CtmStrings::_getStr(std::nullopt, u"Share"_s, u"مشاركة"_s);
}

void TicketInvoiceState::open(const BookingHistoryModel &booking, const std::optional<QByteArray> &ready)
{
    auto info = ControllerRegistry::instance().putIfAbsent<CompanyInfoController>(
        [] { return std::make_shared<CompanyInfoController>(); });
    auto state = std::make_shared<TicketInvoiceState>(booking, ready);
    // The page properties are raw pointers that own nothing, so the shared pointers are handed
    // over beside them; the local ones end with this function.
    Navigator::instance().push({QUrl(u"qrc:/qml/pages/booking_process/TicketInvoice.qml"_s),
                                {{u"pageState"_s, QVariant::fromValue<QObject *>(state.get())},
                                 {u"companyInfo"_s, QVariant::fromValue<QObject *>(info.get())}},
                                {state, info}});
}

void TicketInvoiceState::load()
{
    // The state is reset and announced before the build, which runs to its end within this call.
    // Clearing the error first keeps an earlier failure from standing beside the new attempt.
    m_loading = true;
    m_error.clear();
    emit changed();
    auto built = TicketInvoice::generatePdf(m_booking);
    if (!built) {
        m_loading = false;
        m_error = notPrepared(built.errorDescription());
        emit changed();
        return;
    }
    keep(*built);
}

void TicketInvoiceState::keep(QByteArray bytes)
{
    QString error;
    const auto path = TicketFile::write(m_booking.bookingId.value_or(QString()), bytes, &error);
    // Moved only after the write has read them, and kept even when it failed, since print() needs
    // the bytes and not the file.
    m_bytes = std::move(bytes);
    m_loading = false;
    if (path) {
        // The file written before this one (a retry) goes: one file a screen.
        if (m_file != *path)
            TicketFile::remove(m_file);
        m_file = *path;
    }
    else
        m_error = notPrepared(error);
    emit changed();
}

void TicketInvoiceState::retry()
{
    // m_loading starts as true, so a retry that comes before the queued first load is ignored too,
    // and the ticket is not built twice.
    if (m_loading)
        return;
    load();
}

namespace {
DocumentPrinter *ticketPrinter()
{
    QString error;
    DocumentPrinter *printer = DocumentPrinter::instance(&error);
    if (!printer)
        debugPrint(u"Printing is not available: "_s + error);
    return printer;
}
} // namespace

QString TicketInvoiceState::documentName() const
{
    // The file name without its folder and last suffix: "ticket_BK-1003.pdf" gives
    // "ticket_BK-1003". With no file written the name is empty and "ticket" stands in.
    const QString name = QFileInfo(m_file).completeBaseName();
    return name.isEmpty() ? u"ticket"_s : name;
}

bool TicketInvoiceState::printToFile(const QString &file)
{
    DocumentPrinter *printer = m_bytes ? ticketPrinter() : nullptr;
    return printer && printer->printToFile(*m_bytes, documentName(), file);
}

void TicketInvoiceState::print()
{
    if (!m_bytes || m_printing)
        return;
    DocumentPrinter *printer = ticketPrinter();
    if (!printer) {
        MessageHost::SnackBar bar;
        bar.message = CtmStrings::_getStr(std::nullopt, u"Printing is not available on this device."_s,
                                          u"الطباعة غير متاحة على هذا الجهاز."_s);
        MessageHost::instance().showSnackBar(bar);
        return;
    }
    // Named after the ticket: the print dialog offers that name for a file.
    if (!printer->choosePrinter(documentName()))
        return;
    // Rendering the pages takes seconds: the progress is drawn first, then
    // the work runs.
    m_printing = true;
    emit printingChanged();
    MessageHost::instance().showLoading(CtmStrings::_getStr(std::nullopt, u"Printing..."_s, u"جارٍ الطباعة..."_s));
    FrameScheduler::afterNextFrame(this, [this, printer] {
        // Runs after print() has returned, so the bytes are tested again before they are used.
        const bool done = m_bytes && printer->printOnChosen(*m_bytes);
        // Dialog and flag are reset before the result is looked at: a failed print would otherwise
        // leave the loading dialog up, and the m_printing check would refuse every later print.
        MessageHost::instance().hideLoading();
        m_printing = false;
        emit printingChanged();
        if (!done)
            return;
        MessageHost::SnackBar bar;
        bar.message = CtmStrings::documentPrintedSuccessfully();
        MessageHost::instance().showSnackBar(bar);
        emit printed();
    });
}

void TicketInvoiceState::share()
{
    // Tests the file and not the bytes, because the share sheet is given a path.
    if (m_file.isEmpty())
        return;
    // Offered under the ticket's own file name, as the details page offers it.
    ShareSheet::current().share({m_file, TicketFile::safeName(bookingId()), CtmStrings::ticketBookingPdfFile(), QString()},
                                [](bool shared, const QString &error) {
                                    // No error text: the passenger closed the dialog.
                                    if (shared || error.isEmpty())
                                        return;
                                    // Reached only by a failure that carries a text. The callback
                                    // captures nothing, so it does not depend on this screen still
                                    // being open.
                                    MessageHost::SnackBar bar;
                                    bar.message = CtmStrings::_getStr(std::nullopt, u"Error sharing PDF"_s,
                                                                      u"تعذرت مشاركة ملف PDF"_s);
                                    bar.durationMs = 4000;
                                    MessageHost::instance().showSnackBar(bar);
                                });
}
