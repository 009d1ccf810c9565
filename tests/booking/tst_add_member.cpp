// The passenger entry: one form per seat, the stored passengers offered
// again, exactly as many passengers handed back as there are seats, and a
// system back that changes nothing.

#include "ServiceTestEnvironment.h"
#include "TestSession.h"

#include "controllers/booking/AddMemberController.h"
#include "controllers/booking/BookingController.h"
#include "controllers/profile/ProfileController.h"
#include "platform/ControllerRegistry.h"
#include "platform/KeyValueBox.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Builds a passenger list in the stored format. stored(3) gives ids 1001 to 1003 named Stored 1 to
// Stored 3, and stored(0) gives an empty array rather than null.
Json stored(int count)
{
    Json list = Json::array();
    for (int i = 1; i <= count; ++i) {
        // Every entry carries all five keys, with null where there is no value, because
        // seatsGiveAsManyPassengers() checks the size of each stored entry. Only the first has a
        // ticket email.
        list.push_back({{"id", std::to_string(1000 + i)},
                        {"name", "Stored " + std::to_string(i)},
                        {"mobile", "0100000000" + std::to_string(i)},
                        {"age", nullptr},
                        {"ticketEmail", i == 1 ? Json("first@example.com") : Json(nullptr)}});
    }
    return list;
}

} // namespace

class TestAddMember : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceTestEnvironment> env;
    std::shared_ptr<BookingController> booking;
    // Outlives each test: the stack is emptied (and the entry told) at cleanup.
    std::shared_ptr<bool> closedFlag = std::make_shared<bool>(false);

    // Opens the entry through the booking controller, as checkout does, and
    // gives it the screen's controller with a short load delay.
    std::shared_ptr<AddMemberController> open(int seats, bool *closed)
    {
        // The seat count is set here and passed to initialize() below, so the booking and the
        // entry work with the same number.
        booking->setTicketCount(seats);
        *closedFlag = false;
        // The callback holds its own reference to the flag but only a raw pointer to the test's
        // local bool. It reads the flag first, so a call arriving during cleanup never writes
        // through a pointer to a finished test's stack.
        booking->addMembers([flag = closedFlag, closed] {
            if (!*flag)
                *closed = true;
        });
        auto controller = std::make_shared<AddMemberController>();
        controller->setLoadDelayMs(10);
        ControllerRegistry::instance().put(controller);
        controller->initialize(seats);
        return controller;
    }

    // Waits for the load to end, or returns false after five seconds. The spy is created after
    // open() has returned, so this relies on loadFinished coming later from the event loop; a
    // signal sent earlier would be missed.
    static bool settle(AddMemberController &controller)
    {
        QSignalSpy loaded(&controller, &AddMemberController::loadFinished);
        return loaded.wait(5000);
    }

private slots:
    void init()
    {
        env = std::make_unique<ServiceTestEnvironment>();
        booking = std::make_shared<BookingController>();
        Navigator::instance().pushNamed(u"/find_ticket"_s);
    }

    void cleanup()
    {
        *closedFlag = true; // the test's own flag is gone by now
        // A new flag object, not the old one reset: callbacks still holding the old flag must keep
        // seeing true, while open() sets the new one to false for the next test.
        closedFlag = std::make_shared<bool>(false);
        ControllerRegistry::instance().clear();
        booking.reset();
        env.reset();
    }

    // In each row the stored count afterwards is the larger of seats and passengers stored before.
    // With three seats and one stored, Stored 1 fills the first form, two more are typed, and
    // three remain stored.
    void seatsGiveAsManyPassengers_data()
    {
        QTest::addColumn<int>("seats");
        QTest::addColumn<int>("storedCount"); // -1: nothing stored
        QTest::addColumn<QStringList>("labels"); // the button at each form
        QTest::addColumn<QStringList>("names");  // the passengers handed back
        QTest::addColumn<int>("storedAfter");

        QTest::newRow("one seat, empty store") << 1 << -1 << QStringList{u"Complete Booking"_s}
                                               << QStringList{u"Typed 1"_s} << 1;
        QTest::newRow("three seats, empty store")
            << 3 << -1 << QStringList{u"Update Member"_s, u"Add Member"_s, u"Complete Booking"_s}
            << QStringList{u"Typed 1"_s, u"Typed 2"_s, u"Typed 3"_s} << 3;
        QTest::newRow("one seat, three stored") << 1 << 3 << QStringList{u"Complete Booking"_s}
                                                << QStringList{u"Stored 1"_s} << 3;
        QTest::newRow("two seats, three stored") << 2 << 3 << QStringList{u"Update Member"_s, u"Complete Booking"_s}
                                                 << QStringList{u"Stored 1"_s, u"Stored 2"_s} << 3;
        QTest::newRow("three seats, one stored")
            << 3 << 1 << QStringList{u"Update Member"_s, u"Add Member"_s, u"Complete Booking"_s}
            << QStringList{u"Stored 1"_s, u"Typed 2"_s, u"Typed 3"_s} << 3;
        // An empty list is not the same as no list: here the first form offers Add Member, while
        // the three-seat row with nothing stored starts with Update Member.
        QTest::newRow("two seats, an empty list stored")
            << 2 << 0 << QStringList{u"Add Member"_s, u"Complete Booking"_s}
            << QStringList{u"Typed 1"_s, u"Typed 2"_s} << 2;
    }

    void seatsGiveAsManyPassengers()
    {
        QFETCH(int, seats);
        QFETCH(int, storedCount);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, names);
        QFETCH(int, storedAfter);

        // The store is filled before open() so that the load finds it. A count of -1 leaves the
        // key absent, while 0 writes an empty array.
        if (storedCount >= 0)
            KeyValueBox::defaultBox()->put(u"booking_members"_s, stored(storedCount));
        bool closed = false;
        auto controller = open(seats, &closed);
        QVERIFY(settle(*controller));
        for (int seat = 0; seat < seats; ++seat) {
            QCOMPARE(controller->currentIndex(), seat);
            QCOMPARE(controller->formHeading(), u"Passenger %1 details"_s.arg(seat + 1));
            QCOMPARE(controller->buttonLabel(), labels[seat]);
            // Only blank forms are typed into, so stored passengers pass through unchanged and the
            // names handed back show where each came from.
            if (controller->name().isEmpty()) {
                controller->setName(u"Typed %1"_s.arg(seat + 1));
                controller->setMobile(u"0111111111%1"_s.arg(seat));
            }
            // Checked before each save, including the last, so the entry may close only once the
            // final seat has been saved.
            QVERIFY(!closed);
            controller->saveCurrentMember();
        }
        QTRY_VERIFY(closed);
        QCOMPARE(booking->passengerCount(), seats);
        QStringList got;
        for (const auto &member : booking->passengers())
            got.append(member.name.value_or(QString()));
        QCOMPARE(got, names);
        // The stored list keeps its format and every passenger it had.
        const auto list = KeyValueBox::defaultBox()->get(u"booking_members"_s);
        QVERIFY(list && list->is_array());
        QCOMPARE(int(list->size()), storedAfter);
        for (const auto &entry : *list)
            QCOMPARE(entry.size(), 5u);
    }

    void firstFormIsTheSignedInPassenger()
    {
        TestSession::signIn(env->service());
        // The profile must have loaded before the entry opens, since the first form is compared
        // right after open(), with no settle() in between.
        auto profile = ControllerRegistry::instance().put(std::make_shared<ProfileController>());
        QTRY_VERIFY_WITH_TIMEOUT(profile->isLoaded(), 15000);
        bool closed = false;
        auto controller = open(2, &closed);
        QCOMPARE(controller->name(), u"Demo"_s);
        QCOMPARE(controller->mobile(), u"01000000001"_s);
        QCOMPARE(controller->ticketEmail(), u"passenger@example.com"_s);
        QCOMPARE(controller->buttonLabel(), u"Update Member"_s);
        controller->saveCurrentMember();
        // The profile's passenger is kept under a time-based id, then the next seat.
        QCOMPARE(controller->currentIndex(), 1);
        QVERIFY(controller->members().front().id != std::optional<QString>(u"58"_s));
        QVERIFY(!closed);
    }

    void emptyFormIsRefused()
    {
        // An empty list is written so that the form starts blank and the last check has a value to
        // read its size from.
        KeyValueBox::defaultBox()->put(u"booking_members"_s, Json::array());
        bool closed = false;
        auto controller = open(1, &closed);
        QVERIFY(settle(*controller));
        controller->saveCurrentMember();
        const auto &history = MessageHost::instance().snackBarHistory();
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.first().message, u"Please fill member details"_s);
        QCOMPARE(history.first().kind, MessageHost::SnackBar::Kind::Plain);
        QVERIFY(!closed);
        QCOMPARE(KeyValueBox::defaultBox()->get(u"booking_members"_s)->size(), 0u);
    }

    void backChangesNothing()
    {
        booking->setPassengers({Member{std::nullopt, u"Kept"_s, {}, {}, {}}});
        bool closed = false;
        auto controller = open(1, &closed);
        QVERIFY(settle(*controller));
        controller->setName(u"Typed but left"_s);
        Navigator::instance().back();
        // The callback runs on a system back too, so closed means only that the entry has ended,
        // not that passengers were handed over.
        QTRY_VERIFY(closed);
        QCOMPARE(booking->passengerCount(), 1);
        QCOMPARE(booking->passengers().front().name, std::optional<QString>(u"Kept"_s));
        QVERIFY(!KeyValueBox::defaultBox()->get(u"booking_members"_s));
    }

    void unreadableStoreKeepsTheList()
    {
        // Valid JSON with the wrong type, a number where the name should be text, so the load
        // fails on reading the member and not on parsing.
        KeyValueBox::defaultBox()->put(u"booking_members"_s, Json::array({{{"name", 5}}}));
        bool closed = false;
        auto controller = open(1, &closed);
        // A copy, not a reference, so the comparison after the load is against the list as it was
        // before.
        const auto before = controller->members();
        // Used in place of settle() because the signal's bool argument is needed: false reports
        // that the load failed.
        QSignalSpy loaded(controller.get(), &AddMemberController::loadFinished);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(loaded.first().first().toBool(), false);
        QVERIFY(controller->members() == before);
    }
};

QTEST_GUILESS_MAIN(TestAddMember)
#include "tst_add_member.moc"
