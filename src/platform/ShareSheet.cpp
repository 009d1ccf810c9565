/*
 * Holds the one installed sheet and shares a file on the desktop by asking for a target and
 * copying the file there. The desktop share answers exactly once on every path, before it returns,
 * and calls its callback untested, so that must not be empty.
 */
#include "ShareSheet.h"

#include "common/AppGlobals.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
// The passenger's language for the sheet's own messages.
QString shareText(const QString &english, const QString &arabic)
{
    return AppGlobals::currentLanguageCode() == u"ar" ? arabic : english;
}

std::unique_ptr<ShareSheet> &installedSheet()
{
    static std::unique_ptr<ShareSheet> sheet;
    return sheet;
}
} // namespace

ShareSheet &ShareSheet::current()
{
    auto &sheet = installedSheet();
    // Also reached after a null sheet is installed, which brings the recording one back.
    if (!sheet)
        sheet = std::make_unique<RecordingShareSheet>();
    return *sheet;
}

void ShareSheet::install(std::unique_ptr<ShareSheet> sheet)
{
    // The previous sheet is destroyed here, so references obtained from current() before this no
    // longer hold.
    installedSheet() = std::move(sheet);
}

void DesktopShareSheet::share(const Request &request, Done done)
{
    if (!QFile::exists(request.filePath))
        return done(false, shareText(u"The file to share is missing."_s, u"الملف المراد مشاركته غير موجود."_s));
    // The file dialog is a widget and needs a QApplication. Under a plain QGuiApplication the cast
    // gives null and the file is opened instead.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(request.filePath));
        return done(opened, opened ? QString()
                                   : shareText(u"No application could open the file."_s,
                                                u"لم يتمكن أي تطبيق من فتح الملف."_s));
    }
    // The passenger's documents folder, else downloads, else home: never the
    // folder the app happened to be started in.
    QString folder = QDir::homePath();
    for (const auto place : {QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation}) {
        const QString candidate = QStandardPaths::writableLocation(place);
        // The platform may name a folder that does not exist, so it is passed over.
        if (!candidate.isEmpty() && QDir(candidate).exists()) {
            folder = candidate;
            break;
        }
    }
    const QString target = QFileDialog::getSaveFileName(nullptr, request.subject,
                                                        QDir(folder).filePath(request.fileName), u"PDF (*.pdf)"_s);
    // Cancelling gives false with an empty error, which lets the caller tell it from a failure.
    if (target.isEmpty())
        return done(false, QString());
    // QFile::copy does not overwrite an existing file.
    if (QFile::exists(target))
        QFile::remove(target);
    if (!QFile::copy(request.filePath, target))
        return done(false, shareText(u"The file could not be saved there."_s, u"تعذر حفظ الملف هناك."_s));
    done(true, QString());
}
