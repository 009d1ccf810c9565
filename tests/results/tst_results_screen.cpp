/*
 * Checks the trip results page by comparing what the window shows with what the service itself
 * answers. One AppScreenHarness is shared by the test functions, while each language row makes its
 * own ServiceTestEnvironment, sets the language and opens the home page, in that order. The steps
 * then go through clicks on named items or through controllers taken from ControllerRegistry.
 * compareCards() sets the trips fetched by serviceTrips() against the list model and the cards on
 * screen, row by row. Two of the tests replace the clock held by Platform, which is global, and
 * put a SystemClock back at the end.
 */
#include "AppScreenHarness.h"
#include "ResultsTestSupport.h"
#include "ServiceTestEnvironment.h"
#include "TestSession.h"

#include "Utils/DateHelper.h"
#include "common/CtmStrings.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "controllers/booking/FilterController.h"
#include "common/RestApiStatus.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/SeatHoldTimer.h"
#include "controllers/booking/SeatRowsModel.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "platform/Clock.h"
#include "platform/MessageHost.h"
#include "controllers/booking/TripCardModel.h"
#include "controllers/booking/TripResultsListModel.h"
#include "controllers/booking/TripResultsPageState.h"
#include "controllers/settings/SettingController.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "repository/Repository.h"

#include <QQuickItem>
#include <QScopeGuard>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace ResultsTestSupport;


// The results screen in the real window against the local booking service,
// in English and Arabic: a search opens it, the passenger filters by
// operator and time band, modifies the route, and taps a trip while signed
// out, which opens the sign-in page. Screenshots of each step go to the
// test output folder.
class TestResultsScreen : public QObject
{
    Q_OBJECT

    // One engine for both languages: the platform singletons belong to one engine.
    AppScreenHarness app;

    // Looks the item up afresh at each call, so a QTRY_ macro around it notices pages that come
    // and go. The tests take a null result as the item being gone.
    QQuickItem *item(const QString &name) const { return app.item(name); }

    // For the step "list" and the language "en" this gives "results-list-en", so the language rows
    // do not share a name.
    static QString shot(const QString &step, const QString &language)
    {
        return u"results-"_s + step + u"-"_s + language;
    }

    // The trips the service lists for a search, in its order, asked for
    // apart from the app's own search (in the app's language).
    static QList<std::shared_ptr<FindTicketListModel>> serviceTrips(const Json &search)
    {
        QList<std::shared_ptr<FindTicketListModel>> trips;
        QObject context;
        bool answered = false;
        Repository::bookingFindTicketsTripRep(search, &context, [&](HttpResult result) {
            // Set before the result is looked at, so that a failed request ends the wait below at
            // once instead of after the full minute.
            answered = true;
            if (!result)
                return;
            const Json reply = RestApiStatus::decodeBody(*result, u"triplist"_s);
            // A reply without "data" gives an empty array and so no trips. The loop walks a copy
            // that value() returns, which lives until the loop ends.
            for (const Json &trip : reply.value("data", Json::array()))
                trips.append(std::make_shared<FindTicketListModel>(FindTicketListModel::fromJson(trip)));
        });
        // The callback writes to the locals above by reference, so the function stays here, with
        // events running, until it was called. A timeout just warns and returns an empty list. The
        // callers have a card on the page by then, so the empty list fails their count.
        if (!QTest::qWaitFor([&] { return answered; }, 60000))
            qWarning("the trip search was never answered");
        return trips;
    }

    // The area ids 1 and 2 are the ones the tests put into the form, so this asks for the same
    // route as the app does.
    static Json searchOn(const QDate &day) { return searchBody("1", "2", day); }

    // The live card of row `row`, brought into view as the current one.
    QQuickItem *cardAt(int row)
    {
        QQuickItem *list = item(u"tripList"_s);
        if (!list)
            return nullptr;
        // A list view creates items just for the rows in or near the visible part. Making the row
        // current scrolls to it, so that its card exists.
        list->setProperty("currentIndex", row);
        // The scroll has to come to rest first, or the row's item might not be there yet or might
        // still be moving when a caller clicks it.
        if (!app.settled())
            return nullptr;
        QQuickItem *card = nullptr;
        // Called by name because the list view's C++ class is not part of Qt's public headers. The
        // pointer stays null when the row has no item, and the callers check for that.
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, card), Q_ARG(int, row));
        return card;
    }

    // A missing item gives a text such as "<no fare3>" instead of a crash, so the failed
    // comparison names what was not found. The property can be chosen because the departure item
    // keeps its text in "time".
    static QString textIn(QQuickItem *card, const QString &name, const char *property = "text")
    {
        QQuickItem *found = findShownItem(card, name);
        return found ? found->property(property).toString() : u"<no "_s + name + u">"_s;
    }

    // Every card shows its own row's trip, and the rows are the service's
    // trips in its order: no trip twice, none missing.
    void compareCards(const QList<std::shared_ptr<FindTicketListModel>> &expected, const QString &language)
    {
        // Must be called while the results page is open, as the model is read from that page's
        // item.
        TripResultsListModel *cards = qobject_cast<TripResultsListModel *>(
            item(u"tripResultsPage"_s)->property("cards").value<QObject *>());
        QVERIFY(cards);
        // The model fills after the search or filter has run, so the count is waited for. It also
        // guarantees that each row asked for below exists.
        QTRY_COMPARE_WITH_TIMEOUT(cards->rowCount(), int(expected.size()), 10000);
        for (int row = 0; row < expected.size(); ++row) {
            // The expected texts are built from the record the service sent, with no offer
            // applied. What is tested is therefore that the right trip reached the row, while the
            // wording itself is pinned by TestTripCard.
            const auto card = TripCardModel::build(*expected.at(row), false, language);
            // The subtrip id tells two trips apart even when they share operator, time and fare,
            // which the texts below could not.
            QCOMPARE(cards->trip(row)->effectiveSubtripId(), expected.at(row)->effectiveSubtripId());
            QQuickItem *shown = cardAt(row);
            QVERIFY2(shown, qPrintable(u"row %1 has no card"_s.arg(row)));
            // Put on both sides of the comparisons, so a failure message says which row it was.
            const QString at = u"row %1: "_s.arg(row);
            QCOMPARE(at + textIn(shown, u"operatorName%1"_s.arg(row)), at + card.operatorName);
            QCOMPARE(at + textIn(shown, u"departure%1"_s.arg(row), "time"), at + card.departure.text);
            QCOMPARE(at + textIn(shown, u"fare%1"_s.arg(row)), at + card.fareText);
        }
    }

private slots:
    void initTestCase()
    {
        // When initTestCase() fails, Qt Test runs none of the test functions, so a lacking display
        // is reported once and not for every row.
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
    }

    // Runs after the last row of the last test function, since the engine has to serve them all.
    void cleanupTestCase() { app.stop(); }

    // Qt Test pairs this with the function of the same name without "_data" and runs that one once
    // per row. The rows supply the "language" column fetched there.
    void searchFilterModifyAndTap_data() { AppScreenHarness::languageRows(); }
    void searchFilterModifyAndTap()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        QVERIFY(app.openHome());
        auto &registry = ControllerRegistry::instance();

        // The home search: the form's route and date, the trip search, then
        // the results page with the search that produced them.
        auto form = registry.putIfAbsent<FindTicketController>([] { return std::make_shared<FindTicketController>(); });
        auto booking = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
        // The search goes through the controllers and not through the home page's buttons, so the
        // results page is opened by hand below.
        QVERIFY(searchSampleRoute(*form, *booking));
        const QString dateText = DateHelper::fullDateTimeText(form->departDate());
        const Json body = form->requestBody(nullptr);
        const int total = int(booking->tripList().size());
        // The filter further down has to leave some trips and remove others, which needs a list of
        // some size.
        QVERIFY(total >= 4);
        const auto page = TripResultsPageState::open(form->fromName(), form->toName(), dateText, body);

        QTRY_VERIFY_WITH_TIMEOUT(item(u"tripCard0"_s), 10000);
        QCOMPARE(item(u"headerFromName"_s)->property("text").toString(), form->fromName());
        QVERIFY(app.shoot(shot(u"list"_s, language)));

        // Filter by the second operator of the list and the morning band.
        FilterController *filter = page->filter();
        // The second name is taken next, and at(1) on a shorter list would stop the program.
        QTRY_VERIFY_WITH_TIMEOUT(filter->companyNames().size() > 1, 10000);
        const QString company = filter->companyNames().at(1);
        QVERIFY(app.click(u"filterBar"_s));
        QTRY_VERIFY(item(u"companyChip1"_s));
        // The number in a chip's name is its index: companyChip1 belongs to companyNames().at(1)
        // and timeChip0 to the first time band label.
        QVERIFY(app.click(u"companyChip1"_s));
        QVERIFY(app.click(u"timeChip0"_s));
        QTRY_COMPARE(filter->selectedCompanies(), QStringList{company});
        QCOMPARE(filter->selectedTimes(), QStringList{FilterController::timeBandLabels().first()});
        QVERIFY(app.shoot(shot(u"filters"_s, language)));
        QVERIFY(app.click(u"applyFiltersButton"_s));
        TripResultsListModel *cards = page->cards();
        // Strictly between none and all: an empty list would make the loop below check nothing,
        // and a full one would mean the filter did nothing.
        QTRY_VERIFY(cards->rowCount() > 0 && cards->rowCount() < total);
        for (int row = 0; row < cards->rowCount(); ++row) {
            QCOMPARE(cards->trip(row)->companyName.value_or(QString()), company);
            const auto hour = FilterController::getHoursFromTimeString(cards->trip(row)->startTime.value_or(QString()));
            // Hours 6 to 11 cover 6:00 to 11:59, so a trip at 11:45 AM passes and one at 12:15 PM
            // does not. A time that yields no hour fails too.
            QVERIFY(hour && *hour >= 6 && *hour <= 11);
        }
        // The sheet must be gone before the next click, which aims at a button of the page beneath
        // it.
        QTRY_VERIFY(!item(u"filterSheet"_s) && !item(u"applyFiltersButton"_s));
        QVERIFY(app.shoot(shot(u"filtered"_s, language)));

        // Modify the route: swap it and search again; the filters stay.
        const qsizetype searchesBefore = env.service().requestsTo(u"triplist"_s, u"POST"_s).size();
        QVERIFY(app.click(u"modifySearchButton"_s));
        // The panel slides in, and 0 is its resting place. A click sent earlier could miss the
        // button, because it would still be moving.
        QTRY_VERIFY(item(u"modifySearchPanel"_s) && item(u"modifySearchPanel"_s)->property("slide").toReal() == 0.0);
        QVERIFY(app.click(u"overlaySwapButton"_s));
        // The swap shows in the header at once, but the form still holds the old route. The new
        // starting point is therefore the form's present destination.
        QTRY_COMPARE(item(u"headerFromName"_s)->property("text").toString(), form->toName());
        QVERIFY(app.shoot(shot(u"modify"_s, language)));
        QVERIFY(app.click(u"modifySearchSubmit"_s));
        // Counted against the number taken before the panel was opened, because the first search
        // used the same path.
        QTRY_COMPARE_WITH_TIMEOUT(env.service().requestsTo(u"triplist"_s, u"POST"_s).size(), searchesBefore + 1, 10000);
        const Json sent = env.service().requestsTo(u"triplist"_s, u"POST"_s).last().json();
        // The first search went from 1 to 2, so the swapped one goes from 2 to 1. The ids must be
        // sent as texts, as value() with a text default throws on a number.
        QCOMPARE(sent.value("pick_location_id", ""), "2");
        QCOMPARE(sent.value("drop_location_id", ""), "1");
        QVERIFY(!sent.contains("offer"));
        // The operator and morning filters still apply, so a row here means that the reverse route
        // also has a matching trip.
        QTRY_VERIFY_WITH_TIMEOUT(page->tripsLoaded() && cards->rowCount() > 0, 10000);
        QTRY_VERIFY(!item(u"modifySearchPanel"_s));
        QCOMPARE(filter->selectedCompanies(), QStringList{company});
        // Now the form has taken over the swapped route as well, which it had not done before the
        // panel was submitted.
        QTRY_COMPARE(form->fromLocationId(), std::optional<QString>(u"2"_s));
        QTRY_VERIFY(item(u"tripCard0"_s));
        QVERIFY(app.shoot(shot(u"modified"_s, language)));

        // Signed out, a tap on a trip opens the sign-in page.
        QVERIFY(app.click(u"tripCard0"_s));
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/login"_s, 5000);
        QTRY_VERIFY(item(u"loginPage"_s));
        QVERIFY(app.shoot(shot(u"signin"_s, language)));
        // The list under the sign-in page is still that of the swapped route, whose trips start at
        // 2.
        QCOMPARE(cards->trip(0)->pickLocationId, std::optional<QString>(u"2"_s));
    }

    // Searched from the home page for today, then modified to tomorrow: each
    // card shows the trip of its row, and a tap opens that very trip's seat
    // map (its operator, its fare, its seat plan asked for). The app's day
    // is the service's next one, so every trip of both days is still to
    // leave whatever the hour the test runs at.
    void everyCardOpensItsOwnTrip_data() { AppScreenHarness::languageRows(); }
    void everyCardOpensItsOwnTrip()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        const QDate today = QDate::currentDate().addDays(1);
        Platform::setClock(std::make_unique<ManualClock>(QDateTime(today, QTime(9, 0))));
        // QVERIFY and QCOMPARE leave the function on failure, so a guard puts the system clock
        // back on each way out. Otherwise later tests would run with a clock standing still.
        const auto systemClock = qScopeGuard([] { Platform::setClock(std::make_unique<SystemClock>()); });
        QVERIFY(app.useLanguage(language));
        // Without a session a tap on a trip would lead to the sign-in page and not to its seat
        // map.
        QVERIFY(!TestSession::signIn(env.service()).isEmpty());
        QVERIFY(app.openHome());
        auto &registry = ControllerRegistry::instance();
        auto form = registry.findOrPut<FindTicketController>();
        auto booking = registry.findOrPut<BookingController>();
        const auto settings = registry.find<SettingController>();
        QVERIFY(settings);
        for (const auto &area : settings->areas()) {
            if (area.id == u"1"_s)
                form->setFromLocation(area.id, area.nameOrEmpty());
            if (area.id == u"2"_s)
                form->setToLocation(area.id, area.nameOrEmpty());
        }
        // The chip follows the app's clock, so it picks the day set above and not the computer's
        // own date. serviceTrips() is asked for that same day.
        QVERIFY(app.click(u"todayChip"_s));
        QVERIFY(app.click(u"findTicketsButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"tripResultsPage"_s) && item(u"tripCard0"_s), 30000);
        compareCards(serviceTrips(searchOn(today)), language);
        // A failed check inside compareCards() returns from that function alone, so the test has
        // to look for the failure itself and stop.
        if (QTest::currentTestFailed())
            return;
        // The passenger scrolls to the end and back before modifying.
        QVERIFY(cardAt(0));

        QVERIFY(app.click(u"modifySearchButton"_s));
        QTRY_VERIFY(item(u"modifySearchPanel"_s) && item(u"modifySearchPanel"_s)->property("slide").toReal() == 0.0);
        QVERIFY(app.click(u"overlayTomorrowChip"_s));
        QVERIFY(app.click(u"modifySearchSubmit"_s));
        QTRY_VERIFY(!item(u"modifySearchPanel"_s));
        // The first search had a tripCard0 too, so its presence alone does not show that the new
        // trips have arrived.
        QTRY_VERIFY_WITH_TIMEOUT(booking->tripsLoaded() && item(u"tripCard0"_s), 30000);
        const auto tomorrow = serviceTrips(searchOn(today.addDays(1)));
        // An empty answer would let the loop below pass without opening a single trip.
        QVERIFY(tomorrow.size() >= 4);
        compareCards(tomorrow, language);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(app.shoot(shot(u"tomorrow"_s, language)));

        for (int row = 0; row < tomorrow.size(); ++row) {
            const auto &trip = *tomorrow.at(row);
            const QString subtrip = trip.effectiveSubtripId().value_or(QString());
            const QString at = u"row %1: "_s.arg(row);
            // Looked up anew on each round, since the list may have made new items while the seat
            // map was open.
            QQuickItem *card = cardAt(row);
            QVERIFY(card);
            QVERIFY(app.clickAt(findShownItem(card, u"tripCard%1"_s.arg(row))));
            QTRY_VERIFY_WITH_TIMEOUT(item(u"pickupAndDropPage"_s), 30000);
            QTRY_COMPARE(at + booking->selectedSubtripId(), at + subtrip);
            QCOMPARE(at + app.text(u"tripCompanyName"_s), at + trip.companyName.value_or(QString()));
            const QString fare = TripCardModel::finalAmount(TripCardModel::fareEntry(trip, false));
            // Only the whole part is compared: "EGP 200.00" becomes "200.00" and then "200", which
            // must occur in the digits of the page's text. digitsOf() makes this work for Arabic
            // digits as well.
            QVERIFY2(digitsOf(app.text(u"tripAdultFare"_s)).contains(digitsOf(fare).section(u'.', 0, 0)),
                     qPrintable(at + app.text(u"tripAdultFare"_s) + u" for "_s + fare));
            // The path holds both the subtrip and the day, so finding it among the requests proves
            // that the plan of this trip on the modified date was asked for.
            const QString plan = u"tickets/seatnew/"_s + subtrip + u"/"_s
                + today.addDays(1).toString(u"yyyy-MM-dd"_s);
            QTRY_VERIFY2_WITH_TIMEOUT(!env.service().requestsTo(plan).isEmpty(), qPrintable(at + plan), 10000);
            QVERIFY(app.click(u"pickupAndDropBackButton"_s));
            // The next round needs the list again, so wait until the seat map has gone and the
            // results are back.
            QTRY_VERIFY_WITH_TIMEOUT(!item(u"pickupAndDropPage"_s) && item(u"tripResultsPage"_s), 30000);
        }
        // Opening and leaving each trip must not have changed the list or its order.
        compareCards(tomorrow, language);
        if (QTest::currentTestFailed())
            return;

        // A filter change and its reset: the cards are the matching trips,
        // then all of them again, each still its own.
        auto *filter = qobject_cast<FilterController *>(item(u"tripResultsPage"_s)->property("pageState").value<QObject *>()
                                                            ->property("filter").value<QObject *>());
        QVERIFY(filter);
        const QString company = tomorrow.last()->companyName.value_or(QString());
        filter->toggleCompanyName(company);
        QList<std::shared_ptr<FindTicketListModel>> matching;
        // Collected in the service's order, because the filtered cards are expected to keep it.
        for (const auto &trip : tomorrow) {
            if (trip->companyName == company)
                matching.append(trip);
        }
        // If the operator ran every trip, a filter that did nothing would pass the comparison.
        QVERIFY(matching.size() < tomorrow.size());
        compareCards(matching, language);
        if (QTest::currentTestFailed())
            return;
        filter->resetFilters();
        compareCards(tomorrow, language);
    }

private:
    // Western digits of a text that may use Arabic-Indic ones.
    static QString digitsOf(const QString &text)
    {
        // Characters other than digits and points are dropped, so "1,200.50" becomes "1200.50". A
        // point inside a currency name stays: "٩٠٫٠٠ ج.م" becomes "90.00.", which is why the
        // caller cuts at the first point.
        QString out;
        for (const QChar c : text) {
            // isDigit() accepts the decimal digits of any script and digitValue() gives their
            // worth, so "٩" adds "9". U+066B is the Arabic decimal separator.
            if (c.isDigit())
                out += QChar(u'0' + c.digitValue());
            else if (c == u'.' || c == QChar(0x066B))
                out += u'.';
        }
        return out;
    }

private slots:
    // The hold runs out on the check-out: the passenger lands on the results
    // and reads there why, after the pages have gone.
    void holdRunOutIsToldOnTheResults_data() { AppScreenHarness::languageRows(); }
    void holdRunOutIsToldOnTheResults()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        auto manual = std::make_unique<ManualClock>(QDateTime::currentDateTime());
        // Platform takes ownership of the clock, so a plain pointer is kept to move it later. It
        // is valid until the next setClock().
        ManualClock *clock = manual.get();
        Platform::setClock(std::move(manual));
        QVERIFY(app.useLanguage(language));
        QVERIFY(!TestSession::signIn(env.service()).isEmpty());
        QVERIFY(app.openHome());
        auto &registry = ControllerRegistry::instance();
        auto form = registry.findOrPut<FindTicketController>();
        auto booking = registry.findOrPut<BookingController>();
        const auto settings = registry.find<SettingController>();
        QVERIFY(settings);
        for (const auto &area : settings->areas()) {
            if (area.id == u"1"_s)
                form->setFromLocation(area.id, area.nameOrEmpty());
            if (area.id == u"2"_s)
                form->setToLocation(area.id, area.nameOrEmpty());
        }
        // Tomorrow's trips are all still to leave, whatever the hour the clock started from.
        QVERIFY(app.click(u"tomorrowChip"_s));
        QVERIFY(app.click(u"findTicketsButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"tripResultsPage"_s) && item(u"tripCard0"_s), 30000);
        QVERIFY(app.clickAt(findShownItem(cardAt(0), u"tripCard0"_s)));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"seatMap"_s), 30000);
        // The seat rows are read next, and they are complete only once the plan has finished
        // loading.
        QTRY_VERIFY_WITH_TIMEOUT(!booking->seatPlanLoading(), 30000);
        QString seat;
        for (const auto &row : booking->seatRowsModelPtr()->rows()) {
            for (const auto &position : row) {
                // Keeps the first free seat: once one is found the remaining positions are passed
                // over, as are places in a row that hold no object.
                if (!seat.isEmpty() || !position || !position->is_object())
                    continue;
                const QVariantMap d = SeatRowsModel::describe(position);
                if (d[u"kind"_s] == u"seat"_s && !d[u"unavailable"_s].toBool() && !d[u"reserved"_s].toBool())
                    seat = d[u"label"_s].toString();
            }
        }
        QVERIFY(!seat.isEmpty());
        QVERIFY(app.click(u"seat_"_s + seat));
        QTRY_COMPARE(booking->selectedSeats(), QStringList{seat});
        // The bar grows open, and its button is in its final place once the full height is
        // reached. The test for more than 0 rules out a bar whose two heights are both still 0.
        QTRY_VERIFY(item(u"bookingBar"_s) && item(u"bookingBar"_s)->height() > 0
                    && item(u"bookingBar"_s)->height() == item(u"bookingBar"_s)->property("fullHeight").toReal());
        QVERIFY(app.click(u"processToBookButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"checkOutScreen"_s), 30000);
        QVERIFY(app.settled());

        // No real time passes. The manual clock jumps ahead, and the hold timer is then told to
        // read it instead of being left to its own tick.
        clock->advanceSecs(601);
        booking->seatHold()->updateTimerSeconds();
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"checkOutScreen"_s) && !item(u"pickupAndDropPage"_s)
                                     && item(u"tripResultsPage"_s), 30000);
        QVERIFY(app.still());
        QTRY_COMPARE(app.text(u"snackBarMessage"_s), CtmStrings::keySessionExpired());
        QCOMPARE(app.text(u"snackBarTitle"_s), CtmStrings::keyTimeoutTitle());
        QQuickItem *bar = item(u"snackBar"_s);
        // An item with the right text could still be hidden or fully transparent, and then the
        // passenger would read nothing.
        QVERIFY(bar && bar->isVisible() && bar->opacity() > 0);
        QVERIFY(app.shoot(shot(u"hold-run-out"_s, language)));
        // The message host is shared by the whole program, so the bar is closed here to keep it
        // out of the next language's run.
        MessageHost::instance().closeSnackBar();
        // This destroys the manual clock, so the pointer "clock" must not be used from here on.
        Platform::setClock(std::make_unique<SystemClock>());
    }
};

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included by
// hand after it.
QTEST_MAIN(TestResultsScreen)
#include "tst_results_screen.moc"
