// The notification-list reply: the response, its data and each notification.

#include "ModelTestUtil.h"
#include "models/NotificationResponse.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Json = NotificationResponse::Json;
using ModelTestUtil::none;
using ModelTestUtil::parse;
using ModelTestUtil::toVariant;

namespace {

// Two notifications that differ on purpose: the first has all eleven keys, the second leaves out
// sent_at, created_at and updated_at and has a null subject. The ids are texts while the counts
// are numbers, so one reply covers present, null and absent values.
const QByteArray reply = R"({
  "status": "success",
  "data": {
    "notifications": [
      {"id": "9f1c", "notification_id": "311", "user_id": "5012", "is_read": "0", "read_at": null,
       "sent_at": "2024-03-05 14:07:00", "created_at": "2024-03-05 14:07:00", "updated_at": "2024-03-05 14:07:00",
       "subject": "Trip reminder", "message": "Your bus to Alexandria leaves at 8:30 AM.",
       "notification_date": "2024-03-05T14:07:00"},
      {"id": "9f1d", "notification_id": "312", "user_id": "5012", "is_read": "1",
       "read_at": "2024-03-06 09:00:00", "subject": null, "message": "Refund processed",
       "notification_date": "2024-03-06 08:55:10"}
    ],
    "unread_count": 1,
    "total_count": 2,
    "limit": 50,
    "offset": 0
  }
})"_ba;

} // namespace

// Qt Test runs the private slots in order of declaration. A slot whose name ends in _data fills a
// table, and the slot of the same name without that ending then runs once for each row.
class TestNotificationRecords : public QObject
{
    Q_OBJECT

private slots:
    void decodesReply();
    void missingParts_data();
    void missingParts();
    void failures_data();
    void failures();
    void unreadCount_data();
    void unreadCount();
    void roundTrip();
};

void TestNotificationRecords::decodesReply()
{
    const auto response = NotificationResponse::fromJson(parse(reply));
    QCOMPARE(response.status, u"success"_s);
    // QVERIFY returns from the slot when it fails, so the dereference below is reached only when
    // data holds a value. The check on notifications further down guards its list in the same way.
    QVERIFY(response.data);
    const auto &data = *response.data;
    QCOMPARE(data.unreadCountValue(), 1);
    // The total, limit and offset are kept as raw JSON, so they are compared by their JSON text. A
    // total that had turned into a text would dump with quotes and fail.
    QCOMPARE(data.totalCount.dump(), "2");
    QCOMPARE(data.limit.dump(), "50");
    QCOMPARE(data.offset.dump(), "0");
    QVERIFY(data.notifications);
    QCOMPARE(data.notifications->size(), 2u);
    const auto &first = data.notifications->at(0);
    QCOMPARE(first.id, u"9f1c"_s);
    QCOMPARE(first.subject, u"Trip reminder"_s);
    QCOMPARE(first.notification_date, u"2024-03-05T14:07:00"_s);
    QVERIFY(first.read_at.is_null());
    const auto &second = data.notifications->at(1);
    // Null and absent end up alike: subject is null in the reply and sent_at is missing, and both
    // give an empty optional.
    QVERIFY(!second.subject);
    QVERIFY(!second.sent_at);
    // The inner quotes are part of the dump. They show that read_at kept its JSON kind, a text
    // here and null in the first notification.
    QCOMPARE(second.read_at.dump(), "\"2024-03-06 09:00:00\"");
}

void TestNotificationRecords::missingParts_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<bool>("hasData");
    QTest::addColumn<bool>("hasList");
    // The exact bytes expected from toJson, so key order and the choice between a null and a
    // left-out key both count.
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("no data") << R"({"status": "success"})"_ba << false << false
                             << R"({"status":"success"})"_ba;
    // A null data is treated as absent and its key is dropped, whereas a null status is still
    // written as null.
    QTest::newRow("null data") << R"({"status": null, "data": null})"_ba << false << false
                               << R"({"status":null})"_ba;
    QTest::newRow("data without notifications") << R"({"data": {"unread_count": 0}})"_ba << true << false
                                                << R"({"status":null,"data":{"unread_count":0,"total_count":null,"limit":null,"offset":null}})"_ba;
    // An empty list is not the same as no list: it is written back as [], while the row above
    // drops the key.
    QTest::newRow("empty notifications") << R"({"data": {"notifications": []}})"_ba << true << true
                                         << R"({"status":null,"data":{"notifications":[],"unread_count":null,"total_count":null,"limit":null,"offset":null}})"_ba;
    // read_at takes a truth value and returns it unchanged. The ten other fields of the
    // notification are absent in the input and come out as null.
    QTest::newRow("read_at of any kind") << R"({"data": {"notifications": [{"read_at": true}]}})"_ba << true << true
                                         << R"({"status":null,"data":{"notifications":[{"id":null,"notification_id":null,"user_id":null,"is_read":null,"read_at":true,"sent_at":null,"created_at":null,"updated_at":null,"subject":null,"message":null,"notification_date":null}],"unread_count":null,"total_count":null,"limit":null,"offset":null}})"_ba;
}

void TestNotificationRecords::missingParts()
{
    QFETCH(QByteArray, object);
    QFETCH(bool, hasData);
    QFETCH(bool, hasList);
    QFETCH(QByteArray, written);

    const auto response = NotificationResponse::fromJson(parse(object));
    QCOMPARE(response.data.has_value(), hasData);
    // The left side is tested first, so notifications is not touched when data is empty. A reply
    // without data therefore counts as one without a list.
    QCOMPARE(response.data && response.data->notifications.has_value(), hasList);
    QCOMPARE(QByteArray::fromStdString(response.toJson().dump()), written);
}

void TestNotificationRecords::failures_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QString>("mentions");

    // The expected text is the path to the wrong value, outermost key first, with list positions
    // counted from 0.
    QTest::newRow("numeric notification id") << R"({"data": {"notifications": [{"id": 311}]}})"_ba
                                             << u"\"data\": \"notifications\"[0]: \"id\""_s;
    // The empty object in front is valid, which puts the wrong value at position 1 and shows that
    // the index follows the element. Unlike read_at, is_read does not take a truth value.
    QTest::newRow("truth value as is_read") << R"({"data": {"notifications": [{}, {"is_read": true}]}})"_ba
                                            << u"\"notifications\"[1]: \"is_read\""_s;
    QTest::newRow("text as unread count") << R"({"data": {"unread_count": "3"}})"_ba << u"\"unread_count\""_s;
    QTest::newRow("truth value as limit") << R"({"data": {"limit": true}})"_ba << u"\"limit\""_s;
    QTest::newRow("number as status") << R"({"status": 200})"_ba << u"\"status\""_s;
    QTest::newRow("data as a list") << R"({"data": []})"_ba << u"must be an object"_s;
    QTest::newRow("notifications as an object") << R"({"data": {"notifications": {}}})"_ba
                                                << u"\"notifications\" must be a list"_s;
    QTest::newRow("notification as a text") << R"({"data": {"notifications": ["hello"]}})"_ba
                                            << u"\"notifications\"[0]"_s;
    QTest::newRow("reply as a text") << R"("success")"_ba << u"must be an object"_s;
}

void TestNotificationRecords::failures()
{
    QFETCH(QByteArray, object);
    QFETCH(QString, mentions);

    // Parsed outside the lambda, so that only a failure of fromJson can count as the refusal.
    const Json json = parse(object);
    ModelTestUtil::expectRefusal([&] { NotificationResponse::fromJson(json); }, mentions);
}

void TestNotificationRecords::unreadCount_data()
{
    QTest::addColumn<QByteArray>("count");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("whole number") << "3"_ba << QVariant(qint64(3)) << "3"_ba;
    // Reading and writing part ways here: 3.0 reads as the whole number 3, but the stored value is
    // still 3.0.
    QTest::newRow("real without fraction") << "3.0"_ba << QVariant(qint64(3)) << "3.0"_ba;
    // A count with a fraction is not rounded; it reads as no value.
    QTest::newRow("real with fraction") << "2.5"_ba << none << "2.5"_ba;
    QTest::newRow("zero") << "0"_ba << QVariant(qint64(0)) << "0"_ba;
    // This is 2^64 - 1, above the qint64 maximum of 9223372036854775807. It must read as no value
    // and not wrap round to -1, yet it is written back in full.
    QTest::newRow("too large") << "18446744073709551615"_ba << none << "18446744073709551615"_ba;
    QTest::newRow("null") << "null"_ba << none << "null"_ba;
}

void TestNotificationRecords::unreadCount()
{
    QFETCH(QByteArray, count);
    QFETCH(QVariant, expected);
    QFETCH(QByteArray, written);

    Json json = Json::object();
    json["unread_count"] = parse(count);
    const auto item = NotificationItem::fromJson(json);
    QCOMPARE(toVariant(item.unreadCountValue()), expected);
    // Written back as it came: a real stays a real.
    QCOMPARE(QByteArray::fromStdString(item.toJson().at("unread_count").dump()), written);
}

void TestNotificationRecords::roundTrip()
{
    const auto response = NotificationResponse::fromJson(parse(reply));
    const auto json = response.toJson();
    // Equality of the records does not depend on key order, which is why the order is checked
    // separately below.
    QVERIFY(NotificationResponse::fromJson(json) == response);
    // Keys in the reply's order.
    std::vector<std::string> keys;
    for (const auto &[key, value] : json.at("data").at("notifications").at(0).items())
        keys.push_back(key);
    // Holds only while Json keeps insertion order; an object sorted by key would begin with
    // created_at.
    const std::vector<std::string> expected = {"id", "notification_id", "user_id", "is_read", "read_at", "sent_at",
                                               "created_at", "updated_at", "subject", "message",
                                               "notification_date"};
    QCOMPARE(keys, expected);
}

// Supplies a main() without a GUI application. The .moc include after it is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestNotificationRecords)
#include "tst_notification_records.moc"
