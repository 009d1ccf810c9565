#include "ServiceTestEnvironment.h"

#include "RequestRoadEndpoints.h"
#include "RouteGenerator.h"
#include "common/AppGlobals.h"
#include "controllers/fcm/FCMService.h"
#include "controllers/notifications/NotificationListState.h"
#include "local_store/DBHelper.h"
#include "platform/LocalNotifications.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/PushMessaging.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

// A message the local booking service sends a passenger, carried by the push
// layer to the app in each state the app can be in, up to the notification
// list it opens and the way home from there.
class TestNotificationTap : public QObject
{
    Q_OBJECT

    enum class AppState { Foreground, Background, NotRunning };

private slots:
    void tapOpensTheListOfTheNewMessage_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("localNotificationShown");
        QTest::newRow("foreground: our notification, tapped") << int(AppState::Foreground) << true;
        QTest::newRow("background: the system's, reopening the app") << int(AppState::Background) << false;
        QTest::newRow("not running: the message that started the app") << int(AppState::NotRunning) << false;
    }
    void tapOpensTheListOfTheNewMessage()
    {
        QFETCH(int, state);
        QFETCH(bool, localNotificationShown);
        ServiceTestEnvironment env;
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        Platform::preferences().setString(u"uId"_s, u"58"_s);

        auto client = std::make_unique<LocalPushMessaging>();
        auto *push = client.get();
        Platform::setPushMessaging(std::move(client));
        auto desktop = std::make_unique<DesktopLocalNotifications>();
        auto *notifications = desktop.get();
        Platform::setLocalNotifications(std::move(desktop));
        bool ready = false;
        push->initialize(PushOptions{}, [&](const QString &) { ready = true; });
        QTRY_VERIFY(ready);

        auto &nav = Navigator::instance();
        nav.setRouteResolver(&RouteGenerator::generatorRoute);
        nav.replaceAllNamed(u"/find_ticket"_s);
        nav.pushNamed(u"/about_us"_s);

        // The service plays the push service: what it sends reaches the
        // client the way the app's state decides.
        connect(&env.service(), &DemoBookingService::notificationSent, push,
                [&](const QString &, const QString &id, const QString &subject, const QString &message) {
                    RemoteMessage m;
                    m.messageId = id;
                    m.notification = RemoteNotification{subject, message};
                    if (AppState(state) == AppState::Foreground)
                        push->inject(m);
                    else if (AppState(state) == AppState::Background)
                        push->injectOpened(m);
                    else
                        push->setInitialMessage(m);
                });

        FCMService fcm;
        const auto runInit = [&] {
            std::optional<QString> result;
            fcm.initFCM([&](const QString &error) { result = error; });
            QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
            QCOMPARE(*result, QString());
        };
        if (AppState(state) != AppState::NotRunning)
            runInit();
        env.service().sendNotification(u"58"_s, u"Seat changed"_s, u"Your seat is now 14."_s);
        if (AppState(state) == AppState::NotRunning)
            runInit();

        if (localNotificationShown) {
            QTRY_COMPARE(notifications->shown().size(), 1);
            QCOMPARE(notifications->shown().first().title, u"Seat changed"_s);
            QCOMPARE(notifications->shown().first().channel.id, u"fcm_channel"_s);
            QVERIFY(notifications->tap(notifications->shown().first().id));
        } else {
            QVERIFY(notifications->history().isEmpty());
        }
        // The message that started the app is handed over when it arrives.
        QTRY_VERIFY(AppGlobals::openedFromNotification());
        QTRY_COMPARE(nav.routeNames(), QStringList{u"/notification_list"_s});
        const int entry = nav.topEntryId();
        QCOMPARE(nav.argumentsOf(entry).toMap().value(u"fromNotification"_s), QVariant(true));

        // The list as its page opens it: the new message first, the flag cleared.
        NotificationListState list;
        QSignalSpy loaded(&list, &NotificationListState::loaded);
        list.open(entry, nav.argumentsOf(entry).toMap().value(u"fromNotification"_s).toBool());
        QVERIFY(loaded.wait(5000));
        QVERIFY(!AppGlobals::openedFromNotification());
        QVERIFY(list.count() >= 1);
        QCOMPARE(list.items().front().subject, std::optional<QString>(u"Seat changed"_s));

        // Back from a list a tap opened leads home.
        nav.back();
        QCOMPARE(nav.routeNames(), QStringList{u"/find_ticket"_s});
    }
};

QTEST_GUILESS_MAIN(TestNotificationTap)
#include "tst_notification_tap.moc"
