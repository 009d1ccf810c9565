/*
 * Drives FCMService with an in-process push client and notification store in place of the
 * platform's own. Both are registered with Platform before the service is made, and the tests keep
 * plain pointers to them. A message injected into the client passes through the listeners that
 * initFCM sets up and ends as a local notification or as a change of the Navigator's stack. The
 * opened-from-notification flag, the stack and the log are shared by the whole process, so init
 * puts them back before each test.
 */
#include "common/AppGlobals.h"
#include "controllers/fcm/FCMService.h"
#include "platform/DebugLog.h"
#include "platform/LocalNotifications.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PushMessaging.h"

#include <QtTest>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
// A notification component whose set-up throws, as a broken platform would.
class ThrowingNotifications : public DesktopLocalNotifications
{
public:
    // It throws at once and never calls its callback. The set-up can therefore only finish if the
    // service catches the exception and reports it as an error.
    void initialize(const QString &, TapHandler, Done) override
    {
        throw std::runtime_error("notification service missing");
    }
};

// An empty id makes an anonymous push, and no content makes a push that carries data alone.
RemoteMessage push(const QString &id, std::optional<RemoteNotification> content)
{
    RemoteMessage m;
    m.messageId = id;
    m.notification = std::move(content);
    m.data = {{u"booking_id"_s, u"77"_s}};
    return m;
}
} // namespace

// The push-messaging service on the desktop's local client and notifications.
class TestFcmService : public QObject
{
    Q_OBJECT

    LocalPushMessaging *client = nullptr;
    // Platform owns the object; this pointer is good only until another one is registered, so
    // whoever replaces it must set the pointer again.
    DesktopLocalNotifications *notifications = nullptr;
    std::unique_ptr<FCMService> service;
    QStringList log;
    int sink = 0;

    // Registers a new client in place of the current one. With false it stays uninitialised, which
    // makes the first step of the service's set-up fail.
    void installClient(bool initialise)
    {
        auto c = std::make_unique<LocalPushMessaging>();
        // Taken before the move, after which the local pointer is empty.
        client = c.get();
        Platform::setPushMessaging(std::move(c));
        if (!initialise)
            return;
        bool ready = false;
        client->initialize(PushOptions{}, [&](const QString &) { ready = true; });
        QTRY_VERIFY(ready);
    }

    // Runs initFCM to its end; returns what it reported.
    QString runInit()
    {
        // An empty string is success and no value is still waiting, so a set-up that never reports
        // gets a text of its own.
        std::optional<QString> result;
        service->initFCM([&](const QString &error) { result = error; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }))
            return u"initFCM never finished"_s;
        return *result;
    }

    // Gives queued work a chance to run before a check that nothing happened. Several rounds are
    // made because a call delivered in one may post another for the next. It does not wait for
    // timers that still have time to run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        // The sink writes to a member of this object, so it is removed in cleanupTestCase before
        // the object goes.
        sink = DebugLog::addSink([this](const QString &line) { log << line; });
    }

    void cleanupTestCase() { DebugLog::removeSink(sink); }

    void init()
    {
        installClient(true);
        auto n = std::make_unique<DesktopLocalNotifications>();
        notifications = n.get();
        Platform::setLocalNotifications(std::move(n));
        // Clears the flag that a test before this one may have left set.
        AppGlobals::reset();
        auto &nav = Navigator::instance();
        // Any route name resolves to a made-up page: "/find_ticket" gives
        // "qrc:/test/find_ticket.qml", with mid(1) dropping the slash.
        nav.setRouteResolver([](const QString &name, const QVariant &) {
            return RouteSpec{QUrl(u"qrc:/test/"_s + name.mid(1) + u".qml"_s), {}};
        });
        nav.clear();
        // Two pages lie on the stack, so a test that later finds the list alone knows that both
        // were removed and not just covered.
        nav.pushNamed(u"/find_ticket"_s);
        nav.pushNamed(u"/check_out"_s);
        service = std::make_unique<FCMService>();
        // Emptied last, so that lines written while setting up do not count in a test.
        log.clear();
    }

    // The service goes while its client and notifications are still registered; the next init
    // replaces them.
    void cleanup() { service.reset(); }

    void initialisationSetsEverythingUp()
    {
        QCOMPARE(runInit(), QString());
        QCOMPARE(client->permissionRequests(), 1);
        QVERIFY(notifications->isInitialized());
        QCOMPARE(notifications->smallIcon(), u"@mipmap/ic_launcher"_s);
        QVERIFY(log.isEmpty());
        QVERIFY(!AppGlobals::openedFromNotification());
    }

    void foregroundPushBecomesLocalNotification_data()
    {
        QTest::addColumn<RemoteMessage>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");

        QTest::newRow("title and body") << push(u"m1"_s, RemoteNotification{u"Trip reminder"_s, u"Bus at 8:30"_s})
                                        << u"Trip reminder"_s << u"Bus at 8:30"_s;
        QTest::newRow("arabic") << push({}, RemoteNotification{u"تذكير"_s, u"الحافلة"_s}) << u"تذكير"_s
                                << u"الحافلة"_s;
        // A missing notification part and an empty title both get the title "Notification", but a
        // body that is present is kept.
        QTest::newRow("no notification part") << push(u"m2"_s, std::nullopt) << u"Notification"_s << QString();
        QTest::newRow("empty title") << push(u"m3"_s, RemoteNotification{{}, u"Body only"_s})
                                     << u"Notification"_s << u"Body only"_s;
    }

    void foregroundPushBecomesLocalNotification()
    {
        QFETCH(RemoteMessage, message);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QCOMPARE(runInit(), QString());

        client->inject(message);
        QTRY_COMPARE(notifications->history().size(), 1);
        const auto shown = notifications->history().first();
        QCOMPARE(shown.title, title);
        QCOMPARE(shown.body, body);
        QCOMPARE(shown.channel.id, u"fcm_channel"_s);
        QCOMPARE(shown.channel.name, u"FCM Notifications"_s);
        QCOMPARE(shown.channel.importance, NotificationChannel::Importance::Max);
        QCOMPARE(shown.channel.priority, NotificationChannel::Priority::High);
        QCOMPARE(shown.payload, u"default"_s);
        // The number itself is left open; it only may not be negative.
        QVERIFY(shown.id >= 0);
        // Showing is all a foreground push does.
        QVERIFY(!AppGlobals::openedFromNotification());
        QCOMPARE(Navigator::instance().currentRoute(), u"/check_out"_s);
    }

    void eachPushGetsItsOwnNotification()
    {
        QCOMPARE(runInit(), QString());
        client->inject(push({}, RemoteNotification{u"A"_s, {}}));
        client->inject(push({}, RemoteNotification{u"A"_s, {}}));
        client->inject(push(u"same"_s, RemoteNotification{u"B"_s, {}}));
        client->inject(push(u"same"_s, RemoteNotification{u"B"_s, {}}));
        // The history counts each showing, so waiting for four makes sure that all pushes were
        // handled. What is shown counts ids: one for each anonymous push and one for "same", three
        // in all.
        QTRY_COMPARE(notifications->history().size(), 4);
        // Two anonymous pushes stay apart; a push delivered twice replaces itself.
        QCOMPARE(notifications->shown().size(), 3);
    }

    void runningAgainDoesNotDoubleTheListeners()
    {
        QCOMPARE(runInit(), QString());
        QCOMPARE(runInit(), QString());
        client->inject(push(u"m1"_s, RemoteNotification{u"Once"_s, {}}));
        QTRY_COMPARE(notifications->history().size(), 1);
        // The wait above ends at the first notification. A second listener's copy could come just
        // after it, so the count is taken again once queued work has run.
        settle();
        QCOMPARE(notifications->history().size(), 1);
    }

    void tapOnLocalNotificationOpensTheList()
    {
        QCOMPARE(runInit(), QString());
        client->inject(push(u"m1"_s, RemoteNotification{u"Offer"_s, u"20% off"_s}));
        QTRY_COMPARE(notifications->shown().size(), 1);

        // The id is read back from what is shown, since the service chose it.
        QVERIFY(notifications->tap(notifications->shown().first().id));
        QVERIFY(AppGlobals::openedFromNotification());
        auto &nav = Navigator::instance();
        // Comparing the whole list of names shows that the pages below were cleared, so going back
        // cannot lead to the checkout.
        QTRY_COMPARE(nav.routeNames(), QStringList{u"/notification_list"_s});
        QCOMPARE(nav.argumentsOf(nav.topEntryId()), QVariant(QVariantMap{{u"fromNotification"_s, true}}));
    }

    void pushThatReopensTheAppOpensTheList()
    {
        QCOMPARE(runInit(), QString());
        auto &nav = Navigator::instance();
        client->injectOpened(push(u"m9"_s, RemoteNotification{u"Refund"_s, {}}));
        // Checked without waiting: the flag must be set by the time the tap returns, while the
        // page follows later.
        QVERIFY(AppGlobals::openedFromNotification());
        // The list comes after a pause, not inside the tap.
        QCOMPARE(nav.currentRoute(), u"/check_out"_s);
        // A second tap within the pause leaves one list.
        client->injectOpened(push(u"m10"_s, std::nullopt));
        QTRY_COMPARE(nav.routeNames(), QStringList{u"/notification_list"_s});
        QCOMPARE(nav.argumentsOf(nav.topEntryId()).toMap().value(u"fromNotification"_s), QVariant(true));
        // The user has already tapped this push on the system's side, so it must not appear again
        // as a local notification.
        QVERIFY(notifications->history().isEmpty());
    }

    void pushThatStartedTheAppOpensTheListOnce()
    {
        // Set before initFCM, which is what asks the client for the message that started the app.
        client->setInitialMessage(push(u"start"_s, RemoteNotification{u"Hello"_s, {}}));
        QCOMPARE(runInit(), QString());
        auto &nav = Navigator::instance();
        QTRY_COMPARE(nav.routeNames(), QStringList{u"/notification_list"_s});
        QVERIFY(AppGlobals::openedFromNotification());

        // A start-up screen shown again in the same process does not reopen it.
        AppGlobals::setOpenedFromNotification(false);
        // The flag was put back to false, so a second handling of the same message would show. It
        // is set inside the handling and not after the pause, so settle is enough to catch it.
        QCOMPARE(runInit(), QString());
        settle();
        QVERIFY(!AppGlobals::openedFromNotification());
    }

    void failureIsLoggedAndStopsTheSetUp_data()
    {
        QTest::addColumn<QString>("failingStep");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("notificationsSetUp");

        // The last column tells how far the set-up came. Client and permission fail before the
        // notifications are initialised, while the token is asked for afterwards, so only that row
        // expects true.
        QTest::newRow("client not initialised") << u"client"_s << LocalPushMessaging::notInitializedError() << false;
        QTest::newRow("permission") << u"permission"_s << u"permission service gone"_s << false;
        QTest::newRow("local notifications throw") << u"notifications"_s << u"notification service missing"_s
                                                   << false;
        QTest::newRow("token") << u"token"_s << u"SERVICE_NOT_AVAILABLE"_s << true;
    }

    void failureIsLoggedAndStopsTheSetUp()
    {
        QFETCH(QString, failingStep);
        QFETCH(QString, error);
        QFETCH(bool, notificationsSetUp);
        // The service already exists when the replacement is registered, so these rows also need
        // it to take its client and notifications from Platform when initFCM runs, not when it is
        // built.
        if (failingStep == u"client"_s)
            installClient(false);
        if (failingStep == u"permission"_s)
            client->permissionError = error;
        if (failingStep == u"token"_s)
            client->tokenError = error;
        if (failingStep == u"notifications"_s) {
            auto n = std::make_unique<ThrowingNotifications>();
            notifications = n.get();
            Platform::setLocalNotifications(std::move(n));
        }

        QCOMPARE(runInit(), error);
        // Exactly one line is expected, so a failure may not be logged twice on its way out.
        QCOMPARE(log, QStringList{u"Error initializing FCM: "_s + error});
        QCOMPARE(notifications->isInitialized(), notificationsSetUp);

        // The listeners come after the failing step, so none were set up.
        client->inject(push(u"m1"_s, RemoteNotification{u"Lost"_s, {}}));
        client->injectOpened(push(u"m2"_s, std::nullopt));
        settle();
        QVERIFY(notifications->history().isEmpty());
        QVERIFY(!AppGlobals::openedFromNotification());
    }

    void refusedPermissionIsNoFailure()
    {
        // A refusal is an answer, unlike the permission error above: the set-up goes on and the
        // listeners still turn pushes into notifications.
        client->permission = PushMessaging::Permission::Denied;
        QCOMPARE(runInit(), QString());
        QVERIFY(log.isEmpty());
        client->inject(push(u"m1"_s, RemoteNotification{u"Still shown"_s, {}}));
        QTRY_COMPARE(notifications->history().size(), 1);
    }

    void tokenNeverReachesTheLog()
    {
        client->initialMessageError = u"no starting message"_s; // puts a line in the log
        // A failure to read the starting message is logged but not reported, so the result is
        // still empty.
        QCOMPARE(runInit(), QString());
        QTRY_COMPARE(log.size(), 1);
        QString token;
        client->getToken([&](std::optional<QString> t, const QString &) { token = t.value_or(QString()); });
        // Every string contains the empty one, so the search below means something only once a
        // real token has arrived.
        QTRY_VERIFY(!token.isEmpty());
        for (const auto &line : std::as_const(log))
            QVERIFY2(!line.contains(token), qPrintable(line));
        QCOMPARE(log.first(), u"Error initializing FCM: no starting message"_s);
    }
};

QTEST_GUILESS_MAIN(TestFcmService)
#include "tst_fcm_service.moc"
