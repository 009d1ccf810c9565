/*
 * Runs FreedesktopNotifications against a fake notification service over a private D-Bus daemon,
 * so that calls and signals really cross a bus. The daemon is started first, then one connection
 * exports the fake and a second is handed to the class under test. Calls travel from the app's
 * connection to the fake, which records them; clicks and closings travel back as signals. The
 * record is emptied before each test, but the desktop ids run on through the whole run, so the
 * tests compare them with the fake's counter and not with fixed numbers.
 */
#include "platform/FreedesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// Plays the desktop's notification service on a private bus: records every
// Notify call and can click or close a notification.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The members stand in the order of Notify's parameters, because the record is filled by
    // position from a braced list.
    struct Call
    {
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };
    QList<Call> calls;
    // Raised before use, so the first id handed out is 41. It must never give 0, which in
    // replacesId means that nothing is replaced.
    uint nextId = 40;

public slots:
    // Qt derives the D-Bus name and signature from this declaration, so the capital letter and the
    // exact parameter types matter: uint travels as an unsigned number, QVariantMap as a map of
    // variants.
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        calls.append({appName, replacesId, icon, summary, body, actions, hints, timeout});
        // A replacement keeps its id and leaves the counter alone: after 41 and 42 were given out,
        // replacing 41 returns 41 and nextId stays 42.
        return replacesId != 0 ? replacesId : ++nextId;
    }
    QStringList GetCapabilities() { return {u"actions"_s, u"body"_s}; }
    // Reason 3 is the protocol's code for a notification closed by a call, as opposed to 2,
    // dismissed by the user.
    void CloseNotification(uint id) { emit NotificationClosed(id, 3); }

signals:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
};

// Builds a notification whose body follows from its title, on a channel of the highest importance,
// so the urgency the desktop gets is known too.
LocalNotification notification(int id, const QString &title, const QString &payload = u"default"_s)
{
    LocalNotification n;
    n.id = id;
    n.title = title;
    n.body = u"Body of "_s + title;
    n.channel = {u"fcm_channel"_s, u"FCM Notifications"_s, NotificationChannel::Importance::Max,
                 NotificationChannel::Priority::High};
    n.payload = payload;
    return n;
}
} // namespace

// Local notifications through the freedesktop notification service over a
// real D-Bus connection: a private bus daemon with a stand-in server.
class TestDesktopNotifications : public QObject
{
    Q_OBJECT

    QProcess daemon;
    QString address;
    // Held by pointer because a connection can only be made once the daemon has told its address.
    std::unique_ptr<QDBusConnection> serverBus;
    std::unique_ptr<QDBusConnection> appBus;
    FakeNotificationServer server;

    // Shows one and waits for the desktop's answer.
    static QString showAndWait(FreedesktopNotifications &n, const LocalNotification &what)
    {
        // No value means that no answer has come yet, while an empty string is an answer: success.
        // A timeout returns a text of its own, so it cannot pass for either success or a real
        // error.
        std::optional<QString> result;
        n.show(what, [&](QString error) { result = error; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 5000))
            return u"no answer"_s;
        return *result;
    }
    static QString initialise(FreedesktopNotifications &n, LocalNotifications::TapHandler onTap)
    {
        std::optional<QString> result;
        n.initialize(u"@mipmap/ic_launcher"_s, std::move(onTap), [&](QString error) { result = error; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 5000))
            return u"no answer"_s;
        return *result;
    }
    void emitFromServer(const char *signal, const QVariantList &arguments)
    {
        // The signal is put together by hand, so a test chooses its arguments freely. Path and
        // interface must be those of the exported object. Sending only queues the message; callers
        // have to wait for its effect.
        auto message = QDBusMessage::createSignal(u"/org/freedesktop/Notifications"_s,
                                                  u"org.freedesktop.Notifications"_s, QString::fromLatin1(signal));
        message.setArguments(arguments);
        QVERIFY(serverBus->send(message));
    }

private slots:
    void initTestCase()
    {
        const QString program = QStandardPaths::findExecutable(u"dbus-daemon"_s);
        if (program.isEmpty())
            QFAIL("dbus-daemon is needed (Debian package dbus; scripts/install-deps.sh installs it)");
        // Without --nofork the daemon would leave this process, and terminate() would no longer
        // reach it. --print-address makes it write the address of its private bus to standard
        // output.
        daemon.start(program, {u"--session"_s, u"--nofork"_s, u"--print-address"_s});
        QVERIFY(daemon.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&] { return daemon.canReadLine() || daemon.waitForReadyRead(100); }, 5000));
        // The line ends in a newline that is no part of the address.
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        QVERIFY(!address.isEmpty());

        // Server and app get separate connections, so each message passes through the daemon as it
        // would between two programs. The names given here are the ones cleanupTestCase
        // disconnects.
        serverBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, u"server"_s));
        QVERIFY(serverBus->isConnected());
        // The object is exported before the service name is taken, so anyone who sees the name
        // finds an object that answers.
        QVERIFY(serverBus->registerObject(u"/org/freedesktop/Notifications"_s, &server,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(serverBus->registerService(u"org.freedesktop.Notifications"_s));
        appBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, u"app"_s));
        QVERIFY(appBus->isConnected());
    }

    void cleanupTestCase()
    {
        // A connection closes only when its last copy is gone, so the copies held here go before
        // the names are disconnected, and the daemon ends last.
        appBus.reset();
        serverBus.reset();
        QDBusConnection::disconnectFromBus(u"app"_s);
        QDBusConnection::disconnectFromBus(u"server"_s);
        daemon.terminate();
        daemon.waitForFinished(3000);
    }

    void init() { server.calls.clear(); }

    void findsTheServiceOnlyWhereItRuns()
    {
        QVERIFY(FreedesktopNotifications::isServiceRunning(*appBus));
        // A connection made from an unknown name is simply not connected, and the check must
        // answer false for it.
        QVERIFY(!FreedesktopNotifications::isServiceRunning(QDBusConnection(u"no such bus"_s)));
    }

    void showsWhatItIsGiven()
    {
        FreedesktopNotifications n(*appBus);
        QCOMPARE(initialise(n, {}), QString());
        QCOMPARE(showAndWait(n, notification(7, u"Trip reminder"_s)), QString());
        QCOMPARE(server.calls.size(), 1);
        const auto &call = server.calls.first();
        QCOMPARE(call.summary, u"Trip reminder"_s);
        QCOMPARE(call.body, u"Body of Trip reminder"_s);
        // The 7 is the app's own number and is not sent: the first showing asks for a new
        // notification with 0.
        QCOMPARE(call.replacesId, 0u);
        // The launcher icon given to initialize is an Android resource name that a desktop cannot
        // look up, so another icon name is expected here.
        QCOMPARE(call.icon, u"bus-booking"_s);
        // A click on the notification is its default action.
        QVERIFY(call.actions.size() >= 2);
        // The list alternates keys and labels, so a single action takes two entries and its key
        // comes first.
        QCOMPARE(call.actions.first(), u"default"_s);
        QCOMPARE(call.hints.value(u"urgency"_s).toInt(), 2);
        QCOMPARE(call.hints.value(u"category"_s).toString(), u"fcm_channel"_s);
    }

    void sameIdReplacesItsNotification()
    {
        FreedesktopNotifications n(*appBus);
        QCOMPARE(initialise(n, {}), QString());
        QCOMPARE(showAndWait(n, notification(7, u"First"_s)), QString());
        QCOMPARE(showAndWait(n, notification(8, u"Other"_s)), QString());
        QCOMPARE(showAndWait(n, notification(7, u"Second"_s)), QString());
        QCOMPARE(server.calls.size(), 3);
        QCOMPARE(server.calls[1].replacesId, 0u);
        QVERIFY(server.calls[2].replacesId != 0u);
        // If the counter stands at 41 beforehand, the first notification gets 42 and the second
        // 43. The third reuses 42, which is 43 - 1.
        QCOMPARE(server.calls[2].replacesId, server.nextId - 1); // the first one's desktop id
    }

    void clickRunsTheTapHandlerWithThePayload()
    {
        FreedesktopNotifications n(*appBus);
        QStringList taps;
        QCOMPARE(initialise(n, [&](const QString &payload) { taps << payload; }), QString());
        QCOMPARE(showAndWait(n, notification(3, u"Tap me"_s, u"default"_s)), QString());
        const uint desktopId = server.nextId;

        // Another action key, or a notification of someone else, is no tap.
        emitFromServer("ActionInvoked", {desktopId, u"dismiss"_s});
        emitFromServer("ActionInvoked", {desktopId + 100, u"default"_s});
        // The real click goes last. As order is kept, the two before it have been handled by the
        // time it arrives, so a single tap shows that they were ignored.
        emitFromServer("ActionInvoked", {desktopId, u"default"_s});
        QTRY_COMPARE(taps, QStringList{u"default"_s});

        // Closed on the desktop, it is no longer ours to tap. The server's
        // messages arrive in order, so the answer to a later call comes
        // after everything it sent before.
        emitFromServer("NotificationClosed", {desktopId, 2u});
        // The literal 2u above keeps the reason unsigned on the bus, as the signal declares it.
        QCOMPARE(showAndWait(n, notification(4, u"Flush"_s)), QString());
        emitFromServer("ActionInvoked", {desktopId, u"default"_s});
        // A tap that must not come cannot be waited for. Once this call is answered, the click
        // sent before it has been handled, and the list can be checked.
        QCOMPARE(showAndWait(n, notification(5, u"Flush again"_s)), QString());
        QCOMPARE(taps, QStringList{u"default"_s});
    }

    void withoutTheServiceEverythingFails()
    {
        QDBusConnection none(u"not connected"_s);
        FreedesktopNotifications n(none);
        QVERIFY(!initialise(n, {}).isEmpty());
        // A failed initialize leaves the object unusable, so show reports that state and does not
        // try the bus.
        QCOMPARE(showAndWait(n, notification(1, u"Lost"_s)), FreedesktopNotifications::notInitializedError());
    }

    void urgencyPerImportance_data()
    {
        QTest::addColumn<int>("importance");
        QTest::addColumn<int>("urgency");
        using I = NotificationChannel::Importance;
        // Five importances fall into the protocol's three urgencies: 0 is low, 1 normal and 2
        // critical. Only Max becomes critical, so High still counts as normal.
        QTest::newRow("min") << int(I::Min) << 0;
        QTest::newRow("low") << int(I::Low) << 0;
        QTest::newRow("default") << int(I::Default) << 1;
        QTest::newRow("high") << int(I::High) << 1;
        QTest::newRow("max") << int(I::Max) << 2;
    }
    void urgencyPerImportance()
    {
        QFETCH(int, importance);
        QFETCH(int, urgency);
        NotificationChannel channel;
        channel.importance = NotificationChannel::Importance(importance);
        QCOMPARE(int(FreedesktopNotifications::urgencyFor(channel)), urgency);
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifications)
#include "tst_desktop_notifications.moc"
