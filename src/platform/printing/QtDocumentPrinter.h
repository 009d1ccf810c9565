#pragma once

#include "platform/DocumentPrinter.h"

#include <QObject>
#include <memory>

class QPrinter;

// The document printer of the plug-in: Qt's print dialog and printer, and
// QtPdf to render each page of the PDF onto it.
class QtDocumentPrinter : public QObject, public DocumentPrinter
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID BusDocumentPrinter_iid)
    Q_INTERFACES(DocumentPrinter)

public:
    QtDocumentPrinter();
    ~QtDocumentPrinter() override;

    bool choosePrinter(const QString &name) override;
    bool printOnChosen(const QByteArray &pdf) override;
    bool printToFile(const QByteArray &pdf, const QString &name, const QString &file) override;

private:
    std::unique_ptr<QPrinter> m_chosen;
};
