/*
 * Loads the QML pieces in one real window and works them as a user would, with clicks, drawn
 * frames and signals. The engine and the window are made once and shared, while each test has its
 * own service environment. A test puts the controllers in the registry and prepares their data
 * before it calls show(), then owns the item it gets back. Results are read partly from the screen
 * and partly from the controllers behind it.
 */
#include "NextFrame.h"
#include "QuickItems.h"
#include "ServiceTestEnvironment.h"

#include "AppQmlTypes.h"
#include "RouteGenerator.h"
#include "Utils/DateHelper.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/HomeBadgeController.h"
#include "controllers/booking/OffersStrip.h"
#include "controllers/booking/RecentSearches.h"
#include "controllers/settings/SettingController.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;


// The three pieces the home page includes, each on its own in a window:
// the recent searches, the offers strip with its pre-fill, and the bell.
class TestHomeHooks : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine;
    // Comes after the engine, so that it is also destroyed before it if the cleanup step has not
    // run.
    std::unique_ptr<QQuickWindow> window;

    // Gives back a new item that the caller must own, which the tests do with a unique pointer. It
    // returns null, with the QML errors in the log, when the file does not load or its root is not
    // an item.
    QQuickItem *show(const QString &file)
    {
        QQmlComponent component(engine.get(), QUrl(u"qrc:/qml/pages/booking_process/"_s + file));
        auto *item = qobject_cast<QQuickItem *>(component.create());
        if (!item) {
            qWarning() << component.errorString();
            return nullptr;
        }
        // Sets the visual parent, which puts the item in the scene to be drawn and clicked, but
        // does not make the window its owner.
        item->setParentItem(window->contentItem());
        item->setWidth(400);
        return item;
    }

    // Layouts are placed when the next frame is drawn.
    void click(QQuickItem *target)
    {
        QVERIFY(waitForNextFrame(window.get(), 30000));
        // The click is given in window coordinates, so the middle of the item is mapped out of its
        // own: an item 400 by 60 at height 100 is hit at 200, 130.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

private slots:
    void initTestCase()
    {
        // Fails early with a readable reason where no display is set and the offscreen platform
        // was not chosen.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariable("QT_QPA_PLATFORM") != u"offscreen"_s)
            QFAIL("needs a display: run the tests under xvfb-run (see the README)");
        // Has to come before the first component is loaded, as the QML files are resolved against
        // these types.
        AppQmlTypes::registerAll();
        engine = std::make_unique<QQmlEngine>();
        window = std::make_unique<QQuickWindow>();
        window->resize(400, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        Navigator::instance().setRouteResolver(&RouteGenerator::generatorRoute);
    }

    // Controllers go first, then the window, then the engine, all while the application object
    // still exists.
    void cleanupTestCase()
    {
        ControllerRegistry::instance().clear();
        window.reset();
        engine.reset();
    }

    void recentSearchesList()
    {
        ServiceTestEnvironment env;
        auto &registry = ControllerRegistry::instance();
        auto settings = registry.put(std::make_shared<SettingController>(), true);
        auto form = registry.put(std::make_shared<FindTicketController>());
        registry.put(std::make_shared<BookingController>());
        registry.put(std::make_shared<RecentSearches>(), true);
        // Areas arrive from the service some time after the controller is made, and saving a
        // search is given these settings.
        QTRY_VERIFY_WITH_TIMEOUT(settings->areaCount() > 0, 10000);
        std::unique_ptr<QQuickItem> list(show(u"RecentSearches.qml"_s));
        QVERIFY(list);
        QVERIFY(!list->isVisible());

        // The route stays the same and the day differs, which makes four separate searches, 1 to 4
        // March.
        for (int day = 1; day <= 4; ++day) {
            form->setFromLocation(u"1"_s, u"Cairo"_s);
            form->setToLocation(u"2"_s, u"Alexandria"_s);
            form->setDepartDate(DateHelper::startOfDay(QDate(2030, 3, day)));
            RecentSearches::saveRecentSearch(*settings, *form);
        }
        QTRY_VERIFY(list->isVisible());
        QTRY_VERIFY(findShownItem(list.get(), u"recentSearchRow2"_s));
        // Rows count from 0, so row 2 present and row 3 absent means that three of the four
        // searches are shown.
        QVERIFY(!findShownItem(list.get(), u"recentSearchRow3"_s));

        // Signing out hides the list at once, without the saved searches having been removed.
        list->setProperty("signedIn", false);
        QVERIFY(!list->isVisible());
        list->setProperty("signedIn", true);

        // Emptied so that the date checked at the end can come from nowhere but the clicked row.
        form->clearAll();
        QSignalSpy asked(list.get(), SIGNAL(searchRequested()));
        click(findShownItem(list.get(), u"recentSearchRow1"_s));
        QTRY_COMPARE(asked.count(), 1);
        // The newest search is on top: row 0 is 4 March and row 1 is 3 March.
        QCOMPARE(form->departDate().date(), QDate(2030, 3, 3));
    }

    // After the first frame the applied offer fills the form and asks for
    // the search.
    void offersStripAndPrefill()
    {
        ServiceTestEnvironment env;
        auto &registry = ControllerRegistry::instance();
        auto settings = registry.put(std::make_shared<SettingController>(), true);
        auto form = registry.put(std::make_shared<FindTicketController>());
        auto booking = registry.put(std::make_shared<BookingController>());
        registry.put(std::make_shared<OffersStrip>(), true);
        QTRY_VERIFY_WITH_TIMEOUT(settings->areaCount() > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!booking->offerList().empty(), 10000);
        // Chosen before the strip exists, because the strip applies it after its first frame. The
        // offer names its places in words, and the areas waited for above include those names.
        booking->setSelectedOffer(Offer::fromJson({{"code", "NILE"},
                                                   {"travel_start_date", "2030-04-02 09:00:00"},
                                                   {"trips", Json::array({{{"from_location", "Cairo"},
                                                                           {"to_location", "Alexandria"}}})}}));

        std::unique_ptr<QQuickItem> strip(show(u"OffersStrip.qml"_s));
        QVERIFY(strip);
        QSignalSpy asked(strip.get(), SIGNAL(searchRequested()));
        QVERIFY(asked.wait(5000));
        QCOMPARE(form->fromName(), u"Cairo"_s);
        QCOMPARE(form->toName(), u"Alexandria"_s);
        QCOMPARE(form->departDate().date(), QDate(2030, 4, 2));
        QTRY_VERIFY(strip->isVisible());
        QTRY_VERIFY(findShownItem(strip.get(), u"offerCard0"_s));
        // Each card's image is drawn whole inside the card, never cropped.
        for (int i = 0; findShownItem(strip.get(), u"offerCard"_s + QString::number(i)); ++i) {
            QQuickItem *card = findShownItem(strip.get(), u"offerCard"_s + QString::number(i));
            QQuickItem *image = card->findChild<QQuickItem *>(u"offerImage"_s + QString::number(i));
            QVERIFY(image);
            // The painted size means nothing until the picture has loaded.
            QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1, 10000); // Ready
            // Half a pixel is allowed for rounding when the picture is scaled.
            QVERIFY(image->property("paintedWidth").toReal() <= card->width() + 0.5);
            QVERIFY(image->property("paintedHeight").toReal() <= card->height() + 0.5);
        }
        // Once per strip.
        window->update();
        QVERIFY(!asked.wait(200));
        QCOMPARE(asked.count(), 1);
    }

    void bellBadge()
    {
        ServiceTestEnvironment env;
        // Session and user id are stored before the bell is made, because its first load needs
        // both.
        DBHelper::setStore(u"session"_s);
        Platform::preferences().setString(u"uId"_s, u"42"_s);
        env.service().script(u"GET"_s, u"notifications/user/42?limit=50&offset=0"_s,
                             ScriptedReply::json(200, {{"status", "success"}, {"data", {{"unread_count", 120}}}}));
        auto badge = ControllerRegistry::instance().put(std::make_shared<HomeBadgeController>(), true);
        std::unique_ptr<QQuickItem> bell(show(u"NotificationBell.qml"_s));
        QVERIFY(bell);
        // Making the bell is enough to attach it to the controller; the test makes no such call
        // itself.
        QVERIFY(badge->isRefreshing());
        QTRY_VERIFY(findShownItem(bell.get(), u"notificationBadge"_s));
        QCOMPARE(findShownItem(bell.get(), u"notificationBadgeText"_s)->property("text").toString(), u"99+"_s);
        // The badge sits at the icon's corner and leaves most of the bell in view.
        QQuickItem *mark = findShownItem(bell.get(), u"notificationBadge"_s);
        // The area of a 24 by 24 icon in the middle of the bell, worked out here and not read from
        // the icon.
        const QRectF glyph(bell->width() / 2 - 12, bell->height() / 2 - 12, 24, 24);
        const QRectF box = mark->mapRectToItem(bell.get(), QRectF(0, 0, mark->width(), mark->height()));
        const QRectF covered = glyph.intersected(box);
        QVERIFY(!covered.isEmpty());
        // One fifth of 576 is 115.2, so an overlap of 10 by 10 passes and one of 11 by 11 does
        // not. The check above rules out the other extreme, a badge that misses the icon.
        QVERIFY2(covered.width() * covered.height() <= 0.2 * glyph.width() * glyph.height(),
                 qPrintable(QString::number(covered.width()) + u'x' + QString::number(covered.height())));
        // Destroying the item stands for leaving the home page, and the refresh must stop with it.
        bell.reset();
        QVERIFY(!badge->isRefreshing());
    }
};

// A window is shown here, so the test needs the full GUI application.
QTEST_MAIN(TestHomeHooks)
#include "tst_home_hooks.moc"
