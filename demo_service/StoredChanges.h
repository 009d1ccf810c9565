#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// The rows a store changed since they were last written, by table and id:
// what the service writes when it answers a request, so that a request costs
// what it changed rather than everything that is kept. A store names a row
// wherever it changes, adds or drops it; when its rows move (a list renumbered
// by a removal) it names the whole table instead.
class StoredChanges
{
public:
    void row(const QString &table, const QString &id);
    void table(const QString &table);

    bool isEmpty() const { return m_rows.isEmpty() && m_tables.isEmpty(); }
    // Rows named one by one, by table (none of the tables named whole).
    const QHash<QString, QSet<QString>> &rows() const { return m_rows; }
    const QSet<QString> &tables() const { return m_tables; }
    void clear();

private:
    QHash<QString, QSet<QString>> m_rows;
    QSet<QString> m_tables;
};
