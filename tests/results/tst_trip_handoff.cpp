/*
 * Drives the hand-off of a chosen trip from the results list to seat selection and checks what it
 * leaves in the booking state, the check-out, the navigator and the service's request log. Each
 * test builds a Fixture first, because the navigator, registry and preferences are reached through
 * global accessors that it prepares. The tests then run one BusListItem through handOff, tap cards
 * through the results page state, or open a card's links. A stored session decides the path:
 * without one the hand-off ends at sign-in, with one at the seat picker. Results arrive through
 * the event loop, so they are awaited.
 */
#include "ResultsTestSupport.h"
#include "ServiceTestEnvironment.h"
#include "common/FirstLegStore.h"
#include "platform/Clock.h"

#include "RouteGenerator.h"
#include "controllers/booking/BusListItem.h"
#include "controllers/booking/TripResultsListModel.h"
#include "controllers/booking/TripResultsPageState.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace ResultsTestSupport;

namespace {
struct Fixture
{
    // Declared before booking, so it is built first and destroyed last; the controller never
    // outlives the environment it was created in through this struct.
    ServiceTestEnvironment env;
    std::shared_ptr<BookingController> booking;

    Fixture()
    {
        // The resolver is set before the first named navigation, so that /find_ticket is built by
        // the real route table.
        Navigator::instance().setRouteResolver(&RouteGenerator::generatorRoute);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        // The registry and the fixture share this one controller, so state the hand-off writes
        // through the registry is visible through booking as well.
        booking = ControllerRegistry::instance().put(std::make_shared<BookingController>());
    }

    // Runs the hand-off and waits for it to end.
    BusListItem::Outcome handOff(const std::shared_ptr<FindTicketListModel> &trip, const QString &date)
    {
        // Empty until the callback runs, which keeps "no answer yet" apart from every real
        // outcome.
        std::optional<BusListItem::Outcome> outcome;
        BusListItem(trip, booking, date).handleBooking([&](BusListItem::Outcome o) { outcome = o; });
        // The QTRY macros contain a plain return on failure, which does not compile in a function
        // returning a value; the void lambda gives them one to leave. After a timeout only the
        // lambda ends, and the lines below still run.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 5000); }();
        // The fallback is reached only after a timeout, which has already been recorded as a
        // failure, so a test expecting SignIn cannot pass because of it.
        return outcome.value_or(BusListItem::Outcome::SignIn);
    }
};

// The blanks around 101 and 501 are deliberate: the booking state must receive the trimmed ids,
// while the check-out keeps " 101 " as sent. One pickup and one drop point give the point lists a
// known size.
std::shared_ptr<FindTicketListModel> sampleTrip()
{
    return tripRecord({{"id", "1001"},
                       {"trip_id", " 101 "},
                       {"subtrip_id", " 501 "},
                       {"companyName", "Nile Express"},
                       {"pickup_points", Json::array({{{"id", "p1"}, {"time", "5:30 AM"}, {"place", "Ramses"},
                                                       {"pickid", "101"}}})},
                       {"drop_points", Json::array({{{"id", "d1"}, {"time", "8:30 AM"}, {"place", "Sidi Gaber"},
                                                     {"dropid", "121"}}})}});
}

// Lets every event already queued (zero-time timers included) run.
void flushEvents()
{
    // The timer callback writes to this local by reference; QTRY_VERIFY spins the event loop here
    // until it has done so.
    bool done = false;
    QTimer::singleShot(0, [&done] { done = true; });
    QTRY_VERIFY(done);
}

QString day()
{
    // Gives a date with a midnight time, such as "2025-03-10 00:00:00.000". The hand-off must cut
    // it back to the date for the seat-plan request.
    return travelDay().toString(u"yyyy-MM-dd"_s) + u" 00:00:00.000"_s;
}
} // namespace

// The hand-off of a chosen trip to seat selection, signed in and out, with
// and without the first leg of a return trip, and a double tap.
class TestTripHandoff : public QObject
{
    Q_OBJECT

private slots:
    void signedOutOpensSignIn()
    {
        Fixture f;
        // Values left from an earlier choice show what the signed-out path touches: the seats must
        // be cleared, while both ids must survive.
        f.booking->setSelectedSeats({u"A1"_s, u"A2"_s});
        f.booking->setSelectedSubtripId(u"earlier"_s);
        f.booking->setSelectedTripId(u"earlier-trip"_s);
        const int depth = Navigator::instance().depth();

        QCOMPARE(f.handOff(sampleTrip(), day()), BusListItem::Outcome::SignIn);
        QCOMPARE(Navigator::instance().currentRoute(), u"/login"_s);
        QCOMPARE(Navigator::instance().depth(), depth + 1);
        QVERIFY(f.booking->selectedSeats().isEmpty());
        QCOMPARE(f.booking->selectedSubtripId(), u"earlier"_s);
        QCOMPARE(f.booking->selectedTripId(), u"earlier-trip"_s);
        // Ending at sign-in must come before any preparation: no check-out is registered, no seat
        // plan is being loaded and no stops are filled in.
        QVERIFY(!ControllerRegistry::instance().isRegistered<CheckOutController>());
        QVERIFY(!f.booking->seatPlanLoading());
        QVERIFY(f.booking->boardingPoints().empty());
    }

    void signedInPreparesBooking_data()
    {
        QTest::addColumn<bool>("checkoutRegistered");
        QTest::addColumn<bool>("firstLegStored");
        // The first leg is only combined with a registered check-out, since that case also has old
        // positions and stand ids to replace.
        QTest::newRow("new check-out, one way") << false << false;
        QTest::newRow("registered check-out, one way") << true << false;
        QTest::newRow("registered check-out, return leg") << true << true;
    }
    void signedInPreparesBooking()
    {
        QFETCH(bool, checkoutRegistered);
        QFETCH(bool, firstLegStored);
        Fixture f;
        // A stored session is what makes the hand-off treat the user as signed in;
        // signedOutOpensSignIn leaves this step out.
        DBHelper::setStore(u"session"_s);
        f.booking->setSelectedSeats({u"A1"_s});
        std::shared_ptr<CheckOutController> earlier;
        if (checkoutRegistered) {
            earlier = ControllerRegistry::instance().put(std::make_shared<CheckOutController>());
            // Old choices that must not carry over: the positions 2 and 1 have to become -1, and
            // the stands 11 and 21 have to be emptied or swapped.
            earlier->setSelectedBoardingIndex(2);
            earlier->setSelectedDroppingIndex(1);
            earlier->setBoardingStandId(u"11"_s);
            earlier->setDroppingStandId(u"21"_s);
        }
        if (firstLegStored) {
            // One stand id is a number and the other a text, and both must come out as text. The
            // entry expires 600 seconds from the platform clock's present and is tied to the
            // current search key.
            FirstLegStore::save({{"trip", "first"}, {"pickstand", 11}, {"dropstand", "21"}},
                                Platform::clock().now().addSecs(600), FirstLegStore::currentSearchKey());
            // Saving finishes later, so the hand-off has to wait until the entry can be read back;
            // otherwise it could run as a one-way trip.
            QTRY_VERIFY(Platform::preferences().getString(u"keyStoreRoundTripDetails"_s).has_value());
        }

        const auto trip = sampleTrip();
        QCOMPARE(f.handOff(trip, day()), BusListItem::Outcome::SeatPicker);

        QVERIFY(f.booking->selectedSeats().isEmpty());
        QCOMPARE(f.booking->selectedSubtripId(), u"501"_s);
        QCOMPARE(f.booking->selectedTripId(), u"101"_s);
        const auto checkout = ControllerRegistry::instance().find<CheckOutController>();
        QVERIFY(checkout);
        // Compares pointers: a check-out that is already registered must be reused and reset, not
        // replaced by a new one.
        if (checkoutRegistered)
            QCOMPARE(checkout, earlier);
        // Checkout's trip id as sent, untrimmed.
        QCOMPARE(checkout->tripId(), u" 101 "_s);
        if (firstLegStored) {
            // The way back boards where the outbound dropped and drops where
            // it boarded; the positions are found among its own points by
            // the check-out, never kept from the outbound's lists.
            QCOMPARE(checkout->selectedBoardingIndex(), -1);
            QCOMPARE(checkout->selectedDroppingIndex(), -1);
            // The outbound went from stand 11 to stand 21, so the way back boards at 21 and drops
            // at 11.
            QCOMPARE(checkout->boardingStandId(), u"21"_s);
            QCOMPARE(checkout->droppingStandId(), u"11"_s);
            // The second-leg mark is set after the hand-off has ended, hence the wait.
            QTRY_VERIFY(checkout->isSecondLeg());
        } else {
            QCOMPARE(checkout->selectedBoardingIndex(), -1);
            QCOMPARE(checkout->selectedDroppingIndex(), -1);
            QCOMPARE(checkout->boardingStandId(), u""_s);
            QCOMPARE(checkout->droppingStandId(), u""_s);
            flushEvents(); // past the frame after which a second leg would be marked
            // Checked only after the flush; any earlier it would hold even if the mark were still
            // on its way.
            QVERIFY(!checkout->isSecondLeg());
        }
        // The stops come from the chosen trip itself and are labelled with its trimmed subtrip id,
        // so they can be matched to that subtrip.
        QCOMPARE(f.booking->standSubtripId(), u"501"_s);
        QCOMPARE(int(f.booking->boardingPoints().size()), 1);
        QCOMPARE(int(f.booking->droppingPoints().size()), 1);

        const auto *top = Navigator::instance().topPage();
        QVERIFY(top);
        QCOMPARE(top->screen.source, BusListItem::pickupAndDropPage());
        QCOMPARE(top->screen.properties.value(u"subtripId"_s).toString(), u"501"_s);
        QCOMPARE(top->screen.properties.value(u"trip"_s).toMap().value(u"companyName"_s).toString(), u"Nile Express"_s);

        // The path takes the trimmed subtrip id and the bare date. The request reaches the service
        // later, so it is awaited, and there must be exactly one.
        const QString seatPlan = u"tickets/seatnew/501/"_s + travelDay().toString(u"yyyy-MM-dd"_s);
        QTRY_COMPARE(f.env.service().requestsTo(seatPlan, u"GET"_s).size(), 1);
    }

    // A trip with no subtrip id falls back to its own id.
    void subtripFallsBackToTheTripsId()
    {
        Fixture f;
        DBHelper::setStore(u"session"_s);
        QCOMPARE(f.handOff(tripRecord({{"id", " 77 "}}), day()), BusListItem::Outcome::SeatPicker);
        QCOMPARE(f.booking->selectedSubtripId(), u"77"_s);
        // The trip's own id stands in for the subtrip only; the trip id stays empty because the
        // record has no trip_id.
        QCOMPARE(f.booking->selectedTripId(), u""_s);
    }

    // A double tap on a card opens seat selection once; back on the list,
    // a tap works again.
    void doubleTapOpensOnce()
    {
        Fixture f;
        DBHelper::setStore(u"session"_s);
        // The search fills the shared trip list that the page's cards are built from, so it has to
        // succeed before the page is opened.
        QVERIFY(search(*f.booking));
        QVERIFY(!f.booking->tripList().isEmpty());
        const auto page = TripResultsPageState::open(u"Cairo"_s, u"Alexandria"_s, day(), searchBody());
        const int depth = Navigator::instance().depth();
        QSignalSpy finished(page.get(), &TripResultsPageState::handOffFinished);

        // All three taps happen before the event loop runs again, so the later two arrive while
        // the first hand-off is under way, one of them on another card.
        page->openTrip(0);
        page->openTrip(0);
        page->openTrip(1);
        QVERIFY(finished.wait(5000));
        // Gives a second hand-off the chance to finish, so that the count of 1 means something.
        flushEvents();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(Navigator::instance().depth(), depth + 1);
        // Covered by the seat page, the list takes no taps.
        page->openTrip(0);
        // The first flush runs what the tap queued, the second what that work queued in turn.
        flushEvents();
        flushEvents();
        QCOMPARE(finished.count(), 1);

        // Popping the seat page uncovers the list, which must then accept taps again.
        Navigator::instance().pop();
        page->openTrip(1);
        QVERIFY(finished.wait(5000));
        QCOMPARE(f.booking->selectedSubtripId(), page->cards()->trip(1)->effectiveSubtripId().value());
    }

    // The photos and policy links.
    void cardLinks()
    {
        Fixture f;
        // A trip without bus_images opens no page and shows a snack bar message instead.
        BusListItem(tripRecord({{"id", "1"}}), f.booking, day()).openPhotos();
        // (A late answer of an earlier test's dead service may add its own.)
        const auto noImages = [] {
            // Searches by title because other messages may share the history; an empty text means
            // it has not been shown yet, which lets the caller poll.
            for (const auto &snack : MessageHost::instance().snackBarHistory()) {
                if (snack.title == u"No Images"_s)
                    return snack.message;
            }
            return QString();
        };
        QTRY_COMPARE(noImages(), u"Bus image is not available"_s);

        const int depth = Navigator::instance().depth();
        const Json images = Json::array({"https://img.example/a.jpg", "https://img.example/b.jpg"});
        BusListItem(tripRecord({{"id", "1"}, {"bus_images", images}}), f.booking, day()).openPhotos();
        QCOMPARE(Navigator::instance().depth(), depth + 1);
        QCOMPARE(Navigator::instance().topPage()->screen.source, BusListItem::photoPage());
        QCOMPARE(Navigator::instance().topPage()->screen.properties.value(u"images"_s).toStringList(),
                 QStringList({u"https://img.example/a.jpg"_s, u"https://img.example/b.jpg"_s}));
        // Takes the photo page away again, so that the top page read below can only come from
        // openPolicy.
        Navigator::instance().pop();

        // The trip carries rules of its own, so the empty text expected below shows that they are
        // not handed to the page.
        BusListItem(tripRecord({{"id", "1"}, {"privacy_policy", "<p>Own rules</p>"}}), f.booking, day()).openPolicy();
        const auto *top = Navigator::instance().topPage();
        QCOMPARE(top->screen.source, BusListItem::policyPage());
        // The privacy policy, not the trip's travel rules.
        QCOMPARE(top->screen.properties.value(u"policySting"_s).toString(), QString());
        QCOMPARE(top->screen.properties.value(u"isShowAppBar"_s).toBool(), false);
    }
};

// No GUI application is needed, as pages are compared by source and properties and never drawn.
// The moc include below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestTripHandoff)
#include "tst_trip_handoff.moc"
