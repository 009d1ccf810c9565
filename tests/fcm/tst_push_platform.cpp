/*
 * Drives the desktop push client and the desktop notification list in process, from start-up
 * through tokens and messages to a tap. Answers come back through callbacks run by the event loop,
 * so two static helpers wait for them and let the tests read like straight-line code. The
 * key-value boxes and the deployment settings are shared by the whole process, which is why they
 * are set up again before each test. The boxes folder belongs to the test object, so what one test
 * stores there is still present for the next.
 */
#include "platform/DeploymentSettings.h"
#include "platform/KeyValueBox.h"
#include "platform/LocalNotifications.h"
#include "platform/PushMessaging.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// The desktop's push-messaging client and local notifications.
class TestPushPlatform : public QObject
{
    Q_OBJECT

    QTemporaryDir boxes;

    // The callback writes to a local of this function, so the wait for the flag also keeps that
    // local alive until the answer is in.
    static void initialise(LocalPushMessaging &client)
    {
        bool ready = false;
        client.initialize(PushOptions::fromDeployment(), [&](const QString &) { ready = true; });
        QTRY_VERIFY(ready);
    }

    // Turns the asynchronous token request into a returned pair of token and error text. If no
    // answer comes within the default wait, the error becomes "no answer", so a caller that checks
    // the error sees why instead of hanging.
    static std::pair<std::optional<QString>, QString> tokenOf(LocalPushMessaging &client)
    {
        bool done = false;
        std::pair<std::optional<QString>, QString> result;
        client.getToken([&](std::optional<QString> token, const QString &error) {
            result = {token, error};
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }))
            result.second = u"no answer"_s;
        return result;
    }

private slots:
    // Qt Test runs init() before each test function.
    void init()
    {
        QVERIFY(boxes.isValid());
        KeyValueBox::setDirectory(boxes.path());
        DeploymentSettings::instance().reset();
    }

    void tokenIsStablePerInstall()
    {
        QString first;
        {
            LocalPushMessaging client(u"push_messaging"_s);
            initialise(client);
            const auto [token, error] = tokenOf(client);
            QCOMPARE(error, QString());
            QVERIFY(token && !token->isEmpty());
            first = *token;
            // Asking the same client again must not make a new token.
            QCOMPARE(tokenOf(client).first, std::optional<QString>(first));
        }
        KeyValueBox::closeAll(); // the app stops and starts again
        {
            LocalPushMessaging client(u"push_messaging"_s);
            initialise(client);
            QCOMPARE(tokenOf(client).first.value_or(QString()), first);
        }
        // A fresh folder stands for a second installation. It is declared before the client that
        // uses it, so it is removed after that client is destroyed.
        QTemporaryDir otherInstall;
        KeyValueBox::setDirectory(otherInstall.path());
        LocalPushMessaging client(u"push_messaging"_s);
        initialise(client);
        const auto other = tokenOf(client).first.value_or(QString());
        QVERIFY(!other.isEmpty());
        QVERIFY(other != first);
    }

    void requestsBeforeInitialisationFail()
    {
        // Deliberately left uninitialised: both requests must still call back, with the error as
        // text.
        LocalPushMessaging client;
        QCOMPARE(tokenOf(client).second, LocalPushMessaging::notInitializedError());
        QString permissionError;
        client.requestPermission([&](PushMessaging::Permission, const QString &e) { permissionError = e; });
        QTRY_COMPARE(permissionError, LocalPushMessaging::notInitializedError());
    }

    void initialMessageIsHandedOutOnce()
    {
        LocalPushMessaging client;
        RemoteMessage start;
        start.messageId = u"start"_s;
        client.setInitialMessage(start);
        initialise(client);
        QStringList seen;
        int answers = 0;
        // Two requests are queued before the event loop runs. They are answered in the order
        // asked, so the first takes the message "start" and the second gets "none".
        const auto ask = [&] {
            client.getInitialMessage([&](std::optional<RemoteMessage> m, const QString &) {
                seen << (m ? m->messageId : u"none"_s);
                ++answers;
            });
        };
        ask();
        QCOMPARE(answers, 0); // never inside the call
        ask();
        QTRY_COMPARE(answers, 2);
        QCOMPARE(seen, (QStringList{u"start"_s, u"none"_s}));
    }

    void injectedMessagesArriveAsSignals()
    {
        LocalPushMessaging client;
        QSignalSpy foreground(&client, &PushMessaging::messageReceived);
        QSignalSpy opened(&client, &PushMessaging::messageOpenedApp);
        RemoteMessage m;
        m.messageId = u"x"_s;
        m.notification = RemoteNotification{u"T"_s, u"B"_s};
        client.inject(m);
        client.injectOpened(m);
        // Compared without waiting, so both signals have to be emitted during the inject calls
        // themselves.
        QCOMPARE(foreground.count(), 1);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(foreground.first().first().value<RemoteMessage>().notification->title, u"T"_s);
    }

    void optionsComeFromTheDeployment()
    {
        // The settings must be filled in before initialise(), because that helper reads
        // PushOptions::fromDeployment() at the moment it is called.
        auto &settings = DeploymentSettings::instance();
        settings.set(u"fcm_api_key"_s, u"key-123"_s);
        settings.set(u"fcm_app_id"_s, u"1:2:android:3"_s);
        settings.set(u"fcm_sender_id"_s, u"2"_s);
        settings.set(u"fcm_project_id"_s, u"bus-project"_s);
        settings.set(u"fcm_storage_bucket"_s, u"bus-project.appspot.com"_s);
        LocalPushMessaging client;
        initialise(client);
        QCOMPARE(client.options().apiKey, u"key-123"_s);
        QCOMPARE(client.options().appId, u"1:2:android:3"_s);
        QCOMPARE(client.options().messagingSenderId, u"2"_s);
        QCOMPARE(client.options().projectId, u"bus-project"_s);
        QCOMPARE(client.options().storageBucket, u"bus-project.appspot.com"_s);
    }

    void localNotificationsShowReplaceAndTap()
    {
        DesktopLocalNotifications notifications;
        LocalNotification n{7, u"Title"_s, u"Body"_s, {u"fcm_channel"_s, u"FCM Notifications"_s, {}, {}}, u"p7"_s};

        // Showing before initialize() must report an error and leave no trace in the history.
        QString error;
        notifications.show(n, [&](const QString &e) { error = e; });
        QTRY_COMPARE(error, DesktopLocalNotifications::notInitializedError());
        QVERIFY(notifications.history().isEmpty());

        QStringList taps;
        notifications.initialize(u"icon"_s, [&](const QString &payload) { taps << payload; }, {});
        notifications.show(n);
        // The id is still 7, so the second show replaces the first: the history grows to 2 entries
        // while one notification stays on display, with the later title.
        n.title = u"Updated"_s;
        notifications.show(n);
        QTRY_COMPARE(notifications.history().size(), 2);
        QCOMPARE(notifications.shown().size(), 1);
        QCOMPARE(notifications.shown().first().title, u"Updated"_s);
        QCOMPARE(notifications.channelIds(), QStringList{u"fcm_channel"_s});

        // Id 8 was never shown, so the tap is refused. Tapping 7 hands its payload "p7" to the
        // callback given to initialize() and takes the notification off display.
        QVERIFY(!notifications.tap(8));
        QVERIFY(notifications.tap(7));
        QCOMPARE(taps, QStringList{u"p7"_s});
        QVERIFY(notifications.shown().isEmpty());
        QVERIFY(!notifications.tap(7)); // gone once tapped
    }
};

QTEST_GUILESS_MAIN(TestPushPlatform)
#include "tst_push_platform.moc"
