/*
 * Drives the badge controller against a scripted local service and a clock that is moved by hand.
 * A Fixture prepares the session, the user id and the controller; a test then scripts the reply
 * for listPath, attaches, waits for loadFinished and compares the count. Where a second load must
 * get a different answer, the first script is limited to one use before the next is added. The
 * badge text and the reply parsing are checked through static calls that need no fixture.
 */
#include "ServiceTestEnvironment.h"

#include "RouteGenerator.h"
#include "controllers/booking/HomeBadgeController.h"
#include "local_store/DBHelper.h"
#include "platform/Clock.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "repository/HttpResponse.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// Lets the optional count be a column type in the data tables. The macro has to stand at global
// scope, ahead of those uses.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {
// Scripts and request counts are both looked up by this exact text, query included, and the 42 in
// it must be the user id that Fixture stores.
const QString listPath = u"notifications/user/42?limit=50&offset=0"_s;

// Builds a success reply around a count of any JSON kind. A discarded value leaves the key out
// altogether, which null or 0 could not express, since both would be written into the reply.
ScriptedReply unread(const Json &count)
{
    Json data = {{"notifications", Json::array()}};
    if (!count.is_discarded())
        data["unread_count"] = count;
    return ScriptedReply::json(200, {{"status", "success"}, {"data", data}});
}

struct Fixture
{
    // Declared first so that it is built before the other members and destroyed after them; the
    // controller's pointer is let go while the service still stands.
    ServiceTestEnvironment env;
    // Not owned: the platform holds the clock, and this pointer is good until the destructor
    // installs another one.
    ManualClock *clock = nullptr;
    std::shared_ptr<HomeBadgeController> badge;

    // Each flag leaves out one of the two things a load needs, so a test can take away the session
    // or the user id separately.
    explicit Fixture(bool signedIn = true, bool userId = true)
    {
        auto manual = std::make_unique<ManualClock>();
        // Taken before the move, after which the unique pointer is empty.
        clock = manual.get();
        Platform::setClock(std::move(manual));
        Navigator::instance().setRouteResolver(&RouteGenerator::generatorRoute);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        if (signedIn)
            DBHelper::setStore(u"session-token"_s);
        if (userId)
            Platform::preferences().setString(u"uId"_s, u"42"_s);
        badge = ControllerRegistry::instance().put(std::make_shared<HomeBadgeController>(), true);
        // The 45 seconds are measured on the manual clock, but the ticks come in real time. At 5
        // ms a moved clock is noticed well within the 100 ms waits below.
        badge->setTickIntervalMs(5);
    }
    // Puts the system clock back, so that code running after the test does not stay on a clock
    // that stands still.
    ~Fixture() { Platform::setClock(std::make_unique<SystemClock>()); }

    // Attaches (which loads at once) and waits for that load.
    void attachAndLoad()
    {
        // Made before attach(), because a load may finish inside that call.
        QSignalSpy finished(badge.get(), &HomeBadgeController::loadFinished);
        badge->attach();
        // The count is looked at first: wait() reports signals still to come, so it would time out
        // on one that was emitted during attach().
        QVERIFY(finished.count() > 0 || finished.wait(5000));
    }

    qsizetype listRequests() { return env.service().requestsTo(listPath, u"GET"_s).size(); }
};
} // namespace

// The home page's unread-notification badge: its text, the reply it reads,
// the loads and the 45-second refresh, and the bell's tap.
class TestHomeBadge : public QObject
{
    Q_OBJECT

private slots:
    // Covers both edges: 99 is the last number shown as it is and 100 the first one capped, while
    // zero and negative counts give an empty text.
    void badgeText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << u""_s;
        QTest::newRow("negative") << -3 << u""_s;
        QTest::newRow("seven") << 7 << u"7"_s;
        QTest::newRow("99") << 99 << u"99"_s;
        QTest::newRow("100") << 100 << u"99+"_s;
        QTest::newRow("250") << 250 << u"99+"_s;
    }
    void badgeText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(HomeBadgeController::badgeTextFor(count), text);
    }

    // Zero and an empty optional mean different things here. A successful reply without a count
    // gives 0, while one that cannot be read gives no value, and the controller then keeps what it
    // had.
    void replyCount_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<int>>("count");
        QTest::newRow("whole number") << QByteArray(R"({"status":"success","data":{"unread_count":7}})")
                                      << std::optional<int>(7);
        // The fraction is dropped, not rounded: 3.9 gives 3.
        QTest::newRow("real, cut") << QByteArray(R"({"status":"success","data":{"unread_count":3.9}})")
                                   << std::optional<int>(3);
        QTest::newRow("no count") << QByteArray(R"({"status":"success","data":{}})") << std::optional<int>(0);
        QTest::newRow("no data") << QByteArray(R"({"status":"success"})") << std::optional<int>(0);
        QTest::newRow("count as text") << QByteArray(R"({"status":"success","data":{"unread_count":"7"}})")
                                       << std::optional<int>();
        // The count itself is fine in this row; the status being a number is enough to refuse the
        // reply.
        QTest::newRow("status of the wrong kind") << QByteArray(R"({"status":1,"data":{"unread_count":7}})")
                                                  << std::optional<int>();
        QTest::newRow("not JSON") << QByteArray("{\"status\":") << std::optional<int>();
        QTest::newRow("a list") << QByteArray("[]") << std::optional<int>();
    }
    void replyCount()
    {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<int>, count);
        QCOMPARE(HomeBadgeController::countOf(HttpResponse(200, body, {{"content-type", "application/json"}})), count);
    }

    void withoutSessionOrUser_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("userId");
        QTest::newRow("signed out") << false << true;
        QTest::newRow("no user id") << true << false;
    }
    void withoutSessionOrUser()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, userId);
        Fixture f(signedIn, userId);
        // Scripted so that a request sent by mistake would show up as a count of 5.
        f.env.service().script(u"GET"_s, listPath, unread(5));
        f.attachAndLoad();
        QCOMPARE(f.badge->unreadCount(), 0);
        QVERIFY(!f.badge->badgeVisible());
        // The load still reports that it has finished, but nothing may have reached the service.
        QCOMPARE(f.listRequests(), 0);
    }

    void loadsTheCount()
    {
        Fixture f;
        f.env.service().script(u"GET"_s, listPath, unread(7));
        f.attachAndLoad();
        QCOMPARE(f.badge->unreadCount(), 7);
        QCOMPARE(f.badge->badgeText(), u"7"_s);
        const auto request = f.env.service().lastRequest(listPath, u"GET"_s);
        QVERIFY(request);
        QCOMPARE(request->header("Authorization"), QByteArray("Bearer session-token"));
    }

    // A failed load keeps the last count; a reply without a count clears it.
    void failuresKeepTheCount_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<int>("count");
        QTest::newRow("status 500") << ScriptedReply::json(500, {{"status", "error"}}) << 7;
        QTest::newRow("unreadable body") << ScriptedReply::truncated(200, {{"status", "success"}}) << 7;
        QTest::newRow("HTML page") << ScriptedReply::html(200) << 7;
        QTest::newRow("dropped connection") << ScriptedReply::dropped() << 7;
        QTest::newRow("no unread count") << unread(Json(Json::value_t::discarded)) << 0;
    }
    void failuresKeepTheCount()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(int, count);
        Fixture f;
        // Good for one answer, so the reply scripted afterwards is the one the second load
        // receives.
        f.env.service().script(u"GET"_s, listPath, unread(7).withTimes(1));
        f.attachAndLoad();
        QCOMPARE(f.badge->unreadCount(), 7);
        f.env.service().script(u"GET"_s, listPath, reply);
        // A new spy, so the first load's signal is not taken for the second's.
        QSignalSpy finished(f.badge.get(), &HomeBadgeController::loadFinished);
        f.badge->loadUnreadNotificationCount();
        QVERIFY(finished.wait(5000));
        QCOMPARE(f.badge->unreadCount(), count);
    }

    // Every 45 seconds of the wall clock while a home page is attached.
    void refreshesEvery45Seconds()
    {
        Fixture f;
        f.env.service().script(u"GET"_s, listPath, unread(1).withTimes(1));
        f.attachAndLoad();
        f.env.service().script(u"GET"_s, listPath, unread(2));
        QSignalSpy finished(f.badge.get(), &HomeBadgeController::loadFinished);
        // One second short of the interval: the wait must run out with no load, leaving the
        // request made on attaching.
        f.clock->advanceSecs(44);
        QVERIFY(!finished.wait(100));
        QCOMPARE(f.listRequests(), 1);
        // 44 and 1 make the full 45 seconds, and the second load falls due.
        f.clock->advanceSecs(1);
        QVERIFY(finished.wait(5000));
        QCOMPARE(f.badge->unreadCount(), 2);
        QCOMPARE(f.listRequests(), 2);

        // Once the page has gone, nothing is loaded.
        f.badge->detach();
        QVERIFY(!f.badge->isRefreshing());
        // Two whole intervals, so a refresh still running would have been caught.
        f.clock->advanceSecs(90);
        QVERIFY(!finished.wait(100));
        QCOMPARE(f.listRequests(), 2);
    }

    // A reply that comes after the page has gone changes nothing.
    void lateReplyIgnored()
    {
        Fixture f;
        f.env.service().script(u"GET"_s, listPath, unread(4).withDelay(300));
        QSignalSpy finished(f.badge.get(), &HomeBadgeController::loadFinished);
        f.badge->attach();
        // Detaching before the request has reached the service would test something else; this
        // makes sure the reply is under way.
        QTRY_COMPARE(f.listRequests(), 1);
        f.badge->detach();
        // Longer than the reply's 300 ms delay, so the answer has had time to arrive and be
        // ignored.
        QVERIFY(!finished.wait(700));
        QCOMPARE(f.badge->unreadCount(), 0);
    }

    void bellWithoutSession()
    {
        Fixture f(false);
        // Brings the stack to two pages. The depth of 1 below then shows that the login page
        // replaced them and was not put on top.
        Navigator::instance().pushNamed(u"/offer"_s);
        f.badge->openNotifications();
        QCOMPARE(Navigator::instance().depth(), 1);
        QCOMPARE(Navigator::instance().currentRoute(), u"/login"_s);
    }

    // After the notification list closes the count is loaded again.
    void bellReloadsAfterTheList()
    {
        Fixture f;
        f.env.service().script(u"GET"_s, listPath, unread(3).withTimes(1));
        f.attachAndLoad();
        // In place before the list is closed, since the pop itself starts the reload.
        f.env.service().script(u"GET"_s, listPath, unread(0));
        f.badge->openNotifications();
        QVERIFY(Navigator::instance().topPage()->screen.source.toString().endsWith(u"NotificationList.qml"_s));
        QSignalSpy finished(f.badge.get(), &HomeBadgeController::loadFinished);
        Navigator::instance().pop();
        QVERIFY(finished.wait(5000));
        QCOMPARE(f.badge->unreadCount(), 0);
        QVERIFY(!f.badge->badgeVisible());
    }
};

QTEST_GUILESS_MAIN(TestHomeBadge)
#include "tst_home_badge.moc"
