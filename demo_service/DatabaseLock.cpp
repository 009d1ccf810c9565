#include "DatabaseLock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

DatabaseLock::DatabaseLock() = default;

DatabaseLock::~DatabaseLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString DatabaseLock::take(const QString &file)
{
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return u"Cannot open the database %1: cannot make the folder %2"_s.arg(QDir::toNativeSeparators(file),
                                                                               QDir::toNativeSeparators(folder));
    // A link is followed to the file it names, so that the lock file sits
    // beside the one file every path leads to.
    m_canonical = info.exists() ? info.canonicalFilePath()
                                : QDir(QFileInfo(folder).canonicalFilePath()).filePath(info.fileName());
    if (m_canonical.isEmpty())
        m_canonical = info.absoluteFilePath();

    const QString lockPath = m_canonical + u".lock"_s;
    auto lockFile = std::make_unique<QLockFile>(lockPath);
    // Held for as long as the service runs, however long that is.
    lockFile->setStaleLockTime(0);
    const auto holder = [&lockFile] {
        qint64 pid = 0;
        QString host;
        QString application;
        return lockFile->getLockInfo(&pid, &host, &application) ? pid : 0;
    };

    // The file itself first (made empty when missing: SQLite takes an empty
    // file as a new database). Its flock() goes with whoever holds it, so
    // it alone says whether another service runs on the file; it is kept
    // apart from SQLite's own fcntl() locks, so it does not get in their way.
    const QByteArray native = QFile::encodeName(m_canonical);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return u"Cannot open the database %1: %2"_s.arg(QDir::toNativeSeparators(m_canonical),
                                                        QString::fromLocal8Bit(std::strerror(errno)));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return inUse(holder());
    }
    if (!lockFile->tryLock(0)) {
        if (lockFile->error() != QLockFile::LockFailedError) {
            ::close(fd);
            return u"Cannot lock the database %1: cannot write %2"_s.arg(QDir::toNativeSeparators(m_canonical),
                                                                        QDir::toNativeSeparators(lockPath));
        }
        // The file's lock is ours, so the lock file is left from a service
        // that is gone, whatever process now has the id it names (ids are
        // given again): it is taken over.
        if (!lockFile->removeStaleLockFile() || !lockFile->tryLock(0)) {
            ::close(fd);
            return inUse(holder());
        }
    }
    m_fd = fd;
    m_lockFile = std::move(lockFile);
    return {};
}

QString DatabaseLock::inUse(qint64 pid) const
{
    return u"The database %1 is in use by another booking demo service%2; stop that one, "
           "or start this one with another --database file"_s
        .arg(QDir::toNativeSeparators(m_canonical), pid > 0 ? u" (process %1)"_s.arg(pid) : QString());
}
