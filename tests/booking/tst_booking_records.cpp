// The stand, point and passenger records: what they read, what they refuse
// and what they write back.

#include "models/Member.h"
#include "models/StandDroppingBoardModel.h"
#include "models/StandLocationModel.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// Lets Json be a column type for addColumn and QFETCH. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Json)

namespace {

// The record read from `json` and written back; a failure as "fails".
template <typename Record>
QString roundTrip(const Json &json)
{
    try {
        // The dump is compact and compared as text, so the order in which toJson writes its keys
        // is checked too.
        return QString::fromStdString(Record::fromJson(json).toJson().dump());
    } catch (const Json::type_error &) {
        // Only a wrong JSON type becomes this word; an exception of another kind is not caught
        // here and would fail the test.
        return u"fails"_s;
    }
}

using RoundTrip = QString (*)(const Json &);

} // namespace

// Has to follow the alias it names, and makes the function pointer usable as a test column.
Q_DECLARE_METATYPE(RoundTrip)

class TestBookingRecords : public QObject
{
    Q_OBJECT

private slots:
    void readAndWrite_data()
    {
        QTest::addColumn<RoundTrip>("record");
        QTest::addColumn<Json>("input");
        QTest::addColumn<QString>("written");

        // A test column cannot hold a type, so each record type is chosen through a pointer to its
        // own instance of roundTrip.
        const RoundTrip stand = &roundTrip<StandLocationModel>;
        const RoundTrip point = &roundTrip<StandDroppingBoardModel>;
        const RoundTrip member = &roundTrip<Member>;

        // The input has its keys in another order and an extra city: the output follows the
        // record's own order and drops the unknown key.
        QTest::newRow("stand, all keys")
            << stand
            << Json{{"name", "Ramses Square"}, {"id", "102"}, {"created_at", "2024-02-01 09:00:00"},
                    {"updated_at", nullptr}, {"deleted_at", nullptr}, {"city", "Cairo"}}
            << uR"({"id":"102","name":"Ramses Square","created_at":"2024-02-01 09:00:00","updated_at":null,"deleted_at":null})"_s;
        // Missing keys are accepted and written back as null, not left out.
        QTest::newRow("stand, empty object") << stand << Json::object()
                                             << uR"({"id":null,"name":null,"created_at":null,"updated_at":null,"deleted_at":null})"_s;
        // Numbers are not converted to text: 102 fails where "102" is read.
        QTest::newRow("stand, numeric id") << stand << Json{{"id", 102}} << u"fails"_s;
        // Even an empty array is refused, while an empty object is a valid record.
        QTest::newRow("stand, not an object") << stand << Json::array() << u"fails"_s;

        QTest::newRow("point, all keys")
            << point
            << Json{{"id", "b201"}, {"trip_id", "2"}, {"stand_id", "101"}, {"time", "7:00 AM"}, {"type", "boarding"},
                    {"detail", "Gate 3"}, {"created_at", nullptr}, {"updated_at", nullptr}, {"deleted_at", nullptr}}
            << uR"({"id":"b201","trip_id":"2","stand_id":"101","time":"7:00 AM","type":"boarding","detail":"Gate 3","created_at":null,"updated_at":null,"deleted_at":null})"_s;
        QTest::newRow("point, only a stand") << point << Json{{"stand_id", "101"}}
                                             << uR"({"id":null,"trip_id":null,"stand_id":"101","time":null,"type":null,"detail":null,"created_at":null,"updated_at":null,"deleted_at":null})"_s;
        QTest::newRow("point, numeric stand") << point << Json{{"stand_id", 101}} << u"fails"_s;
        QTest::newRow("point, boolean detail") << point << Json{{"detail", true}} << u"fails"_s;

        QTest::newRow("member, all keys")
            << member
            << Json{{"ticketEmail", "mariam@example.com"}, {"age", "31"}, {"mobile", "01001234567"},
                    {"name", "Mariam Adel"}, {"id", "1733400000000"}}
            << uR"({"id":"1733400000000","name":"Mariam Adel","mobile":"01001234567","age":"31","ticketEmail":"mariam@example.com"})"_s;
        // An explicit null and an absent key end up the same: age and mobile are both written as
        // null.
        QTest::newRow("member, nulls") << member << Json{{"name", "Omar"}, {"age", nullptr}}
                                       << uR"({"id":null,"name":"Omar","mobile":null,"age":null,"ticketEmail":null})"_s;
        QTest::newRow("member, numeric age") << member << Json{{"name", "Omar"}, {"age", 31}} << u"fails"_s;
    }

    void readAndWrite()
    {
        QFETCH(RoundTrip, record);
        QFETCH(Json, input);
        QFETCH(QString, written);
        QCOMPARE(record(input), written);
    }

    void writtenRecordsReadBackTheSame()
    {
        // The age is left unset on purpose, to show that an empty field survives being written as
        // null and read again.
        const Member member{u"7"_s, u"Mariam Adel"_s, u"01001234567"_s, {}, u"m@example.com"_s};
        QCOMPARE(Member::fromJson(member.toJson()), member);
        StandDroppingBoardModel point;
        // Only three fields are set; the others must come back empty for the records to be equal.
        point.id = u"d1"_s;
        point.standId = u"122"_s;
        point.time = u"10:00 AM"_s;
        QCOMPARE(StandDroppingBoardModel::fromJson(point.toJson()), point);
    }
};

QTEST_GUILESS_MAIN(TestBookingRecords)
#include "tst_booking_records.moc"
