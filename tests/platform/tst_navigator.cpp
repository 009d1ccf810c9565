#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestNavigator : public QObject
{
    Q_OBJECT

    Navigator &nav = Navigator::instance();
    MessageHost &host = MessageHost::instance();

    static RouteSpec page(const QString &name) { return {QUrl(u"qrc:/test/"_s + name + u".qml"_s), {}}; }

    static MessageHost::SnackBar snack(const QString &message)
    {
        MessageHost::SnackBar s;
        s.message = message;
        s.durationMs = 0; // stays until closed
        return s;
    }

private slots:
    void init()
    {
        nav.setRouteResolver([](const QString &name, const QVariant &args) {
            return RouteSpec{QUrl(u"qrc:/test/route.qml"_s), {{u"name"_s, name}, {u"args"_s, args}}};
        });
        nav.clear();
        host.closeSnackBar();
        host.hideLoading();
        host.clearHistory();
    }

    void namedRoutesCarryNameAndArguments()
    {
        QSignalSpy pushed(&nav, &Navigator::pagePushed);
        nav.pushNamed(u"/find_ticket"_s);
        const int id = nav.pushNamed(u"/notification_list"_s, QVariantMap{{u"fromNotification"_s, true}});
        QCOMPARE(nav.currentRoute(), u"/notification_list"_s);
        QCOMPARE(nav.argumentsOf(id).toMap().value(u"fromNotification"_s), QVariant(true));
        QCOMPARE(pushed.count(), 2);
        QCOMPARE(pushed.last().at(2).toMap().value(u"name"_s), QVariant(u"/notification_list"_s));
    }

    void replaceAndReplaceAll()
    {
        nav.pushNamed(u"/a"_s);
        nav.pushNamed(u"/b"_s);
        QSignalSpy replaced(&nav, &Navigator::pagesReplaced);
        nav.replaceNamed(u"/c"_s);
        QCOMPARE(nav.routeNames(), (QStringList{u"/a"_s, u"/c"_s}));
        nav.replaceAllNamed(u"/splash_screen"_s);
        QCOMPARE(nav.routeNames(), QStringList{u"/splash_screen"_s});
        QCOMPARE(replaced.count(), 2);
        QCOMPARE(replaced.last().at(0).toInt(), -1); // the whole stack
    }

    void popUntilKeepsTheMatchingPage()
    {
        for (const auto &n : {u"/a"_s, u"/b"_s, u"/c"_s, u"/d"_s})
            nav.pushNamed(n);
        nav.popUntilNamed(u"/b"_s);
        QCOMPARE(nav.routeNames(), (QStringList{u"/a"_s, u"/b"_s}));
        nav.popUntil([](const Navigator::Entry &) { return false; });
        QCOMPARE(nav.routeNames(), QStringList{u"/a"_s}); // the first page stays
    }

    void pushAndRemoveUntil()
    {
        for (const auto &n : {u"/a"_s, u"/b"_s, u"/c"_s})
            nav.pushNamed(n);
        nav.pushNamedAndRemoveUntil(u"/x"_s, [](const Navigator::Entry &e) { return e.name == u"/a"_s; });
        QCOMPARE(nav.routeNames(), (QStringList{u"/a"_s, u"/x"_s}));
        nav.pushNamedAndRemoveUntil(u"/y"_s, [](const Navigator::Entry &) { return false; });
        QCOMPARE(nav.routeNames(), QStringList{u"/y"_s});
    }

    void awaitedPageDeliversItsResult()
    {
        nav.pushNamed(u"/home"_s);
        QVariant got;
        int calls = 0;
        nav.push(page(u"Passengers"_s), [&](const QVariant &r) {
            got = r;
            ++calls;
        });
        nav.pop(QVariantList{u"Ahmed"_s, u"Mona"_s});
        QCOMPARE(calls, 1);
        QCOMPARE(got.toStringList(), (QStringList{u"Ahmed"_s, u"Mona"_s}));
    }

    void pagesRemovedUnderneathGetNoResult()
    {
        nav.pushNamed(u"/home"_s);
        int calls = 0;
        QVariant got = u"unset"_s;
        nav.push(page(u"Waiting"_s), [&](const QVariant &r) {
            got = r;
            ++calls;
        });
        nav.pushNamed(u"/top"_s);
        nav.replaceAllNamed(u"/find_ticket"_s);
        QCOMPARE(calls, 1);
        QVERIFY(!got.isValid());
    }

    void lastPageIsNeverPopped()
    {
        nav.pushNamed(u"/home"_s);
        QVERIFY(!nav.canPop());
        QVERIFY(!nav.pop());
        nav.back();
        QCOMPARE(nav.depth(), 1);
    }

    // back: a showing snack bar first, then a dialog, then the page.
    void backClosesSnackBarBeforePopping()
    {
        nav.pushNamed(u"/home"_s);
        nav.pushNamed(u"/details"_s);
        nav.showDialog(page(u"Confirm"_s));
        host.showSnackBar(snack(u"Seat is already booked"_s));

        nav.back();
        QVERIFY(!host.isSnackBarOpen());
        QCOMPARE(nav.depth(), 3);
        nav.back();
        QCOMPARE(nav.depth(), 2);
        QCOMPARE(nav.top()->kind, Navigator::Kind::Page);
        nav.back();
        QCOMPARE(nav.currentRoute(), u"/home"_s);
    }

    // While the loading dialog shows, back touches nothing: not the snack bar,
    // not a sheet, not the page that the running step reports to.
    void backDoesNothingWhileLoadingShows_data()
    {
        QTest::addColumn<bool>("withSheet");
        QTest::addColumn<bool>("withSnackBar");
        QTest::newRow("page under it") << false << false;
        QTest::newRow("sheet under it") << true << false;
        QTest::newRow("snack bar showing") << false << true;
    }
    void backDoesNothingWhileLoadingShows()
    {
        QFETCH(bool, withSheet);
        QFETCH(bool, withSnackBar);
        nav.pushNamed(u"/home"_s);
        nav.pushNamed(u"/check_out"_s);
        if (withSheet)
            nav.showBottomSheet(page(u"Methods"_s));
        if (withSnackBar)
            host.showSnackBar(snack(u"Paying"_s));
        const int depth = nav.depth();
        host.showLoading(u"Wait for a few seconds ..."_s);
        nav.back();
        nav.back();
        QCOMPARE(nav.depth(), depth);
        QCOMPARE(host.isSnackBarOpen(), withSnackBar);
        QVERIFY(host.isLoadingVisible());

        host.hideLoading();
        nav.back();
        if (withSnackBar) {
            QVERIFY(!host.isSnackBarOpen());
            QCOMPARE(nav.depth(), depth);
        } else {
            QCOMPARE(nav.depth(), depth - 1);
        }
    }

    void undismissibleDialogIgnoresBack()
    {
        nav.pushNamed(u"/home"_s);
        const int id = nav.showDialog(page(u"Blocking"_s), {}, false);
        nav.back();
        QCOMPARE(nav.topEntryId(), id);
        QVERIFY(nav.close(id));
        QCOMPARE(nav.depth(), 1);
    }

    void onlyTheTopEntryClosesItself()
    {
        nav.pushNamed(u"/home"_s);
        const int sheet = nav.showBottomSheet(page(u"Locations"_s));
        nav.showDialog(page(u"Alert"_s));
        QVERIFY(!nav.close(sheet));
        QCOMPARE(nav.depth(), 3);
    }
};

QTEST_GUILESS_MAIN(TestNavigator)
#include "tst_navigator.moc"
