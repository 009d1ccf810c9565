#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// One row of the local service's database: a record's id in its table, the
// record as JSON text, and for an upload its bytes.
struct StoredRecord
{
    QString id;
    QByteArray body;
    QByteArray bytes;

    static StoredRecord of(const QString &id, const nlohmann::ordered_json &body, const QByteArray &bytes = {})
    {
        // Text that is not UTF-8 is written with replacement characters rather than refused.
        return {id,
                QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)),
                bytes};
    }
    // The body parsed; null when it is not JSON.
    nlohmann::ordered_json json() const
    {
        return nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    }
};

// Every table's records, each table's in the order its store keeps them.
using StoredTables = QMap<QString, QList<StoredRecord>>;
// Single rows by table and id: a row's record, or none for a row that went.
using StoredRows = QHash<QString, QHash<QString, std::optional<StoredRecord>>>;

// The small numbers a store counts on (the next id it gives), kept in the
// "counters" table under names of the store's own.
namespace StoredCounters {

constexpr auto table = "counters";

inline void put(StoredTables &tables, const QString &name, qint64 value)
{
    tables[QString::fromLatin1(table)].append(StoredRecord::of(name, value));
}

inline qint64 get(const StoredTables &tables, const QString &name, qint64 fallback)
{
    for (const StoredRecord &record : tables.value(QString::fromLatin1(table))) {
        if (record.id != name)
            continue;
        const auto value = record.json();
        return value.is_number_integer() ? value.get<qint64>() : fallback;
    }
    return fallback;
}

} // namespace StoredCounters
