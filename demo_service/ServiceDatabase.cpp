/*
 * Keeps records as JSON text in one SQLite file and answers look-ups and writes with SQL. The
 * constructor runs open(), which checks the schema version, sets up the journal, migrates and
 * reads the highest seq of each table into m_lastSeq; readers and writers give up at once when
 * that failed. Record readers go through read() or select(), while write() numbers new rows from
 * m_lastSeq and replaces it once its transaction has committed. Table and member names go into the
 * SQL as text, so they must be the program's own; the values looked up are bound.
 */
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
    // The primary key on id is what the upsert in write() conflicts on. seq alone gives the order
    // and is not unique, so ordered queries add id to settle ties.
    return u"CREATE TABLE %1 (id TEXT PRIMARY KEY NOT NULL, seq INTEGER NOT NULL, body TEXT NOT NULL, bytes BLOB)"_s
        .arg(name);
}

// The members rowsWhere() finds through an index, by table.
const QList<std::pair<const char *, const char *>> &indexedMembers()
{
    // Step two of the migration turns this list into indexes, so an entry added later reaches new
    // files only. A file already past that step needs a further step, as "awaiting" has in step
    // four.
    static const QList<std::pair<const char *, const char *>> members = {{"bookings", "passenger"},
                                                                         {"confirmed_bookings", "booking_id"},
                                                                         {"gateway_orders", "merchant_reference"},
                                                                         {"gateway_orders", "session_id"},
                                                                         {"gateway_orders", "status"},
                                                                         {"gateway_orders", "awaiting"}};
    return members;
}

QString memberExpression(const QString &member)
{
    // Indexes and queries both take the expression from here, because SQLite uses an expression
    // index only when the query holds the same expression. A change here would leave the indexes
    // of existing files unused.
    return u"json_extract(body, '$.%1')"_s.arg(member);
}

// Step n takes a file of schema version n to version n + 1; the last step's
// result is ServiceDatabase::schemaVersion.
QList<QStringList> migrationSteps()
{
    // A file of version 0 runs every step, one of version 3 only the last two. A released step
    // therefore stays as it is, and a change to the schema is a new step with schemaVersion raised
    // by one.
    QStringList first;
    for (const QString &name : ServiceDatabase::tableNames())
        first << tableDefinition(name);
    // Rows read on demand rather than held: by their place, and by the members looked up.
    QStringList second;
    for (const QString &name : ServiceDatabase::tableNames())
        second << u"CREATE INDEX IF NOT EXISTS %1_seq ON %1 (seq)"_s.arg(name);
    for (const auto &[table, member] : indexedMembers()) {
        second << u"CREATE INDEX IF NOT EXISTS %1_%2 ON %1 (%3)"_s.arg(QLatin1StringView(table),
                                                                     QLatin1StringView(member),
                                                                     memberExpression(QLatin1StringView(member)));
    }
    // The open payment sessions, the only ones the service holds, found at start by their status.
    const QStringList third = {u"CREATE INDEX IF NOT EXISTS payment_sessions_status ON payment_sessions (%1)"_s.arg(
        memberExpression(u"status"_s))};
    // The paid orders the service has neither booked nor refunded, which the
    // sweep looks for (a few, however many orders were ever paid).
    const QStringList fourth = {u"CREATE INDEX IF NOT EXISTS gateway_orders_awaiting ON gateway_orders (%1)"_s.arg(
        memberExpression(u"awaiting"_s))};
    // The way back of a return trip booked before it named its outbound
    // leg: the outbound names it ("return_booking_id"), so it is named
    // back. The index only serves this step, so that the step costs one
    // look-up per way back, however many bookings the file holds.
    const QString booking = u"json_extract(%1.body, '$.booking.booking_id')"_s;
    // Finds the outbound booking that names the row being updated as its return, within the same
    // passenger's bookings. It gives NULL when there is none, and one of them when several match.
    const QString outboundOf = u"(SELECT json_extract(outbound.body, '$.booking.booking_id') FROM bookings AS outbound "
                               "WHERE json_extract(outbound.body, '$.booking.return_booking_id') = %1 "
                               "AND json_extract(outbound.body, '$.passenger') = json_extract(bookings.body, '$.passenger') "
                               "LIMIT 1)"_s.arg(booking.arg(u"bookings"_s));
    // The order matters: the index has to exist while the update runs. For example, a booking
    // "B7-R" without the member gets the booking_id of the booking whose return_booking_id is
    // "B7-R". One that already has the member, or that no outbound names, keeps its body.
    const QStringList fifth = {
        u"CREATE INDEX bookings_return_booking_id ON bookings (json_extract(body, '$.booking.return_booking_id'))"_s,
        u"UPDATE bookings SET body = json_set(body, '$.booking.outbound_booking_id', %1) "
        "WHERE %2 LIKE '%-R' AND json_type(body, '$.booking.outbound_booking_id') IS NULL AND %1 IS NOT NULL"_s
            .arg(outboundOf, booking.arg(u"bookings"_s)),
        u"DROP INDEX bookings_return_booking_id"_s,
    };
    return {first, second, third, fourth, fifth};
}

QString nextConnectionName()
{
    // Qt keeps connections in one list for the whole process, so two instances with the same name
    // would replace each other's connection. The counter makes the first name end in 1, the next
    // in 2; relaxed order is enough, as only uniqueness counts.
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
    // A table added here is made by step one, which only a new file runs. An existing file needs a
    // step that creates it, or readLastSeqs() fails on the missing table and the file does not
    // open.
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
    // m_open stays false while open() runs, so the steps inside it query the connection directly;
    // read() and select() would return nothing yet.
    m_open = open();
}

ServiceDatabase::~ServiceDatabase()
{
    {
        // The handle lives in a block of its own because Qt wants no copy of a connection left
        // when removeDatabase() is called. Passing false keeps a connection that failed to open
        // from being opened again here.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool ServiceDatabase::fail(const QString &what, const QString &why)
{
    // Returns false so that a caller can report and leave in one statement. The three texts are
    // filled in together, so a "%1" inside a file name is left as it is.
    m_error = u"%1 %2: %3"_s.arg(what, m_file, why);
    return false;
}

bool ServiceDatabase::open()
{
    // SQLite takes an empty name as a temporary database that vanishes on closing, so it is
    // refused before the driver sees it.
    if (m_file.isEmpty())
        return fail(u"Cannot open the database"_s, u"no file was named"_s);
    if (m_file != memoryFile) {
        // SQLite creates a missing file but not its folders. mkpath() also succeeds when the
        // folder is already there.
        const QString folder = QFileInfo(m_file).absolutePath();
        if (!QDir().mkpath(folder))
            return fail(u"Cannot open the database"_s, u"cannot make the folder "_s + folder);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connection);
    if (!db.isValid())
        return fail(u"Cannot open the database"_s, u"Qt's SQLite driver (QSQLITE) is not installed"_s);
    db.setDatabaseName(m_file);
    // Connect options are read when the connection opens, so they have to be set before open().
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(busyTimeoutMs));
    if (!db.open())
        return fail(u"Cannot open the database"_s, db.lastError().text());

    QSqlQuery query(db);
    // The first read of a file that is not SQLite fails here.
    if (!query.exec(u"PRAGMA user_version"_s) || !query.next())
        return fail(u"Cannot read the database"_s, errorOf(query));
    const int version = query.value(0).toInt();
    // An unfinished read would keep its lock on the file, and the switch of journal mode below
    // needs the file free of readers.
    query.finish();
    if (version > schemaVersion) {
        return fail(u"Refusing the database"_s,
                    u"it has schema version %1, newer than this service reads (%2); "
                    "use the service that wrote it, or start afresh by deleting the file"_s
                        .arg(version)
                        .arg(schemaVersion));
    }
    // Version 0 is also what a foreign SQLite file reports when it never set one. Only a file
    // without any table or index counts as new; a missing file, just created by opening it, is
    // such a file.
    if (version == 0) {
        if (!query.exec(u"SELECT count(*) FROM sqlite_master"_s) || !query.next())
            return fail(u"Cannot read the database"_s, errorOf(query));
        const int objects = query.value(0).toInt();
        query.finish();
        if (objects > 0)
            return fail(u"Refusing the database"_s, u"it has tables but no schema version: it is not this service's"_s);
        m_new = true;
    }
    // A write-ahead log synced at every commit: a request's changes are on
    // the disk before it is answered, so a booking or a payment answered 200
    // survives a power cut, not only a crash of the service.
    if (!query.exec(u"PRAGMA journal_mode=WAL"_s) || !query.exec(u"PRAGMA synchronous=FULL"_s))
        return fail(u"Cannot set up the database"_s, errorOf(query));
    query.finish();
    if (version != schemaVersion && !migrate(version))
        return false;
    return readLastSeqs();
}

bool ServiceDatabase::readLastSeqs()
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    for (const QString &name : tableNames()) {
        if (!query.exec(u"SELECT max(seq) FROM %1"_s.arg(name)) || !query.next())
            return fail(u"Cannot read the database"_s, errorOf(query));
        // max() over an empty table gives one row holding NULL. It becomes -1, so that the first
        // row written gets seq 0.
        m_lastSeq[name] = query.value(0).isNull() ? -1 : query.value(0).toLongLong();
        query.finish();
    }
    return true;
}

bool ServiceDatabase::migrate(int from)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QList<QStringList> steps = migrationSteps();
    // SQLite rolls back table and index changes too, so all steps and the new version number take
    // effect together. A failure at any step leaves the file at the version it had.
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

std::optional<StoredTables> ServiceDatabase::read(const QStringList &names) const
{
    // One table that cannot be read makes the whole result nullopt, so a caller never takes part
    // of the state for all of it. An empty table still gets its entry, with an empty list.
    if (!m_open)
        return std::nullopt;
    StoredTables tables;
    for (const QString &name : names) {
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        query.setForwardOnly(true);
        if (!query.exec(u"SELECT id, body, bytes FROM %1 ORDER BY seq, id"_s.arg(name)))
            return std::nullopt;
        QList<StoredRecord> &records = tables[name];
        while (query.next()) {
            records.append({query.value(0).toString(), query.value(1).toString().toUtf8(),
                            query.value(2).toByteArray()});
        }
    }
    return tables;
}

QList<StoredRecord> ServiceDatabase::select(const QString &sql, const QVariantList &values) const
{
    // An empty list means either no match or a failed statement, and error() is not set. The SQL
    // has to select id, body and bytes in that order, with one placeholder for each value.
    QList<StoredRecord> records;
    if (!m_open)
        return records;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        return records;
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return records;
    while (query.next())
        records.append({query.value(0).toString(), query.value(1).toString().toUtf8(), query.value(2).toByteArray()});
    return records;
}

std::optional<StoredRecord> ServiceDatabase::row(const QString &table, const QString &id) const
{
    const QList<StoredRecord> found = select(u"SELECT id, body, bytes FROM %1 WHERE id = ?"_s.arg(table), {id});
    if (found.isEmpty())
        return std::nullopt;
    return found.constFirst();
}

QList<StoredRecord> ServiceDatabase::rowsWhere(const QString &table, const QString &member, const QString &value,
                                               const QString &leftOut) const
{
    // The member is removed only from the body returned; the WHERE still looks at the stored one.
    // The value is bound as text, so it matches a JSON string "5" but not the number 5.
    const QString body = leftOut.isEmpty() ? u"body"_s : u"json_remove(body, '$.%1')"_s.arg(leftOut);
    return select(u"SELECT id, %1, bytes FROM %2 WHERE %3 = ? ORDER BY seq, id"_s.arg(body, table, memberExpression(member)),
                  {value});
}

QList<StoredRecord> ServiceDatabase::rowsWhereIn(const QString &table, const QString &member,
                                                 const QStringList &values) const
{
    // No values can match no rows, so the database is not asked.
    if (values.isEmpty())
        return {};
    QStringList marks;
    QVariantList bound;
    for (const QString &value : values) {
        marks << u"?"_s;
        bound << value;
    }
    return select(u"SELECT id, body, bytes FROM %1 WHERE %2 IN (%3) ORDER BY seq, id"_s.arg(table, memberExpression(member),
                                                                                           marks.join(u", "_s)),
                  bound);
}

QList<StoredRecord> ServiceDatabase::rowsOf(const QString &table, const QStringList &ids, const QString &only) const
{
    // With `only`, a member that is an object or array comes back as its JSON text, and a missing
    // one as an empty body.
    const QString body = only.isEmpty() ? u"body"_s : memberExpression(only);
    // In slices, well under the most values one statement may bind.
    constexpr qsizetype slice = 500;
    QList<StoredRecord> rows;
    // For example, 1200 ids make three statements of 500, 500 and 200. Each slice is sorted by
    // itself, so the joined list is not in the table's order.
    for (qsizetype from = 0; from < ids.size(); from += slice) {
        const QStringList some = ids.mid(from, slice);
        QVariantList bound;
        for (const QString &id : some)
            bound << id;
        const QString marks = QStringList(some.size(), u"?"_s).join(u", "_s);
        rows += select(u"SELECT id, %1, bytes FROM %2 WHERE id IN (%3) ORDER BY seq, id"_s.arg(body, table, marks), bound);
    }
    return rows;
}

QList<StoredRecord> ServiceDatabase::lastRows(const QString &table, qsizetype count) const
{
    if (count < 0)
        return read({table}).value_or(StoredTables()).value(table);
    // Both keys run backwards so that reversing restores exactly the order by seq, then id. With
    // seq 0 to 9 and a count of 3 the query gives 9, 8, 7 and the caller gets 7, 8, 9.
    QList<StoredRecord> rows = select(
        u"SELECT id, body, bytes FROM %1 ORDER BY seq DESC, id DESC LIMIT ?"_s.arg(table), {qint64(count)});
    std::reverse(rows.begin(), rows.end());
    return rows;
}

QList<StoredRecord> ServiceDatabase::rowsWithout(const QString &table, const QString &member) const
{
    return select(u"SELECT id, json_remove(body, '$.%2'), bytes FROM %1 ORDER BY seq, id"_s.arg(table, member), {});
}

qsizetype ServiceDatabase::rowCount(const QString &table) const
{
    if (!m_open)
        return 0;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // A failed query counts as 0, the same as an empty table.
    return query.exec(u"SELECT count(*) FROM %1"_s.arg(table)) && query.next() ? query.value(0).toLongLong() : 0;
}

qint64 ServiceDatabase::lastRowNumber(const QString &table) const
{
    if (!m_open)
        return -1;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // The ids are text, and as text "9" sorts after "10"; the cast makes the comparison numeric.
    // SQLite casts text that does not start with a number to 0.
    if (!query.exec(u"SELECT max(CAST(id AS INTEGER)) FROM %1"_s.arg(table)) || !query.next() || query.value(0).isNull())
        return -1;
    return query.value(0).toLongLong();
}

bool ServiceDatabase::write(const StoredTables &tables)
{
    // Every known table gets an entry, so one left out of `tables` is emptied, unlike in the other
    // write(). Names outside tableNames() are dropped.
    StoredTables every;
    for (const QString &name : tableNames())
        every.insert(name, tables.value(name));
    return write(every, {});
}

bool ServiceDatabase::write(const StoredTables &wholeTables, const StoredRows &rows)
{
    if (!m_open)
        return fail(u"Cannot write the database"_s, m_error);
    // Row changes for a table that is also given whole do not count, since the whole table wins.
    // With nothing left to do no transaction is started.
    qsizetype rowChanges = 0;
    for (auto table = rows.constBegin(); table != rows.constEnd(); ++table)
        rowChanges += wholeTables.contains(table.key()) ? 0 : table->size();
    if (wholeTables.isEmpty() && rowChanges == 0)
        return true;

    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return fail(u"Cannot write the database"_s, db.lastError().text());
    // Callers pass the error text already read, so the rollback cannot overwrite it.
    const auto refuse = [this, &db](const QString &why) {
        db.rollback();
        return fail(u"Cannot write the database"_s, why);
    };
    const auto bytesOf = [](const StoredRecord &record) {
        // Empty bytes are stored as NULL, which reads back as an empty array.
        return record.bytes.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(record.bytes);
    };
    // The numbering is done on a copy, so a write that is rolled back leaves m_lastSeq in step
    // with the file.
    QHash<QString, qint64> lastSeq = m_lastSeq;
    QSqlQuery query(db);
    for (auto table = wholeTables.constBegin(); table != wholeTables.constEnd(); ++table) {
        if (!query.exec(u"DELETE FROM %1"_s.arg(table.key())))
            return refuse(errorOf(query));
        if (!query.prepare(u"INSERT INTO %1 (id, seq, body, bytes) VALUES (?, ?, ?, ?)"_s.arg(table.key())))
            return refuse(errorOf(query));
        // A table written whole is numbered afresh from 0 in the order of its list. An empty list
        // leaves -1, as for a new table.
        qint64 seq = -1;
        for (const StoredRecord &record : *table) {
            query.addBindValue(record.id);
            query.addBindValue(++seq);
            query.addBindValue(QString::fromUtf8(record.body));
            query.addBindValue(bytesOf(record));
            if (!query.exec())
                return refuse(errorOf(query));
        }
        lastSeq[table.key()] = seq;
    }
    // A row written alone keeps its place; a new one goes after the table's last.
    // Each statement is prepared once per table: a start that ends thousands
    // of sessions writes them at the cost of the rows alone.
    for (auto table = rows.constBegin(); table != rows.constEnd(); ++table) {
        const QString &name = table.key();
        if (wholeTables.contains(name))
            continue; // written whole above
        // One table's changes can mix rows to store and rows to remove, so each kind has its own
        // statement, prepared when first needed.
        QSqlQuery upsert(db);
        QSqlQuery remove(db);
        bool upsertReady = false;
        bool removeReady = false;
        for (auto row = table->constBegin(); row != table->constEnd(); ++row) {
            QSqlQuery &statement = row->has_value() ? upsert : remove;
            bool &ready = row->has_value() ? upsertReady : removeReady;
            if (!ready) {
                const QString sql = row->has_value()
                    ? u"INSERT INTO %1 (id, seq, body, bytes) VALUES (?, ?, ?, ?) "
                      "ON CONFLICT (id) DO UPDATE SET body = excluded.body, bytes = excluded.bytes"_s.arg(name)
                    : u"DELETE FROM %1 WHERE id = ?"_s.arg(name);
                if (!statement.prepare(sql))
                    return refuse(errorOf(statement));
                ready = true;
            }
            // The map's key is the id that is written, not the record's own id field. Values are
            // bound by position, so their order follows the placeholders.
            statement.addBindValue(row.key());
            if (row->has_value()) {
                const StoredRecord &record = **row;
                // An update uses up a number too, but the conflict clause leaves seq alone. After
                // last seq 7, an update takes 8 without storing it and the next new row gets 9;
                // gaps do no harm, as only the order counts.
                statement.addBindValue(++lastSeq[name]);
                statement.addBindValue(QString::fromUtf8(record.body));
                statement.addBindValue(bytesOf(record));
            }
            if (!statement.exec())
                return refuse(errorOf(statement));
        }
    }
    query.finish();
    if (!db.commit())
        return refuse(db.lastError().text());
    // Only now are the new rows in the file, so only now may later writes number from them.
    m_lastSeq = std::move(lastSeq);
    m_error.clear();
    return true;
}

StoredTables ServiceDatabase::written() const
{
    // A failed read gives no tables at all, where an empty file gives each table with an empty
    // list.
    return read().value_or(StoredTables());
}
