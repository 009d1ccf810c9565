#include "TicketFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {
constexpr auto ownerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Tickets of earlier runs: nothing of this run has been written yet when
// this runs, so every ticket file there is a leftover.
void removeLeftovers(const QString &folder)
{
    static bool swept = false;
    if (swept)
        return;
    swept = true;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({u"ticket_*.pdf"_s}, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
}
} // namespace

QString TicketFile::folder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        return {};
    const QString path = cache + u"/tickets"_s;
    if (!QDir().mkpath(path))
        return {};
    // Made by an older version, or under a loose umask: tightened each time.
    if (QFileInfo(path).permissions() != QFileDevice::Permissions(ownerOnlyFolder)
        && !QFile::setPermissions(path, ownerOnlyFolder))
        return {};
    return QFileInfo(path).canonicalFilePath();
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
    const QString dir = folder();
    if (dir.isEmpty())
        return std::nullopt;
    const QString path = QDir::cleanPath(dir + u'/' + safeName(bookingId));
    if (QFileInfo(path).absolutePath() != dir)
        return std::nullopt;
    return path;
}

std::optional<QString> TicketFile::write(const QString &bookingId, const QByteArray &bytes, QString *error)
{
    const auto path = pathFor(bookingId);
    if (!path) {
        if (error)
            *error = u"No private place for the ticket file."_s;
        return std::nullopt;
    }
    removeLeftovers(QFileInfo(*path).absolutePath());
    QSaveFile file(*path);
    // The mode is set on the file being written, before it takes the
    // ticket's name, so the ticket is never readable by others.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(ownerOnlyFile) || file.write(bytes) != bytes.size()
        || !file.commit()) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return path;
}

void TicketFile::remove(const QString &path)
{
    if (path.isEmpty())
        return;
    const QString dir = folder();
    if (dir.isEmpty() || QFileInfo(path).absolutePath() != dir)
        return;
    QFile::remove(path);
}
