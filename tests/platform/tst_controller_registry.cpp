#include "TestControllers.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// The registry's lifetime rule, driven through the navigator as screens would.
class TestControllerRegistry : public QObject
{
    Q_OBJECT

    ControllerRegistry &registry = ControllerRegistry::instance();
    Navigator &nav = Navigator::instance();

    static RouteSpec page(const QString &name) { return {QUrl(u"qrc:/test/"_s + name + u".qml"_s), {}}; }

private slots:
    void init()
    {
        nav.setRouteResolver([](const QString &name, const QVariant &) { return page(name); });
        nav.setViewAttached(false);
        nav.clear();
        registry.clear();
        CountingController::events().clear();
    }

    void putKeepsExistingInstance()
    {
        nav.pushNamed(u"/home"_s);
        auto first = registry.put(std::make_shared<CountingController>(u"a"_s));
        auto second = registry.put(std::make_shared<CountingController>(u"b"_s));
        QCOMPARE(second, first);
        QCOMPARE(registry.find<CountingController>()->tag(), u"a"_s);
        QCOMPARE(CountingController::events(), QStringList{u"init:a"_s});
    }

    void lazyPutCreatesOnFirstFind()
    {
        int made = 0;
        registry.lazyPut<CountingController>([&made] {
            ++made;
            return std::make_shared<CountingController>(u"lazy"_s);
        });
        QVERIFY(registry.isRegistered<CountingController>());
        QCOMPARE(made, 0);
        auto c = registry.find<CountingController>();
        QVERIFY(c);
        QCOMPARE(registry.find<CountingController>(), c);
        QCOMPARE(made, 1);
        QCOMPARE(CountingController::events(), QStringList{u"init:lazy"_s});
    }

    void findUnregisteredIsNull()
    {
        QVERIFY(!registry.find<OtherController>());
        QVERIFY(!registry.isRegistered<OtherController>());
    }

    // Tied to a page pushed directly: closed and removed with it, while a
    // holder keeps a valid (closed) object.
    void directPageReleasesController()
    {
        nav.pushNamed(u"/home"_s);
        nav.push(page(u"Details"_s));
        auto held = registry.put(std::make_shared<CountingController>(u"d"_s));
        QVERIFY(nav.pop());
        QVERIFY(!registry.isRegistered<CountingController>());
        QVERIFY(!registry.find<CountingController>());
        QVERIFY(held->isClosed());
        held->value = 7; // still a live object
        QCOMPARE(CountingController::events(), (QStringList{u"init:d"_s, u"close:d"_s}));

        auto fresh = registry.putIfAbsent<CountingController>([] { return std::make_shared<CountingController>(u"e"_s); });
        QVERIFY(fresh != held);
        QVERIFY(!fresh->isClosed());
    }

    void dialogReleasesController()
    {
        nav.pushNamed(u"/home"_s);
        const int dialog = nav.showDialog(page(u"Sheet"_s));
        auto held = registry.put(std::make_shared<CountingController>(u"dlg"_s));
        QVERIFY(nav.close(dialog));
        QVERIFY(held->isClosed());
        QVERIFY(!registry.isRegistered<CountingController>());
    }

    // Tied to a page opened by name: it stays findable after the page goes,
    // and the next registration replaces it.
    void namedPageLeavesControllerReplaceable()
    {
        nav.pushNamed(u"/home"_s);
        nav.pushNamed(u"/offer"_s);
        auto first = registry.put(std::make_shared<CountingController>(u"n1"_s));
        QVERIFY(nav.pop());
        QCOMPARE(registry.find<CountingController>(), first);
        QVERIFY(!first->isClosed());

        auto second = registry.put(std::make_shared<CountingController>(u"n2"_s));
        QVERIFY(second != first);
        QCOMPARE(registry.find<CountingController>(), second);
        QVERIFY(first->isClosed());
        QCOMPARE(CountingController::events(), (QStringList{u"init:n1"_s, u"close:n1"_s, u"init:n2"_s}));
    }

    void replaceAllReleasesEveryPage()
    {
        nav.pushNamed(u"/home"_s);
        nav.push(page(u"Direct"_s));
        auto held = registry.put(std::make_shared<CountingController>(u"r"_s));
        nav.replaceAllNamed(u"/splash_screen"_s);
        QVERIFY(held->isClosed());
        QCOMPARE(nav.depth(), 1);
    }

    void permanentSurvivesItsPage()
    {
        nav.pushNamed(u"/home"_s);
        nav.push(page(u"Direct"_s));
        auto held = registry.put(std::make_shared<CountingController>(u"p"_s), true);
        nav.pop();
        QVERIFY(!held->isClosed());
        QCOMPARE(registry.find<CountingController>(), held);
    }

    void registeredBeforeAnyScreenLivesOn()
    {
        auto held = registry.put(std::make_shared<CountingController>(u"early"_s));
        nav.pushNamed(u"/home"_s);
        nav.push(page(u"Direct"_s));
        nav.replaceAllNamed(u"/find_ticket"_s);
        QVERIFY(!held->isClosed());
        QCOMPARE(registry.find<CountingController>(), held);
    }

    // Work under way (a payment) holds its controller past its page: the
    // page's leaving closes nothing while held, but the held controller is
    // no longer the registered one, so the next user of its type (a new
    // booking) gets a fresh one and never the held one's state. Let go, the
    // held one is closed on the next turn and the fresh one is untouched;
    // held while its page is still there, it stays the registered one.
    void heldBeyondItsPage_data()
    {
        QTest::addColumn<QString>("leaving"); // "direct pop", "named pop", "replace all", "stays"
        QTest::newRow("pushed directly, popped") << u"direct pop"_s;
        QTest::newRow("opened by name, popped") << u"named pop"_s;
        QTest::newRow("the whole stack replaced") << u"replace all"_s;
        QTest::newRow("its page still there") << u"stays"_s;
    }
    void heldBeyondItsPage()
    {
        QFETCH(QString, leaving);
        const bool stays = leaving == u"stays"_s;
        nav.pushNamed(u"/home"_s);
        if (leaving == u"named pop"_s)
            nav.pushNamed(u"/results"_s);
        else
            nav.push(page(u"Results"_s));
        auto held = registry.put(std::make_shared<CountingController>(u"h"_s));
        registry.holdBeyondPages(held.get(), true);
        QVERIFY(registry.isHeldBeyondPages(held.get()));
        if (leaving == u"replace all"_s)
            nav.replaceAllNamed(u"/notification_list"_s);
        else if (!stays)
            QVERIFY(nav.pop());
        QVERIFY(!held->isClosed());
        QVERIFY(registry.isHeldBeyondPages(held.get()));
        QCOMPARE(registry.isDetached(held.get()), !stays);
        QCOMPARE(registry.find<CountingController>() == held, stays);

        // The next registration: the held one on its own page, a fresh one
        // once that page has gone.
        auto next = registry.putIfAbsent<CountingController>([] { return std::make_shared<CountingController>(u"next"_s); });
        QCOMPARE(next == held, stays);
        QVERIFY(!next->isClosed());

        registry.holdBeyondPages(held.get(), false);
        QVERIFY(!registry.isHeldBeyondPages(held.get()));
        QVERIFY(!held->isClosed()); // never from under the call that let it go
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(held->isClosed(), !stays);
        QVERIFY(!next->isClosed());
        QCOMPARE(registry.find<CountingController>(), next);
        QVERIFY(!registry.isDetached(held.get()));
    }

    // A screen that looked a controller up keeps it alive until the screen
    // itself is destroyed, even after the registry let it go.
    void screenKeepsReleasedControllerAlive()
    {
        nav.setViewAttached(true);
        nav.pushNamed(u"/home"_s);
        const int details = nav.push(page(u"Details"_s));
        registry.put(std::make_shared<CountingController>(u"s"_s));
        QPointer<QObject> fromScreen = registry.findByName(u"CountingController"_s);
        QVERIFY(fromScreen);
        nav.pop();
        QVERIFY(!registry.isRegistered<CountingController>());
        QVERIFY2(fromScreen, "released while its screen may still read it");
        nav.screenDestroyed(details);
        QVERIFY2(fromScreen, "still read while the screen is torn down");
        QTRY_VERIFY(!fromScreen);
        nav.setViewAttached(false);
    }
};

QTEST_GUILESS_MAIN(TestControllerRegistry)
#include "tst_controller_registry.moc"
