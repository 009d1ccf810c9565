#include "ServiceDatabase.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString memoryFile = u":memory:"_s;

QString tableDefinition(const QString &name)
{
    return u"CREATE TABLE %1 (id TEXT PRIMARY KEY NOT NULL, seq INTEGER NOT NULL, body TEXT NOT NULL, bytes BLOB)"_s
        .arg(name);
}

// Step n takes a file of schema version n to version n + 1; the last step's
// result is ServiceDatabase::schemaVersion.
QList<QStringList> migrationSteps()
{
    QStringList first;
    for (const QString &name : ServiceDatabase::tableNames())
        first << tableDefinition(name);
    return {first};
}

QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return u"booking-service-db-%1"_s.arg(counter.fetchAndAddRelaxed(1) + 1);
}

QString errorOf(const QSqlQuery &query)
{
    return query.lastError().text();
}

} // namespace

const QStringList &ServiceDatabase::tableNames()
{
    static const QStringList names = {
        // Accounts: the passengers, their sessions (by the token's hash), devices,
        // pending password recoveries, deleted accounts, and profile photos.
        u"accounts"_s, u"sessions"_s, u"devices"_s, u"recoveries"_s, u"deleted_accounts"_s, u"uploads"_s,
        // The passengers' tickets.
        u"bookings"_s,
        // The paying side: seat holds, seats booked, payment sessions, the bookings confirmed.
        u"seat_holds"_s, u"booked_seats"_s, u"payment_sessions"_s, u"confirmed_bookings"_s,
        // The card gateway: its orders, charges (in the order paid) and refunds.
        u"gateway_orders"_s, u"gateway_charges"_s, u"gateway_refunds"_s,
        // The card processor's intents, PayPal's payments and access tokens, and
        // the payments of unpaid bookings accepted through them.
        u"card_intents"_s, u"paypal_payments"_s, u"paypal_tokens"_s, u"pay_later_payments"_s,
        // Notifications sent while the service ran, and which ones were read.
        u"notifications_sent"_s, u"notifications_read"_s,
        // The next ids the stores give.
        QString::fromLatin1(StoredCounters::table),
    };
    return names;
}

ServiceDatabase::ServiceDatabase(const QString &file)
    : m_file(file)
    , m_connection(nextConnectionName())
{
    m_open = open();
}

ServiceDatabase::~ServiceDatabase()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool ServiceDatabase::fail(const QString &what, const QString &why)
{
    m_error = u"%1 %2: %3"_s.arg(what, m_file, why);
    return false;
}

bool ServiceDatabase::open()
{
    if (m_file.isEmpty())
        return fail(u"Cannot open the database"_s, u"no file was named"_s);
    if (m_file != memoryFile) {
        const QString folder = QFileInfo(m_file).absolutePath();
        if (!QDir().mkpath(folder))
            return fail(u"Cannot open the database"_s, u"cannot make the folder "_s + folder);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connection);
    if (!db.isValid())
        return fail(u"Cannot open the database"_s, u"Qt's SQLite driver (QSQLITE) is not installed"_s);
    db.setDatabaseName(m_file);
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(busyTimeoutMs));
    if (!db.open())
        return fail(u"Cannot open the database"_s, db.lastError().text());

    QSqlQuery query(db);
    // The first read of a file that is not SQLite fails here.
    if (!query.exec(u"PRAGMA user_version"_s) || !query.next())
        return fail(u"Cannot read the database"_s, errorOf(query));
    const int version = query.value(0).toInt();
    query.finish();
    if (version > schemaVersion) {
        return fail(u"Refusing the database"_s,
                    u"it has schema version %1, newer than this service reads (%2); "
                    "use the service that wrote it, or start afresh by deleting the file"_s
                        .arg(version)
                        .arg(schemaVersion));
    }
    if (version == 0) {
        if (!query.exec(u"SELECT count(*) FROM sqlite_master"_s) || !query.next())
            return fail(u"Cannot read the database"_s, errorOf(query));
        const int objects = query.value(0).toInt();
        query.finish();
        if (objects > 0)
            return fail(u"Refusing the database"_s, u"it has tables but no schema version: it is not this service's"_s);
        m_new = true;
    }
    // Quick writes: a write-ahead log, synced at checkpoints rather than at
    // every commit (a crash may lose the last changes, never corrupt the file).
    if (!query.exec(u"PRAGMA journal_mode=WAL"_s) || !query.exec(u"PRAGMA synchronous=NORMAL"_s))
        return fail(u"Cannot set up the database"_s, errorOf(query));
    query.finish();
    return version == schemaVersion || migrate(version);
}

bool ServiceDatabase::migrate(int from)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QList<QStringList> steps = migrationSteps();
    if (!db.transaction())
        return fail(u"Cannot migrate the database"_s, db.lastError().text());
    QSqlQuery query(db);
    for (int version = from; version < schemaVersion; ++version) {
        for (const QString &statement : steps.at(version)) {
            if (!query.exec(statement)) {
                const QString why = errorOf(query);
                db.rollback();
                return fail(u"Cannot migrate the database"_s,
                            u"from schema version %1: %2"_s.arg(version).arg(why));
            }
        }
    }
    // PRAGMA takes no bound value; the version is our own number.
    if (!query.exec(u"PRAGMA user_version = %1"_s.arg(schemaVersion)) || !db.commit()) {
        const QString why = errorOf(query).isEmpty() ? db.lastError().text() : errorOf(query);
        db.rollback();
        return fail(u"Cannot migrate the database"_s, why);
    }
    return true;
}

std::optional<StoredTables> ServiceDatabase::read()
{
    if (!m_open)
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    StoredTables tables;
    QHash<QString, QHash<QString, Kept>> kept;
    QHash<QString, qint64> lastSeq;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    for (const QString &name : tableNames()) {
        if (!query.exec(u"SELECT id, seq, body, bytes FROM %1 ORDER BY seq, id"_s.arg(name))) {
            fail(u"Cannot read the database"_s, errorOf(query));
            return std::nullopt;
        }
        QList<StoredRecord> &records = tables[name];
        QHash<QString, Kept> &keptRows = kept[name];
        while (query.next()) {
            StoredRecord record{query.value(0).toString(), query.value(2).toString().toUtf8(),
                                query.value(3).toByteArray()};
            const qint64 seq = query.value(1).toLongLong();
            keptRows.insert(record.id, {seq, record.body, record.bytes});
            lastSeq[name] = std::max(lastSeq.value(name, -1), seq);
            records.append(std::move(record));
        }
        query.finish();
    }
    m_written = std::move(kept);
    m_lastSeq = std::move(lastSeq);
    return tables;
}

bool ServiceDatabase::write(const StoredTables &tables)
{
    StoredTables every;
    for (const QString &name : tableNames())
        every.insert(name, tables.value(name));
    return write(every, {});
}

bool ServiceDatabase::write(const StoredTables &wholeTables, const StoredRows &rows)
{
    if (!m_open)
        return fail(u"Cannot write the database"_s, m_error);
    struct Change
    {
        QString table;
        const StoredRecord *record; // null for a removal
        QString id;
        qint64 seq = 0;
    };
    QList<Change> changes;
    for (auto table = wholeTables.constBegin(); table != wholeTables.constEnd(); ++table) {
        const QString &name = table.key();
        const QList<StoredRecord> &records = *table;
        const QHash<QString, Kept> old = m_written.value(name);
        QSet<QString> present;
        for (qsizetype i = 0; i < records.size(); ++i) {
            const StoredRecord &row = records.at(i);
            present.insert(row.id);
            const auto found = old.constFind(row.id);
            const bool same = found != old.constEnd() && found->seq == i && found->body == row.body
                && (found->bytes.isSharedWith(row.bytes) || found->bytes == row.bytes);
            if (!same)
                changes.append({name, &row, row.id, i});
        }
        for (auto it = old.constBegin(); it != old.constEnd(); ++it) {
            if (!present.contains(it.key()))
                changes.append({name, nullptr, it.key(), 0});
        }
    }
    // A row written alone keeps its place; a new one goes after the table's last.
    QHash<QString, qint64> lastSeq;
    for (auto table = rows.constBegin(); table != rows.constEnd(); ++table) {
        const QString &name = table.key();
        if (wholeTables.contains(name))
            continue; // written whole above
        const QHash<QString, Kept> &old = m_written[name];
        for (auto row = table->constBegin(); row != table->constEnd(); ++row) {
            const auto found = old.constFind(row.key());
            if (!row->has_value()) {
                if (found != old.constEnd())
                    changes.append({name, nullptr, row.key(), 0});
                continue;
            }
            const StoredRecord &record = **row;
            if (found != old.constEnd()) {
                const bool same = found->body == record.body
                    && (found->bytes.isSharedWith(record.bytes) || found->bytes == record.bytes);
                if (!same)
                    changes.append({name, &record, row.key(), found->seq});
                continue;
            }
            auto last = lastSeq.find(name);
            if (last == lastSeq.end())
                last = lastSeq.insert(name, m_lastSeq.value(name, -1));
            changes.append({name, &record, row.key(), ++*last});
        }
    }
    if (changes.isEmpty())
        return true;

    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return fail(u"Cannot write the database"_s, db.lastError().text());
    const auto refuse = [this, &db](const QString &why) {
        db.rollback();
        return fail(u"Cannot write the database"_s, why);
    };
    QSqlQuery query(db);
    for (const Change &change : std::as_const(changes)) {
        if (change.record) {
            query.prepare(u"INSERT OR REPLACE INTO %1 (id, seq, body, bytes) VALUES (?, ?, ?, ?)"_s.arg(change.table));
            query.addBindValue(change.id);
            query.addBindValue(change.seq);
            query.addBindValue(QString::fromUtf8(change.record->body));
            query.addBindValue(change.record->bytes.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>())
                                                              : QVariant(change.record->bytes));
        } else {
            query.prepare(u"DELETE FROM %1 WHERE id = ?"_s.arg(change.table));
            query.addBindValue(change.id);
        }
        if (!query.exec())
            return refuse(errorOf(query));
    }
    query.finish();
    if (!db.commit())
        return refuse(db.lastError().text());

    for (const Change &change : std::as_const(changes)) {
        auto &kept = m_written[change.table];
        if (change.record) {
            kept.insert(change.id, {change.seq, change.record->body, change.record->bytes});
            qint64 &last = m_lastSeq[change.table];
            last = std::max(last, change.seq);
        } else {
            kept.remove(change.id);
        }
    }
    m_error.clear();
    return true;
}

StoredTables ServiceDatabase::written() const
{
    StoredTables tables;
    for (auto table = m_written.constBegin(); table != m_written.constEnd(); ++table) {
        QList<std::pair<qint64, StoredRecord>> rows;
        for (auto row = table->constBegin(); row != table->constEnd(); ++row)
            rows.append({row->seq, StoredRecord{row.key(), row->body, row->bytes}});
        std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first < b.first : a.second.id < b.second.id;
        });
        QList<StoredRecord> &records = tables[table.key()];
        for (auto &row : rows)
            records.append(std::move(row.second));
    }
    return tables;
}
