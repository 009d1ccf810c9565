#pragma once

#include "StoredRecord.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The SQLite file the local booking service keeps its state in, through Qt
// SQL. Each table holds records as JSON text keyed by their ids, in the order
// their store keeps them; uploads carry their bytes beside.
//
// The file's schema version is its "PRAGMA user_version". Opening a file of
// an older version migrates it step by step (a new file is version 0, and
// its first step makes the tables); a file of a newer version, or one that
// is not this service's, is refused unread.
//
// write() compares the records with what it wrote last and writes only the
// difference, in one transaction: either every change of a request is kept
// or none is. A request that knows which rows it changed hands over those
// alone, so that its cost does not grow with all that is kept. Each instance has a connection of its own, so several services
// in one process never share one.
class ServiceDatabase
{
public:
    static constexpr int schemaVersion = 1;
    // How long a write waits for another connection's lock before it fails.
    static constexpr int busyTimeoutMs = 250;

    // Opens (creating when missing) the file; ":memory:" keeps the database in memory only.
    explicit ServiceDatabase(const QString &file);
    ~ServiceDatabase();
    ServiceDatabase(const ServiceDatabase &) = delete;
    ServiceDatabase &operator=(const ServiceDatabase &) = delete;

    QString file() const { return m_file; }
    // False when the file could not be opened, read or migrated; error() says why.
    bool isOpen() const { return m_open; }
    QString error() const { return m_error; }
    // True when the file had no tables yet: its state is still to be seeded.
    bool isNew() const { return m_new; }

    // Every record of the file; what write() compares against from then on.
    std::optional<StoredTables> read();
    // Writes what differs from the last read or write; false (and nothing
    // written, why in error()) when the database refuses it.
    bool write(const StoredTables &tables);
    // As write(), for the tables given whole (a table left out stays as it
    // is) and single rows (none for a row that went): a row written alone
    // keeps its place in its table, a new one goes last.
    bool write(const StoredTables &wholeTables, const StoredRows &rows);
    // What the file holds, as last read or written.
    StoredTables written() const;

    static const QStringList &tableNames();

private:
    struct Kept
    {
        qint64 seq = 0;
        QByteArray body;
        QByteArray bytes;
    };

    bool open();
    bool migrate(int from);
    bool fail(const QString &what, const QString &why);

    QString m_file;
    QString m_connection;
    QString m_error;
    bool m_open = false;
    bool m_new = false;
    QHash<QString, QHash<QString, Kept>> m_written; // table -> id -> record
    QHash<QString, qint64> m_lastSeq;               // table -> its last row's seq
};
