// The trip record of a trip-search answer and its fares, points and rules.

#include "ModelTestUtil.h"
#include "models/FindTicketListModel.h"
#include "platform/DebugLog.h"

#include <QTest>
#include <map>

using namespace Qt::StringLiterals;
using Json = FindTicketListModel::Json;
using ModelTestUtil::failureOf;
using ModelTestUtil::none;
using ModelTestUtil::parse;
using ModelTestUtil::toVariant;

namespace {

// Decodes one trip from literal JSON text. Nothing is caught here, so a row whose trip must be
// refused goes through failureOf() instead.
FindTicketListModel trip(const QByteArray &text)
{
    return FindTicketListModel::fromJson(parse(text));
}

// Captures the debug log for as long as it lives.
class LogCapture
{
public:
    // The sink writes into this object through the captured pointer, so the capture must stay
    // where it was built. `lines` is declared before `m_id` and therefore already exists when
    // addSink() runs; swapping the two members would break that order.
    LogCapture() : m_id(DebugLog::addSink([this](const QString &line) { lines.append(line); })) {}
    // The destructor body runs before the members are destroyed, so the sink is gone before
    // `lines` is.
    ~LogCapture() { DebugLog::removeSink(m_id); }
    QStringList lines;

private:
    // Handle returned by addSink(), needed to take out this sink again.
    int m_id;
};

// What the trip search does with a reply: one record per element it can read,
// in the reply's order; an element that fails is skipped.
std::vector<FindTicketListModel> decodeTrips(const Json &reply, int *skipped)
{
    // `*skipped` is only incremented, never reset, so the caller has to start it at zero. The
    // result holds just the readable trips, which means that an index in it can differ from the
    // index in the reply.
    std::vector<FindTicketListModel> trips;
    // The lookup of "data" stands outside the try block: a reply without that key, or one that is
    // no object, ends the whole call with an exception instead of counting as a skipped trip.
    for (const auto &element : reply.at("data")) {
        try {
            // The record is complete before push_back() starts, so an element that throws leaves
            // no partial entry behind.
            trips.push_back(FindTicketListModel::fromJson(element));
        } catch (const Json::type_error &) {
            // Only a type error counts as an unreadable trip. Another kind of exception leaves the
            // function and ends the test.
            ++*skipped;
        }
    }
    return trips;
}

} // namespace

// Qt Test runs the private slots and feeds each test from the slot of the same name with `_data`
// appended. A new test has to be declared here as well as defined, and its data slot must keep
// that naming, or its rows are not used.
class TestTripRecords : public QObject
{
    Q_OBJECT

private slots:
    void tripIds_data();
    void tripIds();
    void subtripIds_data();
    void subtripIds();
    void textFormFields_data();
    void textFormFields();
    void keptAsDecoded_data();
    void keptAsDecoded();
    void seatClassFares_data();
    void seatClassFares();
    void seatClassDirectConstruction();
    void subLists_data();
    void subLists();
    void busImages_data();
    void busImages();
    void tripPointStandId();
    void failures_data();
    void failures();
    void toJsonLeavesOutAlternativeKeys();
    void goldenTrip();
    void capturedReply();
    void roundTrip();
};

// The rows separate three values: `tripid` prefers the key "tripid", `preferredTripId` prefers
// "trip_id", and each takes the other key when its own is absent or null. effectiveTripId() is
// then the trimmed `preferredTripId`, or nothing if that is blank.
void TestTripRecords::tripIds_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QVariant>("tripid");
    QTest::addColumn<QVariant>("preferredTripId");
    QTest::addColumn<QVariant>("effectiveTripId");

    QTest::newRow("only trip_id, a number") << R"({"trip_id": 87})"_ba
                                            << QVariant(u"87"_s) << QVariant(u"87"_s) << QVariant(u"87"_s);
    QTest::newRow("only tripid") << R"({"tripid": "88"})"_ba
                                 << QVariant(u"88"_s) << QVariant(u"88"_s) << QVariant(u"88"_s);
    // With both keys present each field keeps its own, "A1" and "B2", and the effective id follows
    // "trip_id", giving "B2".
    QTest::newRow("both, different values") << R"({"tripid": "A1", "trip_id": "B2"})"_ba
                                            << QVariant(u"A1"_s) << QVariant(u"B2"_s) << QVariant(u"B2"_s);
    QTest::newRow("trip_id null falls back") << R"({"trip_id": null, "tripid": 88})"_ba
                                             << QVariant(u"88"_s) << QVariant(u"88"_s) << QVariant(u"88"_s);
    // Only null or absence triggers the fallback. Three spaces are a value, so they are kept in
    // `preferredTripId`, trim to nothing, and the usable "88" in `tripid` is not tried.
    QTest::newRow("blank trip_id does not fall back") << R"({"tripid": "88", "trip_id": "   "})"_ba
                                                      << QVariant(u"88"_s) << QVariant(u"   "_s) << none;
    QTest::newRow("padded trip_id is trimmed") << R"({"trip_id": " 87\t"})"_ba
                                               << QVariant(u" 87\t"_s) << QVariant(u" 87\t"_s) << QVariant(u"87"_s);
    // A number becomes text in its JSON form, so 87.0 gives "87.0" and is a different id from the
    // "87" of the integer 87.
    QTest::newRow("real keeps its point") << R"({"trip_id": 87.0})"_ba
                                          << QVariant(u"87.0"_s) << QVariant(u"87.0"_s) << QVariant(u"87.0"_s);
    // The record's own "id" does not stand in for a trip id, unlike the subtrip id below.
    QTest::newRow("neither key") << R"({"id": 412})"_ba << none << none << none;
}

void TestTripRecords::tripIds()
{
    QFETCH(QByteArray, object);
    QFETCH(QVariant, tripid);
    QFETCH(QVariant, preferredTripId);
    QFETCH(QVariant, effectiveTripId);

    const auto t = trip(object);
    // The stored fields are compared with their padding; trimming belongs to effectiveTripId()
    // alone.
    QCOMPARE(toVariant(t.tripid), tripid);
    QCOMPARE(toVariant(t.preferredTripId), preferredTripId);
    QCOMPARE(toVariant(t.effectiveTripId()), effectiveTripId);
}

// Three spellings of the key feed one field, in the order "subtrip_id", "subtripId", "subtripid",
// and the first that is not null wins. effectiveSubtripId() trims that value and, if nothing is
// left, tries the trimmed "id".
void TestTripRecords::subtripIds_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QVariant>("subtripId");
    QTest::addColumn<QVariant>("effectiveSubtripId");

    QTest::newRow("subtrip_id, a number") << R"({"id": 412, "subtrip_id": 1203})"_ba
                                          << QVariant(u"1203"_s) << QVariant(u"1203"_s);
    // The keys are sent in reverse order of preference, so a decoder that simply took the first or
    // the last one in the object would not get "1" by following preference.
    QTest::newRow("subtrip_id before subtripId before subtripid")
        << R"({"subtripid": "3", "subtripId": "2", "subtrip_id": "1"})"_ba << QVariant(u"1"_s) << QVariant(u"1"_s);
    QTest::newRow("null subtrip_id falls back to subtripId")
        << R"({"subtrip_id": null, "subtripId": "2", "subtripid": "3"})"_ba << QVariant(u"2"_s) << QVariant(u"2"_s);
    QTest::newRow("subtripid alone, padded") << R"({"subtripid": " 1207 "})"_ba
                                             << QVariant(u" 1207 "_s) << QVariant(u"1207"_s);
    // A blank value does fall back here, in contrast to the trip id: "   " stays in `subtripId`,
    // while the effective id becomes "412" from the numeric id.
    QTest::newRow("blank subtrip_id uses the numeric id") << R"({"id": 412, "subtrip_id": "   "})"_ba
                                                          << QVariant(u"   "_s) << QVariant(u"412"_s);
    QTest::newRow("no subtrip key uses the padded id") << R"({"id": " 9 "})"_ba << none << QVariant(u"9"_s);
    // An empty text still counts as present, so `subtripId` is an empty text rather than missing.
    // With the id blank too, the effective id has no source left and is none.
    QTest::newRow("blank subtrip and blank id") << R"({"id": " ", "subtrip_id": ""})"_ba
                                                << QVariant(QString()) << none;
    QTest::newRow("no subtrip key and no id") << R"({"trip_id": 87})"_ba << none << none;
}

void TestTripRecords::subtripIds()
{
    QFETCH(QByteArray, object);
    QFETCH(QVariant, subtripId);
    QFETCH(QVariant, effectiveSubtripId);

    const auto t = trip(object);
    QCOMPARE(toVariant(t.subtripId), subtripId);
    QCOMPARE(toVariant(t.effectiveSubtripId()), effectiveSubtripId);
}

// Covers fields that turn numbers into text, counts that stay integers, and texts taken as sent.
// The `field` column picks the member to compare through the getter table in textFormFields().
void TestTripRecords::textFormFields_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    // The free seat count is a text that is always set: absent and null both give "0", so callers
    // need not handle a missing value.
    QTest::newRow("free seats absent") << R"({})"_ba << u"availableSeat"_s << QVariant(u"0"_s);
    QTest::newRow("free seats null") << R"({"available_seat": null})"_ba << u"availableSeat"_s << QVariant(u"0"_s);
    QTest::newRow("free seats number") << R"({"available_seat": 17})"_ba << u"availableSeat"_s << QVariant(u"17"_s);
    QTest::newRow("free seats text") << R"({"available_seat": "4"})"_ba << u"availableSeat"_s << QVariant(u"4"_s);
    QTest::newRow("free seats real") << R"({"available_seat": 3.0})"_ba << u"availableSeat"_s << QVariant(u"3.0"_s);
    // For the company the key without underscore comes first, so the number 2 wins over "3" and is
    // stored as the text "2".
    QTest::newRow("companyId first") << R"({"company_id": "3", "companyId": 2})"_ba << u"companyId"_s
                                     << QVariant(u"2"_s);
    QTest::newRow("company_id when companyId null") << R"({"companyId": null, "company_id": "3"})"_ba
                                                    << u"companyId"_s << QVariant(u"3"_s);
    QTest::newRow("no company id") << R"({"company": "2"})"_ba << u"companyId"_s << none;
    QTest::newRow("own id, a number") << R"({"id": 412})"_ba << u"tripId"_s << QVariant(u"412"_s);
    // This date accepts a number and stores its digits as text; a number sent as "start_time"
    // makes the trip fail instead, as failures() checks.
    QTest::newRow("journey date, any kind") << R"({"journeydate": 20240514})"_ba << u"journeydate"_s
                                            << QVariant(u"20240514"_s);
    QTest::newRow("journey date absent") << R"({})"_ba << u"journeydate"_s << none;
    QTest::newRow("review count") << R"({"totalreview": 128})"_ba << u"totalreview"_s << QVariant(qint64(128));
    QTest::newRow("booking count null") << R"({"totalbooking": null})"_ba << u"totalbooking"_s << none;
    QTest::newRow("strict text kept as sent") << R"({"start_time": "8:30 AM"})"_ba << u"startTime"_s
                                              << QVariant(u"8:30 AM"_s);
}

void TestTripRecords::textFormFields()
{
    QFETCH(QByteArray, object);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    using Getter = std::function<QVariant(const FindTicketListModel &)>;
    // The table holds functions, not values, so it can be built once and applied to each row's
    // trip. at() throws for a name that is not listed, so a misspelled `field` cannot pass
    // unnoticed; a new field name in the rows needs an entry here.
    static const std::map<QString, Getter> fields = {
        {u"availableSeat"_s, [](const auto &t) { return QVariant(t.availableSeat); }},
        {u"companyId"_s, [](const auto &t) { return toVariant(t.companyId); }},
        {u"tripId"_s, [](const auto &t) { return toVariant(t.tripId); }},
        {u"journeydate"_s, [](const auto &t) { return toVariant(t.journeydate); }},
        {u"totalreview"_s, [](const auto &t) { return toVariant(t.totalreview); }},
        {u"totalbooking"_s, [](const auto &t) { return toVariant(t.totalbooking); }},
        {u"startTime"_s, [](const auto &t) { return toVariant(t.startTime); }},
    };
    QCOMPARE(fields.at(field)(trip(object)), expected);
}

// These two fields keep the JSON value itself, whatever its kind, because the kind varies between
// replies. The expected columns hold the printed value, and "null" stands for a missing one.
void TestTripRecords::keptAsDecoded_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QByteArray>("discount");
    QTest::addColumn<QByteArray>("stops");

    // A null under the first key counts as absent, so the 7 under the second key is taken.
    QTest::newRow("null discount beside a number") << R"({"roundTripDiscount": null, "round_trip_discount": 7})"_ba
                                                   << "7"_ba << "null"_ba;
    QTest::newRow("first discount key wins") << R"({"roundTripDiscount": 10, "round_trip_discount": 5})"_ba
                                             << "10"_ba << "null"_ba;
    QTest::newRow("text discount stays text") << R"({"round_trip_discount": "7.5"})"_ba << "\"7.5\""_ba
                                              << "null"_ba;
    // Zero is a value and not a missing discount, and its decimal point survives printing.
    QTest::newRow("real zero discount stays real") << R"({"roundTripDiscount": 0.0})"_ba << "0.0"_ba << "null"_ba;
    QTest::newRow("stops as a list") << R"({"stoppage_stand": [{"id": 1}, "Tanta"]})"_ba << "null"_ba
                                     << R"([{"id":1},"Tanta"])"_ba;
    QTest::newRow("stops as an object") << R"({"stoppage_stand": {"1": "Cairo"}})"_ba << "null"_ba
                                        << R"({"1":"Cairo"})"_ba;
    QTest::newRow("stops as a text") << R"({"stoppage_stand": "Cairo,Tanta"})"_ba << "null"_ba
                                     << "\"Cairo,Tanta\""_ba;
    // A false is kept as false; a check by truthiness would lose it and give null.
    QTest::newRow("stops as a truth value") << R"({"stoppage_stand": false})"_ba << "null"_ba << "false"_ba;
}

void TestTripRecords::keptAsDecoded()
{
    QFETCH(QByteArray, object);
    QFETCH(QByteArray, discount);
    QFETCH(QByteArray, stops);

    const auto t = trip(object);
    // Compared as printed, so an integer cannot pass for a real or a text.
    QCOMPARE(QByteArray::fromStdString(t.roundTripDiscount.dump()), discount);
    // A missing value is a JSON null here, not an empty optional, so dump() works without a prior
    // check.
    QCOMPARE(QByteArray::fromStdString(t.stoppageStand.dump()), stops);
}

// Discount and final fare accept numbers as well as texts and are stored as text, while "fare"
// must be sent as a text.
void TestTripRecords::seatClassFares_data()
{
    QTest::addColumn<QByteArray>("fare");
    QTest::addColumn<QVariant>("discountAmount");
    QTest::addColumn<QVariant>("finalFare");

    QTest::newRow("numbers become texts") << R"({"fare": "250", "discountAmount": 40, "FinalFare": 210})"_ba
                                          << QVariant(u"40"_s) << QVariant(u"210"_s);
    // The text becomes "0.0", which is not equal to "0", so the last comparison in
    // seatClassFares() comes out as true for this row.
    QTest::newRow("real zero discount keeps its point") << R"({"discountAmount": 0.0, "FinalFare": 250})"_ba
                                                        << QVariant(u"0.0"_s) << QVariant(u"250"_s);
    QTest::newRow("text zero discount") << R"({"discountAmount": "0", "FinalFare": "250"})"_ba
                                        << QVariant(u"0"_s) << QVariant(u"250"_s);
    // Absent or null gives the four-letter text "null", not an empty optional. Code that reads
    // these two fields has to expect that word where a number might be.
    QTest::newRow("absent discount and fare read null") << R"({"fare": "250"})"_ba
                                                        << QVariant(u"null"_s) << QVariant(u"null"_s);
    QTest::newRow("null discount and fare read null") << R"({"discountAmount": null, "FinalFare": null})"_ba
                                                      << QVariant(u"null"_s) << QVariant(u"null"_s);
    QTest::newRow("real final fare") << R"({"FinalFare": 359.5})"_ba << QVariant(u"null"_s)
                                     << QVariant(u"359.5"_s);
}

void TestTripRecords::seatClassFares()
{
    QFETCH(QByteArray, fare);
    QFETCH(QVariant, discountAmount);
    QFETCH(QVariant, finalFare);

    Json json = Json::object();
    // The fare object is wrapped as the only element of a list, since the trip accepts fares only
    // in that form and the fare is decoded through the trip here.
    json["seatclass_price"] = Json::array({parse(fare)});
    const auto t = FindTicketListModel::fromJson(json);
    // QVERIFY leaves the test function on failure, so the optional is dereferenced below only when
    // it is set.
    QVERIFY(t.seatclassPrice);
    QCOMPARE(t.seatclassPrice->size(), 1u);
    const auto &price = t.seatclassPrice->front();
    QCOMPARE(toVariant(price.discountAmount), discountAmount);
    QCOMPARE(toVariant(price.finalFare), finalFare);
    // The trip card decides on a discount by comparing with the text "0".
    QCOMPARE(price.discountAmount != u"0"_s, discountAmount != QVariant(u"0"_s));
}

// Values built in code skip the decoding rules. Empty texts are written as "", unset ones as JSON
// null, and the text "null" that decoding gives a missing discount or final fare does not appear.
void TestTripRecords::seatClassDirectConstruction()
{
    const SeatClassPrice blank{QString(), QString(), QString(), QString(), QString()};
    QCOMPARE(QByteArray::fromStdString(blank.toJson().dump()),
             R"({"seatClass":"","seatClassId":"","fare":"","discountAmount":"","FinalFare":""})"_ba);
    const SeatClassPrice unset;
    QCOMPARE(QByteArray::fromStdString(unset.toJson().dump()),
             R"({"seatClass":null,"seatClassId":null,"fare":null,"discountAmount":null,"FinalFare":null})"_ba);
}

// All four lists follow the same rules, so the same eight cases run for each key. A missing list
// and an empty one are kept apart by the sizes -1 and 0.
void TestTripRecords::subLists_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value"); // empty: key absent
    QTest::addColumn<int>("expectedSize"); // -1: no list, -2: the trip fails

    const char *keys[] = {"seatclass_price", "cancelation_policy", "pickup_points", "drop_points"};
    for (const char *key : keys) {
        // The explicit reference return type lets the columns be streamed into the row that Qt
        // Test owns; plain deduction would try to copy it. The key in the row name keeps names
        // distinct across the four passes.
        const auto row = [key](const char *what) -> QTestData & { return QTest::addRow("%s %s", key, what); };
        row("absent") << QString::fromLatin1(key) << QByteArray() << -1;
        row("null") << QString::fromLatin1(key) << "null"_ba << -1;
        row("empty list") << QString::fromLatin1(key) << "[]"_ba << 0;
        row("two objects") << QString::fromLatin1(key) << "[{}, {}]"_ba << 2;
        row("one object, not a list") << QString::fromLatin1(key) << "{}"_ba << -2;
        row("list holding a text") << QString::fromLatin1(key) << R"([{}, "x"])"_ba << -2;
        // Null is accepted in place of a list but not as an element of one.
        row("list holding null") << QString::fromLatin1(key) << "[null]"_ba << -2;
        // The value is a JSON text that happens to contain brackets; it is not parsed a second
        // time, so the trip fails.
        row("a text") << QString::fromLatin1(key) << R"("[]")"_ba << -2;
    }
}

void TestTripRecords::subLists()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(int, expectedSize);

    // Starting from an empty object keeps the "absent" rows valid: a trip without any keys
    // decodes, and only the list under test can cause a failure.
    Json json = Json::object();
    if (!value.isEmpty())
        json[key.toStdString()] = parse(value);

    // Declared outside the lambda so the decoded trip outlives it. It stays empty when fromJson()
    // throws.
    std::optional<FindTicketListModel> t;
    const auto failure = failureOf([&] { t = FindTicketListModel::fromJson(json); });
    QCOMPARE(failure.has_value(), expectedSize == -2);
    if (failure) {
        QVERIFY2(failure->contains(key), qPrintable(*failure));
        // After a failure there is no trip in `t`, so the checks below, which dereference it, must
        // not run.
        return;
    }
    // Each entry is empty for a missing list and holds 0 for an empty one; a plain size would
    // merge the two cases.
    const std::map<QString, std::optional<std::size_t>> sizes = {
        {u"seatclass_price"_s, t->seatclassPrice ? std::optional(t->seatclassPrice->size()) : std::nullopt},
        {u"cancelation_policy"_s, t->cancelationPolicy ? std::optional(t->cancelationPolicy->size()) : std::nullopt},
        {u"pickup_points"_s, t->pickupPoints ? std::optional(t->pickupPoints->size()) : std::nullopt},
        {u"drop_points"_s, t->dropPoints ? std::optional(t->dropPoints->size()) : std::nullopt},
    };
    const auto size = sizes.at(key);
    QCOMPARE(size.has_value(), expectedSize >= 0);
    if (size)
        QCOMPARE(int(*size), expectedSize);
    // A missing list is not written back; an empty one is.
    QCOMPARE(t->toJson().contains(key.toStdString()), expectedSize >= 0);
}

// Unlike the other lists, this one never makes the trip fail in these rows: a value that is no
// list gives an empty result, and elements that are not texts are dropped.
void TestTripRecords::busImages_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QStringList>("expected");

    const QString front = u"https://cdn.example.test/buses/21-front.jpg"_s;
    QTest::newRow("list of addresses") << R"({"bus_images": ["https://cdn.example.test/buses/21-front.jpg"]})"_ba
                                       << QStringList{front};
    QTest::newRow("a text is no list") << R"({"bus_images": "https://cdn.example.test/buses/21-front.jpg"})"_ba
                                       << QStringList();
    QTest::newRow("an object is no list") << R"({"bus_images": {"0": "x"}})"_ba << QStringList();
    QTest::newRow("null") << R"({"bus_images": null})"_ba << QStringList();
    QTest::newRow("absent") << R"({})"_ba << QStringList();
    // Of the four elements 12, the address, null and the object, only the address is kept.
    QTest::newRow("only texts are addresses")
        << R"({"bus_images": [12, "https://cdn.example.test/buses/21-front.jpg", null, {"u": 1}]})"_ba
        << QStringList{front};
}

void TestTripRecords::busImages()
{
    QFETCH(QByteArray, object);
    QFETCH(QStringList, expected);
    const auto t = trip(object);
    QCOMPARE(t.busImages, expected);
    // The key is written as a list even when the input had none or held something else.
    QVERIFY(t.toJson().at("bus_images").is_array());
}

// A point has one stand id, read from "pickid" first and from "dropid" if that is null or absent.
// Its own "id" is not used in its place.
void TestTripRecords::tripPointStandId()
{
    // With "1" and "6" both present the pickup value "1" wins.
    const auto both = TripPoint::fromJson(parse(R"({"id": "31", "pickid": "1", "dropid": "6"})"_ba));
    QCOMPARE(both.standId, u"1"_s);
    const auto dropOnly = TripPoint::fromJson(parse(R"({"id": "41", "pickid": null, "dropid": "6"})"_ba));
    QCOMPARE(dropOnly.standId, u"6"_s);
    QVERIFY(!TripPoint::fromJson(parse(R"({"id": "42"})"_ba)).standId);

    // Written under "dropid" for either kind of point, and read back the same.
    const auto written = both.toJson();
    QCOMPARE(QByteArray::fromStdString(written.dump()),
             R"({"id":"31","time":null,"place":null,"dropid":"1"})"_ba);
    // The written form has no "pickid", so reading it back reaches "1" through the "dropid"
    // fallback and the two points compare equal. Writing the old "dropid" value "6" beside it
    // would not.
    QCOMPARE(TripPoint::fromJson(written), both);
}

// One badly typed field is enough to refuse the whole trip. `mentions` is the part of the message
// that leads to the cause, with the quotes around the key included.
void TestTripRecords::failures_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QString>("mentions");

    QTest::newRow("number as rating") << R"({"id": 1, "rating": 4.2})"_ba << u"\"rating\""_s;
    QTest::newRow("text as review count") << R"({"id": 1, "totalreview": "128"})"_ba << u"\"totalreview\""_s;
    // 12.0 is a whole number but a JSON real, and counts accept only integers.
    QTest::newRow("real as booking count") << R"({"id": 1, "totalbooking": 12.0})"_ba << u"\"totalbooking\""_s;
    QTest::newRow("number as start time") << R"({"id": 1, "start_time": 830})"_ba << u"\"start_time\""_s;
    QTest::newRow("truth value as company name") << R"({"id": 1, "companyName": true})"_ba << u"\"companyName\""_s;
    QTest::newRow("list as vehicle id") << R"({"id": 1, "vehicle_id": ["21"]})"_ba << u"\"vehicle_id\""_s;
    // The first fare is valid and the second is not, so the message has to name the list, the
    // position counted from zero, and the field: [1] is the second element.
    QTest::newRow("number as fare") << R"({"id": 1, "seatclass_price": [{"fare": "1"}, {"fare": 250}]})"_ba
                                    << u"\"seatclass_price\"[1]: \"fare\" must be a text"_s;
    QTest::newRow("number as stand id") << R"({"id": 1, "drop_points": [{"dropid": 6}]})"_ba
                                        << u"\"drop_points\"[0]"_s;
    QTest::newRow("number as rule charges") << R"({"id": 1, "cancelation_policy": [{"charges": 10}]})"_ba
                                            << u"\"charges\""_s;
    QTest::newRow("pickup points as one object") << R"({"id": 1, "pickup_points": {"id": "31"}})"_ba
                                                 << u"\"pickup_points\" must be a list"_s;
    // The outermost value is checked too; a trip wrapped in a list is not unwrapped.
    QTest::newRow("trip that is a list") << R"([{"id": 1}])"_ba << u"a trip must be an object"_s;
    QTest::newRow("trip that is null") << "null"_ba << u"a trip must be an object"_s;
}

void TestTripRecords::failures()
{
    QFETCH(QByteArray, object);
    QFETCH(QString, mentions);

    // Parsing happens before the capture starts, so the captured lines come from the decoding
    // alone.
    const Json json = parse(object);
    LogCapture log;
    const auto failure = failureOf([&] { FindTicketListModel::fromJson(json); });
    QVERIFY(failure);
    QVERIFY2(failure->contains(mentions), qPrintable(*failure));
    // The reason and the offending object reach the debug log before the
    // failure is passed on, so a skipped trip can be found afterwards.
    QCOMPARE(log.lines.size(), 2);
    QVERIFY2(log.lines[0].contains(mentions), qPrintable(log.lines[0]));
    // The second line holds the whole trip as printed, even when the fault sits in a nested fare,
    // point or rule. Together with the count of two this means that nested decoding adds no lines
    // of its own.
    QVERIFY2(log.lines[1].contains(QString::fromStdString(json.dump())), qPrintable(log.lines[1]));
}

// Decoding accepts several spellings of a key, but toJson() writes one. The input uses the
// alternative spellings so that each value has to move to its main key.
void TestTripRecords::toJsonLeavesOutAlternativeKeys()
{
    const auto t = trip(R"({"id": 5, "tripid": "88", "subtripid": "9", "company_id": "3",
                           "round_trip_discount": 5, "journeydate": "2024-05-14", "busStartDate": "x"})"_ba);
    const auto json = t.toJson();
    QCOMPARE(QString::fromStdString(json.at("subtripId").get<std::string>()), u"9"_s);
    QCOMPARE(QString::fromStdString(json.at("companyId").get<std::string>()), u"3"_s);
    // The input has only "tripid"; the fallback filled `preferredTripId`, which is why "trip_id"
    // appears in the output.
    QCOMPARE(QString::fromStdString(json.at("trip_id").get<std::string>()), u"88"_s);
    QCOMPARE(json.at("roundTripDiscount").dump(), "5");
    // Not in the input at all: the default "0" is written like a received value.
    QCOMPARE(QString::fromStdString(json.at("available_seat").get<std::string>()), u"0"_s);
    // Besides the alternative spellings, this names keys that are left out when their value is
    // missing, and the journey date, which is not written although the input has one.
    for (const char *key : {"subtrip_id", "subtripid", "company_id", "round_trip_discount", "journeydate",
                            "busStartDate", "stoppage_stand", "seatclass_price", "cancelation_policy",
                            "pickup_points", "drop_points"})
        QVERIFY2(!json.contains(key), key);
    // Every other field is written, null or not.
    QCOMPARE(json.size(), 55u);
    // at() throws for a missing key, so this shows that the key is present and null. A field added
    // to the output also changes the total checked above.
    QVERIFY(json.at("fleet_id").is_null());
    QVERIFY(json.at("totalreview").is_null());
}

// Compares the full output for the first trip of the stored reply with a stored record, so a
// change to a key or value that no other test names still shows up here.
void TestTripRecords::goldenTrip()
{
    const auto reply = ModelTestUtil::loadJson(u"triplist_reply.json"_s);
    QVERIFY(reply.is_object());
    const auto t = FindTicketListModel::fromJson(reply.at("data").at(0));
    QVERIFY(ModelTestUtil::matchesGolden(t.toJson(), u"trip_record.json"_s));
}

// Runs the decoding loop over a whole reply and checks that one unreadable trip does not cost the
// others. The three remaining trips differ in which keys they send and in what form.
void TestTripRecords::capturedReply()
{
    const auto reply = ModelTestUtil::loadJson(u"triplist_reply.json"_s);
    QVERIFY(reply.is_object());
    LogCapture log;
    int skipped = 0;
    const auto trips = decodeTrips(reply, &skipped);

    // The third trip sends its rating as a number and is the only one lost.
    QCOMPARE(skipped, 1);
    // Two lines are logged per refused trip, so exactly two means that the other trips decoded
    // without a logged failure.
    QCOMPARE(log.lines.size(), 2);
    QVERIFY(log.lines[0].contains(u"\"rating\""_s));
    // Four elements were read and one was dropped, so `trips[2]` is the fourth element of the
    // reply, with id 415.
    QCOMPARE(trips.size(), 3u);
    QCOMPARE(trips[0].tripId, u"412"_s);
    QCOMPARE(trips[1].tripId, u"413"_s);
    QCOMPARE(trips[2].tripId, u"415"_s);

    const auto &express = trips[0];
    QCOMPARE(express.effectiveTripId(), u"87"_s);
    QCOMPARE(express.effectiveSubtripId(), u"1203"_s);
    QCOMPARE(express.companyId, u"2"_s);
    QCOMPARE(express.roundTripDiscount.dump(), "10");
    QCOMPARE(express.availableSeat, u"17"_s);
    QCOMPARE(express.totalreview, 128);
    QCOMPARE(express.startTime, u"8:30 AM"_s);
    QCOMPARE(express.tripBusTypes, u"VIP"_s);
    QVERIFY(!express.deletedAt);
    QCOMPARE(express.busImages.size(), 2);
    QVERIFY(express.stoppageStand.is_array());
    QCOMPARE(express.stoppageStand.size(), 3u);
    QCOMPARE(express.journeydate, u"2024-05-14"_s);
    QVERIFY(express.seatclassPrice && express.seatclassPrice->size() == 2);
    // Sent as a real zero or the same text, it is kept as "0.0"; see seatClassFares_data() for how
    // the forms differ.
    QCOMPARE(express.seatclassPrice->at(0).discountAmount, u"0.0"_s);
    QCOMPARE(express.seatclassPrice->at(0).finalFare, u"250"_s);
    QCOMPARE(express.seatclassPrice->at(1).finalFare, u"359.5"_s);
    QVERIFY(express.pickupPoints && express.dropPoints && express.cancelationPolicy);
    QCOMPARE(express.pickupPoints->at(1).standId, u"2"_s);
    QCOMPARE(express.dropPoints->at(0).standId, u"6"_s);
    QCOMPARE(express.cancelationPolicy->at(1).charges, u"50"_s);

    const auto &standard = trips[1];
    QCOMPARE(standard.effectiveTripId(), u"88"_s);
    QCOMPARE(standard.effectiveSubtripId(), u"1207"_s);
    QCOMPARE(standard.companyId, u"3"_s);
    // The quotes are part of the printed value and show that this discount is a text, where the
    // first trip has the integer 10 and the last one a real.
    QCOMPARE(standard.roundTripDiscount.dump(), "\"7.5\"");
    QCOMPARE(standard.availableSeat, u"4"_s);
    QVERIFY(!standard.totalreview);
    QVERIFY(!standard.rating);
    QVERIFY(standard.busImages.isEmpty());
    QVERIFY(standard.stoppageStand.is_object());
    QVERIFY(!standard.seatclassPrice);
    // The list was sent but is empty, so it is set with no elements, whereas the fares just above
    // are missing altogether.
    QVERIFY(standard.cancelationPolicy && standard.cancelationPolicy->empty());
    QCOMPARE(standard.privacyPolicy, QString());
    QVERIFY(!standard.journeydate);

    const auto &night = trips[2];
    QCOMPARE(night.effectiveTripId(), u"90"_s);
    // This equals the trip's own id, the value effectiveSubtripId() uses when no subtrip id is
    // usable.
    QCOMPARE(night.effectiveSubtripId(), u"415"_s);
    QCOMPARE(night.availableSeat, u"0"_s);
    QVERIFY(night.roundTripDiscount.is_number_float());
    QCOMPARE(night.seatclassPrice->at(0).discountAmount, u"null"_s);
}

// Writing a trip and reading it back must give an equal trip, even if the reply used alternative
// keys or other value kinds, because toJson() writes forms that fromJson() accepts.
void TestTripRecords::roundTrip()
{
    const auto reply = ModelTestUtil::loadJson(u"triplist_reply.json"_s);
    QVERIFY(reply.is_object());
    // decodeTrips() needs a counter; its value is not checked here because capturedReply() does
    // that.
    int skipped = 0;
    const auto trips = decodeTrips(reply, &skipped);
    // Without this check an empty result would skip the loop and the test would pass having
    // compared nothing.
    QVERIFY(!trips.empty());
    for (const auto &original : trips) {
        const auto back = FindTicketListModel::fromJson(original.toJson());
        auto expected = original;
        expected.journeydate.reset(); // not written
        // The printed forms are compared first since a mismatch there shows the text. The
        // comparison of the records that follows also covers what is not printed, such as the
        // journey date cleared above.
        QCOMPARE(back.toJson().dump(), expected.toJson().dump());
        QVERIFY(back == expected);
    }
}

// Runs the tests without a GUI application, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTripRecords)
#include "tst_trip_records.moc"
