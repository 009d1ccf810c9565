/*
 * Drives a notification list state against a sample service that records requests and can be
 * scripted, then checks the requests sent, the rows shown and the navigator's stack. Most tests go
 * through Fixture, which fills the stored session and user id first, builds the list after them,
 * and waits in open() for the first load. Other tests skip the list and either call its static
 * helpers directly or send raw HTTP requests to see the service's own answer. Navigator,
 * preferences, the session store, AppGlobals and the controller registry are process-wide, so a
 * test has to set the state it relies on.
 */
#include "ServiceTestEnvironment.h"

#include "AccountStore.h"
#include "RequestRoadEndpoints.h"
#include "RouteGenerator.h"
#include "common/AppGlobals.h"
#include "controllers/booking/HomeBadgeController.h"
#include "controllers/notifications/NotificationListState.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "repository/HttpResponse.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {
// Serves twice: Fixture stores it as the session, and the tests expect the same text after "Bearer
// " in the recorded Authorization header.
const QString token = QString::fromLatin1(RequestRoadEndpoints::demoToken);
// The path below the API base, query included. It is the key for finding recorded requests and for
// scripting replies, so a change of the list's limit or offset has to be made here too, or the
// lookups find nothing.
const QString listOf58 = u"notifications/user/58?limit=50&offset=0"_s;
const QString markRead = u"notifications/mark-all-read"_s;

// A signed-in passenger (the sample service's "58") on the home page.
struct Fixture
{
    // Declared before the list so that it is destroyed after it; the list can then still reach the
    // service while it goes away.
    ServiceTestEnvironment env;
    // Held by pointer because it must be built at the end of the constructor body; a plain member
    // would exist before the session and the user id are stored.
    std::unique_ptr<NotificationListState> list;

    // A null string means "do not store this value", which is how a test gets a signed-out
    // passenger or a missing id. A blank such as two spaces is not null and is stored as it is.
    explicit Fixture(const QString &sessionToken = token, const QString &userId = u"58"_s)
    {
        Navigator::instance().setRouteResolver(&RouteGenerator::generatorRoute);
        // The navigator outlives each fixture, so the stack is cut down to the home page here;
        // otherwise pages left by an earlier row would change the depths that later tests compare.
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        if (!sessionToken.isNull())
            DBHelper::setStore(sessionToken);
        if (!userId.isNull())
            Platform::preferences().setString(u"uId"_s, userId);
        list = std::make_unique<NotificationListState>();
    }

    // Opens the list as a page pushed over the home page (or as the given
    // navigator entry) and waits for its first load.
    void open(bool fromNotification = false, int entryId = -1)
    {
        // Any negative id means the caller has no entry yet, so the list page is pushed now. A
        // test that made its own entry passes the id and no second page is added.
        if (entryId < 0)
            entryId = Navigator::instance().pushNamed(u"/notification_list"_s);
        // wait() counts only signals that arrive while it runs, so this relies on loaded coming
        // from the event loop and not from inside open(). That holds even when no request is sent,
        // as the signed-out rows show.
        QSignalSpy loaded(list.get(), &NotificationListState::loaded);
        list->open(entryId, fromNotification);
        // A failed QVERIFY returns from open() alone. The test is marked as failed, but the
        // calling test function carries on with its next line.
        QVERIFY(loaded.wait(5000));
    }

    // Gives the subjects as received: a missing one becomes a null string, not the "Notification"
    // that the model's rows show in its place.
    QStringList subjects() const
    {
        QStringList out;
        for (const auto &n : list->items())
            out << n.subject.value_or(QString());
        return out;
    }
};

// Builds a reply in memory, so the parsing in notificationsOf can be checked for a status and body
// without a service or an event loop.
HttpResponse reply(int status, const QByteArray &body)
{
    return HttpResponse(status, body, {{"content-type", "application/json"}});
}
} // namespace

// The notification list: what it asks, whom the service answers, what it
// shows of each reply, its dates, its fade, and where back leads.
class TestNotificationList : public QObject
{
    Q_OBJECT

private slots:
    void listsThePassengersNotificationsAndMarksThemRead()
    {
        Fixture f;
        // Created before open(), since the mark-all-read may already finish while open() is still
        // waiting for the load.
        QSignalSpy marked(f.list.get(), &NotificationListState::markAllReadFinished);
        f.open();
        QCOMPARE(f.subjects(), (QStringList{u"Trip reminder"_s, u"Payment received"_s, u"Summer offer"_s}));

        // The list goes with the session token, the mark-all-read too.
        const auto get = f.env.service().lastRequest(listOf58, u"GET"_s);
        QVERIFY(get);
        QCOMPARE(get->header("Authorization"), (u"Bearer "_s + token).toUtf8());
        // The count is looked at first because wait() needs a new signal: if the mark-all-read has
        // already finished, waiting again would run into the five-second limit and fail.
        QVERIFY(marked.count() > 0 || marked.wait(5000));
        QCOMPARE(marked.first().first().toBool(), true);
        const auto post = f.env.service().lastRequest(markRead, u"POST"_s);
        QVERIFY(post);
        QCOMPARE(post->header("Authorization"), (u"Bearer "_s + token).toUtf8());

        // Marked read, the list loads again; the service now counts none unread.
        QTRY_COMPARE(f.env.service().requestsTo(listOf58, u"GET"_s).size(), 2);
        // The service counts a request when it arrives, which can be before its reply has been
        // read. Waiting for loading to end makes sure the items below come from the second load.
        QTRY_VERIFY(!f.list->loading());
        QCOMPARE(f.list->count(), 3);
        // The read mark is an optional text, not a boolean. Comparing with a filled optional makes
        // an absent value fail as well as a "0".
        QCOMPARE(f.list->items().front().is_read, std::optional<QString>(u"1"_s));
    }

    // Checks the refusal from both sides: the list, given the wrong id, ends up empty, and a
    // direct request shows that the service itself holds the data back.
    void anotherPassengersListIsRefused()
    {
        // Signed in as 58, with the id of 59 left in the preferences.
        Fixture f(token, u"59"_s);
        f.open();
        QCOMPARE(f.list->count(), 0);
        const auto get = f.env.service().lastRequest(u"notifications/user/59?limit=50&offset=0"_s, u"GET"_s);
        QVERIFY(get);

        // The service's own answer, asked directly: refused, and nothing of 59's list in it.
        const auto direct = NotificationListState::notificationsOf(reply(200, "{}"));
        QVERIFY(direct.empty());
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(f.env.service().apiBase() + u"notifications/user/59?limit=50&offset=0"_s));
        request.setRawHeader("Authorization", (u"Bearer "_s + token).toUtf8());
        // The manager is the reply's parent and would delete it too. Declared after the manager,
        // the reply is deleted first and takes itself off the parent's list, so it is not deleted
        // twice.
        std::unique_ptr<QNetworkReply> answer(manager.get(request));
        QSignalSpy done(answer.get(), &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        QCOMPARE(answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);
        // The status alone would not show a leak, because a 403 can still carry a body; the text
        // looked for belongs to the other passenger's list.
        QVERIFY(!answer->readAll().contains("Welcome aboard"));
    }

    // Any session the service issued names its passenger, not only the
    // standing sample one; a revoked session names nobody.
    void anyIssuedSessionNamesItsPassenger_data()
    {
        QTest::addColumn<QString>("owner");     // whose session is sent
        QTest::addColumn<QString>("listOf");    // whose list is asked for
        QTest::addColumn<bool>("revoked");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("subjects");
        QTest::newRow("second passenger, own list") << u"61"_s << u"61"_s << false << 200
                                                    << QStringList{u"Seat changed"_s};
        QTest::newRow("second passenger, first one's list") << u"61"_s << u"58"_s << false << 403 << QStringList{};
        // The new notification comes before the three the passenger already had, so this row also
        // fixes the order: the one just sent stands first.
        QTest::newRow("fresh session of the first passenger")
            << u"58"_s << u"58"_s << false << 200
            << QStringList{u"Gate moved"_s, u"Trip reminder"_s, u"Payment received"_s, u"Summer offer"_s};
        QTest::newRow("revoked session") << u"61"_s << u"61"_s << true << 401 << QStringList{};
    }
    // Talks to the service without a Fixture or a list state, so the outcome depends only on the
    // token in the header and the id in the path.
    void anyIssuedSessionNamesItsPassenger()
    {
        QFETCH(QString, owner);
        QFETCH(QString, listOf);
        QFETCH(bool, revoked);
        QFETCH(int, status);
        QFETCH(QStringList, subjects);
        ServiceTestEnvironment env;
        // Both passengers get a notification in every row, so a refused request has fresh text
        // that could show up in its body.
        env.service().sendNotification(u"61"_s, u"Seat changed"_s, u"Your seat is now 12."_s);
        env.service().sendNotification(u"58"_s, u"Gate moved"_s, u"Board at gate 3."_s);
        // The token text is kept after a revocation and still sent, so the revoked row tests a
        // well-formed token that no longer counts, not a missing one.
        const QString session = env.service().accounts().issueToken(owner);
        QVERIFY(!session.isEmpty());
        if (revoked)
            env.service().accounts().revokeToken(session);

        QNetworkAccessManager manager;
        QNetworkRequest request(
            QUrl(env.service().apiBase() + u"notifications/user/"_s + listOf + u"?limit=50&offset=0"_s));
        request.setRawHeader("Authorization", (u"Bearer "_s + session).toUtf8());
        std::unique_ptr<QNetworkReply> answer(manager.get(request));
        QSignalSpy done(answer.get(), &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        QCOMPARE(answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        // Reading empties the reply, so the body is kept for the parse or for the two searches
        // that follow.
        const QByteArray body = answer->readAll();
        QStringList shown;
        if (status == 200) {
            // Parsing and at() throw on broken JSON or a missing key, so a reply of the wrong
            // shape cannot pass for an empty list.
            const Json reply = Json::parse(body.toStdString());
            for (const Json &n : reply.at("data").at("notifications"))
                shown << QString::fromStdString(n.at("subject").get<std::string>());
        } else {
            // Nothing of anybody's list leaks into a refusal.
            QVERIFY(!body.contains("Seat changed"));
            QVERIFY(!body.contains("Trip reminder"));
        }
        QCOMPARE(shown, subjects);
    }

    void withoutSessionNothingIsAsked_data()
    {
        QTest::addColumn<QString>("sessionToken");
        QTest::addColumn<QString>("userId");
        QTest::newRow("signed out, id of an earlier session kept") << QString() << u"58"_s;
        QTest::newRow("signed in, no id") << token << QString();
        // Two spaces get past the null check in Fixture and are stored, so it is the list that has
        // to treat a blank id as no id.
        QTest::newRow("signed in, blank id") << token << u"  "_s;
    }
    void withoutSessionNothingIsAsked()
    {
        QFETCH(QString, sessionToken);
        QFETCH(QString, userId);
        Fixture f(sessionToken, userId);
        f.open();
        QCOMPARE(f.list->count(), 0);
        // Having nobody to ask for is not reported as an error: the load finishes, the list is
        // empty and the error text stays empty.
        QCOMPARE(f.list->errorText(), QString());
        QVERIFY(f.env.service().requestsTo(listOf58, u"GET"_s).isEmpty());
        if (sessionToken.isNull())
            QVERIFY(f.env.service().requestsTo(markRead).isEmpty());
    }

    void whatAReplyShows_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("subjects");
        // The second entry has no subject but is kept, which gives a null string at its place: two
        // entries in, two out.
        QTest::newRow("two notifications")
            << 200 << QByteArray(R"({"status":"success","data":{"notifications":[{"id":"1","subject":"A"},{"id":"2"}]}})")
            << QStringList{u"A"_s, QString()};
        QTest::newRow("no notifications key") << 200 << QByteArray(R"({"status":"success","data":{"unread_count":2}})")
                                              << QStringList();
        QTest::newRow("notifications null") << 200 << QByteArray(R"({"data":{"notifications":null}})") << QStringList();
        QTest::newRow("no data") << 200 << QByteArray(R"({"status":"success"})") << QStringList();
        // One entry of the wrong type discards its neighbours too: the valid "A" before the
        // numeric id 2 is not shown either.
        QTest::newRow("a numeric id empties the whole list")
            << 200 << QByteArray(R"({"data":{"notifications":[{"id":"1","subject":"A"},{"id":2}]}})") << QStringList();
        // The body would parse to one entry, so the empty result here can only come from the
        // status.
        QTest::newRow("status 500 with a list")
            << 500 << QByteArray(R"({"data":{"notifications":[{"id":"1","subject":"A"}]}})") << QStringList();
        QTest::newRow("not JSON") << 200 << QByteArray("<html>busy</html>") << QStringList();
        QTest::newRow("cut in half") << 200 << QByteArray("{\"data\":{\"notifica") << QStringList();
        // Valid JSON whose top level is an array has no "data" to look up; it has to end as an
        // empty list and not as an exception.
        QTest::newRow("a list at the top") << 200 << QByteArray("[]") << QStringList();
    }
    void whatAReplyShows()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, subjects);
        QStringList shown;
        for (const auto &n : NotificationListState::notificationsOf(reply(status, body)))
            shown << n.subject.value_or(QString());
        QCOMPARE(shown, subjects);
    }

    void aDroppedLoadShowsTheEmptyList()
    {
        Fixture f;
        // Scripted before open(), because open() is what sends the request. A lost connection then
        // looks the same as a passenger without notifications, with no error text.
        f.env.service().script(u"GET"_s, listOf58, ScriptedReply::dropped());
        f.open();
        QCOMPARE(f.list->count(), 0);
        QCOMPARE(f.list->errorText(), QString());
    }

    void shownTexts()
    {
        Fixture f;
        // Json::array is spelled out because nested braces of pairs can be read as an object; this
        // way the data surely holds an array with one notification.
        f.env.service().script(
            u"GET"_s, listOf58,
            ScriptedReply::json(200, {{"status", "success"},
                                      {"data",
                                       {{"notifications",
                                         Json::array({{{"id", "1"}, {"notification_date", "2024-03-05 14:07:00"}}})}}}}));
        f.open();
        // If the load brought no row, value(0) gives an invalid variant and an empty map, so the
        // comparisons below fail instead of reading past the end.
        const QVariantMap row = f.list->notificationsModel().value(0).toMap();
        // A notification without a subject or message still reads as one.
        QCOMPARE(row.value(u"subject"_s).toString(), u"Notification"_s);
        QCOMPARE(row.value(u"message"_s).toString(), QString());
        QCOMPARE(row.value(u"dateText"_s).toString(), u"05 Mar 2024, 02:07 PM"_s);
    }

    void dateText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        QTest::newRow("blank between") << u"2024-03-05 14:07:00"_s << u"en"_s << u"05 Mar 2024, 02:07 PM"_s;
        QTest::newRow("T between") << u"2024-03-05T09:05:00"_s << u"en"_s << u"05 Mar 2024, 09:05 AM"_s;
        // 23:30 with a Z comes out as 11:30 PM, not moved to the machine's time zone, so the row
        // holds wherever the test runs.
        QTest::newRow("UTC kept as UTC") << u"2024-03-05T23:30:00Z"_s << u"en"_s << u"05 Mar 2024, 11:30 PM"_s;
        // Blank text gives an empty result and is not handed back as sent, unlike the unreadable
        // dates further down.
        QTest::newRow("blank") << u"   "_s << u"en"_s << QString();
        QTest::newRow("empty") << QString() << u"en"_s << QString();
        QTest::newRow("not a date, shown as sent") << u"yesterday"_s << u"en"_s << u"yesterday"_s;
        // February 2024 has 29 days, so the 30th does not parse. The text is returned unchanged
        // and not rolled over to 1 March.
        QTest::newRow("impossible date") << u"2024-02-30 10:00:00"_s << u"en"_s << u"2024-02-30 10:00:00"_s;
        // The expected text is built by QLocale at run time, because month names and digits come
        // from its locale data. The quoted pattern fixes the order, the comma and the 12-hour
        // clock.
        QTest::newRow("Arabic") << u"2024-03-05 14:07:00"_s << u"ar"_s
                                << QLocale(u"ar"_s).toString(QDateTime(QDate(2024, 3, 5), QTime(14, 7)),
                                                             u"dd MMM yyyy، hh:mm AP"_s); // the Arabic comma
    }
    void dateText()
    {
        QFETCH(QString, text);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        QCOMPARE(NotificationListState::formatNotificationDateTime(text, language), shown);
        // The expected Arabic text comes from a locale call, so this looks at the digits on their
        // own: 0x0660 is the Arabic-Indic zero, and adding 5 gives the five of the day "05".
        if (language == u"ar"_s)
            QVERIFY2(shown.contains(QChar(0x0660 + 5)), qPrintable(shown)); // Arabic-Indic digits
    }

    void cardFade_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("opacity");
        QTest::newRow("first card at the start") << 0 << 4 << 0.0 << 0.0;
        QTest::newRow("first card at the end") << 0 << 4 << 1.0 << 1.0;
        // Card i of n starts to fade in at progress i/n. The third of four starts at 2/4 = 0.5, so
        // at 0.4 it is still hidden.
        QTest::newRow("third card before its start") << 2 << 4 << 0.4 << 0.0;
        QTest::newRow("third card at its start") << 2 << 4 << 0.5 << 0.0;
        QTest::newRow("last card at the end") << 3 << 4 << 1.0 << 1.0;
        // An index past the count gives full opacity even at progress 0, so a card the animation
        // does not know about is not left invisible.
        QTest::newRow("no such card stays shown") << 5 << 4 << 0.0 << 1.0;
    }
    void cardFade()
    {
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(double, progress);
        QFETCH(double, opacity);
        // QCOMPARE on doubles allows a relative error, which is nothing at zero: the rows
        // expecting 0.0 need an exact zero before a card's start.
        QCOMPARE(NotificationListState::cardOpacity(index, count, progress), opacity);
        // Eased out: past the middle of its part, a card is more than half shown.
        if (index < count) {
            // The cast keeps this from being integer division, where 2 / 4 would be 0. For the
            // third of four cards the start is 0.5 and the middle of its part is 0.75; a straight
            // fade would give exactly 0.5 there and fail.
            const double start = double(index) / count;
            QVERIFY(NotificationListState::cardOpacity(index, count, start + (1 - start) / 2) > 0.5);
        }
    }

    void openingClearsTheFlagItWasOpenedBy()
    {
        Fixture f;
        // Set before opening, as a tap would leave it. The flag is process-wide, so if open() did
        // not clear it, it would outlast this list.
        AppGlobals::setOpenedFromNotification(true);
        f.open(true);
        QCOMPARE(AppGlobals::openedFromNotification(), false);
    }

    void backLeadsHomeOrToTheScreenBeneath_data()
    {
        QTest::addColumn<bool>("fromNotification");
        QTest::addColumn<bool>("pushedOverOthers");
        QTest::addColumn<QString>("routeAfterBack");
        QTest::addColumn<int>("depthAfterBack");
        QTest::newRow("opened by a tap on a cleared stack") << true << false << u"/find_ticket"_s << 1;
        // The stack is home, another page and the list, yet one page is left after back: going
        // home clears the stack instead of popping one entry.
        QTest::newRow("tap pushed over other pages") << true << true << u"/find_ticket"_s << 1;
        QTest::newRow("from the drawer: back to the page beneath") << false << true << u"/about_us"_s << 2;
        // Not opened by a notification, but there is nothing beneath to return to, so back leads
        // home instead of leaving an empty stack.
        QTest::newRow("alone on the stack") << false << false << u"/find_ticket"_s << 1;
    }
    void backLeadsHomeOrToTheScreenBeneath()
    {
        QFETCH(bool, fromNotification);
        QFETCH(bool, pushedOverOthers);
        QFETCH(QString, routeAfterBack);
        QFETCH(int, depthAfterBack);
        Fixture f;
        auto &nav = Navigator::instance();
        // Home, then another page, so a pop and a cleared stack end apart.
        nav.pushNamed(u"/about_us"_s);
        const QVariant arguments = fromNotification ? QVariant(QVariantMap{{u"fromNotification"_s, true}}) : QVariant();
        // Pushing gives three entries, while replacing drops home and the other page and leaves
        // the list alone. Either call returns the id of the new entry, which open() needs so as
        // not to push another.
        const int entry = pushedOverOthers ? nav.pushNamed(u"/notification_list"_s, arguments)
                                           : nav.replaceAllNamed(u"/notification_list"_s, arguments);
        f.open(fromNotification, entry);
        QCOMPARE(nav.topEntryId(), entry);

        // Back is asked of the navigator and not of the list, so the list's rule has to take
        // effect from there.
        nav.back();
        QCOMPARE(nav.currentRoute(), routeAfterBack);
        QCOMPARE(nav.depth(), depthAfterBack);
    }

    // A notification tapped over any payment's page opens the list above
    // it, and Back returns to that page (no payment need be under way yet).
    void backReturnsToAnyPaymentPage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("the check-out") << u"qrc:/qml/pages/check_out/CheckOutScreen.qml"_s;
        QTest::newRow("the card gateway's page") << u"qrc:/qml/pages/payment_gateway/HostedCardPage.qml"_s;
        QTest::newRow("the wallet's page") << u"qrc:/qml/pages/payment_gateway/WalletQrPage.qml"_s;
        QTest::newRow("the PayPal approval page") << u"qrc:/qml/pages/payment_method/PaypalRePaymentView.qml"_s;
    }
    void backReturnsToAnyPaymentPage()
    {
        QFETCH(QString, page);
        Fixture f;
        auto &nav = Navigator::instance();
        // Guards the row's starting point: a payment page left on the stack by an earlier row
        // would make the check after the push meaningless.
        QVERIFY(!NotificationListState::paymentOpen());
        // Pushed by its URL with no properties and no route name, so the page has to be recognised
        // as a payment from what stands on the stack alone.
        const int payment = nav.push(RouteSpec{QUrl(page), {}});
        QVERIFY(NotificationListState::paymentOpen());
        const int entry = nav.pushNamed(u"/notification_list"_s, QVariantMap{{u"fromNotification"_s, true}});
        f.open(true, entry);
        nav.back();
        // Comparing entry ids shows that the very same page is on top again and not a new copy of
        // it. It is also the exception to the rule that a list opened by a notification goes home.
        QCOMPARE(nav.topEntryId(), payment);
    }

    void backRule_data()
    {
        QTest::addColumn<bool>("fromNotification");
        // The list itself is counted: 1 means it is alone, 2 means one page lies beneath.
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("home");
        QTest::newRow("notification, alone") << true << 1 << true;
        QTest::newRow("notification, over others") << true << 3 << true;
        QTest::newRow("drawer, over home") << false << 2 << false;
        QTest::newRow("nothing beneath") << false << 1 << true;
    }
    void backRule()
    {
        QFETCH(bool, fromNotification);
        QFETCH(int, pages);
        QFETCH(bool, home);
        // The rule is home if opened by a notification or if no page lies beneath. An open payment
        // is not among its arguments, so that exception is decided outside this function.
        QCOMPARE(NotificationListState::backGoesHome(fromNotification, pages), home);
    }

    void homeBadgeFollowsTheMarkAllRead()
    {
        Fixture f;
        auto badge = ControllerRegistry::instance().put(std::make_shared<HomeBadgeController>(), true);
        {
            // The inner scope ends this spy with the first load, so the one made afterwards counts
            // only later loads.
            QSignalSpy first(badge.get(), &HomeBadgeController::loadFinished);
            badge->attach();
            QVERIFY(first.wait(5000));
        }
        QCOMPARE(badge->unreadCount(), 3);
        QSignalSpy reloaded(badge.get(), &HomeBadgeController::loadFinished);
        f.open();
        // open() returns after the first load, while the mark-all-read and the badge's reload may
        // still be running, so the count is polled until it falls from 3 to 0.
        QTRY_COMPARE_WITH_TIMEOUT(badge->unreadCount(), 0, 5000);
        QVERIFY(reloaded.count() > 0);
        badge->detach();
    }
};

// Runs with a core application and no GUI, which is enough for the event loop that the signal
// waits and the network need.
QTEST_GUILESS_MAIN(TestNotificationList)
#include "tst_notification_list.moc"
