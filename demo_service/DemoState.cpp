/*
 * Converts the notification state between memory and table rows. Saving builds each passenger's
 * row through the same lookup that serves single rows, so a full save and a one-row write give
 * identical records. Loading replaces what memory held and drops entries of the wrong JSON type.
 */
#include "DemoState.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// No value means there is no such row, which differs from an empty one: a passenger whose list is
// present but empty still gives a record holding an empty array.
std::optional<StoredRecord> DemoState::stored(const QString &table, const QString &id) const
{
    if (table == QLatin1StringView(StoredCounters::table) && id == u"notifications.next")
        return StoredRecord::of(id, nextNotificationId);
    if (table == u"notifications_sent") {
        const auto found = sentNotifications.constFind(id);
        if (found == sentNotifications.constEnd())
            return std::nullopt;
        Json list = Json::array();
        for (const Json &notification : *found)
            list.push_back(notification);
        return StoredRecord::of(id, list);
    }
    if (table == u"notifications_read") {
        const auto found = readNotifications.constFind(id);
        if (found == readNotifications.constEnd())
            return std::nullopt;
        // Sorted, so the same set is always the same record.
        QStringList ids(found->cbegin(), found->cend());
        std::sort(ids.begin(), ids.end());
        Json list = Json::array();
        for (const QString &read : ids)
            list.push_back(read.toStdString());
        return StoredRecord::of(id, list);
    }
    return std::nullopt;
}

void DemoState::save(StoredTables &tables) const
{
    auto &sent = tables[u"notifications_sent"_s];
    // The keys come from the very hash that stored() searches, so its result has a value here and
    // is dereferenced unchecked.
    for (auto it = sentNotifications.constBegin(); it != sentNotifications.constEnd(); ++it)
        sent.append(*stored(u"notifications_sent"_s, it.key()));
    auto &read = tables[u"notifications_read"_s];
    for (auto it = readNotifications.constBegin(); it != readNotifications.constEnd(); ++it)
        read.append(*stored(u"notifications_read"_s, it.key()));
    StoredCounters::put(tables, u"notifications.next"_s, nextNotificationId);
}

void DemoState::load(const StoredTables &tables)
{
    sentNotifications.clear();
    for (const StoredRecord &record : tables.value(u"notifications_sent"_s)) {
        const Json list = record.json();
        if (!list.is_array())
            continue;
        // The entry is made before its items are checked, so a passenger whose items are all
        // dropped still keeps an empty list, while a record that is not an array leaves no entry.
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
    // Without a stored counter, numbering starts at 1000, as in a fresh DemoState.
    nextNotificationId = int(StoredCounters::get(tables, u"notifications.next"_s, 1000));
}
