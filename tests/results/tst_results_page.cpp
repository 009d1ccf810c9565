/*
 * Drives the state behind the results page without a window, from its header to its filters, empty
 * states and tabs. Fixture puts the search page at the bottom of the navigator's stack, and
 * openResults() opens a results page above it. A modify starts in the header, which hands names,
 * ids and date to a callback; the page's onModify() then sends the new search and updates the form
 * and the booking. Cards come from the booking's trip list through a filter controller that
 * stacked pages share. The clock, the language and the navigator are global, so tests that set the
 * clock or the language restore them.
 */
#include "ResultsTestSupport.h"
#include "ServiceTestEnvironment.h"
#include "common/FirstLegStore.h"
#include "platform/Clock.h"

#include "RouteGenerator.h"
#include "Utils/DateHelper.h"
#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "controllers/booking/FilterController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/RouteHeaderState.h"
#include "controllers/booking/TripResultsListModel.h"
#include "controllers/booking/TripResultsPageState.h"
#include "controllers/settings/SettingController.h"
#include "controllers/widgets/SearchLocationSheet.h"
#include "platform/Clock.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QSignalSpy>
#include <QScopeGuard>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace ResultsTestSupport;

namespace {
// A page argument in full date-time form. The header also accepts the shorter request form, and
// must not turn one into the other unless the date was changed.
const QString fullDate = u"2025-05-05 00:00:00.000"_s;

struct Fixture
{
    ServiceTestEnvironment env;
    std::shared_ptr<BookingController> booking;
    std::shared_ptr<FindTicketController> form;

    Fixture()
    {
        // The resolver turns a route name into a page, so it has to be set before the first named
        // route is opened.
        Navigator::instance().setRouteResolver(&RouteGenerator::generatorRoute);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        booking = ControllerRegistry::instance().put(std::make_shared<BookingController>());
        form = ControllerRegistry::instance().put(std::make_shared<FindTicketController>());
    }

    // Names and day are the same whatever request is passed; a test varies the ids and the extra
    // keys through the request.
    std::shared_ptr<TripResultsPageState> openResults(const Json &request = searchBody())
    {
        return TripResultsPageState::open(u"Cairo"_s, u"Alexandria"_s,
                                          DateHelper::fullDateTimeText(DateHelper::startOfDay(travelDay())), request);
    }

    // The trip searches sent so far, as JSON.
    QList<Json> searches()
    {
        QList<Json> bodies;
        for (const auto &r : env.service().requestsTo(u"triplist"_s, u"POST"_s))
            bodies << r.json();
        return bodies;
    }
};

// Records what the header hands to its callback, in this order: departure name, destination name,
// departure id, destination id, date text.
struct Modified
{
    QStringList values;
    int calls = 0;
};

// The callback keeps a reference to the record, so the record must outlive the header. The tests
// declare it first for that reason.
std::unique_ptr<RouteHeaderState> header(Modified &seen, const QString &date = fullDate)
{
    return std::make_unique<RouteHeaderState>(
        u"Cairo"_s, u"Alexandria"_s, u"1"_s, u"2"_s, date,
        [&seen](const QString &a, const QString &b, const QString &c, const QString &d, const QString &e) {
            seen.values = {a, b, c, d, e};
            ++seen.calls;
        });
}

// Gives null when the top entry is not a sheet or holds no sheet object. The caller does not own
// the result and has to ask again after another sheet is opened.
SearchLocationSheet *topSheet()
{
    const auto *top = Navigator::instance().top();
    if (!top || top->kind != Navigator::Kind::Sheet)
        return nullptr;
    return qobject_cast<SearchLocationSheet *>(top->screen.properties.value(u"sheet"_s).value<QObject *>());
}
} // namespace

// The results page's state: its header and overlay, the re-search after a
// modify and the search state it updates, the list through the filters,
// the empty states and the bottom bar.
class TestResultsPage : public QObject
{
    Q_OBJECT

private slots:
    void dateLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        QTest::newRow("full date-time") << fullDate << u"en"_s << u"05 May, Mon"_s;
        QTest::newRow("request date") << u"2025-05-06"_s << u"en"_s << u"06 May, Tue"_s;
        QTest::newRow("Arabic") << fullDate << u"ar"_s << u"٠٥ مايو، الاثنين"_s;
        // A text that cannot be read as a date is shown as it stands, not replaced by a blank.
        QTest::newRow("not a date") << u"soon"_s << u"en"_s << u"soon"_s;
    }
    void dateLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        AppGlobals::setCurrentLanguageCode(language);
        QCOMPARE(RouteHeaderState::formatDateDisplay(text), shown);
        AppGlobals::reset();
    }

    void overlayControls()
    {
        ServiceTestEnvironment env;
        auto clock = std::make_unique<ManualClock>(QDateTime(QDate(2025, 5, 5), QTime(23, 30)));
        // Ownership of the clock moves to Platform on the next line. This plain pointer is kept to
        // set the time later, and is good until the system clock is put back at the end.
        ManualClock *time = clock.get();
        Platform::setClock(std::move(clock));
        Navigator::instance().setRouteResolver(&RouteGenerator::generatorRoute);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        Modified seen;
        auto state = header(seen);

        state->toggleModifyOverlay();
        QVERIFY(state->overlayOpen());
        QCOMPARE(Navigator::instance().top()->kind, Navigator::Kind::Dialog);
        // The ids change places together with the names; otherwise the search would run for the
        // old direction.
        state->swap();
        QCOMPARE(state->from(), u"Alexandria"_s);
        QCOMPARE(state->fromId(), u"2"_s);
        QCOMPARE(state->toId(), u"1"_s);
        // Late in the evening, "Tomorrow" is the next calendar day.
        state->pickTomorrow();
        QCOMPARE(state->jrDate(), u"2025-05-06"_s);
        QCOMPARE(state->dateDisplay(), u"06 May, Tue"_s);
        state->pickToday();
        QCOMPARE(state->jrDate(), u"2025-05-05"_s);
        // A pick that is not a date is ignored, so the day stays at 5 May.
        state->datePicked(u"not-a-date"_s);
        QCOMPARE(state->jrDate(), u"2025-05-05"_s);
        state->datePicked(u"2025-06-01"_s);

        // Closed without "MODIFY SEARCH": no search, the changes stay.
        state->closeOverlay();
        QVERIFY(!state->overlayOpen());
        QCOMPARE(seen.calls, 0);
        QCOMPARE(state->from(), u"Alexandria"_s);

        state->toggleModifyOverlay();
        state->modifySearch();
        QVERIFY(!state->overlayOpen());
        QCOMPARE(seen.calls, 1);
        // The values carry what was done in the first overlay: the swap and the pick of 1 June.
        // Closing that overlay had kept them.
        QCOMPARE(seen.values, (QStringList{u"Alexandria"_s, u"Cairo"_s, u"2"_s, u"1"_s, u"2025-06-01"_s}));

        // The picker opens on the header's date, never before today.
        QCOMPARE(state->pickerInitialDay(), QDate(2025, 6, 1));
        // With today moved to 1 July the header's 1 June lies in the past, so the picker opens on
        // the later of the two days.
        time->set(QDateTime(QDate(2025, 7, 1), QTime(8, 0)));
        QCOMPARE(state->pickerInitialDay(), QDate(2025, 7, 1));
        QCOMPARE(state->pickerFirstDay(), QDate(2025, 7, 1));
        // Past midnight the day the overlay kept is gone: searched as today.
        state->modifySearch();
        QCOMPARE(seen.calls, 2);
        QCOMPARE(seen.values.last(), u"2025-07-01"_s);
        // The clock is shared by the whole process, so the system clock is put back for the tests
        // that follow.
        Platform::setClock(std::make_unique<SystemClock>());
    }

    void unchangedModifyPassesTheArguments()
    {
        ServiceTestEnvironment env;
        // The clock stands on the day of the argument. On a later day the date would count as past
        // and be replaced by today.
        Platform::setClock(std::make_unique<ManualClock>(QDateTime(QDate(2025, 5, 5), QTime(8, 0))));
        // A failed check returns from the test at once, so the guard puts the system clock back on
        // that path too.
        const auto systemClock = qScopeGuard([] { Platform::setClock(std::make_unique<SystemClock>()); });
        Modified seen;
        auto state = header(seen);
        state->modifySearch();
        // The date comes back in the full form it was given in, not rewritten to the request form.
        QCOMPARE(seen.values, (QStringList{u"Cairo"_s, u"Alexandria"_s, u"1"_s, u"2"_s, fullDate}));
    }

    // New arguments replace only the values whose argument changed.
    void newArguments()
    {
        ServiceTestEnvironment env;
        Modified seen;
        auto state = header(seen);
        state->swap();
        // The date is the one argument that differs from those the header was built with, so the
        // swap made in between is kept.
        state->setArguments(u"Cairo"_s, u"Alexandria"_s, u"1"_s, u"2"_s, u"2025-05-09"_s);
        QCOMPARE(state->from(), u"Alexandria"_s);
        QCOMPARE(state->jrDate(), u"2025-05-09"_s);
        state->setArguments(u"Giza"_s, u"Alexandria"_s, u"3"_s, u"2"_s, u"2025-05-09"_s);
        QCOMPARE(state->from(), u"Giza"_s);
        QCOMPARE(state->fromId(), u"3"_s);
        // Arguments are compared with the earlier arguments, not with what is shown. The
        // destination argument was "Alexandria" both times, so the swapped-in "Cairo" stays, while
        // the new departure is taken.
        QCOMPARE(state->to(), u"Cairo"_s);
    }

    void locationSheets()
    {
        ServiceTestEnvironment env;
        Navigator::instance().setRouteResolver(&RouteGenerator::generatorRoute);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        Modified seen;
        auto state = header(seen);
        auto settings = ControllerRegistry::instance().find<SettingController>();
        // The areas are loaded asynchronously, and the row counts below are measured against the
        // complete list.
        QTRY_VERIFY_WITH_TIMEOUT(settings->areaCount() > 3, 10000);
        const int all = settings->areaCount();

        state->openDestinationSheet();
        SearchLocationSheet *sheet = topSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), u"Select Destination"_s);
        // The destination sheet leaves out the place of departure, so it has one row fewer than
        // the full list.
        QCOMPARE(sheet->rowCount(), all - 1);
        for (const auto &area : sheet->filteredItems())
            QVERIFY(area.nameOrEmpty() != u"Cairo"_s);
        Navigator::instance().back();

        // The departure sheet lists everything; a pick lands in the header.
        state->openDepartureSheet();
        sheet = topSheet();
        QCOMPARE(sheet->rowCount(), all);
        // The row is looked up by name, so the test does not depend on the order of the areas.
        int alexandria = -1;
        for (int i = 0; i < sheet->rowCount(); ++i) {
            if (sheet->filteredItems().at(i).nameOrEmpty() == u"Alexandria"_s)
                alexandria = i;
        }
        sheet->select(alexandria);
        QCOMPARE(state->from(), u"Alexandria"_s);
        QCOMPARE(state->fromId(), u"2"_s);
        state->modifySearch();
        // Departure and destination are now both Alexandria. The header passes this on as it is,
        // with the same id twice.
        QCOMPARE(seen.values.at(2), seen.values.at(3));
    }

    // After "MODIFY SEARCH" the page searches again with exactly the ids
    // and the date, and the form and the booking take the new search.
    void modifySearchesAgain_data()
    {
        QTest::addColumn<QString>("dateText");
        QTest::addColumn<QString>("sent");
        QTest::newRow("date-time text") << DateHelper::fullDateTimeText(DateHelper::startOfDay(travelDay().addDays(1)))
                                        << travelDay().addDays(1).toString(u"yyyy-MM-dd"_s);
        QTest::newRow("request date") << travelDay().addDays(2).toString(u"yyyy-MM-dd"_s)
                                      << travelDay().addDays(2).toString(u"yyyy-MM-dd"_s);
        // A text that is no date is sent unchanged; the page does not put another day in its
        // place.
        QTest::newRow("not a date") << u"next week"_s << u"next week"_s;
    }
    void modifySearchesAgain()
    {
        QFETCH(QString, dateText);
        QFETCH(QString, sent);
        Fixture f;
        Json request = searchBody();
        // An extra key in the first request, there to show that a modified search does not carry
        // it over.
        request["offer"] = "SUMMER10";
        const auto page = f.openResults(request);
        QCOMPARE(page->pickLocationId(), u"1"_s);
        QSignalSpy updated(page.get(), &TripResultsPageState::searchStateUpdated);

        page->onModify(u"Alexandria"_s, u"Cairo"_s, u"2"_s, u"1"_s, dateText);
        QCOMPARE(page->fromName(), u"Alexandria"_s);
        QCOMPARE(page->header()->from(), u"Alexandria"_s);
        QCOMPARE(page->journeyDateText(), dateText);
        // A count of one also shows that opening the page sent no search of its own.
        QTRY_COMPARE(f.searches().size(), 1);
        const Json body = f.searches().first();
        // The whole body is compared, so a leftover offer or any other additional key fails the
        // test.
        QCOMPARE(body, (Json{{"pick_location_id", "2"}, {"drop_location_id", "1"},
                             {"journeydate", sent.toStdString()}}));

        // The signal may already have come while the line above waited for the request. Calling
        // wait() alone would then wait for a second one and time out.
        QVERIFY(updated.count() == 1 || updated.wait(5000));
        QCOMPARE(f.form->fromLocationId(), std::optional<QString>(u"2"_s));
        QCOMPARE(f.form->fromName(), u"Alexandria"_s);
        QCOMPARE(f.form->toLocationId(), std::optional<QString>(u"1"_s));
        const auto date = DateHelper::parseRequestDate(sent);
        // The "next week" row has no day to compare, so the dates of form and booking are checked
        // just for the rows that parse.
        if (date) {
            QCOMPARE(f.form->departDate().date(), *date);
            QCOMPARE(f.booking->journeyDate(), DateHelper::fullDateTimeText(DateHelper::startOfDay(*date)));
        }
        QTRY_VERIFY(page->tripsLoaded());
    }

    // On the return leg the form keeps the outbound route and first leg;
    // its return date follows the modified date.
    void modifyOnTheReturnLeg()
    {
        Fixture f;
        f.form->setFromLocation(u"1"_s, u"Cairo"_s);
        f.form->setToLocation(u"2"_s, u"Alexandria"_s);
        // The key is made from the form as it stands, so the route has to be filled in first. The
        // time passed with it lies ten minutes ahead of the clock.
        FirstLegStore::save({{"leg", 1}}, Platform::clock().now().addSecs(600), FirstLegStore::searchKeyOf(*f.form));
        // Saving may finish later than the call, so the test waits for the stored value before it
        // opens the page.
        QTRY_VERIFY(Platform::preferences().getString(u"keyStoreRoundTripDetails"_s).has_value());
        // The page searches from 2 to 1 while the form holds 1 to 2; this opposite direction is
        // what makes it the return leg.
        const auto page = f.openResults(searchBody("2", "1"));
        QSignalSpy updated(page.get(), &TripResultsPageState::searchStateUpdated);
        const QDate back = travelDay().addDays(3);
        page->onModify(u"Alexandria"_s, u"Cairo"_s, u"2"_s, u"1"_s, back.toString(u"yyyy-MM-dd"_s));
        QVERIFY(updated.wait(5000));
        // The modified search starts in Alexandria, yet the form still starts in Cairo: of the new
        // values it takes the date alone.
        QCOMPARE(f.form->fromName(), u"Cairo"_s);
        QCOMPARE(f.form->returnDate().date(), back);
        QVERIFY(Platform::preferences().getString(u"keyStoreRoundTripDetails"_s).has_value());
        QCOMPARE(f.booking->journeyDate(), DateHelper::fullDateTimeText(DateHelper::startOfDay(back)));
    }

    // The list through the filters; every card's record carries the
    // page's searched ids.
    void cardsFollowTheFilters()
    {
        Fixture f;
        QVERIFY(search(*f.booking));
        const int total = int(f.booking->tripList().size());
        QVERIFY(total > 3);
        // The ids 10 and 20 differ from those of the default request, so they show that the page's
        // own request was used.
        const auto page = f.openResults(searchBody("10", "20"));
        TripResultsListModel *cards = page->cards();
        QCOMPARE(cards->rowCount(), total);
        // The ids are read from the booking's own list, so the page writes them into the shared
        // records and not into copies for the cards.
        for (const auto &trip : f.booking->tripList()) {
            QCOMPARE(trip->pickLocationId, std::optional<QString>(u"10"_s));
            QCOMPARE(trip->dropLocationId, std::optional<QString>(u"20"_s));
        }

        FilterController *filter = page->filter();
        QVERIFY(filter);
        const QString company = *f.booking->tripList().first()->companyName;
        filter->toggleCompanyName(company);
        // The filter must leave some cards and remove some. A result that is empty or complete
        // would prove nothing.
        QVERIFY(cards->rowCount() > 0 && cards->rowCount() < total);
        for (int row = 0; row < cards->rowCount(); ++row)
            QCOMPARE(*cards->trip(row)->companyName, company);

        // Nothing passes: the no-match state, not the no-trips one.
        filter->toggleBusType(u"No such bus"_s);
        QCOMPARE(cards->rowCount(), 0);
        QVERIFY(page->hasTrips());
        page->resetFilters();
        QCOMPARE(cards->rowCount(), total);
    }

    // The page builds its cards once when it opens, not once for the route,
    // once for the trips and once for the filters: a thousand trips' cards
    // take some 10 ms.
    void openingBuildsTheCardsOnce()
    {
        Fixture f;
        QVERIFY(search(*f.booking));
        // The state is built by hand, not through openResults(), so that the spy can watch the
        // cards before the page is attached.
        auto state = std::make_shared<TripResultsPageState>(u"Cairo"_s, u"Alexandria"_s, fullDate, searchBody("10", "20"));
        QSignalSpy resets(state->cards(), &QAbstractItemModel::modelReset);
        const int id = Navigator::instance().push(
            RouteSpec{TripResultsPageState::page(), {{u"pageState"_s, QVariant::fromValue<QObject *>(state.get())}}});
        // attach() needs the id of the navigator's entry, so the page is pushed first.
        state->attach(id);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(state->cards()->rowCount(), int(f.booking->tripList().size()));
        QCOMPARE(state->cards()->trip(0)->pickLocationId, std::optional<QString>(u"10"_s));
    }

    // The page that registered the filters takes them along when it
    // closes; a page opened above it shares them.
    void filtersGoWithThePage()
    {
        Fixture f;
        auto outbound = f.openResults();
        // The choice marks this set of filters, so that a new set can be recognised at the end by
        // having none.
        outbound->filter()->toggleBusType(u"Coaster"_s);
        auto returnLeg = f.openResults(searchBody("2", "1"));
        QCOMPARE(returnLeg->filter(), outbound->filter());
        // The first pop closes the page that shared the filters, the second the page that
        // registered them.
        Navigator::instance().pop();
        Navigator::instance().pop();
        auto next = f.openResults();
        QVERIFY(next->filter() != outbound->filter());
        QVERIFY(next->filter()->selectedBusTypes().isEmpty());
    }

    void noTripsState()
    {
        Fixture f;
        const auto page = f.openResults();
        f.env.service().script(u"POST"_s, u"triplist"_s,
                               ScriptedReply::json(200, {{"status", "success"}, {"response", 200},
                                                         {"message", "none"}, {"data", Json::array()}}));
        QVERIFY(search(*f.booking));
        // An answer without trips still counts as loaded. The two flags together tell "no trips"
        // from "not searched yet".
        QVERIFY(page->tripsLoaded());
        QVERIFY(!page->hasTrips());
        // An answer that lists no trip is about that day, never "no data
        // found!" nor a claim about the route.
        QCOMPARE(page->noTripsTitle(), CtmStrings::keyNoTripsOnThisDay());
        QCOMPARE(page->noTripsDescription(), CtmStrings::keyNoTripsFoundDesc());

        // A failed search says why; the next search starts without that text.
        f.env.service().clearScripts();
        f.env.service().script(u"POST"_s, u"triplist"_s, ScriptedReply::dropped());
        // The helper reports true here although the connection was dropped, so it tells that the
        // search ended and not that it succeeded.
        QVERIFY(search(*f.booking));
        QCOMPARE(page->noTripsTitle(), CtmStrings::keyNoTripFoundText());
        QCOMPARE(page->noTripsDescription(), QString::fromLatin1(BookingController::fetchFailedMessage));
        f.env.service().clearScripts();
        page->onModify(u"Cairo"_s, u"Alexandria"_s, u"1"_s, u"2"_s, travelDay().toString(u"yyyy-MM-dd"_s));
        // The description is read between two waits, one for the new search to begin and one for
        // it to end, so the old failure text must be gone while the search is still running.
        QTRY_VERIFY(!page->tripsLoaded());
        QVERIFY(page->noTripsDescription() != QString::fromLatin1(BookingController::fetchFailedMessage));
        QTRY_VERIFY(page->tripsLoaded());
        QVERIFY(page->hasTrips());
    }

    void emptyStateButtons()
    {
        Fixture f;
        f.form->setFromLocation(u"1"_s, u"Cairo"_s);
        auto page = f.openResults();
        const int depth = Navigator::instance().depth();
        page->searchAnother();
        QCOMPARE(Navigator::instance().depth(), depth - 1);
        // Going back for another search also empties the form, so the route set at the start is no
        // longer there.
        QVERIFY(!f.form->fromLocationId());

        f.form->setFromLocation(u"1"_s, u"Cairo"_s);
        // Set so that the dashboard button has an offer to drop. The form is filled again above
        // because searchAnother() emptied it.
        f.booking->setSelectedOffer(Offer{});
        page = f.openResults();
        page->goToDashboard();
        // The whole stack is taken down to one entry, not just the results page.
        QCOMPARE(Navigator::instance().depth(), 1);
        QCOMPARE(Navigator::instance().currentRoute(), u"/find_ticket"_s);
        QVERIFY(!f.booking->hasSelectedOffer());
        QVERIFY(!f.form->fromLocationId());
    }

    void bottomBar_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("opened");
        QTest::newRow("booking history") << 1 << u"booking_process/BookingHistoryPage.qml"_s;
        // No one is signed in here, so the profile tab leads to the login page.
        QTest::newRow("profile, signed out") << 2 << u"authentication/LoginPage.qml"_s;
        QTest::newRow("support") << 3 << u"company_info/SupportScreen.qml"_s;
    }
    void bottomBar()
    {
        QFETCH(int, tab);
        QFETCH(QString, opened);
        Fixture f;
        const auto page = f.openResults();
        page->onTabChanged(tab);
        // The source is a full URL, so only the end of its path is compared.
        QVERIFY(Navigator::instance().topPage()->screen.source.toString().endsWith(opened));
        Navigator::instance().pop();
        // Coming back from the opened page does not reset the bar: it keeps the tab that was
        // tapped.
        QCOMPARE(page->selectedTabIndex(), tab);

        // Home goes back to the page below.
        page->onTabChanged(0);
        QCOMPARE(Navigator::instance().currentRoute(), u"/find_ticket"_s);
    }

    void homeTabWithNothingBelow()
    {
        // Fixture is not used here because it would put the search page underneath, and this test
        // needs a stack with nothing below.
        ServiceTestEnvironment env;
        auto page = std::make_shared<TripResultsPageState>(u"A"_s, u"B"_s, fullDate, searchBody());
        Navigator::instance().push(RouteSpec{TripResultsPageState::page(), {}});
        page->attach(Navigator::instance().topEntryId());
        page->onTabChanged(0);
        // The last page is not closed: with nothing to go back to, the home tab leaves the stack
        // at one entry.
        QCOMPARE(Navigator::instance().depth(), 1);
        QCOMPARE(page->selectedTabIndex(), 0);
    }
};

// The tests read the navigator's entries and draw nothing, so a core application without a display
// is enough.
QTEST_GUILESS_MAIN(TestResultsPage)
#include "tst_results_page.moc"
