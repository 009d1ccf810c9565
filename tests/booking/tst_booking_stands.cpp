// Bus stands and a trip's boarding and dropping points: the three requests
// against the local booking service, and the points a chosen trip brings.

#include "BookingTestSupport.h"
#include "ServiceTestEnvironment.h"

#include "controllers/booking/BookingFlowHelper.h"
#include "platform/Navigator.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace BookingTestSupport;

namespace {

// The status text follows the response field, not the HTTP status. The two can be set apart: the
// 201 row below sends HTTP 201 around an envelope that says 200.
Json envelope(Json data, int response = 200)
{
    return {{"status", response == 200 ? "success" : "error"}, {"response", response}, {"message", "x"}, {"data", data}};
}

// The id is text, as the model expects. A row that needs an unreadable stand writes its JSON by
// hand with a numeric id instead.
Json standJson(const char *id, const char *name)
{
    return {{"id", id}, {"name", name}, {"created_at", nullptr}, {"updated_at", nullptr}, {"deleted_at", nullptr}};
}

// Runs a stand request and waits until its reply has been handled.
template <typename Request>
bool run(BookingController &controller, Request request)
{
    // The spy is local to each call, so signals of earlier requests cannot satisfy this wait.
    QSignalSpy finished(&controller, &BookingController::standRequestFinished);
    (controller.*request)();
    // The signal comes for failed requests too, so a true result says that the reply was handled,
    // not that the list was filled.
    if (!finished.wait(15000))
        return false;
    // Points that named stands the list lacked sent for the list too.
    const bool points = request != &BookingController::standLocationCTR;
    // Loading points can lead to a second request, for the stand list. While the list is still
    // marked outdated, this waits for that one's signal as well; a request for the stands
    // themselves needs no second wait.
    return !points || !controller.standLocationsOutdated() || finished.wait(15000);
}

// Keeps the controller's order and writes a placeholder for a missing id, so a stand without one
// shows up in a comparison instead of silently shortening the list.
QStringList standIds(const BookingController &controller)
{
    QStringList ids;
    for (const auto &stand : controller.standLocations())
        ids << stand.id.value_or(u"<none>"_s);
    return ids;
}

QStringList pointIds(const std::vector<StandDroppingBoardModel> &points)
{
    QStringList ids;
    for (const auto &point : points)
        ids << point.id.value_or(u"<none>"_s);
    return ids;
}

// Json::parse throws on malformed text here, so a mistake in a test's own JSON stops that test at
// once.
FindTicketListModel tripWith(const char *json)
{
    return FindTicketListModel::fromJson(Json::parse(json));
}

} // namespace

// Some tests ask the local service, others only hand a trip to the helper. The latter create no
// ServiceTestEnvironment, since the points come with the trip.
class TestBookingStands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and each data row. The Navigator is shared by the
    // process, so a route pushed by one row would otherwise spoil the depth check of the next.
    void init()
    {
        Navigator::instance().clear();
    }

    void standsComeFromTheService()
    {
        ServiceTestEnvironment env;
        BookingController controller;
        QVERIFY(run(controller, &BookingController::standLocationCTR));
        // The service's full list. Other tests rely on names from it, such as stand 121, which no
        // trip in them brings along.
        QCOMPARE(controller.standLocations().size(), std::size_t(22));
        QCOMPARE(controller.standName(u"122"_s), u"Sidi Gaber"_s);

        const auto sent = env.service().lastRequest(u"stands"_s);
        QVERIFY(sent.has_value());
        QCOMPARE(sent->method, u"GET"_s);
        QCOMPARE(sent->header("content-type"), QByteArray("application/json"));
        QCOMPARE(sent->header("accept"), QByteArray("application/json"));
        QCOMPARE(sent->header("Language"), QByteArray("en"));
        QCOMPARE(sent->header("Accept-Language"), QByteArray("en"));
        // Stands can be read without signing in, so no token may be sent along, while the language
        // and JSON headers must be there.
        QVERIFY(!sent->hasHeader("Authorization"));
    }

    void pointsComeForTheLoadedSubtrip()
    {
        ServiceTestEnvironment env;
        BookingController controller;
        // Has to come before both requests: neither takes an argument, and the subtrip set here
        // ends up in their paths, as in triplist/boardings/504.
        controller.setStandSubtripId(u"504"_s);
        QVERIFY(run(controller, &BookingController::standBoardingCTR));
        QVERIFY(run(controller, &BookingController::standDroppingCTR));
        QCOMPARE(pointIds(controller.boardingPoints()), QStringList({u"b401"_s, u"b402"_s, u"b403"_s}));
        // Compared in order, and the ids run downwards: the points must stay as the service lists
        // them and not be sorted by id.
        QCOMPARE(pointIds(controller.droppingPoints()), QStringList({u"d403"_s, u"d402"_s, u"d401"_s}));
        QCOMPARE(controller.boardingPoints().front().standId, u"101"_s);
        QCOMPARE(controller.boardingPoints().front().time, u"12:15 PM"_s);
        QVERIFY(env.service().lastRequest(u"triplist/boardings/504"_s, u"GET"_s).has_value());
        QCOMPARE(env.service().lastRequest(u"triplist/droppings/504"_s)->header("Language"), QByteArray("en"));
    }

    // Each row is one reply to a repeated stand request, with the list and the route it must
    // leave. Only the 401 may change the route.
    void repliesDecideTheList_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QStringList>("stands");
        QTest::addColumn<QString>("route");

        const Json one = Json::array({standJson("7", "Ramses")});
        QTest::newRow("201 success") << ScriptedReply::json(201, envelope(one)) << QStringList({u"7"_s}) << u"/home"_s;
        QTest::newRow("401 signs in") << ScriptedReply::json(401, {{"message", "Unauthenticated."}}) << QStringList()
                                      << u"/login"_s;
        QTest::newRow("404 with JSON is a plain failure") << ScriptedReply::json(404, envelope(nullptr, 404))
                                                          << QStringList() << u"/home"_s;
        QTest::newRow("404 HTML page") << ScriptedReply::html(404) << QStringList() << u"/home"_s;
        // The body carries a readable stand, but the request still counts as failed and the stand
        // must not be taken.
        QTest::newRow("500") << ScriptedReply::json(500, envelope(one, 500)) << QStringList() << u"/home"_s;
        QTest::newRow("200 without the envelope") << ScriptedReply::json(200, {{"data", one}}) << QStringList()
                                                  << u"/home"_s;
        // The data is a single stand object, not a list holding one. It must not be read as a
        // list.
        QTest::newRow("data not a list") << ScriptedReply::json(200, envelope(standJson("7", "Ramses")))
                                         << QStringList() << u"/home"_s;
        // The middle stand has the number 8 as its id, not text. Only that stand is left out;
        // those before and after it stay, in their order.
        QTest::newRow("unreadable stand skipped")
            << ScriptedReply::json(200, envelope(Json::array({standJson("7", "Ramses"), {{"id", 8}, {"name", "Giza"}},
                                                             standJson("9", "Tahrir")})))
            << QStringList({u"7"_s, u"9"_s}) << u"/home"_s;
    }

    void repliesDecideTheList()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QStringList, stands);
        QFETCH(QString, route);
        ServiceTestEnvironment env;
        // Gives the stack a known route, so that a change to /login can be seen and the other rows
        // can show that nothing moved.
        Navigator::instance().pushNamed(u"/home"_s);
        BookingController controller;
        QVERIFY(run(controller, &BookingController::standLocationCTR));
        // There must be stands before the scripted reply. An empty list afterwards then means that
        // the reply cleared it, not that it was never filled.
        QVERIFY(!controller.standLocations().empty());

        env.service().script(u"GET"_s, u"stands"_s, reply);
        QVERIFY(run(controller, &BookingController::standLocationCTR));
        QCOMPARE(standIds(controller), stands);
        QCOMPARE(Navigator::instance().currentRoute(), route);
        // Holds for the 401 row too: /login takes the place of /home instead of being put on top
        // of it.
        QCOMPARE(Navigator::instance().depth(), 1);
    }

    void aLostConnectionKeepsTheList()
    {
        ServiceTestEnvironment env;
        BookingController controller;
        controller.setStandSubtripId(u"502"_s);
        QVERIFY(run(controller, &BookingController::standBoardingCTR));
        // A copy, not a reference: the comparison after the failed request needs the points as
        // they were before it.
        const auto before = controller.boardingPoints();
        env.goOffline();
        QVERIFY(run(controller, &BookingController::standBoardingCTR));
        // With no reply at all the old points stay, unlike the error replies in
        // repliesDecideTheList, which empty the stand list.
        QVERIFY(controller.boardingPoints() == before);
        QVERIFY(env.logContains(u"Loading boarding points failed"_s));
    }

    void onlyTheLatestPointsRequestCounts()
    {
        ServiceTestEnvironment env;
        BookingController controller;
        env.service().script(u"GET"_s, u"triplist/boardings/"_s,
                             ScriptedReply::json(200, envelope(Json::array({{{"id", "stale"}}}))).withDelay(400).withTimes(1));
        controller.setStandSubtripId(u"502"_s);
        controller.standBoardingCTR();
        // The first request has to reach the service before the second is sent, because the slow
        // reply is used up by whichever arrives first.
        QTRY_COMPARE(env.service().requestsTo(u"triplist/boardings/502"_s).size(), 1);
        controller.setStandSubtripId(u"513"_s);
        QVERIFY(run(controller, &BookingController::standBoardingCTR));
        const QStringList latest = pointIds(controller.boardingPoints());
        QCOMPARE(latest, QStringList({u"b1301"_s, u"b1302"_s, u"b1303"_s}));

        // Waits until the stale reply has really been handled. Only then does the unchanged list
        // prove that it was dropped.
        QTRY_VERIFY(env.logContains(u"Stand reply dropped"_s));
        QCOMPARE(pointIds(controller.boardingPoints()), latest);
    }

    void aTripBringsItsOwnPoints()
    {
        BookingController controller;
        // The subtrip id has blanks around it and must be stored without them. The first and third
        // boarding points share stand 101, so four points name only three stands.
        const auto trip = tripWith(R"({"id": "1002", "subtrip_id": " 502 ",
            "pickup_points": [{"id": "p1", "time": "7:00 AM", "place": "Cairo Gateway", "pickid": "101"},
                              {"id": "p2", "time": "7:20 AM", "place": "Ramses", "pickid": "102"},
                              {"id": "p3", "time": "7:40 AM", "place": "Cairo Gateway", "pickid": "101"}],
            "drop_points": [{"id": "d1", "time": "10:00 AM", "place": "Sidi Gaber", "dropid": "122"}]})");
        BookingFlowHelper::loadStandPointsFromTrip(controller, trip);
        QCOMPARE(controller.standSubtripId(), u"502"_s);
        QCOMPARE(pointIds(controller.boardingPoints()), QStringList({u"p1"_s, u"p2"_s, u"p3"_s}));
        QCOMPARE(controller.boardingPoints().at(1).detail, u"Ramses"_s);
        QCOMPARE(controller.boardingPoints().at(1).standId, u"102"_s);
        QCOMPARE(controller.boardingPoints().at(1).time, u"7:20 AM"_s);
        // The trip's JSON gives its points no trip id, and none may be made up for them.
        QVERIFY(!controller.boardingPoints().at(1).tripId.has_value());
        QCOMPARE(pointIds(controller.droppingPoints()), QStringList({u"d1"_s}));
        // Stands follow the order in which the points first name them, boarding before dropping,
        // and 101 is listed once although two points use it.
        QCOMPARE(standIds(controller), QStringList({u"101"_s, u"102"_s, u"122"_s}));
        QCOMPARE(controller.standName(u"102"_s), u"Ramses"_s);

        // The same trip again adds no stand twice.
        BookingFlowHelper::loadStandPointsFromTrip(controller, trip);
        QCOMPARE(standIds(controller), QStringList({u"101"_s, u"102"_s, u"122"_s}));
    }

    // A trip that brings its boarding points only: the list then holds their
    // stands, and the dropping points the service sends name stands it lacks.
    // Their names are asked for, so no point is shown as an unknown stand.
    void pointsOfUnlistedStandsBringTheirNames()
    {
        ServiceTestEnvironment env;
        BookingController controller;
        BookingFlowHelper::loadStandPointsFromTrip(controller, tripWith(R"({"subtrip_id": "503",
            "pickup_points": [{"id": "p1", "time": "9:30 AM", "place": "Cairo Gateway Terminal", "pickid": "101"}]})"));
        // The only point so far brought its own stand 101 with it, so there is no reason yet to
        // ask for the list.
        QVERIFY(!controller.standLocationsOutdated());
        // The service's dropping points name stands that are missing here, which sets off the
        // request for the list. run() waits for that request too.
        QVERIFY(run(controller, &BookingController::standDroppingCTR));
        QCOMPARE(pointIds(controller.droppingPoints()), QStringList({u"d303"_s, u"d302"_s, u"d301"_s}));
        QTRY_VERIFY_WITH_TIMEOUT(env.service().lastRequest(u"stands"_s).has_value(), 15000);
        // Stand 121 is not among the trip's own stands, so its name can only come from the
        // service's list.
        QTRY_COMPARE_WITH_TIMEOUT(controller.standName(u"121"_s), u"Moharam Bek Terminal"_s, 15000);
        for (const auto &point : controller.droppingPoints())
            QVERIFY2(!controller.standName(point.standId.value_or(QString())).isEmpty(), qPrintable(*point.id));
        QVERIFY(!controller.standLocationsOutdated());
    }

    // The four rows cover points that are absent, empty, or present on one side only. In each case
    // the side without points must end up empty, not filled with the earlier trip's.
    void aTripWithoutPointsKeepsNoneOfThePreviousTrip_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("boarding");
        QTest::addColumn<QStringList>("dropping");
        QTest::addColumn<QString>("subtrip");

        // Without a subtrip id the trip goes by its own id, 1004.
        QTest::newRow("no points at all") << QByteArray(R"({"id": "1004"})") << QStringList() << QStringList()
                                          << u"1004"_s;
        QTest::newRow("empty lists") << QByteArray(R"({"subtrip_id": "506", "pickup_points": [], "drop_points": []})")
                                     << QStringList() << QStringList() << u"506"_s;
        QTest::newRow("pickup points only")
            << QByteArray(R"({"subtrip_id": "503", "pickup_points": [{"id": "q1", "pickid": "103", "place": "Abbassia"}]})")
            << QStringList({u"q1"_s}) << QStringList() << u"503"_s;
        // With neither id the stored subtrip must become empty. Keeping 502 from the trip before
        // would send later requests for the wrong trip.
        QTest::newRow("no ids") << QByteArray(R"({"drop_points": [{"id": "e1", "dropid": "121"}]})") << QStringList()
                                << QStringList({u"e1"_s}) << QString();
    }

    void aTripWithoutPointsKeepsNoneOfThePreviousTrip()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, boarding);
        QFETCH(QStringList, dropping);
        QFETCH(QString, subtrip);
        BookingController controller;
        // Fills both lists, the subtrip and two stands first, so that anything the second trip
        // fails to replace is noticed.
        BookingFlowHelper::loadStandPointsFromTrip(
            controller, tripWith(R"({"subtrip_id": "502",
                "pickup_points": [{"id": "p1", "time": "7:00 AM", "place": "Cairo Gateway", "pickid": "101"}],
                "drop_points": [{"id": "d1", "time": "10:00 AM", "place": "Sidi Gaber", "dropid": "122"}]})"));

        BookingFlowHelper::loadStandPointsFromTrip(controller, FindTicketListModel::fromJson(Json::parse(json.constData())));
        QCOMPARE(controller.standSubtripId(), subtrip);
        QCOMPARE(pointIds(controller.boardingPoints()), boarding);
        QCOMPARE(pointIds(controller.droppingPoints()), dropping);
        // Stands are only ever added here.
        QVERIFY(standIds(controller).contains(u"101"_s));
        QVERIFY(standIds(controller).contains(u"122"_s));
    }

    // One seat can be covered by the profile's name and mobile; from two seats on, the number of
    // passengers must match and the profile does not help.
    void passengerCheck_data()
    {
        QTest::addColumn<int>("seats");
        QTest::addColumn<int>("passengers");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<bool>("enough");

        // Without a seat the check fails even though a passenger and a full profile are given.
        QTest::newRow("no seats") << 0 << 1 << u"Omar"_s << u"010"_s << false;
        QTest::newRow("one seat, a complete profile") << 1 << 0 << u"O"_s << u"01001234567"_s << true;
        // The mobile is there but consists of blanks only, which must count as missing.
        QTest::newRow("one seat, a blank mobile") << 1 << 0 << u"O"_s << u"   "_s << false;
        QTest::newRow("one seat, no profile") << 1 << 0 << QString() << QString() << false;
        // The complete profile does not stand in for the second passenger.
        QTest::newRow("two seats, one passenger") << 2 << 1 << u"Omar"_s << u"010"_s << false;
        QTest::newRow("two seats, two passengers") << 2 << 2 << QString() << QString() << true;
    }

    void passengerCheck()
    {
        QFETCH(int, seats);
        QFETCH(int, passengers);
        QFETCH(QString, firstName);
        QFETCH(QString, mobile);
        QFETCH(bool, enough);
        BookingController controller;
        QStringList selected;
        for (int i = 1; i <= seats; ++i)
            selected << QString::number(i);
        controller.setSelectedSeats(selected);
        // All passengers are copies of one member with most fields left empty. The rows expect a
        // result that depends on how many there are, not on their details.
        controller.setPassengers(std::vector<Member>(std::size_t(passengers), Member{u"1"_s, u"A"_s, {}, {}, {}}));
        // Turns a null QString into an absent value, as for a user without a profile. The blank
        // mobile is not null, so it goes through as text and the check itself has to reject it.
        const auto text = [](const QString &t) { return t.isNull() ? std::optional<QString>() : t; };
        QCOMPARE(BookingFlowHelper::hasRequiredPassengerInfo(controller, text(firstName), text(mobile)), enough);
    }
};

QTEST_GUILESS_MAIN(TestBookingStands)
#include "tst_booking_stands.moc"
