#pragma once

#include "StoredRecord.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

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
// A write takes the rows a request changed (and, rarely, tables given whole)
// and writes them in one transaction: either every change of a request is
// kept or none is. Nothing of what is written is kept in memory, so neither
// a request's cost nor the service's memory grows with all that the file
// holds; what a store does not keep itself it reads back with select().
// Each instance has a connection of its own, so several services in one
// process never share one.
class ServiceDatabase
{
public:
    static constexpr int schemaVersion = 5;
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

    // The records of the tables named (every table by default), each in its order.
    std::optional<StoredTables> read(const QStringList &tables = tableNames()) const;
    // Writes every table whole, as given; false (and nothing written, why
    // in error()) when the database refuses it.
    bool write(const StoredTables &tables);
    // Writes the tables given whole (a table left out stays as it is) and
    // single rows (none for a row that went): a row written alone keeps its
    // place in its table, a new one goes last.
    bool write(const StoredTables &wholeTables, const StoredRows &rows);
    // What the file holds, every table.
    StoredTables written() const;

    // One row, or none (also when the file cannot be read).
    std::optional<StoredRecord> row(const QString &table, const QString &id) const;
    // The rows of the table whose JSON member `member` (a top-level key of
    // the body) is `value`, in the table's order. Indexed for the members
    // the schema indexes (bookings by passenger, gateway orders by reference).
    // With `leftOut`, that member is left out of each body.
    QList<StoredRecord> rowsWhere(const QString &table, const QString &member, const QString &value,
                                  const QString &leftOut = {}) const;
    // The rows of those ids (by the table's key), each once, in no order
    // promised; with `only`, each body is that member of it alone (JSON, or empty).
    QList<StoredRecord> rowsOf(const QString &table, const QStringList &ids, const QString &only = {}) const;
    // As rowsWhere(), for any of the values.
    QList<StoredRecord> rowsWhereIn(const QString &table, const QString &member, const QStringList &values) const;
    // The last `count` rows of the table (all when count < 0), in the table's order.
    QList<StoredRecord> lastRows(const QString &table, qsizetype count = -1) const;
    qsizetype rowCount(const QString &table) const;
    // Every row of the table in its order, with the member left out of each body.
    QList<StoredRecord> rowsWithout(const QString &table, const QString &member) const;
    // The largest id of the table read as a number, -1 when it has none.
    qint64 lastRowNumber(const QString &table) const;

    static const QStringList &tableNames();

private:
    bool open();
    bool migrate(int from);
    bool fail(const QString &what, const QString &why);

    QString m_file;
    QString m_connection;
    QString m_error;
    bool m_open = false;
    bool m_new = false;
    bool readLastSeqs();
    QList<StoredRecord> select(const QString &sql, const QVariantList &values) const;

    QHash<QString, qint64> m_lastSeq; // table -> its last row's seq
};
