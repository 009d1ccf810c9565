#include "TicketFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {
constexpr auto ownerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The process a ticket file was written by, from its name
// ("ticket_<id>.<process>.<write>.pdf"); 0 for none.
qint64 writerOf(const QString &name)
{
    const QStringList parts = name.split(u'.');
    bool ok = false;
    const qint64 pid = parts.size() >= 4 ? parts[parts.size() - 3].toLongLong(&ok) : 0;
    return ok ? pid : 0;
}

bool running(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Tickets of earlier runs: nothing of this run has been written yet when
// this runs, so every ticket file there is a leftover, but for those of
// another copy of the app still running (its screens still show them).
void removeLeftovers(const QString &folder)
{
    static bool swept = false;
    if (swept)
        return;
    swept = true;
    const QDir dir(folder);
    const qint64 self = QCoreApplication::applicationPid();
    for (const QString &name : dir.entryList({u"ticket_*.pdf"_s}, QDir::Files | QDir::Hidden)) {
        const qint64 writer = writerOf(name);
        if (writer == self || !running(writer))
            QFile::remove(dir.filePath(name));
    }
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
    // Each write a file of its own, named by its process too: a screen
    // closing removes only the file it wrote, never the one a screen opened
    // since (or another copy of the app) shows for the same booking.
    static std::atomic<quint64> writes{0};
    const QString name = safeName(bookingId).chopped(4) + u'.' + QString::number(QCoreApplication::applicationPid())
                         + u'.' + QString::number(++writes) + u".pdf"_s;
    const QString path = QDir::cleanPath(dir + u'/' + name);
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
