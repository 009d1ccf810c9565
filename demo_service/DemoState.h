#pragma once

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
};
