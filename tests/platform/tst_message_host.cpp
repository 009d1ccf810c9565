#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestMessageHost : public QObject
{
    Q_OBJECT

    MessageHost &host = MessageHost::instance();
    Navigator &nav = Navigator::instance();

private slots:
    void init()
    {
        nav.setRouteResolver([](const QString &, const QVariant &) { return RouteSpec{QUrl(u"qrc:/x.qml"_s), {}}; });
        nav.clear();
        nav.pushNamed(u"/home"_s);
        host.closeSnackBar();
        host.clearHistory();
    }

    void snackBarIsRecordedAndTimesOut()
    {
        MessageHost::SnackBar s;
        s.kind = MessageHost::SnackBar::Kind::Alert;
        s.title = u"Alert"_s;
        s.message = u"No Internet Connection"_s;
        s.background = QColor(0xFFF44336);
        s.durationMs = 50;
        host.showSnackBar(s);
        QVERIFY(host.isSnackBarOpen());
        QCOMPARE(host.snackBar().value(u"title"_s).toString(), u"Alert"_s);
        QCOMPARE(host.snackBar().value(u"kind"_s).toString(), u"alert"_s);
        QCOMPARE(host.snackBarHistory().size(), 1);
        // Asked for less than its text takes to read, it stays the reading time.
        QCOMPARE(host.snackBarHistory().first().durationMs, MessageHost::readingTimeMs(u"Alert No Internet Connection"_s));
        QCOMPARE(host.snackBarHistory().first().durationMs, 4000);
        QTRY_VERIFY_WITH_TIMEOUT(!host.isSnackBarOpen(), 6000);
        QVERIFY(host.snackBar().isEmpty());
    }

    // Every caller's bar follows one rule: at least 4 s, longer for a long
    // text; a longer wish is kept, a standing one (0) stays.
    void everySnackBarLastsItsReadingTime_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("lasts");
        QTest::newRow("short, asked 2 s") << 2000 << 20 << 4000;
        QTest::newRow("190 characters, asked 4 s") << 4000 << 190 << MessageHost::readingTimeMs(QString(190, u'x'));
        QTest::newRow("short, asked 10 s") << 10000 << 20 << 10000;
        QTest::newRow("standing") << 0 << 190 << 0;
    }
    void everySnackBarLastsItsReadingTime()
    {
        QFETCH(int, asked);
        QFETCH(int, length);
        QFETCH(int, lasts);
        MessageHost::SnackBar s;
        s.message = QString(length, u'x');
        s.durationMs = asked;
        host.showSnackBar(s);
        QCOMPARE(host.snackBarHistory().constLast().durationMs, lasts);
        QVERIFY(lasts == 0 || lasts >= 4000);
        host.closeSnackBar();
    }

    void newSnackBarReplacesTheShowingOne()
    {
        MessageHost::SnackBar a;
        a.message = u"first"_s;
        a.durationMs = 0;
        MessageHost::SnackBar b = a;
        b.message = u"second"_s;
        host.showSnackBar(a);
        host.showSnackBar(b);
        QCOMPARE(host.snackBar().value(u"message"_s).toString(), u"second"_s);
        QCOMPARE(host.snackBarHistory().size(), 2);
    }

    void snackBarActionClosesThenRuns()
    {
        bool ranWhileOpen = true;
        MessageHost::SnackBar s;
        s.message = u"Offline"_s;
        s.durationMs = 0;
        s.actionLabel = u"Retry"_s;
        s.action = [&] { ranWhileOpen = host.isSnackBarOpen(); };
        host.showSnackBar(s);
        host.triggerSnackBarAction();
        QVERIFY(!ranWhileOpen);
    }

    // A button first closes its dialog, then runs its action.
    void dialogButtonClosesThenRuns()
    {
        int depthSeenByAction = -1;
        MessageHost::Dialog d;
        d.kind = u"confirmation"_s;
        d.title = u"Logout"_s;
        d.message = u"Are you sure?"_s;
        d.buttons = {{u"No"_s, {}, false}, {u"Yes"_s, [&] { depthSeenByAction = nav.depth(); }, true}};
        const int entry = host.showDialog(d);
        QCOMPARE(nav.topEntryId(), entry);
        QCOMPARE(nav.top()->kind, Navigator::Kind::Dialog);

        const int key = nav.top()->screen.properties.value(u"dialogKey"_s).toInt();
        const QVariantMap shown = host.dialog(key);
        QCOMPARE(shown.value(u"title"_s).toString(), u"Logout"_s);
        QCOMPARE(shown.value(u"buttons"_s).toStringList(), (QStringList{u"No"_s, u"Yes"_s}));
        QCOMPARE(shown.value(u"entryId"_s).toInt(), entry);

        host.pressDialogButton(key, 1);
        QCOMPARE(depthSeenByAction, 1);
        QVERIFY(host.dialog(key).isEmpty());
        QCOMPARE(host.dialogHistory().size(), 1);
    }

    void loadingDialogIsNotClosedByBack()
    {
        QSignalSpy changed(&host, &MessageHost::loadingChanged);
        host.showLoading(u"Wait for a few seconds ..."_s);
        nav.back();
        QVERIFY(host.isLoadingVisible());
        QCOMPARE(host.loadingMessage(), u"Wait for a few seconds ..."_s);
        host.hideLoading();
        QVERIFY(!host.isLoadingVisible());
        QCOMPARE(changed.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestMessageHost)
#include "tst_message_host.moc"
