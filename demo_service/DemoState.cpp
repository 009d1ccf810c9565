#include "DemoState.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

void DemoState::save(StoredTables &tables) const
{
    auto &sent = tables[u"notifications_sent"_s];
    for (auto it = sentNotifications.constBegin(); it != sentNotifications.constEnd(); ++it) {
        Json list = Json::array();
        for (const Json &notification : *it)
            list.push_back(notification);
        sent.append(StoredRecord::of(it.key(), list));
    }
    auto &read = tables[u"notifications_read"_s];
    for (auto it = readNotifications.constBegin(); it != readNotifications.constEnd(); ++it) {
        // Sorted, so the same set is always the same record.
        QStringList ids(it->cbegin(), it->cend());
        std::sort(ids.begin(), ids.end());
        Json list = Json::array();
        for (const QString &id : ids)
            list.push_back(id.toStdString());
        read.append(StoredRecord::of(it.key(), list));
    }
    StoredCounters::put(tables, u"notifications.next"_s, nextNotificationId);
}

void DemoState::load(const StoredTables &tables)
{
    sentNotifications.clear();
    for (const StoredRecord &record : tables.value(u"notifications_sent"_s)) {
        const Json list = record.json();
        if (!list.is_array())
            continue;
        auto &kept = sentNotifications[record.id];
        for (const Json &notification : list) {
            // What the list reads of each: an object with a text id.
            if (notification.is_object() && notification.contains("id") && notification["id"].is_string())
                kept.append(notification);
        }
    }
    readNotifications.clear();
    for (const StoredRecord &record : tables.value(u"notifications_read"_s)) {
        const Json list = record.json();
        if (!list.is_array())
            continue;
        auto &kept = readNotifications[record.id];
        for (const Json &id : list) {
            if (id.is_string())
                kept.insert(QString::fromStdString(id.get<std::string>()));
        }
    }
    nextNotificationId = int(StoredCounters::get(tables, u"notifications.next"_s, 1000));
}
