#pragma once

#include <QString>

#include <memory>

class QLockFile;

// Keeps a second service off a database file this one serves, by whatever
// path the second names it: a lock file beside the file's canonical path
// (which says who holds it) and a lock on the file itself, which a symbolic
// or hard link to it shares. Both go with the process, however it ends.
class DatabaseLock
{
public:
    DatabaseLock();
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;

    // Makes the file's folder (a new home has none), then takes both locks.
    // Empty on success; else the passenger-readable reason.
    QString take(const QString &file);

    // The file as the locks name it: symbolic links resolved.
    QString canonicalFile() const { return m_canonical; }

private:
    QString inUse(qint64 pid) const;

    std::unique_ptr<QLockFile> m_lockFile;
    int m_fd = -1;
    QString m_canonical;
};
