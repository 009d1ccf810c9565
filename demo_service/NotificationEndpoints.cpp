/*
 * Answers a passenger's requests to list notifications and to mark them read, and adds new ones to
 * the running state. Both handlers first resolve the session to a passenger, then work on listOf,
 * which merges what was sent with the samples and works out each read flag from the ids in
 * readNotifications. The flag is never stored with a notification, so marking read only adds ids
 * to that set. send stores the bare fields, and record turns them into the answered form.
 */
#include "NotificationEndpoints.h"

#include "AccountStore.h"
#include "DemoState.h"
#include "SampleData.h"

#include <QDateTime>
#include <QUrlQuery>
#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

// The passenger a request's session token belongs to: the owner of any
// session the service issued (and has not revoked), never the id in the path.
std::optional<QString> passengerOf(const EndpointCall &call)
{
    if (const DemoAccount *account = call.passenger())
        return account->userId;
    return std::nullopt;
}

// A sample keeps the Arabic form of its subject and message under
// "subject_ar" and "message_ar"; the record carries the form of the language asked for.
std::string textIn(const json &sample, const std::string &key, bool arabic)
{
    // A missing or non-string Arabic text falls back to the plain key, as it does for
    // notifications added by send, which stores no Arabic form.
    const std::string arabicKey = key + "_ar";
    if (arabic && sample.contains(arabicKey) && sample[arabicKey].is_string())
        return sample[arabicKey].get<std::string>();
    return sample.value(key, "");
}

// The read flag is the text "1" or "0", and list counts unread ones by comparing with "0", so the
// two must change together. No time of reading is kept: read_at repeats the notification's own
// date once it is read.
json record(const json &sample, const QString &userId, bool read, bool arabic = false)
{
    const std::string date = sample.value("notification_date", "");
    return {
        {"id", sample.value("id", "")},
        {"notification_id", sample.value("notification_id", "")},
        {"user_id", userId.toStdString()},
        {"is_read", read ? "1" : "0"},
        {"read_at", read ? json(date) : json(nullptr)},
        {"sent_at", date},
        {"created_at", date},
        {"updated_at", date},
        {"subject", textIn(sample, "subject", arabic)},
        {"message", textIn(sample, "message", arabic)},
        {"notification_date", date},
    };
}

// A missing, malformed, negative or too large number gives the fallback: "limit=-5" is answered as
// 50 when that is the fallback.
int queryNumber(const EndpointCall &call, const QString &key, int fallback)
{
    const QUrlQuery query(call.request.path.section(u'?', 1));
    bool ok = false;
    const int value = query.queryItemValue(key).toInt(&ok);
    return ok && value >= 0 ? value : fallback;
}

EndpointReply list(const EndpointCall &call)
{
    const auto passenger = passengerOf(call);
    if (!passenger)
        return EndpointReply::failure(401, u"Unauthenticated."_s);
    // The id asked for only has to match the session's passenger; the list itself is fetched by
    // the session's.
    if (*passenger != call.id)
        return EndpointReply::failure(403, u"These notifications belong to another passenger."_s);
    const QList<json> all = NotificationEndpoints::listOf(*call.state, *passenger, call.language() == u"ar");
    // A limit of 500 becomes 100. With limit 50 and offset 100, a list of 120 gives entries 100 to
    // 119; an offset past the end gives an empty page.
    const int limit = std::min(queryNumber(call, u"limit"_s, 50), 100);
    const int offset = queryNumber(call, u"offset"_s, 0);
    json page = json::array();
    for (int i = offset; i < all.size() && i < offset + limit; ++i)
        page.push_back(all[i]);
    // Counted over the whole list, not the page, so the number stays the same while a client pages
    // through.
    const auto unread = std::count_if(all.cbegin(), all.cend(), [](const json &n) { return n["is_read"] == "0"; });
    return EndpointReply::success({{"notifications", page},
                                   {"unread_count", unread},
                                   {"total_count", all.size()},
                                   {"limit", limit},
                                   {"offset", offset}},
                                  call.text(u"Notifications"_s, u"الإشعارات"_s));
}

EndpointReply markAllRead(const EndpointCall &call)
{
    const auto passenger = passengerOf(call);
    if (!passenger)
        return EndpointReply::failure(401, u"Unauthenticated."_s);
    // Creates the passenger's set when there is none yet. listOf takes the state as const and
    // works on its own copy of the set, so inserting here while going through its result is sound.
    auto &read = call.state->readNotifications[*passenger];
    call.state->changes().row(u"notifications_read"_s, *passenger);
    for (const json &n : NotificationEndpoints::listOf(*call.state, *passenger))
        read.insert(QString::fromStdString(n["id"].get<std::string>()));
    return EndpointReply::success(nullptr, call.text(u"All notifications marked read"_s, u"تم تعليم كل الإشعارات كمقروءة"_s));
}

} // namespace

QList<json> NotificationEndpoints::listOf(const DemoState &state, const QString &userId, bool arabic)
{
    const QSet<QString> read = state.readNotifications.value(userId);
    QList<json> all;
    const QList<json> sent = state.sentNotifications.value(userId);
    // send appends, so walking backwards puts the latest first; the samples follow in the order
    // their file has them.
    for (auto it = sent.crbegin(); it != sent.crend(); ++it)
        all << record(*it, userId, read.contains(QString::fromStdString((*it)["id"].get<std::string>())), arabic);
    const json &samples = SampleData::json(u"notifications.json"_s);
    const std::string key = userId.toStdString();
    // The key must be checked first: indexing a const JSON object with an absent key is undefined.
    if (samples.is_object() && samples.contains(key) && samples[key].is_array()) {
        for (const json &n : samples[key]) {
            const QString id = QString::fromStdString(n.value("id", ""));
            all << record(n, userId, read.contains(id), arabic);
        }
    }
    return all;
}

json NotificationEndpoints::send(DemoState &state, const QString &userId, const QString &subject,
                                 const QString &message, const QString &dateTime)
{
    // Both ids come from the same counter value, so it may only advance after this: at 7 the
    // record gets "7" twice and the next one "8".
    const json sample = {{"id", std::to_string(state.nextNotificationId)},
                         {"notification_id", std::to_string(state.nextNotificationId)},
                         {"subject", subject.toStdString()},
                         {"message", message.toStdString()},
                         {"notification_date", dateTime.toStdString()}};
    ++state.nextNotificationId;
    state.sentNotifications[userId] << sample;
    // Two rows changed, the passenger's list and the shared counter, and each is named to
    // changes().
    state.changes().row(u"notifications_sent"_s, userId);
    state.changes().row(QString::fromLatin1(StoredCounters::table), u"notifications.next"_s);
    return record(sample, userId, false);
}

// Built once on the first call; the handlers are local to this file and are reached through this
// table.
const QList<Endpoint> &NotificationEndpoints::rows()
{
    static const QList<Endpoint> table = {
        {u"GET"_s, u"notifications/user/"_s, &list},
        {u"POST"_s, u"notifications/mark-all-read"_s, &markAllRead},
    };
    return table;
}
