/*
 * Collects changed rows per table, where naming a whole table absorbs its single rows until clear.
 */
#include "StoredChanges.h"

void StoredChanges::row(const QString &table, const QString &id)
{
    if (!m_tables.contains(table))
        m_rows[table].insert(id);
}

void StoredChanges::table(const QString &table)
{
    m_tables.insert(table);
    m_rows.remove(table);
}

void StoredChanges::clear()
{
    m_rows.clear();
    m_tables.clear();
}
