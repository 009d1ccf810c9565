/*
 * Prints a PDF by rendering each page to an image with QtPdf and painting it on a QPrinter.
 * choosePrinter() has to succeed first, as it leaves the printer picked in the dialog in m_chosen
 * for printOnChosen() to use up. printToFile() needs no choice: it sets up its own printer that
 * writes a PDF file.
 */
#include "QtDocumentPrinter.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>

namespace {
bool printPages(QPrinter &printer, const QByteArray &pdf)
{
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() == 0)
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    for (int i = 0; i < document.pageCount(); ++i) {
        // A new print job already stands on its first page, so newPage() only comes between pages.
        if (i > 0)
            printer.newPage();
        const QRect target = painter.viewport();
        const QImage page = document.render(i, target.size());
        painter.drawImage(target, page);
    }
    painter.end();
    return true;
}
} // namespace

QtDocumentPrinter::QtDocumentPrinter() = default;
QtDocumentPrinter::~QtDocumentPrinter() = default;

bool QtDocumentPrinter::choosePrinter(const QString &name)
{
    m_chosen.reset();
    // The dialog is a widget and needs a QApplication; a QGuiApplication is not enough.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(name);
    QPrintDialog dialog(printer.get());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    m_chosen = std::move(printer);
    return true;
}

bool QtDocumentPrinter::printOnChosen(const QByteArray &pdf)
{
    // Moving the printer out empties m_chosen, so one choice prints one document.
    const std::unique_ptr<QPrinter> printer = std::move(m_chosen);
    return printer && printPages(*printer, pdf);
}

bool QtDocumentPrinter::printToFile(const QByteArray &pdf, const QString &name, const QString &file)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setDocName(name);
    return printPages(printer, pdf);
}
