#pragma once

#include "StoredChanges.h"
#include "StoredRecord.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

// What one running local service remembers between requests: the
// notifications sent to each passenger beyond the sample ones, and which
// notifications each passenger has read.
struct DemoState
{
    // Per passenger id, oldest first.
    QHash<QString, QList<nlohmann::ordered_json>> sentNotifications;
    // Per passenger id, the ids of read notifications.
    QHash<QString, QSet<QString>> readNotifications;
    int nextNotificationId = 1000;

    // Its records ("notifications_sent" and "notifications_read", one per
    // passenger, and its counter), and back.
    void save(StoredTables &tables) const;
    void load(const StoredTables &tables);
    // The rows changed since the service last wrote them (each change names
    // its passenger's row), and one row's record as it is now.
    StoredChanges &changes() const { return changedRows; }
    std::optional<StoredRecord> stored(const QString &table, const QString &id) const;
    mutable StoredChanges changedRows;
};
