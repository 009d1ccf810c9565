/*
 * Drives the real application window through named items: a test opens a route or panel, waits for
 * an item to appear, reads its properties, clicks and takes a screenshot. Data comes from a local
 * service created per test, while the window, the navigator, the preferences and the image cache
 * are shared by the whole run. For that reason each test sets its language and its starting page
 * before it looks at anything. Building the interface and loading data happen in the event loop,
 * so the first look at a new page has to be a waiting check.
 */
#include "AppScreenHarness.h"
#include "ServiceTestEnvironment.h"

#include "RequestRoadEndpoints.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "controllers/trip_details/DetailsPanelState.h"
#include "local_store/DBHelper.h"
#include "platform/CachedImageLoader.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// The trip details panel, the photo gallery and the notification list in the
// real window, in English and Arabic, with screenshots of each step.
class TestTripDetailsScreens : public QObject
{
    Q_OBJECT

    AppScreenHarness app;
    // A new directory for each run, removed with the test object, so that a photo found in the
    // cache was really loaded during this run.
    QTemporaryDir imageCache;

    // Gives null while no such item exists. The tests rely on this both to wait for a page and to
    // prove that something, such as a line above the first stop, is not drawn.
    QQuickItem *item(const QString &name) const { return app.item(name); }

    // Keeps the languages apart: step "stops" in "ar" gives "trip-details-stops-ar", so the Arabic
    // run does not overwrite the English picture.
    static QString shot(const QString &step, const QString &language)
    {
        return u"trip-details-"_s + step + u"-"_s + language;
    }

    // A missing item reads as an empty text and not as a crash, so a waiting comparison can poll
    // it while the page is still being built.
    QString text(const QString &name) const
    {
        QQuickItem *i = item(name);
        return i ? i->property("text").toString() : QString();
    }

    // The origin has to end in a slash, as the image paths are appended directly. The stops are an
    // ordered_json object, which keeps insertion order, so s1, s2 and s3 become rows 0, 1 and 2.
    // The empty facility leads to the fallback text on the amenities tab.
    static Json trip(const QString &origin, bool withImages)
    {
        Json images = Json::array();
        if (withImages) {
            images.push_back((origin + u"uploads/buses/hiace.svg"_s).toStdString());
            images.push_back((origin + u"uploads/buses/interior.svg"_s).toStdString());
            images.push_back((origin + u"uploads/buses/coach.svg"_s).toStdString());
        }
        return {{"trip_id", "101"},
                {"facility", ""},
                {"privacy_policy", "<p>Trip policy.\nSecond line.</p>"},
                {"bus_images", images},
                {"stoppage_stand", {{"s1", "Ramses"}, {"s2", "Tanta"}, {"s3", "Sidi Gaber"}}}};
    }

    // Sets the stored preference, the global code and the applied locale together; changing just
    // one would let parts of the app disagree on the language. It runs before a page is opened, so
    // the page is built in the right language.
    void useLanguage(const QString &language)
    {
        Platform::preferences().setString(u"language_code"_s, language);
        AppGlobals::setCurrentLanguageCode(language);
        AppLocale::apply(language);
    }

private slots:
    void initTestCase()
    {
        // Set before the engine starts and the loader is installed in it, so that no image can
        // land in another directory first.
        CachedImageLoader::setCacheDirectory(imageCache.path());
        QVERIFY2(app.start([](QQmlEngine &engine) { CachedImageLoader::install(engine); }),
                 "needs a display: run the tests under xvfb-run (see the README)");
    }

    void cleanupTestCase() { app.stop(); }

    void everyTabOfThePanel_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Arabic") << u"ar"_s;
    }
    void everyTabOfThePanel()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        useLanguage(language);
        // Gives the panel a known page beneath it, which the last check expects to see again after
        // closing.
        Navigator::instance().replaceAllNamed(u"/about_us"_s);

        // Opened from the reviews tile.
        DetailsPanelState::openDetailsPanelFor(trip(env.service().origin(), true), DetailsPanelState::Reviews);
        QTRY_VERIFY(item(u"detailsPanelScreen"_s));
        QTRY_COMPARE(text(u"detailsPanelTitle"_s), DetailsPanelState::tabs().at(3));
        // The trip's own operator's reviews, or the line saying it has none.
        QTRY_VERIFY(item(u"noReviewsText"_s) || item(u"tripReviewCard0"_s));
        // The bold font marks the selected tab. Both sides are checked, as a panel with every tab
        // in bold would pass the first check alone.
        QVERIFY(item(u"detailsTab3"_s)->property("font").value<QFont>().bold());
        QVERIFY(!item(u"detailsTab0"_s)->property("font").value<QFont>().bold());
        QVERIFY(app.shoot(shot(u"reviews"_s, language)));

        // Amenities: no facility text, the eleven tiles.
        QVERIFY(app.click(u"detailsTab0"_s));
        QTRY_COMPARE(text(u"detailsPanelTitle"_s), DetailsPanelState::tabs().at(0));
        QVERIFY(text(u"facilityText"_s).contains(u" not mention!"_s));
        // Tiles count from 0, so the presence of number 10 shows that the eleventh has been built.
        QTRY_VERIFY(item(u"amenityTile10"_s));
        QCOMPARE(text(u"amenityLabel7"_s), u"Tea & Coffee"_s);
        QVERIFY(app.shoot(shot(u"amenities"_s, language)));

        // Stops: bus, grey dot, red dot; no line above the first or below the last.
        QVERIFY(app.click(u"detailsTab1"_s));
        QTRY_VERIFY(item(u"stopRow2"_s));
        QCOMPARE(text(u"stopName0"_s), u"Ramses"_s);
        QCOMPARE(item(u"stopMarker0"_s)->property("kind").toString(), u"bus"_s);
        QCOMPARE(item(u"stopMarker1"_s)->property("kind").toString(), u"stop"_s);
        QCOMPARE(item(u"stopMarker2"_s)->property("kind").toString(), u"last"_s);
        QVERIFY(!item(u"stopLineAbove0"_s));
        QVERIFY(item(u"stopLineBelow0"_s));
        QVERIFY(item(u"stopLineAbove2"_s));
        QVERIFY(!item(u"stopLineBelow2"_s));
        QVERIFY(item(u"stopLineBelow0"_s)->property("dashCount").toInt() > 0);
        QVERIFY(app.shoot(shot(u"stops"_s, language)));

        // Policy: the policy page inside, without its own title bar.
        QVERIFY(app.click(u"detailsTab2"_s));
        QTRY_VERIFY(item(u"policyPage"_s));
        QCOMPARE(item(u"policyPage"_s)->property("isShowAppBar").toBool(), true);
        QCOMPARE(item(u"policyPage"_s)->property("policySting").toString(), u"<p>Trip policy.\nSecond line.</p>"_s);
        QVERIFY(app.shoot(shot(u"policy"_s, language)));

        // Photos: the tap on the second opens the gallery of all three.
        QVERIFY(app.click(u"detailsTab4"_s));
        QTRY_VERIFY(item(u"photoGridTile1"_s));
        QVERIFY(app.shoot(shot(u"photos"_s, language)));
        QVERIFY(app.click(u"photoGridTile1"_s));
        QTRY_VERIFY(item(u"photoPage"_s));
        QTRY_VERIFY(item(u"photoTile2"_s));
        QCOMPARE(item(u"photoTile0"_s)->height(), 185.0);
        // The image loads in the background. Only once it is ready can its file be expected in the
        // cache and its picture in the screenshot.
        QTRY_COMPARE_WITH_TIMEOUT(item(u"photoImage0"_s)->property("status").toInt(), 1, 10000); // Image.Ready
        QVERIFY(CachedImageLoader::isCached(QUrl(env.service().origin() + u"uploads/buses/hiace.svg"_s)));
        QVERIFY(app.shoot(shot(u"gallery"_s, language)));

        // Closing the gallery and the panel goes back to where the panel opened.
        Navigator::instance().back();
        QTRY_VERIFY(item(u"detailsPanelScreen"_s));
        QVERIFY(app.click(u"detailsPanelClose"_s));
        QTRY_COMPARE(Navigator::instance().currentRoute(), u"/about_us"_s);
    }

    void photosTabWithoutImages()
    {
        ServiceTestEnvironment env;
        useLanguage(u"en"_s);
        Navigator::instance().replaceAllNamed(u"/about_us"_s);
        // Opens straight on the photos tab with an empty image list, so the text must appear
        // without any tab being clicked first.
        DetailsPanelState::openDetailsPanelFor(trip(env.service().origin(), false), DetailsPanelState::Photos);
        QTRY_VERIFY(item(u"noImagesText"_s));
        QCOMPARE(text(u"noImagesText"_s), u"No images available"_s);
    }

    void notificationList_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Arabic") << u"ar"_s;
    }
    void notificationList()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        useLanguage(language);
        // The token signs the user in, and the stored id 58 is the one that appears in the list's
        // path below.
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        Platform::preferences().setString(u"uId"_s, u"58"_s);
        // As a notification tap opens it: alone on a cleared stack.
        Navigator::instance().replaceAllNamed(u"/notification_list"_s, QVariantMap{{u"fromNotification"_s, true}});
        // Marking all read reloads the list: the cards of the first load go.
        QTRY_COMPARE_WITH_TIMEOUT(
            env.service().requestsTo(u"notifications/user/58?limit=50&offset=0"_s, u"GET"_s).size(), 2, 10000);
        // The fade is on the card's parent, so that is where the opacity is read. While the reload
        // has the card removed, -1.0 keeps the wait going, since it can never equal 1.0.
        const auto cardOpacity = [this] {
            const QQuickItem *card = item(u"notificationCard2"_s);
            return card && card->parentItem() ? card->parentItem()->opacity() : -1.0;
        };
        QTRY_COMPARE_WITH_TIMEOUT(cardOpacity(), 1.0, 10000);
        // The first sample notification, in the form the service wrote it
        // (its language follows the request's; tst_service_languages).
        const QString subject = text(u"notificationSubject0"_s);
        QVERIFY2(subject == u"Trip reminder"_s || subject == u"تذكير بالرحلة"_s, qPrintable(subject));
        QVERIFY(!text(u"notificationDate0"_s).isEmpty());
        QVERIFY(app.shoot(shot(u"notifications"_s, language)));

        // The arrow shows although nothing lies beneath, and leads home.
        QVERIFY(app.click(u"backButton"_s));
        QTRY_COMPARE(Navigator::instance().currentRoute(), u"/find_ticket"_s);
        // A depth of 1 shows that the home page replaced the list and was not pushed on top of it.
        QCOMPARE(Navigator::instance().depth(), 1);
    }

    void emptyNotificationList()
    {
        ServiceTestEnvironment env;
        useLanguage(u"en"_s);
        // Here the list is opened from a page of the app, without the fromNotification argument,
        // so it has something beneath it.
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        Navigator::instance().pushNamed(u"/notification_list"_s);
        QTRY_VERIFY(item(u"notificationsEmptyText"_s));
        QCOMPARE(text(u"notificationsEmptyText"_s), u"No notifications yet"_s);
        QVERIFY(app.shoot(shot(u"notifications-empty"_s, u"en"_s)));
    }
};

// Real windows need a GUI application object, which this macro creates.
QTEST_MAIN(TestTripDetailsScreens)
#include "tst_trip_details_screens.moc"
