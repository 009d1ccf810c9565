#include "AppScreenHarness.h"
#include "ServiceTestEnvironment.h"

#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PushMessaging.h"

#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

// The start screen in the real window: it stands in only while the app gets
// ready, so the page after it is shown at once, with no page slide over it;
// every other page still slides in.
class TestStartScreenWindow : public QObject
{
    Q_OBJECT

    AppScreenHarness app;

    QObject *stack() const { return app.window->findChild<QObject *>(u"navigatorHost"_s); }

private slots:
    void initTestCase()
    {
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
        Platform::setPushMessaging(std::make_unique<LocalPushMessaging>());
    }

    void cleanupTestCase() { app.stop(); }

    void cleanup()
    {
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
    }

    void replacingTheStack_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("fromItem");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("toItem");
        QTest::addColumn<bool>("slides");
        // The start screen replaces the stack with the home page itself.
        QTest::newRow("start screen to home") << u"/splash_screen"_s << u"splashScreen"_s << QString()
                                              << u"findTicketPage"_s << false;
        QTest::newRow("home to sign-in") << u"/find_ticket"_s << u"findTicketPage"_s << u"/login"_s
                                         << u"loginPage"_s << true;
    }
    void replacingTheStack()
    {
        QFETCH(QString, from);
        QFETCH(QString, fromItem);
        QFETCH(QString, to);
        QFETCH(QString, toItem);
        QFETCH(bool, slides);
        ServiceTestEnvironment env;
        QVERIFY(stack());
        QSignalSpy busy(stack(), SIGNAL(busyChanged()));
        Navigator::instance().replaceAllNamed(from);
        if (to.isEmpty()) {
            // Whatever the start screen does, it does without a tap.
            QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/find_ticket"_s, 20000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(app.item(fromItem), 20000);
            QVERIFY(app.settled());
            busy.clear();
            Navigator::instance().replaceAllNamed(to);
        }
        QTRY_VERIFY_WITH_TIMEOUT(app.item(toItem), 20000);
        QVERIFY(app.settled());
        QCOMPARE(stack()->property("depth").toInt(), 1);
        QVERIFY(!app.item(fromItem));
        QCOMPARE(busy.count() > 0, slides);
    }
};

QTEST_MAIN(TestStartScreenWindow)
#include "tst_start_screen_window.moc"
