#include "AppProcess.h"
#include "AppScreenHarness.h"
#include "QuickItems.h"
#include "RequestRoadEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "../results/ResultsTestSupport.h"

#include "AppMainPage.h"
#include "AppQmlTypes.h"
#include "RouteGenerator.h"
#include "Utils/DateHelper.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "common/MoneyText.h"
#include "controllers/booking/BusListItem.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/PickupAndDropPageState.h"
#include "controllers/booking/SeatRowsModel.h"
#include "controllers/settings/SettingController.h"
#include "controllers/trip_details/DetailsPanelState.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/FrameScheduler.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace ResultsTestSupport;

// The seat page in the real window against the local booking service, in
// English and Arabic: a signed-in passenger taps a trip of each bus layout,
// sees its seat map, picks a seat, and the booking bar slides in with the
// total; one hand-off opens checkout. Screenshots go to the test output folder.
class TestPickupAndDropScreen : public QObject
{
    Q_OBJECT

    AppScreenHarness app;
    QQuickWindow *window = nullptr;

    QQuickItem *item(const QString &name) const { return app.item(name); }

    bool settled() { return app.settled(); }

    void click(QQuickItem *target) { QVERIFY(app.clickAt(target)); }

    void shoot(const QString &step, const QString &language)
    {
        const QString file = u"pickup-"_s + step + u"-"_s + language;
        QVERIFY2(app.shoot(file), qPrintable(file));
    }

    // The first seats of the map that a tap can take.
    static QStringList freeSeats(const SeatRowsModel &rows, int count)
    {
        QStringList seats;
        for (const auto &row : rows.rows()) {
            for (const auto &position : row) {
                if (!position || !position->is_object())
                    continue;
                const QVariantMap d = SeatRowsModel::describe(position);
                if (d[u"kind"_s] == u"seat"_s && !d[u"unavailable"_s].toBool() && !d[u"reserved"_s].toBool()
                    && seats.size() < count)
                    seats << d[u"label"_s].toString();
            }
        }
        return seats;
    }
    static QString freeSeat(const SeatRowsModel &rows)
    {
        const QStringList seats = freeSeats(rows, 1);
        return seats.isEmpty() ? QString() : seats.first();
    }

    // The signed-in sample passenger on the home page, in `language`.
    bool openHomeSignedIn(const QString &language)
    {
        if (!app.useLanguage(language))
            return false;
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        if (!app.openHome())
            return false;
        // The home page pre-fills its form from a selected offer once, after
        // its first frame, and searches: an offer selected before that frame
        // would start a search that takes over the test's own.
        return QTest::qWaitFor([this] {
            QQuickItem *strip = item(u"offersStrip"_s);
            return strip && strip->property("prefillDone").toBool();
        }, 10000);
    }

    // The listed trip of `subtrip`, null when the search did not list it.
    static BookingController::TripPtr listedTrip(const BookingController &booking, const QString &subtrip)
    {
        BookingController::TripPtr trip;
        for (const auto &candidate : booking.tripList()) {
            if (candidate->effectiveSubtripId() == subtrip)
                trip = candidate;
        }
        return trip;
    }

    void scrollTo(QQuickItem *tile)
    {
        auto *body = qobject_cast<QQuickItem *>(item(u"pickupAndDropBody"_s));
        const qreal y = tile->mapToItem(body->property("contentItem").value<QQuickItem *>(), QPointF()).y();
        body->setProperty("contentY", std::max<qreal>(0, y - 100));
        QVERIFY(settled());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
        window = app.window;
    }

    void cleanupTestCase() { app.stop(); }

    void everyLayoutPickedAndBooked_data() { AppScreenHarness::languageRows(); }
    void everyLayoutPickedAndBooked()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(openHomeSignedIn(language));
        auto &registry = ControllerRegistry::instance();
        auto booking = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
        const QString dateText = DateHelper::fullDateTimeText(DateHelper::startOfDay(travelDay()));

        struct Layout { const char *to; const char *subtrip; const char *name; };
        const Layout layouts[] = {{"2", "502", "2-2"}, {"2", "504", "2-1"}, {"2", "505", "1-2"},
                                  {"6", "514", "1-1"}, {"2", "501", "4-1"}};
        bool handedOff = false;
        for (const Layout &layout : layouts) {
            QVERIFY(search(*booking, searchBody("1", layout.to)));
            const BookingController::TripPtr trip = listedTrip(*booking, QString::fromLatin1(layout.subtrip));
            QVERIFY2(trip, layout.subtrip);

            BusListItem(trip, booking, dateText).handleBooking();
            QTRY_VERIFY_WITH_TIMEOUT(item(u"pickupAndDropPage"_s), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(item(u"seatMap"_s), 15000);
            QVERIFY(!item(u"bookingBar"_s) || item(u"bookingBar"_s)->height() == 0);
            QCOMPARE(item(u"tripCompanyName"_s)->property("text").toString(), trip->companyName.value_or(u"None"_s));

            // The map is not mirrored: the driver stays in front at the left.
            QVERIFY(settled());
            QQuickItem *wheel = item(u"steeringWheel"_s);
            QQuickItem *map = item(u"seatMap"_s);
            QVERIFY(wheel && map);
            QVERIFY(wheel->mapToScene({}).x() < map->mapToScene({}).x() + map->width() / 2);
            // The back arrow follows the language.
            QQuickItem *back = item(u"pickupAndDropBackButton"_s);
            QCOMPARE(back->mapToScene({}).x() > window->width() / 2, language == u"ar"_s);

            const QString seat = freeSeat(*booking->seatRowsModelPtr());
            QVERIFY(!seat.isEmpty());
            QQuickItem *tile = item(u"seat_"_s + seat);
            QVERIFY(tile);
            // Scrolled into sight first when the bus is long.
            scrollTo(tile);
            if (QTest::currentTestFailed())
                return;
            click(item(u"seat_"_s + seat));
            QTRY_COMPARE(booking->selectedSeats(), QStringList{seat});
            // The bar has slid all the way in.
            QTRY_VERIFY(item(u"bookingBar"_s) && item(u"bookingBar"_s)->height() > 0
                        && item(u"bookingBar"_s)->height() == item(u"bookingBar"_s)->property("fullHeight").toReal());
            QVERIFY(booking->totalPrice() > 0);
            QCOMPARE(item(u"bookingBarTotal"_s)->property("text").toString(), MoneyText::shown(booking->totalPrice()));
            shoot(QString::fromLatin1(layout.name), language);

            if (!handedOff) {
                handedOff = true;
                click(item(u"processToBookButton"_s));
                QTRY_VERIFY_WITH_TIMEOUT(item(u"checkOutScreen"_s), 30000);
                // The check-out screen's total is the seat's fare handed over.
                const QString total = MoneyText::shown(booking->totalPrice());
                QTRY_VERIFY_WITH_TIMEOUT(item(u"fareRow6"_s) && item(u"fareRow6"_s)->property("text").toString().endsWith(total),
                                         30000);
                shoot(u"checkout"_s, language);
                Navigator::instance().back();
                QTRY_VERIFY(item(u"seatMap"_s));
                QCOMPARE(booking->selectedSeats(), QStringList{seat});
                // The legend sheet.
                click(item(u"seatInfoButton"_s));
                QTRY_VERIFY_WITH_TIMEOUT(item(u"seatLegend_5"_s), 10000);
                shoot(u"legend"_s, language);
                click(item(u"seatInfoCloseButton"_s));
                QTRY_VERIFY(!item(u"seatInfoSheet"_s));
            }
            Navigator::instance().back();
            QTRY_VERIFY(!item(u"pickupAndDropPage"_s));
        }
        DBHelper::object.logout();
    }

    // With an offer applied and two seats picked, the bar shows what the
    // check-out will charge (the offer taken off once), in the language's
    // digits and currency, and the check-out's total says the same.
    void barShowsTheChargeWithAnOffer_data() { AppScreenHarness::languageRows(); }
    void barShowsTheChargeWithAnOffer()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(openHomeSignedIn(language));
        auto booking = ControllerRegistry::instance().putIfAbsent<BookingController>(
            [] { return std::make_shared<BookingController>(); });
        booking->getOfferListAPI();
        QTRY_VERIFY_WITH_TIMEOUT(!booking->offersLoading() && !booking->offerList().empty(), 10000);
        QVERIFY(booking->selectOfferById(u"1"_s)); // ALEX50: 50 off a booking
        QVERIFY(search(*booking, searchBody("1", "2")));
        const BookingController::TripPtr trip = listedTrip(*booking, u"501"_s);
        QVERIFY(trip);
        const QString dateText = DateHelper::fullDateTimeText(DateHelper::startOfDay(travelDay()));
        BusListItem(trip, booking, dateText).handleBooking();
        QTRY_VERIFY_WITH_TIMEOUT(item(u"seatMap"_s), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!booking->seatPlanLoading(), 15000);
        const QStringList seats = freeSeats(*booking->seatRowsModelPtr(), 2);
        QCOMPARE(seats.size(), 2);
        for (const QString &seat : seats) {
            scrollTo(item(u"seat_"_s + seat));
            click(item(u"seat_"_s + seat));
        }
        QTRY_COMPARE(booking->selectedSeats(), seats);
        // Two seats of the trip's fares, less ALEX50's 50 once: 2 x 200 - 50 on
        // its Economy seats.
        const double fares = booking->totalPrice();
        QVERIFY(fares > 100);
        const QString charge = MoneyText::shown(std::floor(fares) - 50);
        QTRY_COMPARE(item(u"bookingBarTotal"_s)->property("text").toString(), charge);
        if (language == u"ar"_s)
            QVERIFY2(charge.contains(u"ج.م"_s) && !charge.contains(QRegularExpression(u"[0-9]"_s)), qPrintable(charge));
        else
            QVERIFY2(charge.startsWith(u"EGP "_s), qPrintable(charge));
        QTRY_VERIFY(item(u"bookingBar"_s)->height() == item(u"bookingBar"_s)->property("fullHeight").toReal());
        shoot(u"offer-bar"_s, language);

        click(item(u"processToBookButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"checkOutScreen"_s), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"fareRow6"_s) && item(u"fareRow6"_s)->property("text").toString().endsWith(charge),
                                 30000);
        shoot(u"offer-checkout"_s, language);
        Navigator::instance().back();
        QTRY_VERIFY(item(u"seatMap"_s));
        Navigator::instance().back();
        QTRY_VERIFY(!item(u"pickupAndDropPage"_s));
        booking->setSelectedOffer(std::nullopt);
        DBHelper::object.logout();
    }

    // Each tile of the info bar opens the trip's details panel on its own
    // tab, with what that tab shows of this trip; closing it leads back to
    // the seat page.
    void infoBarOpensEachTabOfTheTrip_data() { AppScreenHarness::languageRows(); }
    void infoBarOpensEachTabOfTheTrip()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(openHomeSignedIn(language));
        auto &registry = ControllerRegistry::instance();
        auto booking = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
        QVERIFY(search(*booking, searchBody("1", "2")));
        const BookingController::TripPtr trip = listedTrip(*booking, u"502"_s);
        QVERIFY(trip);
        QVERIFY(!trip->stoppageStand.empty() && trip->busImages.size() == 2);
        const QString dateText = DateHelper::fullDateTimeText(DateHelper::startOfDay(travelDay()));
        BusListItem(trip, booking, dateText).handleBooking();
        QTRY_VERIFY_WITH_TIMEOUT(item(u"pickupAndDropPage"_s), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"seatMap"_s), 30000);
        // A seat picked before, to find picked again after each visit.
        const QString seat = freeSeat(*booking->seatRowsModelPtr());
        QVERIFY(!seat.isEmpty());
        click(item(u"seat_"_s + seat));
        QTRY_COMPARE_WITH_TIMEOUT(booking->selectedSeats(), QStringList{seat}, 30000);

        const QStringList titles = DetailsPanelState::tabs();
        const QStringList steps{u"amenities"_s, u"stops"_s, u"policy"_s, u"reviews"_s, u"photos"_s};
        for (int tab = 0; tab < titles.size(); ++tab) {
            QQuickItem *tile = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((tile = item(u"infoTile_"_s + QString::number(tab))) != nullptr, 30000);
            {
                // The tile's name breaks between words only, never inside one.
                QQuickItem *label = item(u"infoTileLabel_"_s + QString::number(tab));
                QVERIFY(label);
                const QString name = label->property("text").toString();
                const int words = int(name.split(u' ', Qt::SkipEmptyParts).size());
                QVERIFY2(label->property("lineCount").toInt() <= words, qPrintable(name));
                QVERIFY2(!label->property("truncated").toBool(), qPrintable(name));
            }
            click(tile);
            QTRY_VERIFY_WITH_TIMEOUT(item(u"detailsPanelScreen"_s), 30000);
            QTRY_COMPARE_WITH_TIMEOUT(item(u"detailsPanelTitle"_s)->property("text").toString(), titles.at(tab), 30000);
            // Faded in all the way before the screenshot.
            QTRY_COMPARE_WITH_TIMEOUT(item(u"detailsPanelScreen"_s)->opacity(), 1.0, 30000);
            switch (tab) {
            case DetailsPanelState::Amenities:
                QTRY_VERIFY_WITH_TIMEOUT(item(u"amenityGrid"_s), 30000);
                break;
            case DetailsPanelState::BusStops:
                QTRY_VERIFY_WITH_TIMEOUT(item(u"stopName0"_s), 30000);
                QVERIFY(!item(u"stopName0"_s)->property("text").toString().isEmpty());
                {
                    // The marker and the name stand inside the window, the
                    // marker at the leading edge of the reading direction.
                    QVERIFY(settled());
                    const QQuickItem *name = item(u"stopName0"_s);
                    const QQuickItem *marker = item(u"stopMarker0"_s);
                    QVERIFY(marker);
                    const QRectF nameBox = name->mapRectToScene(QRectF(0, 0, name->width(), name->height()));
                    const QRectF markerBox = marker->mapRectToScene(QRectF(0, 0, marker->width(), marker->height()));
                    const QRectF shown(0, 0, window->width(), window->height());
                    QVERIFY(shown.contains(nameBox));
                    QVERIFY(shown.contains(markerBox));
                    QCOMPARE(markerBox.center().x() > nameBox.center().x(), language == u"ar"_s);
                }
                break;
            case DetailsPanelState::Policy:
                // The trip's own policy, without waiting for the operator's.
                QTRY_VERIFY_WITH_TIMEOUT(item(u"policyCardText"_s), 30000);
                QVERIFY(item(u"policyCardText"_s)->property("text").toString().contains(u"<li>"_s));
                break;
            case DetailsPanelState::Reviews:
                // The trip's own operator's reviews (the sample operator has none).
                QTRY_VERIFY_WITH_TIMEOUT(env.service().lastRequest(u"ratings/getall/review/"_s
                                                                   + trip->companyId.value_or(QString())),
                                         30000);
                QTRY_VERIFY_WITH_TIMEOUT(item(u"noReviewsText"_s), 30000);
                break;
            case DetailsPanelState::Photos:
                QTRY_VERIFY_WITH_TIMEOUT(item(u"photoGridTile1"_s), 30000);
                QVERIFY(!item(u"photoGridTile2"_s));
                break;
            }
            shoot(u"details-"_s + steps.at(tab), language);
            click(item(u"detailsPanelClose"_s));
            QTRY_VERIFY_WITH_TIMEOUT(!item(u"detailsPanelScreen"_s), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(item(u"pickupAndDropPage"_s), 30000);
            QCOMPARE(booking->selectedSeats(), QStringList{seat});
        }
        Navigator::instance().back();
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"pickupAndDropPage"_s), 30000);
        DBHelper::object.logout();
    }
};

QTEST_MAIN(TestPickupAndDropScreen)
#include "tst_pickup_and_drop_screen.moc"
