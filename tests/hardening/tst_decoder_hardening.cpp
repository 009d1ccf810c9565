// Replies nested far deeper than any record of the service: copying, writing
// or comparing such a value recursed once per level and overflowed the stack.
// They are now refused where they are read, with the decoders' own failures,
// and the app goes on.

#include "ServiceTestEnvironment.h"
#include "ServiceEnvelope.h"
#include "ScriptedReply.h"

#include "common/ApiResponseException.h"
#include "common/RestApiStatus.h"
#include "controllers/booking/SeatLayouts.h"
#include "controllers/settings/SettingController.h"
#include "models/CountryWiseAreaModel.h"
#include "models/FindTicketListModel.h"
#include "models/JsonRead.h"
#include "models/NotificationResponse.h"
#include "models/Offer.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "repository/HttpResponse.h"

#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

Q_DECLARE_METATYPE(std::function<void(const Json &)>)

namespace {

// A list nested `levels` deep; copying twenty thousand levels
// already overflowed an 8 MB stack.
QByteArray nested(std::size_t levels)
{
    return QByteArray(qsizetype(levels), '[') + QByteArray(qsizetype(levels), ']');
}

constexpr std::size_t hostileDepth = 50000;

// nlohmann's own parser has no depth limit and does not recurse, so a test
// can hold such a value; what the app then did with it was the fault.
Json parsedWith(const QByteArray &before, const QByteArray &value, const QByteArray &after)
{
    const QByteArray text = before + value + after;
    return Json::parse(text.constBegin(), text.constEnd());
}

} // namespace

class TestDecoderHardening : public QObject
{
    Q_OBJECT

private slots:
    void depthIsCountedOnTextAndValue_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("depth");
        QTest::newRow("scalar") << QByteArray("12.0") << 0;
        QTest::newRow("empty list") << QByteArray("[]") << 1;
        QTest::newRow("envelope") << QByteArray("{\"data\":[{\"points\":[{\"id\":\"1\"}]}]}") << 5;
        QTest::newRow("brackets inside a text") << QByteArray("{\"a\":\"[[[{{\\\"[[[\"}") << 1;
        QTest::newRow("escaped quote then brackets") << QByteArray("[\"\\\\\",[]]") << 2;
    }

    void depthIsCountedOnTextAndValue()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, depth);
        QCOMPARE(JsonRead::nestingDepth(std::string_view(text.constData(), std::size_t(text.size()))),
                 std::size_t(depth));
        QCOMPARE(JsonRead::nestingDepth(Json::parse(text.constBegin(), text.constEnd())), std::size_t(depth));
    }

    void decodeBodyRefusesAHostileNesting()
    {
        const HttpResponse deep(200, nested(hostileDepth));
        try {
            (void)RestApiStatus::decodeBody(deep, u"trips"_s);
            QFAIL("a reply nested 50000 levels deep was decoded");
        } catch (const ApiResponseException &e) {
            QCOMPARE(e.message(), u"Could not read server response (HTTP 200). Please try again."_s);
        }
        // The deepest nesting still read is far beyond any real record.
        const auto limit = JsonRead::maxNestingDepth;
        const Json atLimit = RestApiStatus::decodeBody(HttpResponse(200, nested(limit)), u"x"_s);
        QCOMPARE(JsonRead::nestingDepth(atLimit), limit);
        QVERIFY_THROWS_EXCEPTION(ApiResponseException,
                                 RestApiStatus::decodeBody(HttpResponse(200, nested(limit + 1)), u"x"_s));
    }

    // Each record keeps some values as decoded; a hostile one under such a
    // key fails that record like any value of the wrong kind.
    void recordsRefuseAValueTheyWouldHaveToCopy_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<std::function<void(const Json &)>>("decode");

        const auto trip = [](const Json &j) { (void)FindTicketListModel::fromJson(j); };
        QTest::newRow("trip stoppage_stand") << QByteArray("{\"id\":\"1\",\"stoppage_stand\":") << QByteArray("}")
                                             << std::function<void(const Json &)>(trip);
        QTest::newRow("trip roundTripDiscount") << QByteArray("{\"id\":\"1\",\"roundTripDiscount\":") << QByteArray("}")
                                                << std::function<void(const Json &)>(trip);
        QTest::newRow("fare discountAmount") << QByteArray("{\"seatclass_price\":[{\"discountAmount\":")
                                             << QByteArray("}]}") << std::function<void(const Json &)>(trip);
        QTest::newRow("location uniqueid")
            << QByteArray("{\"id\":\"1\",\"name\":\"Cairo\",\"uniqueid\":") << QByteArray("}")
            << std::function<void(const Json &)>([](const Json &j) { (void)CountryWiseAreaModel::fromJson(j); });
        QTest::newRow("offer company contact_number")
            << QByteArray("{\"code\":\"X\",\"companies\":[{\"contact_number\":") << QByteArray("}]}")
            << std::function<void(const Json &)>([](const Json &j) { (void)Offer::fromJson(j); });
        QTest::newRow("notification read_at")
            << QByteArray("{\"data\":{\"notifications\":[{\"id\":\"1\",\"read_at\":") << QByteArray("}]}}")
            << std::function<void(const Json &)>([](const Json &j) { (void)NotificationResponse::fromJson(j); });
    }

    void recordsRefuseAValueTheyWouldHaveToCopy()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(std::function<void(const Json &)>, decode);
        const Json hostile = parsedWith(before, nested(hostileDepth), after);
        QVERIFY_THROWS_EXCEPTION(nlohmann::json::type_error, decode(hostile));
        // A value of an ordinary depth under the same key is still kept.
        decode(parsedWith(before, nested(3), after));
    }

    void keysNoRecordReadsAndTextFormsNeverCopyTheValue()
    {
        const Json unread = parsedWith("{\"id\":\"7\",\"extra\":", nested(hostileDepth), "}");
        QCOMPARE(FindTicketListModel::fromJson(unread).tripId, std::optional<QString>(u"7"_s));
        // Ids are read in any form; a hostile one reads as a placeholder text.
        const Json id = parsedWith("{\"id\":", nested(hostileDepth), "}");
        QCOMPARE(FindTicketListModel::fromJson(id).tripId, std::optional<QString>(u"(nested too deeply)"_s));
        QCOMPARE(JsonRead::textForm(Json::parse("[[1]]")), u"[[1]]"_s);
    }

    void seatPlansRefuseAHostileNesting()
    {
        const QByteArray start = "{\"status\":\"success\",\"response\":200,\"layout\":\"2-2\",\"seatlayout\":[[{\"seatNumber\":\"1\",\"x\":";
        const QByteArray body = start + nested(hostileDepth) + "}]]}";
        const SeatLayouts::Reply reply = SeatLayouts::readReply(body);
        QCOMPARE(int(reply.outcome), int(SeatLayouts::Reply::Outcome::ServerError));
        QVERIFY(reply.rows.empty());
        QVERIFY(reply.message.contains(u"nested too deeply"_s));

        // The same plan handed over already parsed: the generators refuse the cell.
        const Json parsed = Json::parse(body.constBegin(), body.constEnd());
        for (const auto &result : {SeatLayouts::generate2x2BusLayout(parsed), SeatLayouts::_generate1x2Layout(parsed),
                                   SeatLayouts::_generate2x1CustomLayout(parsed), SeatLayouts::_generate1x1Layout(parsed),
                                   SeatLayouts::_generate4x1Layout(parsed)}) {
            QVERIFY(!result.ok());
            QVERIFY(result.rows.empty());
        }
        // An ordinary plan still builds.
        const SeatLayouts::Reply fine = SeatLayouts::readReply(start + "[1]}]]}");
        QCOMPARE(int(fine.outcome), int(SeatLayouts::Reply::Outcome::NewPlan));
    }

    // Over HTTP: the settings and the text table are read by the settings
    // controller itself and written to the cache; a hostile reply is logged
    // and neither applied nor cached, and a good one afterwards is.
    void settingsLoadSurvivesAHostileReply()
    {
        ServiceTestEnvironment env;
        const QByteArray hostile = "{\"status\":\"success\",\"response\":200,\"data\":{\"apptitle\":\"X\",\"extra\":"
            + nested(hostileDepth) + "}}";
        env.service().script(u"GET"_s, u"website/seetings"_s, ScriptedReply::raw(200, hostile, "application/json"));
        env.service().script(u"GET"_s, u"website/settings"_s, ScriptedReply::raw(200, hostile, "application/json"));
        env.service().script(u"GET"_s, u"localize/strings?app=true"_s,
                             ScriptedReply::raw(200, hostile, "application/json"));
        SettingController controller;
        bool done = false;
        controller.appSettingsCTR([&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
        done = false;
        controller.appLanguagesSettingsCTR([&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
        QVERIFY(!Platform::preferences().getString(QLatin1StringView(SettingController::cacheKey)));
        QVERIFY(!Platform::preferences().getString(QLatin1StringView(SettingController::languageKey)));
        QVERIFY(!controller.settings().apptitle);
        QVERIFY(env.logContains(u"levels deep"_s));

        env.service().clearScripts();
        done = false;
        controller.appSettingsCTR([&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
        QVERIFY(controller.settings().apptitle.has_value());
        QVERIFY(Platform::preferences().getString(QLatin1StringView(SettingController::cacheKey)).has_value());
    }
};

QTEST_GUILESS_MAIN(TestDecoderHardening)
#include "tst_decoder_hardening.moc"
