#pragma once

#include <QByteArray>
#include <QString>
#include <QtPlugin>

// Prints PDF documents: the system's print dialog, the printer and the PDF
// renderer. They live in a plug-in of their own (Qt's print and PDF modules
// with them), loaded the first time a document is printed, so that starting
// the app never loads those modules.
class DocumentPrinter
{
public:
    virtual ~DocumentPrinter() = default;

    // The system's print dialog for a document called `name`; false when
    // the passenger closed it (or the app has no widgets to show it with).
    virtual bool choosePrinter(const QString &name) = 0;
    // Prints every page of the PDF `pdf` on the printer chosen last, then
    // forgets that printer; false when nothing was chosen, the bytes are not
    // a PDF with pages, or the printer refuses.
    virtual bool printOnChosen(const QByteArray &pdf) = 0;
    // The same pages printed into the PDF file `file` instead of a printer.
    virtual bool printToFile(const QByteArray &pdf, const QString &name, const QString &file) = 0;

    // The plug-in's printer, loaded on the first call and kept for the life
    // of the process; null (with the reason in `error`) when it cannot be
    // loaded.
    static DocumentPrinter *instance(QString *error = nullptr);
};

#define BusDocumentPrinter_iid "app.busbooking.DocumentPrinter/1"
Q_DECLARE_INTERFACE(DocumentPrinter, BusDocumentPrinter_iid)
