#include "TicketFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

QString TicketFile::temporaryFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return QFileInfo(folder.isEmpty() ? QDir::tempPath() : folder).canonicalFilePath();
}

QString TicketFile::safeName(const QString &bookingId)
{
    QString kept;
    for (const QChar c : bookingId) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-')
            kept += c;
    }
    return u"ticket_"_s + kept + u".pdf"_s;
}

std::optional<QString> TicketFile::pathFor(const QString &bookingId)
{
    const QString folder = temporaryFolder();
    if (folder.isEmpty())
        return std::nullopt;
    const QString path = QDir::cleanPath(folder + u'/' + safeName(bookingId));
    if (QFileInfo(path).absolutePath() != folder)
        return std::nullopt;
    return path;
}

std::optional<QString> TicketFile::write(const QString &bookingId, const QByteArray &bytes, QString *error)
{
    const auto path = pathFor(bookingId);
    if (!path) {
        if (error)
            *error = u"No place for the ticket file."_s;
        return std::nullopt;
    }
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return path;
}
