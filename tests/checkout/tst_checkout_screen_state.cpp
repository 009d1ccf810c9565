// The check-out screen's state: the seat page's hand-off copied into the
// check-out controller (stands kept only for the same trip), the stand
// pickers, the fare summary, and the back arrow over an open payment session.

#include "BookingEndpoints.h"
#include "CheckoutTestSupport.h"
#include "RequestRoadEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "common/FirstLegStore.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/SeatHoldTimer.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/TripResultsPageState.h"
#include "controllers/payment_method/PaymentMethodSelectionState.h"
#include "models/Offer.h"
#include "local_store/DBHelper.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "controllers/online_payment_intregration/CheckOutScreenState.h"
#include "controllers/profile/ProfileController.h"
#include "common/CtmAlertDialog.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using CheckoutTestSupport::plainPage;

namespace {
// The point's own id and its stand id are separate values: the check-out keeps the stand id.
// Choosing point("2", "12", ...) must therefore leave "12" as the boarding stand, not "2".
TripPoint point(const char *id, const char *stand, const char *time, const char *place)
{
    TripPoint p;
    p.id = QString::fromLatin1(id);
    p.standId = QString::fromLatin1(stand);
    p.time = QString::fromLatin1(time);
    p.place = QString::fromLatin1(place);
    return p;
}

// The subtrip id is "5" put before the trip id, so tripOf("2") carries subtrip "52" and a test can
// tell which of the two ids was passed on. There are two pickup points but one drop point, so a
// mix-up of the two lists shows in their sizes.
FindTicketListModel tripOf(const char *tripId)
{
    FindTicketListModel trip;
    trip.preferredTripId = QString::fromLatin1(tripId);
    trip.subtripId = u"5"_s + QString::fromLatin1(tripId);
    trip.companyId = u"7"_s;
    trip.roundTripDiscount = 10;
    trip.pickupPoints = std::vector<TripPoint>{point("1", "11", "08:30 AM", "Cairo Ramses"),
                                               point("2", "12", "09:00 AM", "Cairo Giza")};
    trip.dropPoints = std::vector<TripPoint>{point("3", "21", "01:15 PM", "Alexandria Moharam Bek")};
    return trip;
}

// Registers a fresh controller and returns once its stored first leg has been read. Without the
// wait that load could end in the middle of a test and change the controller after the test has
// set it up.
std::shared_ptr<CheckOutController> registeredCheckout()
{
    auto made = std::make_shared<CheckOutController>();
    // The spy is attached before put(), so a signal sent during the registration is counted too.
    QSignalSpy loaded(made.get(), &CheckOutController::firstLegLoaded);
    auto checkout = ControllerRegistry::instance().put(made);
    // QTRY_COMPARE leaves with a plain return when it fails, which does not compile in a function
    // that returns a value; the void lambda gives it somewhere to return from.
    [&] { QTRY_COMPARE(loaded.count(), 1); }();
    return checkout;
}

// A row with no "value" entry gives an empty string, so headings and dividers keep their place in
// the list and expected rows can be compared by position.
QStringList values(const QVariantList &rows)
{
    QStringList out;
    for (const QVariant &row : rows)
        out << row.toMap().value(u"value"_s).toString();
    return out;
}
} // namespace

class TestCheckOutScreenState : public QObject
{
    Q_OBJECT

private slots:
    // The hand-off and the trip go into the controller; the stands chosen on
    // an earlier check-out stay only for the same trip with both stands set.
    void initialization_data()
    {
        QTest::addColumn<QString>("earlierTrip");
        QTest::addColumn<bool>("bothStands");
        QTest::addColumn<bool>("kept");
        QTest::newRow("same trip, both stands chosen") << u"2"_s << true << true;
        QTest::newRow("same trip, one stand missing") << u"2"_s << false << false;
        QTest::newRow("another trip") << u"9"_s << true << false;
    }
    void initialization()
    {
        QFETCH(QString, earlierTrip);
        QFETCH(bool, bothStands);
        QFETCH(bool, kept);
        // Declared first, so it is destroyed last, after the screen state and the local handle on
        // the controller.
        ServiceTestEnvironment env;
        const auto checkout = registeredCheckout();
        // These five calls plant what an earlier check-out left behind. They must come before the
        // screen state is initialized, as that step compares the old trip id with the new one and
        // decides whether the stands stay.
        checkout->setTripId(earlierTrip);
        checkout->setSelectedBoardingIndex(1);
        checkout->setBoardingStandId(u"12"_s);
        checkout->setSelectedDroppingIndex(0);
        // In the "one stand missing" case the dropping index is still 0 and just the id is empty,
        // so an index alone does not count as a chosen stand.
        checkout->setDroppingStandId(bothStands ? u"21"_s : u""_s);

        CheckOutScreenState state(nullptr, tripOf("2"),
                                  Json{{"totalseat", 2}, {"totalprice", "300.50"}, {"seatnumbers", {"A1", "A2"}}});
        state._initializeControllerData();

        QCOMPARE(checkout->seatCount(), u"2"_s);
        // The price arrives as the string "300.50" and the subtotal keeps its half pound. The
        // grand total below drops it: 300.5 becomes 300, not 301.
        QCOMPARE(checkout->subtotal(), 300.5);
        // The service charges whole pounds: so does the summary.
        QCOMPARE(checkout->grandTotal(), 300.0);
        QCOMPARE(checkout->tripId(), u"2"_s);
        QCOMPARE(checkout->companyId(), std::optional<QString>(u"7"_s));
        QVERIFY(checkout->tripRoundTripDiscount() == Json(10));
        // The stands are looked up by the subtrip id "52", not by the trip id "2".
        QCOMPARE(checkout->bookingController()->standSubtripId(), u"52"_s);
        QCOMPARE(checkout->bookingController()->boardingPoints().size(), std::size_t(2));
        QCOMPARE(checkout->bookingController()->droppingPoints().size(), std::size_t(1));
        QVERIFY(!checkout->isReturnTrip());
        if (kept) {
            QCOMPARE(checkout->selectedBoardingIndex(), 1);
            QCOMPARE(checkout->boardingStandId(), u"12"_s);
            QCOMPARE(state.boardingShown(), 1);
            QVERIFY(state.hasChosenStands());
        } else {
            // -1 means nothing chosen. Both indexes and both ids are cleared together, even when
            // just the dropping stand was missing, so no half choice is left over.
            QCOMPARE(checkout->selectedBoardingIndex(), -1);
            QCOMPARE(checkout->selectedDroppingIndex(), -1);
            QCOMPARE(checkout->boardingStandId(), u""_s);
            QCOMPARE(checkout->droppingStandId(), u""_s);
            QVERIFY(!state.hasChosenStands());
        }
    }

    // The pickers: a stand's name and time per point, a point at no known
    // stand is Unknown; a choice writes index and stand id; an index kept
    // from a longer list shows nothing and counts as no stand.
    void pickers()
    {
        ServiceTestEnvironment env;
        const auto checkout = registeredCheckout();
        CheckOutScreenState state(nullptr, tripOf("2"), Json{{"totalseat", 1}, {"totalprice", "180"}});
        state._initializeControllerData();
        // This is a copy of the list, so removing stand "12" has no effect on the controller until
        // setStandLocations() hands it back. The trip's second pickup point still refers to that
        // stand, which makes it the unknown one.
        auto stands = checkout->bookingController()->standLocations();
        stands.erase(std::remove_if(stands.begin(), stands.end(),
                                    [](const StandLocationModel &s) { return s.id == u"12"_s; }),
                     stands.end());
        checkout->bookingController()->setStandLocations(stands);

        // A point whose stand is unknown keeps its row. Dropping it would shift the rows against
        // the trip's pickup points, and a chosen row would then write the wrong stand id.
        const QVariantList boarding = state.boardingItems();
        QCOMPARE(boarding.size(), 2);
        QCOMPARE(boarding.at(0).toMap().value(u"text"_s).toString(), u"Cairo Ramses (08:30 AM)"_s);
        QCOMPARE(boarding.at(1).toMap().value(u"text"_s).toString(), u"Unknown (09:00 AM)"_s);
        QCOMPARE(state.droppingItems().at(0).toMap().value(u"text"_s).toString(),
                 u"Alexandria Moharam Bek (01:15 PM)"_s);
        QCOMPARE(state.boardingShown(), -1);
        QVERIFY(!state.hasChosenStands());

        // Attached after the initialization, so just the signal from the choice is counted. The
        // count is read with no event loop run in between, which is why a delayed update would
        // fail here.
        QSignalSpy updated(checkout.get(), &CheckOutController::updated);
        // Row 1 leads to the second pickup point, and the id "12" is taken from that point. The
        // choice works even though the stand is no longer in the list of known stands.
        state.chooseBoarding(1);
        QCOMPARE(updated.count(), 1); // at once, not after a frame
        state.chooseDropping(0);
        QCOMPARE(checkout->selectedBoardingIndex(), 1);
        QCOMPARE(checkout->boardingStandId(), u"12"_s);
        QCOMPARE(checkout->droppingStandId(), u"21"_s);
        QVERIFY(state.hasChosenStands());
        // There are two pickup points, so 5 is past the end; the call must leave the earlier index
        // and stand id as they were.
        state.chooseBoarding(5); // nothing there: nothing changes
        QCOMPARE(checkout->selectedBoardingIndex(), 1);

        // A stand index from another trip's longer list.
        checkout->setSelectedBoardingIndex(3);
        // The setter on the controller takes 3 without the range check that chooseBoarding()
        // makes. The stand id is still "12", so hasChosenStands() has to look at the index against
        // the current list as well as at the id.
        QCOMPARE(state.boardingShown(), -1);
        QCOMPARE(checkout->boardingStandId(), u"12"_s);
        QVERIFY(!state.hasChosenStands());
    }

    // The fare summary, one way and on the return leg of a round trip.
    void fareSummary_data()
    {
        QTest::addColumn<bool>("secondLeg");
        QTest::addColumn<double>("subtotal");
        // One value for each of the seven rows, in order. Row 0 is the heading and row 5 the
        // divider, so both are empty; row 6 is the amount to pay.
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("one way") << false << 250.0
                                 << QStringList{u""_s, u"EGP 250.00"_s, u"EGP 0.00"_s, u"EGP 250.00"_s, u"EGP 0.00"_s,
                                                u""_s, u"EGP 250.00"_s};
        // Worked through: the saved first leg of 300 and this leg of 200 make 500, 10 % of that is
        // 50, and 450 is left to pay. The discount is taken from both legs together, not from the
        // second leg alone.
        QTest::newRow("return leg, same company, 10 %")
            << true << 200.0
            << QStringList{u""_s, u"EGP 500.00"_s, u"EGP 0.00"_s, u"EGP 500.00"_s, u"EGP 50.00"_s, u""_s, u"EGP 450.00"_s};
    }
    void fareSummary()
    {
        QFETCH(bool, secondLeg);
        QFETCH(double, subtotal);
        QFETCH(QStringList, shown);
        ServiceTestEnvironment env;
        const auto checkout = registeredCheckout();
        CheckOutScreenState state(nullptr, tripOf("2"), Json{{"totalseat", 1}, {"totalprice", subtotal}});
        state._initializeControllerData();
        if (secondLeg) {
            checkout->setIsReturnTrip(true);
            // Company "7" and the discount of 10 match what tripOf() puts on the second leg, so
            // both legs agree.
            checkout->setSavedFirstLeg(Json{{"companyId", "7"}, {"roundTripDiscount", 10},
                                            {"totalprice", 300}, {"grandtotal", 300}});
            // Works out the totals again now that the saved leg is in place. It has to follow both
            // setters, or the rows would still show the one-way figures.
            checkout->totalAmountWithVatTex();
        }
        const QVariantList rows = state.fareRows();
        QCOMPARE(values(rows), shown);
        QCOMPARE(rows.at(0).toMap().value(u"key"_s).toString(), u"Fare Summery"_s);
        QCOMPARE(rows.at(6).toMap().value(u"key"_s).toString(), u"Total Amount"_s);
        QVERIFY(rows.at(5).toMap().value(u"divider"_s).toBool());
    }

    // The back arrow: closes at once without a payment session; with one it
    // asks, and only a release the service accepted closes the screen.
    void backOverAnOpenSession_data()
    {
        QTest::addColumn<bool>("session");
        QTest::addColumn<int>("button"); // -1: no dialog expected
        // A null string means that no release is expected, so no reply is scripted; the test below
        // tells the cases apart with isNull().
        QTest::addColumn<QString>("releaseStatus");
        QTest::addColumn<bool>("closed");
        QTest::newRow("no session") << false << -1 << QString() << true;
        QTest::newRow("session, No") << true << 0 << QString() << false;
        QTest::newRow("session, Yes, released") << true << 1 << u"success"_s << true;
        QTest::newRow("session, Yes, refused") << true << 1 << u"error"_s << false;
    }
    void backOverAnOpenSession()
    {
        QFETCH(bool, session);
        QFETCH(int, button);
        QFETCH(QString, releaseStatus);
        QFETCH(bool, closed);
        ServiceTestEnvironment env;
        const auto checkout = registeredCheckout();
        auto &navigator = Navigator::instance();
        // The seat page lies under the check-out, so the depth is 2 while the screen is open and 1
        // once it has closed.
        navigator.push(plainPage("seats"));
        CheckOutScreenState state(nullptr, tripOf("2"), Json{{"totalseat", 1}, {"totalprice", "180"}});
        // The state is told which navigator entry is its own, as that is the entry the back arrow
        // has to close.
        state.setEntryId(navigator.push(plainPage("checkout")));
        state._initializeControllerData();
        if (session)
            checkout->setSessionId(u"S-1"_s);
        SeatHoldTimer *hold = checkout->bookingController()->seatHold();
        checkout->bookingController()->setSelectedSeats({u"7"_s});
        // The hold is started in every case, with or without a payment session. The last check can
        // then show that it stops just when a session's seats were released, and goes on after
        // "No", after a refusal and when there was no session.
        checkout->bookingController()->startSessionTimer();
        QVERIFY(hold->isRunning());
        if (!releaseStatus.isNull())
            env.service().script(u"POST"_s, u"tickets/deleteHoldSeat/2"_s,
                                 ScriptedReply::json(200, {{"status", releaseStatus.toStdString()}}));

        // Empty until back() answers, which keeps "no answer yet" apart from an answer of false.
        std::optional<bool> result;
        state.back([&result](bool c) { result = c; });
        // The dialog must already be on top when back() returns, as nothing is waited for here.
        // Button 0 is "No" and button 1 is "Yes".
        if (button >= 0) {
            QCOMPARE(navigator.top()->kind, Navigator::Kind::Dialog);
            const int dialog = navigator.topEntryId();
            QCOMPARE(CtmAlertDialog::shownDialog(dialog).value(u"title"_s).toString(), u"Payment Cancel?"_s);
            CtmAlertDialog::pressButton(dialog, button);
        }
        // After "Yes" the answer depends on the service's reply, so it can arrive later than the
        // button press.
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, closed);
        QCOMPARE(navigator.depth(), closed ? 1 : 2);
        // Just the "Yes" button sends the release: leaving without a session or answering "No"
        // must not reach the service.
        QCOMPARE(env.service().requestsTo(u"tickets/deleteHoldSeat/2"_s, u"POST"_s).size(), button == 1 ? 1 : 0);
        QVERIFY(!MessageHost::instance().isLoadingVisible());
        // Seats released: no hold counts down on the seat page any more.
        QCOMPARE(hold->isRunning(), !(session && closed));
    }

    // A profile that has not answered holds the pay button (a signed-in
    // passenger is not sent to sign in meanwhile); a fetch that got no
    // answer is tried again while the screen is open.
    void payWaitsForTheProfile()
    {
        ServiceTestEnvironment env;
        // The token is stored before the controller is made, so its first profile fetch already
        // belongs to a signed-in passenger.
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        // Two failures are scripted: one for the fetch made with the controller, one for the first
        // retry. The third request gets the service's normal answer.
        env.service().script(u"GET"_s, u"passangers/info"_s, ScriptedReply::html(502).withTimes(2));
        const auto checkout = registeredCheckout();
        const auto profile = checkout->profileController();
        // Waits until the first fetch has failed and come to rest, so that the screen opens on a
        // failed profile and not on one still loading.
        QTRY_VERIFY_WITH_TIMEOUT(profile->loadFailed() && !profile->isLoading(), 10000);
        auto &navigator = Navigator::instance();
        navigator.push(plainPage("seats"));
        CheckOutScreenState state(nullptr, tripOf("2"), Json{{"totalseat", 1}, {"totalprice", "180"}});
        state.setEntryId(navigator.push(plainPage("checkout")));
        // Set before the initialization, so the retries use the short interval and the test need
        // not wait for the normal one.
        state.setProfileRetryMs(50);
        state._initializeControllerData();
        QVERIFY(!state.profileReady());

        std::optional<CheckOutScreenState::PayOutcome> got;
        state.pay([&got](CheckOutScreenState::PayOutcome o) { got = o; });
        // The outcome is there as soon as pay() returns. The depth of 2 then shows that no sign-in
        // page was opened.
        QCOMPARE(got, std::optional(CheckOutScreenState::PayOutcome::ProfileLoading));
        QCOMPARE(navigator.depth(), 2);
        // The second fetch fails too; the one after it, tried by itself, answers.
        QTRY_VERIFY_WITH_TIMEOUT(state.profileReady(), 10000);
        // The first fetch, the failed retry and the one that answered make three. A fourth would
        // mean that the retries go on after the profile has arrived.
        QCOMPARE(env.service().requestsTo(u"passangers/info"_s, u"GET"_s).size(), 3);
        QCOMPARE(profile->profileInfo().user_id, std::optional<QString>(u"58"_s));
        got.reset();
        state.pay([&got](CheckOutScreenState::PayOutcome o) { got = o; });
        QTRY_VERIFY(got.has_value());
        // No stands were chosen in this test, so NoStands shows that pay() now gets past the
        // profile check and stops at the next one.
        QCOMPARE(*got, CheckOutScreenState::PayOutcome::NoStands);
    }

    // The hold's badge and warning as the count goes down.
    void holdBadgeAndWarning_data()
    {
        // The hold lasts 600 seconds, so the badge shows what is left of that: after 599 seconds
        // one is left, "00:01".
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("warningTime"); // null: no warning
        // At the full ten minutes the badge is shown but there is no warning; the warning begins
        // with the first second that has passed.
        QTest::newRow("just held") << 0 << u"10:00"_s << QString();
        QTest::newRow("one second on") << 1 << u"09:59"_s << u"09:59"_s;
        QTest::newRow("last second") << 599 << u"00:01"_s << u"00:01"_s;
        // At zero the two part ways: the badge goes empty while the warning stays and reads
        // "00:00".
        QTest::newRow("run out") << 600 << QString() << u"00:00"_s;
    }
    void holdBadgeAndWarning()
    {
        QFETCH(int, elapsed);
        QFETCH(QString, badge);
        QFETCH(QString, warningTime);
        ServiceTestEnvironment env;
        auto manual = std::make_unique<ManualClock>(QDateTime::currentDateTime());
        // The pointer is taken before the clock is moved into Platform, which owns it from then
        // on. The clock is set before the controller is made, so the hold starts on the manual
        // time.
        ManualClock *clock = manual.get();
        Platform::setClock(std::move(manual));
        const auto checkout = registeredCheckout();
        const auto booking = checkout->bookingController();
        booking->setSelectedSeats({u"7"_s});
        CheckOutScreenState state(nullptr, tripOf("2"), Json{{"totalseat", 1}, {"totalprice", "180"}});
        state._initializeControllerData();
        booking->startSessionTimer();
        // Attached after the timer has started, so the signals of the start itself are not
        // counted.
        QSignalSpy changed(&state, &CheckOutScreenState::changed);
        clock->advanceSecs(elapsed);
        // One call after a jump of 599 seconds must give 1. The remaining time is therefore worked
        // out from the clock and not by counting ticks, so missed ticks do not lengthen the hold.
        booking->seatHold()->updateTimerSeconds();
        QCOMPARE(booking->remainingSeconds(), 600 - elapsed);
        if (elapsed > 0)
            QVERIFY(changed.count() >= 1); // the screen follows every tick
        QCOMPARE(state.holdBadge(), badge.isNull() ? QString() : badge);
        if (warningTime.isNull()) {
            QVERIFY(state.holdWarning().isEmpty());
        } else {
            QCOMPARE(state.holdWarning(), u"Your selected seats are reserved for the next "_s + warningTime
                                              + u" minutes. Make sure to finish the booking before time runs out!"_s);
        }
    }

    // The passengers card (or the Add Member button) and the pay button's label.
    void passengersAndPayLabel_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("seats");
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("label");
        QTest::newRow("nobody named, one way") << QStringList{} << 1 << u"one way"_s << QString() << u" Make Payment"_s;
        QTest::newRow("one named") << QStringList{u"Ali"_s} << 1 << u"one way"_s << u"Ali"_s << u" Make Payment"_s;
        // The summary is the first name and the number of the others: three names give "Ali +2".
        // "Round Trip" is the label for the first leg alone; the second leg is paid for like a
        // one-way trip.
        QTest::newRow("three named, first leg")
            << QStringList{u"Ali"_s, u"Omar"_s, u"Sara"_s} << 3 << u"first leg"_s << u"Ali +2"_s << u"Round Trip"_s;
        QTest::newRow("two named, second leg")
            << QStringList{u"Ali"_s, u"Omar"_s} << 2 << u"second leg"_s << u"Ali +1"_s << u" Make Payment"_s;
    }
    void passengersAndPayLabel()
    {
        QFETCH(QStringList, names);
        QFETCH(int, seats);
        QFETCH(QString, road);
        QFETCH(QString, summary);
        QFETCH(QString, label);
        ServiceTestEnvironment env;
        const auto checkout = registeredCheckout();
        const auto booking = checkout->bookingController();
        QStringList seatNumbers;
        for (int i = 1; i <= seats; ++i)
            seatNumbers << QString::number(i);
        // The number of seats is set apart from the names, as the heading counts seats: with
        // nobody named it still reads "Passengers (1)".
        booking->setSelectedSeats(seatNumbers);
        std::vector<Member> members;
        for (const QString &name : names)
            members.push_back(Member{{}, name, u"01000000000"_s, {}, {}});
        booking->setPassengers(members);
        CheckOutScreenState state(nullptr, tripOf("2"), Json{{"totalseat", seats}, {"totalprice", "180"}});
        state._initializeControllerData();
        // The first leg is a return trip without the second-leg flag, the second leg has both.
        // They are set after the initialization so that it cannot overwrite them.
        checkout->setIsReturnTrip(road != u"one way"_s);
        checkout->setIsSecondLeg(road == u"second leg"_s);
        QCOMPARE(state.passengerSummary(), summary.isNull() ? QString() : summary);
        QCOMPARE(state.passengersHeading(), u"Passengers ("_s + QString::number(seats) + u")"_s);
        QCOMPARE(state.payLabel(), label);
        QCOMPARE(state.title(), u"Payment System"_s);
        QCOMPARE(state.addMemberText(), u"Add Member"_s);
    }

    // The pay button's roads.
    void pay_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("outcome");
        using O = CheckOutScreenState::PayOutcome;
        // Stands and a passenger are set in this case too, so the missing sign-in is the one thing
        // that can stop the payment.
        QTest::newRow("nobody signed in") << u"signed out"_s << int(O::SignIn);
        QTest::newRow("stands not chosen") << u"no stands"_s << int(O::NoStands);
        QTest::newRow("stand kept from a longer list") << u"stale stand"_s << int(O::NoStands);
        QTest::newRow("one way, passenger named") << u"one way"_s << int(O::PaymentMethod);
        QTest::newRow("one seat, the profile names the passenger") << u"profile passenger"_s << int(O::PaymentMethod);
        QTest::newRow("first leg of a round trip") << u"first leg"_s << int(O::ReturnSearch);
        // One hold, one stored first leg, one results page.
        QTest::newRow("first leg, pay tapped twice") << u"first leg twice"_s << int(O::ReturnSearch);
    }
    void pay()
    {
        QFETCH(QString, setup);
        QFETCH(int, outcome);
        using O = CheckOutScreenState::PayOutcome;
        ServiceTestEnvironment env;
        // Signed out: no session, so the profile has no user id.
        if (setup != u"signed out"_s)
            DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));

        // The sample trip 502 on its first running day, seat 7.
        Json sample = BookingEndpoints::sampleTrip(u"502"_s);
        QDate day;
        // Starts with tomorrow and stops at the first day the trip runs. Fourteen days cover each
        // weekday twice, so a weekly timetable gives a day on whatever date the test is run.
        for (int d = 1; d <= 14 && !day.isValid(); ++d) {
            if (BookingEndpoints::runsOn(sample, QDate::currentDate().addDays(d)))
                day = QDate::currentDate().addDays(d);
        }
        sample["journeydate"] = day.toString(u"yyyy-MM-dd"_s).toStdString();
        FindTicketListModel trip = FindTicketListModel::fromJson(sample);
        // The sample's own points are replaced by known ones, so choosing row 0 gives boarding
        // stand 11, which the stored first leg is checked for below.
        trip.pickupPoints = tripOf("2").pickupPoints;
        trip.dropPoints = tripOf("2").dropPoints;

        auto &registry = ControllerRegistry::instance();
        // The search form is registered and filled in before the check-out is made, as its route
        // and dates decide whether this is a round trip and where the way back is searched.
        auto form = registry.put(std::make_shared<FindTicketController>());
        form->setFromLocation(u"1"_s, u"Cairo"_s);
        form->setToLocation(u"2"_s, u"Alexandria"_s);
        form->setDepartDate(day.startOfDay());
        // Matches both "first leg" and "first leg twice"; the two differ just in the number of
        // taps.
        const bool firstLeg = setup.startsWith(u"first leg"_s);
        if (firstLeg)
            form->setReturnDate(day.addDays(3).startOfDay());
        const auto checkout = registeredCheckout();
        const auto booking = checkout->bookingController();
        booking->setSelectedSeats({u"7"_s});
        // With no passenger set, the one seat has to get its name from the profile.
        if (setup != u"profile passenger"_s)
            booking->setPassengers({Member{u"1"_s, u"Omar"_s, u"01012345678"_s, {}, {}}});
        // Without this wait pay() could answer ProfileLoading. A signed-out profile reaches the
        // loaded state as well, so the wait holds for every case.
        QTRY_VERIFY_WITH_TIMEOUT(checkout->profileController()->isLoaded(), 10000);

        auto &navigator = Navigator::instance();
        navigator.push(plainPage("seats"));
        CheckOutScreenState state(nullptr, trip, Json{{"totalseat", 1}, {"totalprice", "215"}, {"seatnumbers", {"7"}}});
        state.setEntryId(navigator.push(plainPage("checkout")));
        state._initializeControllerData();
        // The round-trip flag can settle a little after the initialization, and pay() chooses its
        // road by it.
        QTRY_COMPARE(checkout->isReturnTrip(), firstLeg);
        // The offer the passenger applied rides on the stored first leg.
        Offer offer;
        offer.code = u"ALEX50"_s;
        booking->setSelectedOffer(offer);
        if (setup != u"no stands"_s) {
            state.chooseBoarding(0);
            state.chooseDropping(0);
        }
        // The trip has one drop point, so index 4 is out of range while the stand id "21" stays
        // set. pay() must treat this as no stand chosen.
        if (setup == u"stale stand"_s)
            checkout->setSelectedDroppingIndex(4);
        // Messages from the setup are removed, so the snack bar checked below comes from pay()
        // itself.
        MessageHost::instance().clearHistory();

        std::optional<O> got;
        state.pay([&got](O o) { got = o; });
        // The second tap comes before the event loop has run, so the first is still under way. It
        // is answered Busy at once, while the first goes on to its own outcome.
        if (setup == u"first leg twice"_s) {
            std::optional<O> second;
            state.pay([&second](O o) { second = o; });
            QCOMPARE(second, std::optional(O::Busy));
        }
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 10000);
        QCOMPARE(int(*got), outcome);
        const auto *top = navigator.topPage();
        switch (O(outcome)) {
        case O::SignIn:
            QCOMPARE(top->name, u"/login"_s);
            break;
        case O::NoStands:
            QTRY_VERIFY(!MessageHost::instance().snackBarHistory().isEmpty());
            QCOMPARE(MessageHost::instance().snackBarHistory().constLast().message,
                     u"Please Select your pick point and drop point"_s);
            QCOMPARE(navigator.depth(), 2);
            break;
        case O::PaymentMethod:
            // No passenger screen on the way.
            QCOMPARE(navigator.depth(), 3);
            // The depth of 3 is seats, check-out and payment method. No hold request goes to the
            // service on this road.
            QCOMPARE(top->screen.source, PaymentMethodSelectionState::page());
            QVERIFY(env.service().requestsTo(u"tickets/checkseats/client"_s).isEmpty());
            break;
        case O::ReturnSearch: {
            // Held with the service, stored, and the way back searched on the return day.
            QCOMPARE(env.service().requestsTo(u"tickets/checkseats/client"_s, u"POST"_s).size(), 1);
            std::optional<Json> stored;
            // A missing leg becomes an empty object, so the wait ends and the field checks below
            // fail, instead of the test timing out without saying what is wrong.
            FirstLegStore::load([&stored](std::optional<Json> leg) { stored = leg.value_or(Json::object()); });
            QTRY_VERIFY(stored.has_value());
            QVERIFY((*stored)["seatnumbers"] == "7");
            // The stand is stored as a number although the controller keeps it as the text "11",
            // and the single seat is stored as plain text, not as a list.
            QVERIFY((*stored)["pickstand"] == 11);
            // The way back is held and booked on its own day, not the outbound one.
            QCOMPARE(QString::fromStdString((*stored)["return_journeyDate"].get<std::string>()),
                     day.addDays(3).toString(u"yyyy-MM-dd"_s));
            QVERIFY((*stored)["offerer"] == "ALEX50");
            QCOMPARE(top->screen.source, TripResultsPageState::page());
            QCOMPARE(navigator.depth(), 3);
            // One search for one or two taps. The outbound trip goes from location 1 to 2, so the
            // way back must ask for 2 to 1.
            const auto searches = env.service().requestsTo(u"triplist"_s, u"POST"_s);
            QCOMPARE(searches.size(), 1);
            const Json sent = searches.constLast().json();
            QCOMPARE(sent["pick_location_id"].get<std::string>(), "2");
            QCOMPARE(sent["drop_location_id"].get<std::string>(), "1");
            // Just the day is compared, as the date sent may have a time after it.
            QVERIFY(QString::fromStdString(sent["journeydate"].get<std::string>())
                        .startsWith(day.addDays(3).toString(u"yyyy-MM-dd"_s)));
            break;
        }
        default:
            // Catches an outcome that the table names but this switch has no checks for, so that a
            // new row cannot pass unchecked.
            QFAIL("unexpected outcome");
        }
    }
};

// Runs on a core application without a display; its event loop is what the waiting checks above
// depend on.
QTEST_GUILESS_MAIN(TestCheckOutScreenState)
#include "tst_checkout_screen_state.moc"
