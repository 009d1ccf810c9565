// The check-out controller: its start values, the totals with the return-trip
// discount, the stored first leg and its expiry, the hold's timeout on the
// check-out road, the blocking loader, and the end of a booking.

#include "CheckoutTestSupport.h"
#include "ServiceTestEnvironment.h"
#include "common/FirstLegStore.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/BookingFlowHelper.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/SeatHoldTimer.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "controllers/online_payment_intregration/OnlinePaymentController.h"
#include "models/BookingHistoryModel.h"
#include "models/Offer.h"
#include "platform/Clock.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QSignalSpy>
#include <cmath>
#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using CheckoutTestSupport::plainPage;

namespace {
// Gives finishBooking() records that differ in their id alone, so the test can tell the new
// booking (BK-2) from the earlier one (BK-1).
BookingHistoryModel bookingWithId(const QString &id)
{
    BookingHistoryModel booking;
    booking.bookingId = id;
    return booking;
}

// The shared setting of these tests: a local service, a clock moved by hand, and the booking
// controller and search form in the registry. The environment is the first member, so it is built
// before the controllers and destroyed after the pointers kept here. The check-out controller is
// not made here, because several tests must change the form or the stored first leg before its
// start-up reads them.
struct Fixture
{
    ServiceTestEnvironment env;
    // Not owned: Platform holds the clock, and this pointer is kept so that tests can move time
    // forward.
    ManualClock *clock = nullptr;
    std::shared_ptr<BookingController> booking;
    std::shared_ptr<FindTicketController> form;

    Fixture()
    {
        // The raw pointer is taken before the move, because the unique_ptr is empty afterwards.
        // The clock is installed before the controllers are made, so the hold and the first leg's
        // expiry are measured on the same manual time.
        auto manual = std::make_unique<ManualClock>(QDateTime::currentDateTime());
        clock = manual.get();
        Platform::setClock(std::move(manual));
        auto &registry = ControllerRegistry::instance();
        booking = registry.put(std::make_shared<BookingController>());
        // The countdown ticks every 5 ms of real time while its seconds come from the manual
        // clock, so a jump of 600 s is noticed almost at once and the tests need not wait ten
        // minutes.
        booking->seatHold()->setTickIntervalMs(5);
        form = registry.put(std::make_shared<FindTicketController>());
        // Both places are part of the search that a stored first leg is tied to, and
        // finishBooking() later checks that they are cleared.
        form->setFromLocation(u"1"_s, u"Cairo"_s);
        form->setToLocation(u"2"_s, u"Alexandria"_s);
    }

    // Registers the controller (its start-up runs) and waits until it has
    // read the stored first leg.
    std::shared_ptr<CheckOutController> checkout()
    {
        // The spy is attached before the controller is registered. Registration starts the reading
        // of the stored first leg, and a signal sent before the spy listened would be lost,
        // leaving the wait to time out.
        auto made = std::make_shared<CheckOutController>();
        QSignalSpy loaded(made.get(), &CheckOutController::firstLegLoaded);
        auto registered = ControllerRegistry::instance().put(made);
        // QTRY_COMPARE leaves its function with a plain return, which does not compile in one that
        // returns a value, hence the lambda. A timeout is recorded as a failure, but checkout()
        // still hands back the controller.
        [&] { QTRY_COMPARE(loaded.count(), 1); }();
        return registered;
    }

    // Stores a first leg whose hold ends holdSecondsLeft from the manual clock's now; zero or a
    // negative number gives a hold that is already over. A null search means the form's current
    // one, while a text that is not null is taken as the key itself. The test is on null, not on
    // empty.
    void storeFirstLeg(const Json &record, qint64 holdSecondsLeft, const QString &search = {})
    {
        bool saved = false;
        FirstLegStore::save(record, clock->now().addSecs(holdSecondsLeft),
                            search.isNull() ? FirstLegStore::searchKeyOf(*form) : search,
                            [&saved](const QString &) { saved = true; });
        // The callback writes to a local variable by reference, so the function waits for it
        // before returning. The wait also ensures that a check-out made next finds the record in
        // place.
        [&] { QTRY_VERIFY(saved); }();
    }
};

// Builds the record of a first leg. The amounts are Json rather than double so that rows can pass
// text, null or a negative number, as a damaged or older record might hold.
Json firstLeg(const char *companyId, Json discount, Json totalPrice, Json grandTotal)
{
    Json leg = {{"trip_id", 101}, {"seatnumbers", "A1,A2"}, {"totalprice", totalPrice}, {"grandtotal", grandTotal},
                {"roundTripDiscount", discount}};
    // A null pointer leaves the key out altogether, which is a different case from a blank id such
    // as " ".
    if (companyId)
        leg["companyId"] = companyId;
    return leg;
}
} // namespace

class TestCheckOutController : public QObject
{
    Q_OBJECT

private slots:
    // The form has no return date and nothing is stored, so the controller starts as a one-way
    // check-out with no leg, no stands chosen (index -1) and all amounts at 0.
    void startValues()
    {
        Fixture f;
        const auto checkout = f.checkout();
        QVERIFY(checkout->sessionId().isEmpty());
        QVERIFY(!checkout->paymentPlugin());
        QVERIFY(!checkout->isReturnTrip());
        QVERIFY(!checkout->isSecondLeg());
        QVERIFY(!checkout->savedFirstLeg());
        QCOMPARE(checkout->selectedBoardingIndex(), -1);
        QCOMPARE(checkout->selectedDroppingIndex(), -1);
        QCOMPARE(checkout->tripId(), u""_s);
        QCOMPARE(checkout->paymentMethod(), u"mobile_wallet"_s);
        QCOMPARE(checkout->boardingStandId(), u""_s);
        QCOMPARE(checkout->droppingStandId(), u""_s);
        QCOMPARE(checkout->seatCount(), u""_s);
        QVERIFY(!checkout->companyId());
        QVERIFY(checkout->tripRoundTripDiscount().is_null());
        QCOMPARE(checkout->subtotal(), 0.0);
        QCOMPARE(checkout->grandTotal(), 0.0);
        QCOMPARE(checkout->roundTripDiscount(), 0.0);
        QVERIFY(!checkout->isBooking());
        QVERIFY(!checkout->isConfirmingPayment());
        // Its creation found the shared controllers and started the gateway options.
        QCOMPARE(checkout->bookingController(), f.booking);
        QCOMPARE(checkout->findTicketController(), f.form);
        QVERIFY(checkout->profileController());
        QVERIFY(ControllerRegistry::instance().isRegistered<OnlinePaymentController>());
        // ... and the hold's countdown.
        QVERIFY(f.booking->seatHold()->isRunning());
        QCOMPARE(CheckOutController::paymentStateText(CheckOutController::PaymentState::cancelled),
                 u"PaymentState.cancelled"_s);
    }

    // The return date is set before the controller is made, because its start-up takes the kind of
    // trip from the form.
    void returnTripFollowsTheSearchForm()
    {
        Fixture f;
        f.form->setReturnDate(QDateTime::currentDateTime().addDays(3));
        QVERIFY(f.form->isRoundTrip());
        const auto checkout = f.checkout();
        QVERIFY(checkout->isReturnTrip());
        QVERIFY(!checkout->isSecondLeg()); // nothing stored: a first leg
    }

    // The discount is a percentage of both legs' fares together and needs a return trip and the
    // same company on both sides. With 300 stored, 200 now and 10 %, it is 50 of 500; this leg's
    // grand total is 200 - 50 = 150, and the final total adds the stored 300 to give 450.
    void totals_data()
    {
        QTest::addColumn<bool>("returnTrip");
        QTest::addColumn<QByteArray>("storedFirstLeg"); // JSON, empty for none
        QTest::addColumn<QString>("companyId");          // null for none
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<double>("discount");
        // This leg's fare less the whole discount, so it can fall below zero. With 150 % on 300
        // and 200, the 750 is capped at 500, which gives 200 - 500 = -300; adding the first leg's
        // 300 brings the final total to 0.
        QTest::addColumn<double>("grandTotal");
        QTest::addColumn<double>("finalTotal");

        // The leg travels through the table as JSON text, so an empty byte array can stand for no
        // leg. Both totals default to 300, and the rows about unusable totals replace them.
        const auto leg = [](const char *company, Json discount, Json total = 300, Json grand = 300) {
            return QByteArray::fromStdString(firstLeg(company, discount, total, grand).dump());
        };
        QTest::newRow("one way") << false << QByteArray() << QString() << 250.0 << 0.0 << 250.0 << 250.0;
        // Ids are compared without the spaces around them, so "  7 " matches "7".
        QTest::newRow("same company, padded id") << true << leg("7", 10) << u"  7 "_s << 200.0 << 50.0 << 150.0
                                                 << 450.0;
        QTest::newRow("discount as text") << true << leg("7", "10") << u"7"_s << 200.0 << 50.0 << 150.0 << 450.0;
        QTest::newRow("other company") << true << leg("7", 10) << u"8"_s << 200.0 << 0.0 << 200.0 << 500.0;
        QTest::newRow("no company this side") << true << leg("7", 10) << QString() << 200.0 << 0.0 << 200.0 << 500.0;
        // Two missing ids do not count as the same company; otherwise trips with no known operator
        // would earn the discount. Blank ids are treated the same way in the row below.
        QTest::newRow("no company either side") << true << leg(nullptr, 10) << QString() << 200.0 << 0.0 << 200.0
                                                << 500.0;
        QTest::newRow("blank company ids") << true << leg(" ", 10) << u" "_s << 200.0 << 0.0 << 200.0 << 500.0;
        // An unreadable, zero, negative or null percentage gives no discount, and both fares are
        // still charged: 300 + 200 = 500.
        QTest::newRow("discount not a number") << true << leg("7", "ten") << u"7"_s << 200.0 << 0.0 << 200.0
                                               << 500.0;
        QTest::newRow("discount zero") << true << leg("7", 0) << u"7"_s << 200.0 << 0.0 << 200.0 << 500.0;
        QTest::newRow("discount negative") << true << leg("7", -5) << u"7"_s << 200.0 << 0.0 << 200.0 << 500.0;
        QTest::newRow("discount missing") << true << leg("7", nullptr) << u"7"_s << 200.0 << 0.0 << 200.0 << 500.0;
        // More than everything back would be a credit: capped at both legs' fares.
        QTest::newRow("discount above 100") << true << leg("7", 150) << u"7"_s << 200.0 << 500.0 << -300.0 << 0.0;
        // The first leg's fare is still found when its grand total is 0: totalprice supplies the
        // 300, so the final total is 120 + 300 = 420.
        QTest::newRow("first leg grand total zero") << true << leg("7", 0, 300, 0) << u"7"_s << 120.0 << 0.0
                                                    << 120.0 << 420.0;
        // With neither total readable the first leg counts as 0. The 10 % then applies to this
        // leg's 100 alone, and both totals are 90.
        QTest::newRow("first leg totals unreadable") << true << leg("7", 10, "n/a", "n/a") << u"7"_s << 100.0
                                                     << 10.0 << 90.0 << 90.0;
        // Stored but this check-out is not a return trip: no discount, still both legs charged.
        QTest::newRow("not a return trip") << false << leg("7", 10) << u"7"_s << 200.0 << 0.0 << 200.0 << 500.0;
    }
    void totals()
    {
        QFETCH(bool, returnTrip);
        QFETCH(QByteArray, storedFirstLeg);
        QFETCH(QString, companyId);
        QFETCH(double, subtotal);
        QFETCH(double, discount);
        QFETCH(double, grandTotal);
        QFETCH(double, finalTotal);

        Fixture f;
        // This controller stays out of the registry, so the start-up that registration runs does
        // not take place and the values set by hand below are the ones the totals are worked out
        // from.
        CheckOutController checkout;
        checkout.setIsReturnTrip(returnTrip);
        if (!storedFirstLeg.isEmpty())
            checkout.setSavedFirstLeg(Json::parse(storedFirstLeg.toStdString()));
        // A null text in the table means no company at all, while " " is passed on as an id that
        // is present but blank.
        checkout.setCompanyId(companyId.isNull() ? std::nullopt : std::optional<QString>(companyId));
        checkout.setSubtotal(subtotal);
        QSignalSpy updated(&checkout, &CheckOutController::updated);
        checkout.totalAmountWithVatTex();

        QCOMPARE(checkout.vat(), 0.0);
        // VAT is 0, so the total with VAT equals the subtotal; the discount shows up first in the
        // grand total.
        QCOMPARE(checkout.totalWithVat(), subtotal);
        QCOMPARE(checkout.roundTripDiscount(), discount);
        QCOMPARE(checkout.grandTotal(), grandTotal);
        QCOMPARE(checkout.finalTotalAmount(), finalTotal);
        // The screens hear of it after the next frame.
        QCOMPARE(updated.count(), 0);
        // The signal is deferred, so the count is still 0 straight after the call and reaches 1
        // once the event loop has run. A screen that reads the totals inside the call's own turn
        // must not rely on the signal.
        QTRY_COMPARE(updated.count(), 1);
    }

    // The applied offer's share of a one-way booking: its own discount off
    // the whole fares, never below 0, whatever operators it lists or its
    // "discount_type" says; the summary's discount and total are what the
    // gateway is asked for.
    void offerTotals_data()
    {
        // As in totals_data(), the offer is kept as JSON text so that an empty array can mean that
        // none is applied.
        QTest::addColumn<QByteArray>("offer"); // JSON; empty for none
        QTest::addColumn<bool>("returnTrip");
        QTest::addColumn<QString>("companyId");
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<double>("offerDiscount"); // what the summary shows taken off
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("code"); // the code the records carry; empty for none

        const auto offer = [](int discount, const char *type, const char *company) {
            return QByteArray::fromStdString(Json{{"id", 9}, {"code", "TRY"}, {"discount", discount},
                                                  {"discount_type", type}, {"companies", {{{"id", company}}}}}
                                                 .dump());
        };
        QTest::newRow("none") << QByteArray() << false << u"7"_s << 200.0 << 0.0 << 200.0 << QString();
        // Pounds are charged whole and the fraction is dropped, not rounded: 300.75 becomes 300,
        // where rounding would give 301.
        QTest::newRow("none, a fraction of a pound") << QByteArray() << false << u"7"_s << 300.75 << 0.0 << 300.0
                                                     << QString();
        QTest::newRow("50 on 200") << offer(50, "1", "7") << false << u"7"_s << 200.0 << 50.0 << 150.0 << u"TRY"_s;
        // The fare loses its fraction and then the offer comes off: 300 - 50 = 250. The discount
        // shown stays a whole 50.
        QTest::newRow("50 on 300.75") << offer(50, "1", "7") << false << u"7"_s << 300.75 << 50.0 << 250.0
                                      << u"TRY"_s;
        // An offer of 50 on a fare of 30 takes off 30, so the summary's rows still add up and the
        // total stops at 0.
        QTest::newRow("above the fares") << offer(50, "1", "7") << false << u"7"_s << 30.0 << 30.0 << 0.0
                                         << u"TRY"_s;
        // The 10 is taken as pounds: 215 - 10 = 205. Read as per cent it would have been 21.50
        // off.
        QTest::newRow("a type that once meant per cent") << offer(10, "2", "7") << false << u"7"_s << 215.0 << 10.0
                                                         << 205.0 << u"TRY"_s;
        QTest::newRow("another operator's offer") << offer(50, "1", "8") << false << u"7"_s << 200.0 << 50.0
                                                  << 150.0 << u"TRY"_s;
        QTest::newRow("no operator on the trip") << offer(50, "1", "7") << false << QString() << 200.0 << 50.0
                                                 << 150.0 << u"TRY"_s;
        // An offer that takes nothing off is still the applied one, so its code goes into the
        // records. The return-trip row expects the same.
        QTest::newRow("no discount") << offer(0, "1", "7") << false << u"7"_s << 200.0 << 0.0 << 200.0 << u"TRY"_s;
        // The service prices a return trip without offers.
        QTest::newRow("return trip") << offer(50, "1", "7") << true << u"7"_s << 200.0 << 0.0 << 200.0 << u"TRY"_s;
    }
    void offerTotals()
    {
        QFETCH(QByteArray, offer);
        QFETCH(bool, returnTrip);
        QFETCH(QString, companyId);
        QFETCH(double, subtotal);
        QFETCH(double, offerDiscount);
        QFETCH(double, total);
        QFETCH(QString, code);

        Fixture f;
        CheckOutController checkout;
        checkout.setIsReturnTrip(returnTrip);
        checkout.setCompanyId(companyId.isNull() ? std::nullopt : std::optional<QString>(companyId));
        checkout.setSubtotal(subtotal);
        // The offer lives in the shared booking controller, not in the check-out. It is set before
        // the totals are worked out, because they take the offer as it stands at the time of that
        // call.
        if (!offer.isEmpty())
            f.booking->setSelectedOffer(Offer::fromJson(Json::parse(offer.toStdString())));
        checkout.totalAmountWithVatTex();

        QCOMPARE(checkout.chargedFares(), std::trunc(subtotal));
        QCOMPARE(checkout.offerDiscount(), offerDiscount);
        QCOMPARE(checkout.grandTotal(), total);
        QCOMPARE(checkout.finalTotalAmount(), total);
        // The code is optional; an empty text in the table stands for no code.
        QCOMPARE(checkout.appliedOfferCode().value_or(QString()), code);
        // Dropping the offer gives the full fare back.
        f.booking->setSelectedOffer(std::nullopt);
        // The totals are worked out again here so that the check covers a return to the full fare,
        // with nothing left over from the offer.
        checkout.totalAmountWithVatTex();
        QCOMPARE(checkout.offerDiscount(), 0.0);
        QCOMPARE(checkout.finalTotalAmount(), std::trunc(subtotal));
    }

    // The hold lasts 600 seconds, shown as minutes and seconds with two digits each. After 535
    // seconds 65 are left, which reads 01:05; past the end the text stays at 00:00 instead of
    // going negative.
    void formattedTime_data()
    {
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0 << u"10:00"_s;
        QTest::newRow("one second") << 1 << u"09:59"_s;
        QTest::newRow("65 left") << 535 << u"01:05"_s;
        QTest::newRow("run out") << 600 << u"00:00"_s;
        QTest::newRow("long past") << 5000 << u"00:00"_s;
    }
    void formattedTime()
    {
        QFETCH(int, elapsed);
        QFETCH(QString, text);
        Fixture f;
        // Making the check-out starts the hold's countdown, so it has to come before the clock is
        // moved; time that passed earlier would not count.
        const auto checkout = f.checkout();
        f.clock->advanceSecs(elapsed);
        // The remaining seconds are worked out at once instead of at the next tick, so the text
        // can be compared without waiting.
        f.booking->seatHold()->updateTimerSeconds();
        QCOMPARE(checkout->formattedTime(), text);
    }

    // The first leg counts only while its hold runs and the search is the one
    // it was stored for; a stale one is dropped from the preferences.
    void storedFirstLeg_data()
    {
        QTest::addColumn<int>("holdSecondsLeft");
        QTest::addColumn<bool>("otherSearch");
        QTest::addColumn<bool>("withoutMark");
        QTest::addColumn<QString>("rawText"); // stored as it is instead, when not null
        QTest::addColumn<bool>("kept");
        QTest::newRow("held, same search") << 300 << false << false << QString() << true;
        // The end itself no longer counts: with 0 seconds left the hold is over and the leg is
        // dropped.
        QTest::newRow("hold ran out") << 0 << false << false << QString() << false;
        QTest::newRow("hold long gone") << -3600 << false << false << QString() << false;
        QTest::newRow("another search") << 300 << true << false << QString() << false;
        // Without the mark kept beside the record, neither its expiry nor its search is known, so
        // the leg cannot be used.
        QTest::newRow("no hold mark") << 300 << false << true << QString() << false;
        QTest::newRow("text null") << 300 << false << false << u"null"_s << false;
        QTest::newRow("not an object") << 300 << false << false << u"[1,2]"_s << false;
        QTest::newRow("not JSON") << 300 << false << false << u"{trip"_s << false;
    }
    void storedFirstLeg()
    {
        QFETCH(int, holdSecondsLeft);
        QFETCH(bool, otherSearch);
        QFETCH(bool, withoutMark);
        QFETCH(QString, rawText);
        QFETCH(bool, kept);

        Fixture f;
        auto &prefs = Platform::preferences();
        // The other search is a key that the form's places and day do not produce. The null text
        // makes storeFirstLeg() use the form's own key.
        f.storeFirstLeg(firstLeg("7", 10, 300, 300), holdSecondsLeft, otherSearch ? u"9|9|2020-01-01"_s : QString());
        // Saving writes both the record and its mark, so the mark is taken away afterwards. The
        // raw text below likewise replaces the record alone and leaves a valid mark, so that those
        // rows fail on the text and nothing else.
        if (withoutMark)
            prefs.remove(QString::fromLatin1(FirstLegStore::metaKey));
        if (!rawText.isNull())
            prefs.setString(u"keyStoreRoundTripDetails"_s, rawText);

        const auto checkout = f.checkout();
        // A kept leg also makes this a return trip, although the form has no return date here: the
        // stored leg alone is enough.
        QCOMPARE(checkout->savedFirstLeg().has_value(), kept);
        QCOMPARE(checkout->isSecondLeg(), kept);
        QCOMPARE(checkout->isReturnTrip(), kept);
        // The record and its mark are kept or removed together. A mark left behind could otherwise
        // be paired with a later record.
        QCOMPARE(prefs.getString(u"keyStoreRoundTripDetails"_s).has_value(), kept);
        QCOMPARE(prefs.getString(QString::fromLatin1(FirstLegStore::metaKey)).has_value(), kept);
        if (kept)
            QCOMPARE((*checkout->savedFirstLeg())["seatnumbers"].get<std::string>(), "A1,A2");
    }

    // No check-out controller exists in this test, so the stored leg goes because the search form
    // changed, not because a check-out read it and found it stale.
    void firstLegDroppedWhenTheSearchMoves()
    {
        Fixture f;
        f.storeFirstLeg(firstLeg("7", 10, 300, 300), 300);
        bool stored = false;
        FirstLegStore::isStored([&stored](bool s) { stored = s; });
        // The leg is first seen to be stored; without this the check for its absence would also
        // pass if it had never been saved.
        QTRY_VERIFY(stored);
        // The passenger picks another departure day: the first leg belongs to the old one.
        f.form->setDepartDate(QDateTime::currentDateTime().addDays(9));
        QTRY_VERIFY(!Platform::preferences().getString(u"keyStoreRoundTripDetails"_s));
        QVERIFY(!Platform::preferences().getString(QString::fromLatin1(FirstLegStore::metaKey)));
    }

    // The hold's timeout acts on the check-out road only: it releases the
    // seats and goes back to the page below the seat page.
    void holdTimeout_data()
    {
        // Where the passenger is when the hold runs out. The test builds the page stack from this
        // word, and the timeout acts as long as the seat page is still on the stack and the
        // booking has not ended.
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("fires");
        QTest::newRow("on the seat page") << u"seat page"_s << true;
        QTest::newRow("on the check-out screen") << u"check-out"_s << true;
        QTest::newRow("with a dialog over the check-out screen") << u"dialog"_s << true;
        QTest::newRow("after the booking ended") << u"booked"_s << false;
        QTest::newRow("seat page left") << u"left"_s << false;
        QTest::newRow("on another page, seat page left") << u"elsewhere"_s << false;
        QTest::newRow("never on the road") << u"none"_s << false;
    }
    void holdTimeout()
    {
        QFETCH(QString, where);
        QFETCH(bool, fires);

        Fixture f;
        auto &navigator = Navigator::instance();
        // The stack starts as home and results, with the seat page to come on top. A timeout must
        // therefore end at results, and home must survive it.
        const int home = navigator.push(plainPage("home"));
        const int results = navigator.push(plainPage("results"));
        const auto checkout = f.checkout();
        // The trip id becomes part of the release request's path, and the selected seat gives the
        // timeout something to release.
        checkout->setTripId(u"101"_s);
        f.booking->setSelectedSeats({u"B2"_s});
        f.booking->startSessionTimer();

        // The road is tied to the entry id of the seat page, which is how the controller knows
        // later whether that page is still open.
        if (where != u"none"_s)
            checkout->beginCheckoutRoad(navigator.push(plainPage("seats")));
        if (where == u"check-out"_s || where == u"dialog"_s)
            navigator.push(plainPage("checkout"));
        if (where == u"dialog"_s)
            navigator.showDialog(plainPage("confirm"));
        if (where == u"booked"_s)
            checkout->endCheckoutRoad();
        if (where == u"left"_s || where == u"elsewhere"_s)
            navigator.pop();
        // This puts another page where the seat page was, at the same depth. A check of depth
        // alone would take it for the road, whereas the entry id tells them apart.
        if (where == u"elsewhere"_s)
            navigator.push(plainPage("offers"));
        QCOMPARE(checkout->onCheckoutRoad(), fires);

        // Taken after the pages are in place, so that they describe the stack just before the
        // timeout.
        const int depthBefore = navigator.depth();
        const int topBefore = navigator.topEntryId();
        MessageHost::instance().clearHistory();
        QSignalSpy timedOut(checkout.get(), &CheckOutController::holdTimedOut);
        f.clock->advanceSecs(600);
        QTRY_COMPARE(f.booking->remainingSeconds(), 0);
        // Lets events already queued run, so that a reaction to the timeout has had its chance
        // before the checks, above all those that expect nothing to happen.
        QTest::qWait(0);

        const auto releases = f.env.service().requestsTo(u"tickets/deleteHoldSeat/101"_s, u"POST"_s);
        const auto &snacks = MessageHost::instance().snackBarHistory();
        // The way back to results takes away the seat page together with a check-out screen or
        // dialog above it. The release goes over HTTP and may arrive later, so it is counted again
        // with a wait instead of being read from the list taken above.
        if (fires) {
            QCOMPARE(timedOut.count(), 1);
            QCOMPARE(navigator.topEntryId(), results);
            QVERIFY(!checkout->onCheckoutRoad());
            QTRY_COMPARE(f.env.service().requestsTo(u"tickets/deleteHoldSeat/101"_s, u"POST"_s).size(), 1);
            // Searched by title, since other messages may have been shown by then.
            const auto timeout = std::find_if(snacks.begin(), snacks.end(),
                                              [](const auto &snack) { return snack.title == u"Timeout"_s; });
            QVERIFY(timeout != snacks.end());
            QCOMPARE(timeout->message, u"Your session has expired"_s);
        } else {
            QCOMPARE(timedOut.count(), 0);
            QCOMPARE(navigator.depth(), depthBefore);
            QCOMPARE(navigator.topEntryId(), topBefore);
            QVERIFY(releases.isEmpty());
            for (const auto &snack : snacks)
                QVERIFY(snack.title != u"Timeout"_s);
        }
        QVERIFY(navigator.entry(home));
    }

    // The controller closes the loader it opened itself and no other. Calls to show and close can
    // therefore be paired without knowing what else is on screen.
    void blockingLoader()
    {
        Fixture f;
        CheckOutController checkout;
        auto &host = MessageHost::instance();
        checkout._showBlockingLoader();
        QVERIFY(host.isLoadingVisible());
        QCOMPARE(host.loadingMessage(), u"Loading ..."_s);
        checkout._closeBlockingLoaderIfOpen();
        QVERIFY(!host.isLoadingVisible());
        checkout._closeBlockingLoaderIfOpen(); // nothing open: nothing happens
        QVERIFY(!host.isLoadingVisible());

        // Another dialog open: no loader over it, and closing it leaves that dialog alone.
        Navigator::instance().push(plainPage("checkout"));
        MessageHost::Dialog confirm;
        confirm.kind = u"confirmation"_s;
        confirm.title = u"Confirm Booking"_s;
        const int dialog = host.showDialog(confirm);
        checkout._showBlockingLoader(u"Paying"_s);
        QVERIFY(!host.isLoadingVisible());
        checkout._closeBlockingLoaderIfOpen();
        // The dialog is looked up by its id: with no loader opened, the close call must not fall
        // back on closing whatever is on top.
        QVERIFY(Navigator::instance().entry(dialog));

        // A loader someone else opened is theirs to close.
        Navigator::instance().close(dialog);
        // The loader is opened through the host, so the controller's own show call does not make
        // it the owner, and its close call leaves the loader visible.
        host.showLoading(u"Other"_s);
        checkout._showBlockingLoader();
        checkout._closeBlockingLoaderIfOpen();
        QVERIFY(host.isLoadingVisible());
        host.hideLoading();
    }

    // The end of a booking: the last booking is this one's or none, the offer
    // and the search go, the check-out road ends (its hold no longer acts) and
    // the success page replaces the whole stack.
    void finishBooking_data()
    {
        // Whether a last booking was already kept, and whether the end of this one brings its own.
        // The case that matters most is earlier without given: the old booking must not appear as
        // the result of the new one.
        QTest::addColumn<bool>("earlier");
        QTest::addColumn<bool>("given");
        QTest::newRow("with its booking") << false << true;
        QTest::newRow("with its booking after an earlier one") << true << true;
        QTest::newRow("without a booking after an earlier one") << true << false;
        QTest::newRow("without a booking, fresh") << false << false;
    }
    void finishBooking()
    {
        QFETCH(bool, earlier);
        QFETCH(bool, given);
        Fixture f;
        auto &navigator = Navigator::instance();
        navigator.push(plainPage("home"));
        const auto checkout = f.checkout();
        checkout->setTripId(u"101"_s);
        checkout->beginCheckoutRoad(navigator.push(plainPage("seats")));
        navigator.push(plainPage("checkout"));
        QVERIFY(checkout->onCheckoutRoad());
        if (earlier)
            f.booking->setLastBooking(bookingWithId(u"BK-1"_s));
        Offer offer;
        offer.code = u"SUMMER10"_s;
        f.booking->setSelectedOffer(offer);
        // Two passengers are set so that the count of 0 afterwards shows they were cleared.
        f.booking->setPassengers({Member{u"1"_s, u"Omar"_s, u"01012345678"_s, {}, {}},
                                  Member{u"2"_s, u"Mona"_s, u"01112345678"_s, {}, {}}});

        BookingFlowHelper::finishBooking(given ? std::optional(bookingWithId(u"BK-2"_s)) : std::nullopt);

        // The last booking is replaced or cleared, so after the call it exists exactly when one
        // was given, whatever was there before.
        QCOMPARE(f.booking->hasLastBooking(), given);
        if (given)
            QCOMPARE(f.booking->lastBooking()->bookingId, std::optional<QString>(u"BK-2"_s));
        QVERIFY(!f.booking->hasSelectedOffer());
        // The next booking names its own passengers.
        QCOMPARE(f.booking->passengerCount(), 0);
        QVERIFY(!f.form->fromLocationId());
        QVERIFY(!f.form->toLocationId());
        QVERIFY(!checkout->onCheckoutRoad());
        // The success page is the only entry left, so going back cannot reach the seat or
        // check-out page of a finished booking.
        QCOMPARE(navigator.depth(), 1);
        QCOMPARE(navigator.topPage()->screen.source, BookingFlowHelper::successPage());
        // The page is told to open the ticket when there is a booking to show, and not otherwise.
        QCOMPARE(navigator.topPage()->screen.properties.value(u"openTicket"_s).toBool(), given);

        // The hold running out after the booking leaves the success page alone.
        f.booking->setSelectedSeats({u"B2"_s});
        // A seat is chosen and the hold started again, so that a release would be possible; what
        // prevents it is that the check-out road has ended.
        f.booking->startSessionTimer();
        const int success = navigator.topEntryId();
        f.clock->advanceSecs(600);
        QTRY_COMPARE(f.booking->remainingSeconds(), 0);
        QTest::qWait(0);
        QCOMPARE(navigator.topEntryId(), success);
        QVERIFY(f.env.service().requestsTo(u"tickets/deleteHoldSeat/101"_s, u"POST"_s).isEmpty());
    }

    // With no booking controller yet, the end of a booking makes one.
    void finishBookingWithoutController()
    {
        // The bare environment is used instead of Fixture, which would register a booking
        // controller and defeat the test. The check below confirms that none is there.
        ServiceTestEnvironment env;
        QVERIFY(!ControllerRegistry::instance().isRegistered<BookingController>());
        // Called with no booking, so the controller it makes has none to keep and the success page
        // gets openTicket as false.
        BookingFlowHelper::finishBooking();
        QVERIFY(ControllerRegistry::instance().isRegistered<BookingController>());
        QCOMPARE(Navigator::instance().depth(), 1);
        QCOMPARE(Navigator::instance().topPage()->screen.properties.value(u"openTicket"_s).toBool(), false);
    }
};

// Runs without a GUI application: pages are handled here as stack entries and not drawn. The event
// loop that the waits, timers and HTTP replies need is still there.
QTEST_GUILESS_MAIN(TestCheckOutController)
#include "tst_checkout_controller.moc"
