// The way back's stands in the real window, in English and Arabic, against
// the local booking service: after an outbound from one stand to another,
// the way back's check-out shows boarding where the outbound dropped and
// dropping where it boarded, whatever their places in the way back's lists.
// A stand the way back does not stop at is left for the passenger to pick.

#include "AppScreenHarness.h"
#include "RequestRoadEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "../results/ResultsTestSupport.h"

#include "Utils/DateHelper.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/SeatRowsModel.h"
#include "controllers/booking/WayBackStands.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "controllers/settings/SettingController.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/DeploymentSettings.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace ResultsTestSupport;

namespace {
// Upper limit in milliseconds for each wait on the window or the service. The QTRY macros return
// as soon as their condition holds, so a passing run does not pay for the full 30 seconds.
constexpr int slowMs = 30000;

// Stands of the sample service's Cairo - Alexandria trips.
const QString abbassia = u"103"_s;
const QString moharamBek = u"121"_s;

// Fills in the stand id alone, which is enough for the rows of standsOfTheOutbound(), where points
// are told apart by their stand.
StandDroppingBoardModel pointAt(const char *stand)
{
    StandDroppingBoardModel point;
    point.standId = QString::fromLatin1(stand);
    return point;
}
} // namespace

// A failed QVERIFY or QTRY inside a helper returns from that helper alone, and its caller would
// carry on against a window in the wrong state. This wrapper asks Qt Test after each call whether
// the test has failed and leaves the caller too. It ends in a bare return, so it fits functions
// returning void.
#define STEP(call)                                                                                                     \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

// Drives a whole round trip through the window, then checks WayBackStands alone on hand-made
// records. The helpers report failures through Qt Test and not through return values, so nested
// calls go through STEP.
class TestWayBackStands : public QObject
{
    Q_OBJECT

    AppScreenHarness app;

    QQuickItem *item(const QString &name) const { return app.item(name); }

    void waitFor(const QString &name)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(item(name) != nullptr, qPrintable(u"no visible "_s + name), slowMs);
    }

    void click(const QString &name)
    {
        waitFor(name);
        QVERIFY2(app.click(name), qPrintable(name));
    }

    // Walks the rows in order and returns the label of the first seat that can be taken, or an
    // empty string when there is none. toCheckOut() reads that empty string as "seats not there
    // yet" and keeps waiting.
    static QString firstFreeSeat(const SeatRowsModel &rows)
    {
        for (const auto &row : rows.rows()) {
            for (const auto &position : row) {
                // A position can be null or hold something other than an object; neither is a seat
                // to describe.
                if (!position || !position->is_object())
                    continue;
                const QVariantMap d = SeatRowsModel::describe(position);
                // A flag absent from the description reads as false, so a seat counts as free
                // unless it is marked unavailable or reserved.
                if (d[u"kind"_s] == u"seat"_s && !d[u"unavailable"_s].toBool() && !d[u"reserved"_s].toBool())
                    return d[u"label"_s].toString();
            }
        }
        return {};
    }

    // The first card's seat map, one free seat taken, on to the check-out.
    void toCheckOut(BookingController &booking)
    {
        STEP(click(u"tripCard0"_s));
        STEP(waitFor(u"seatMap"_s));
        // The model pointer is tested first because the seats are read through it; the wait ends
        // when the model exists and offers at least one free seat.
        QTRY_VERIFY_WITH_TIMEOUT(booking.seatRowsModelPtr() && !firstFreeSeat(*booking.seatRowsModelPtr()).isEmpty(),
                                 slowMs);
        const QString seat = firstFreeSeat(*booking.seatRowsModelPtr());
        STEP(click(u"seat_"_s + seat));
        // The selection must be exactly this one seat. On the second leg this also shows that the
        // outbound's seat is no longer in the list.
        QTRY_COMPARE_WITH_TIMEOUT(booking.selectedSeats(), QStringList{seat}, slowMs);
        // The bar must have a height above zero and equal to its fullHeight before its button is
        // clicked, so the click is not aimed at a button that is still moving.
        QTRY_VERIFY_WITH_TIMEOUT(item(u"bookingBar"_s) && item(u"bookingBar"_s)->height() > 0
                                     && item(u"bookingBar"_s)->height()
                                            == item(u"bookingBar"_s)->property("fullHeight").toReal(),
                                 slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"snackBar"_s), slowMs);
        STEP(click(u"processToBookButton"_s));
        STEP(waitFor(u"boardingAndDroppingSection"_s));
    }

    // Picks the point at `stand` in the named picker, from the keyboard.
    void pick(const QString &picker, const std::vector<StandDroppingBoardModel> &points, const QString &stand)
    {
        // The points are in the picker's order, so the position found here is also the
        // currentIndex to reach. A stand not in the list gives -1, which fails at once rather than
        // leaving the picker untouched.
        const int index = WayBackStands::pointAt(points, stand);
        QVERIFY2(index >= 0, qPrintable(stand));
        STEP(waitFor(picker));
        QVERIFY(app.still());
        QVERIFY(app.focus(picker));
        QQuickItem *box = item(picker);
        // The loop moves downwards only: going from index 0 to index 2 takes two presses. A picker
        // already past the wanted point gets no key press and fails the comparison after the loop.
        while (box->property("currentIndex").toInt() < index) {
            const int before = box->property("currentIndex").toInt();
            QTest::keyClick(app.window, Qt::Key_Down);
            // Waits for each press to take effect before the index is read again. Without it the
            // loop could see the old index, press once more and run past the point.
            QTRY_VERIFY_WITH_TIMEOUT(box->property("currentIndex").toInt() > before, slowMs);
        }
        QTRY_COMPARE_WITH_TIMEOUT(box->property("currentIndex").toInt(), index, slowMs);
    }

    // The picker shows the point at `stand` as its choice, and the check-out
    // holds it.
    void shows(const QString &picker, const std::vector<StandDroppingBoardModel> &points, const QString &stand,
               const CheckOutController &checkout, bool boarding)
    {
        const int index = WayBackStands::pointAt(points, stand);
        QVERIFY2(index >= 0, qPrintable(stand));
        QQuickItem *box = item(picker);
        QVERIFY(box);
        QTRY_COMPARE_WITH_TIMEOUT(box->property("currentIndex").toInt(), index, slowMs);
        // The picker and the controller each hold a choice, so both are checked: a picker showing
        // the right row proves nothing about what the check-out would book.
        QCOMPARE(boarding ? checkout.selectedBoardingIndex() : checkout.selectedDroppingIndex(), index);
        QCOMPARE(boarding ? checkout.boardingStandId() : checkout.droppingStandId(), stand);
        // The text on show must be that of the current row, not some other text displayed in its
        // place.
        QCOMPARE(box->property("displayText").toString(), box->property("currentText").toString());
    }

private slots:
    // When this fails, Qt Test runs none of the test functions, so a missing display gives one
    // clear message.
    void initTestCase() { QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)"); }
    void cleanupTestCase() { app.stop(); }
    // Runs after every data row, failed ones included. Navigator, ControllerRegistry and DBHelper
    // are shared by the whole process, so the English row's booking and login would otherwise
    // reach the Arabic row.
    void cleanup()
    {
        MessageHost::instance().hideLoading();
        MessageHost::instance().closeSnackBar();
        // Closes whatever lies above the topmost page one entry at a time, and stops at a page or
        // an empty stack. The pages themselves go with clear() below.
        while (Navigator::instance().top() && Navigator::instance().top()->kind != Navigator::Kind::Page)
            Navigator::instance().close(Navigator::instance().topEntryId());
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
        DBHelper::object.logout();
    }

    // Outbound Abbassia -> Moharam Bek: the way back boards at Moharam Bek
    // (first in its list) and drops at Abbassia (first in its list), where
    // the outbound's positions (last, last) would show San Stefano and
    // Cairo Gateway Terminal.
    void wayBackStartsWhereTheOutboundEnded_data() { AppScreenHarness::languageRows(); }
    void wayBackStartsWhereTheOutboundEnded()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        // Points the address lookup at the local service, so the test does not depend on an
        // outside one.
        DeploymentSettings::instance().set(u"public_ip_url"_s, env.service().origin() + u"ip"_s);
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        auto &registry = ControllerRegistry::instance();
        const auto settings = registry.find<SettingController>();
        QVERIFY(settings);

        QVERIFY(app.openHome());
        auto form = registry.find<FindTicketController>();
        QVERIFY(form);
        for (const auto &area : settings->areas()) {
            if (area.id == u"1"_s)
                form->setFromLocation(area.id, area.nameOrEmpty());
            if (area.id == u"2"_s)
                form->setToLocation(area.id, area.nameOrEmpty());
        }
        form->setDepartDate(DateHelper::startOfDay(travelDay()));
        // The return date, two days after departure, is what makes this a round trip with a second
        // leg to check.
        form->setReturnDate(DateHelper::startOfDay(travelDay().addDays(2)));
        STEP(click(u"findTicketsButton"_s));
        auto booking = registry.find<BookingController>();
        QVERIFY(booking);

        // The outbound, from Abbassia to Moharam Bek.
        STEP(toCheckOut(*booking));
        auto checkout = registry.find<CheckOutController>();
        QVERIFY(checkout);
        STEP(pick(u"boardingStandPoint"_s, booking->boardingPoints(), abbassia));
        STEP(pick(u"droppingStandPoint"_s, booking->droppingPoints(), moharamBek));
        QCOMPARE(checkout->boardingStandId(), abbassia);
        QCOMPARE(checkout->droppingStandId(), moharamBek);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"checkOutPayButton"_s)->isEnabled(), slowMs);
        STEP(click(u"checkOutPayButton"_s));
        // Both legs name their first card tripCard0, so the card alone would not prove the move;
        // the check-out screen must be gone as well.
        QTRY_VERIFY_WITH_TIMEOUT(item(u"tripCard0"_s) && !item(u"checkOutScreen"_s), slowMs);

        // The way back: its lists run the other way round.
        STEP(toCheckOut(*booking));
        // The same controller serves both legs. The lists are read after it reports the second
        // one, so that the outbound's points are not compared by mistake.
        QTRY_VERIFY_WITH_TIMEOUT(checkout->isSecondLeg(), slowMs);
        // Nothing is picked on this leg: the choices checked here must have been made by the app
        // itself.
        STEP(shows(u"boardingStandPoint"_s, booking->boardingPoints(), moharamBek, *checkout, true));
        STEP(shows(u"droppingStandPoint"_s, booking->droppingPoints(), abbassia, *checkout, false));
        QVERIFY(app.shoot(u"way-back-stands-"_s + language));
    }

    // The outbound's stands, swapped, looked for by stand among the way
    // back's points.
    void standsOfTheOutbound_data()
    {
        // The first column is the outbound's record as JSON text; the other two are the expected
        // positions in the way back's lists, with -1 for no match.
        QTest::addColumn<QByteArray>("firstLeg");
        QTest::addColumn<int>("boarding");
        QTest::addColumn<int>("dropping");
        // Way back points: boarding 121, 122, 123; dropping 103, 102, 101.
        QTest::newRow("ids as numbers") << QByteArray(R"({"pickstand":103,"dropstand":121})") << 0 << 0;
        // Ids may come as text with spaces around them: " 122 " must still find boarding position
        // 1, and "102" dropping position 1.
        QTest::newRow("ids as texts") << QByteArray(R"({"pickstand":"102","dropstand":" 122 "})") << 1 << 1;
        // The two ends are looked up independently: 131 is not among the boarding points and gives
        // -1, while 101 is still found at dropping position 2.
        QTest::newRow("outbound dropped off the way back's road")
            << QByteArray(R"({"pickstand":101,"dropstand":131})") << -1 << 2;
        // A null id and a missing one must both end as "no match", not as an exception or as the
        // first point.
        QTest::newRow("no stands kept") << QByteArray(R"({"pickstand":null})") << -1 << -1;
        // Valid JSON holding the right numbers but in an array, so there are no named fields to
        // read the stands from.
        QTest::newRow("not a record") << QByteArray(R"([103,121])") << -1 << -1;
    }
    void standsOfTheOutbound()
    {
        QFETCH(QByteArray, firstLeg);
        QFETCH(int, boarding);
        QFETCH(int, dropping);
        const std::vector<StandDroppingBoardModel> boardings{pointAt("121"), pointAt("122"), pointAt("123")};
        const std::vector<StandDroppingBoardModel> droppings{pointAt("103"), pointAt("102"), pointAt("101")};
        const auto wanted = WayBackStands::ofOutbound(nlohmann::ordered_json::parse(firstLeg.toStdString()));
        QCOMPARE(WayBackStands::pointAt(boardings, wanted.boardingStandId), boarding);
        QCOMPARE(WayBackStands::pointAt(droppings, wanted.droppingStandId), dropping);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included below.
QTEST_MAIN(TestWayBackStands)
#include "tst_way_back_stands.moc"
