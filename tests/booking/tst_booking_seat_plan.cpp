// The booking controller's seat-plan load against the local booking service:
// every bus layout, and what a failed or late load leaves on the seat map.

#include "BookingTestSupport.h"
#include "SampleData.h"
#include "ServiceTestEnvironment.h"

#include "common/AppGlobals.h"
#include "common/CtmAlertDialog.h"
#include "controllers/booking/SeatRowsModel.h"
#include "platform/MessageHost.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace BookingTestSupport;

namespace {

// One walk over the model fills all four fields, so a test can compare a whole layout at once. The
// counts overlap: a seat adds to the total and can also add to the other two.
struct SeatCounts
{
    int seats = 0;
    int unavailable = 0;
    int reserved = 0;
    QStringList classes;
};

// Goes through SeatRowsModel::describe, the model's own description of a position, rather than the
// raw seat data, so the counts also check how a position is described.
SeatCounts countSeats(const SeatRowsModel &model)
{
    SeatCounts counts;
    for (const auto &row : model.rows()) {
        for (const auto &position : row) {
            const QVariantMap cell = SeatRowsModel::describe(position);
            // Rows also hold positions that are not seats. Counting them would break the totals:
            // the 1-1 sleeper has 26 rows but 49 seats, not the 52 that two in each row would
            // give.
            if (cell.value(u"kind"_s) != u"seat"_s)
                continue;
            ++counts.seats;
            // A bool adds 0 or 1 here. A key the cell lacks gives an invalid QVariant, which reads
            // as false and adds nothing.
            counts.unavailable += cell.value(u"unavailable"_s).toBool();
            counts.reserved += cell.value(u"reserved"_s).toBool();
            const QString seatClass = cell.value(u"seatClassName"_s).toString();
            // A seat without a class name still counts as a seat; it just adds no empty entry to
            // the class list.
            if (!seatClass.isEmpty() && !counts.classes.contains(seatClass))
                counts.classes << seatClass;
        }
    }
    // Classes are gathered in the order the rows meet them. Sorting makes the list independent of
    // the layout, which is why the expected lists in the data table must be alphabetical.
    counts.classes.sort();
    return counts;
}

// Waits until the load has ended, whatever its outcome.
bool loadSeatPlan(BookingController &controller, const QString &subtripId, const QString &date)
{
    // The wait further down only sees a signal emitted while it runs. This works because the load
    // ends after dynamicSeatPan has returned; a load that ended inside the call would run into the
    // timeout.
    QSignalSpy finished(&controller, &BookingController::seatPlanFinished);
    controller.dynamicSeatPan(subtripId, date);
    // True means that the load ended, not that it succeeded. unknownTripIsAServerError relies on
    // this: its load fails and still returns true here.
    return finished.wait(15000) && !controller.seatPlanLoading();
}

// Null stands for an empty history, so that tests can poll with QTRY_VERIFY until a snack bar
// shows and only then read its title or message.
const MessageHost::SnackBar *lastSnackBar()
{
    const auto &history = MessageHost::instance().snackBarHistory();
    return history.isEmpty() ? nullptr : &history.last();
}

} // namespace

// Each test creates its ServiceTestEnvironment before its controller. Keep that order: locals are
// destroyed in reverse, so the controller goes while the service it talks to still exists.
class TestBookingSeatPlan : public QObject
{
    Q_OBJECT

private slots:
    // Each row is one trip key with the shape its plan must have. Class lists are written in
    // alphabetical order because countSeats sorts what it finds.
    void everyLayoutLoadsItsSeatMap_data()
    {
        QTest::addColumn<QString>("subtripId");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("seats");
        QTest::addColumn<QStringList>("classes");
        QTest::addColumn<int>("reserved");

        // Trip keys of the sample trips of each bus.
        QTest::newRow("2-2, 33 seats") << u"502"_s << 10 << 33 << QStringList({u"Business"_s, u"Economy"_s}) << 1;
        QTest::newRow("2-2 double decker, 61 seats") << u"503"_s << 17 << 61
                                                     << QStringList({u"Business"_s, u"Economy"_s}) << 1;
        QTest::newRow("2-1, 26 seats") << u"511"_s << 9 << 26 << QStringList({u"Economy"_s, u"VIP"_s}) << 1;
        QTest::newRow("2-1, 24 seats") << u"504"_s << 9 << 24 << QStringList({u"Economy"_s, u"VIP"_s}) << 0;
        QTest::newRow("1-2, 29 seats") << u"505"_s << 10 << 29 << QStringList({u"Business"_s, u"Economy"_s}) << 1;
        QTest::newRow("1-2, 24 seats, keyed by the trip's own id") << u"1008"_s << 9 << 24
                                                                   << QStringList({u"Business"_s, u"Economy"_s}) << 0;
        QTest::newRow("1-1 sleeper") << u"514"_s << 26 << 49 << QStringList({u"Economy"_s, u"Sleeper"_s}) << 1;
        QTest::newRow("4-1 van") << u"501"_s << 5 << 14 << QStringList({u"Business"_s, u"Economy"_s}) << 0;
    }

    void everyLayoutLoadsItsSeatMap()
    {
        QFETCH(QString, subtripId);
        QFETCH(int, rows);
        QFETCH(int, seats);
        QFETCH(QStringList, classes);
        QFETCH(int, reserved);
        ServiceTestEnvironment env;
        BookingController controller;
        // Must exist before the load starts, because the flag already turns on inside
        // dynamicSeatPan and that first change has to be counted.
        QSignalSpy loading(&controller, &BookingController::seatPlanLoadingChanged);
        controller.dynamicSeatPan(subtripId, isoDate(travelDay()));
        // Checked without running the event loop: the flag has to be on as soon as the call
        // returns, not once the request is under way.
        QVERIFY(controller.seatPlanLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!controller.seatPlanLoading(), 15000);
        // One change to loading and one back. A third would mean that the flag flickered during a
        // single load.
        QCOMPARE(loading.count(), 2);

        const auto &model = *controller.seatRowsModelPtr();
        QCOMPARE(model.count(), rows);
        const SeatCounts counts = countSeats(model);
        QCOMPARE(counts.seats, seats);
        // The service's booked, held and blocked seats, its reserved seat and its classes come through.
        QVERIFY(counts.unavailable >= 2);
        // Reserved seats are compared exactly, while unavailable ones above only need to reach
        // two, so a layout may block more seats without a change to the table.
        QCOMPARE(counts.reserved, reserved);
        QCOMPARE(counts.classes, classes);
        // A load that succeeds must stay silent. MessageHost is shared by the whole process, so
        // this also needs a history without messages left by an earlier row.
        QVERIFY(MessageHost::instance().snackBarHistory().isEmpty());

        const auto sent = env.service().lastRequest(u"tickets/seatnew/"_s + subtripId + u"/"_s + isoDate(travelDay()));
        // The request is an optional, empty when no request was made to exactly this path. It has
        // to be checked before the dereferences below.
        QVERIFY(sent.has_value());
        QCOMPARE(sent->method, u"GET"_s);
        QVERIFY(sent->body.isEmpty());
        // No header set of the app's own (the HTTP layer adds its defaults).
        for (const char *header : {"Language", "Authorization", "content-type", "accept"})
            QVERIFY2(!sent->hasHeader(header), header);
    }

    void theVanBlocksItsFourthSeat()
    {
        ServiceTestEnvironment env;
        BookingController controller;
        QVERIFY(loadSeatPlan(controller, u"501"_s, isoDate(travelDay())));
        // Without this flag a plan that has no seat labelled 4 would pass, since the comparison
        // inside the loops would never run.
        bool found = false;
        for (const auto &row : controller.seatRowsModelPtr()->rows()) {
            for (const auto &position : row) {
                // A position may be empty, so it is tested before its label is read.
                if (position && SeatLayouts::labelOf(*position) == u"4"_s) {
                    found = true;
                    // The default of 0 makes a missing isBlocked value fail the test just as an
                    // explicit 0 does.
                    QCOMPARE(position->value("isBlocked", 0), 1);
                }
            }
        }
        QVERIFY(found);
    }

    void aDateTimeTravelsAsItsDate()
    {
        ServiceTestEnvironment env;
        BookingController controller;
        const QString day = isoDate(travelDay(3));
        // The time part must be cut before the path is built. The next check finds the request
        // only if its path ends right after the date.
        QVERIFY(loadSeatPlan(controller, u"502"_s, day + u" 00:00:00.000"_s));
        QVERIFY(env.service().lastRequest(u"tickets/seatnew/502/"_s + day).has_value());
        // Ten rows is what the layout table expects of trip 502, so the shortened date brought the
        // full plan and not just any reply.
        QCOMPARE(controller.seatRowsModelPtr()->count(), 10);
    }

    // An empty message column means that only the title is compared. The snackBar column is false
    // for the one failure that must end without telling the passenger anything.
    void aFailedLoadLeavesNoSeatsOfAnotherTrip_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("snackBar");
        QTest::addColumn<QString>("message");

        const QString day = isoDate(travelDay());
        QTest::newRow("HTML page") << day << ScriptedReply::html(502) << true << QString();
        QTest::newRow("not JSON") << day << ScriptedReply::truncated(200, {{"status", "success"}, {"response", 200}})
                                  << true << u"The seat plan cannot be shown: the reply is not JSON"_s;
        QTest::newRow("status error")
            << day << ScriptedReply::json(404, {{"status", "error"}, {"response", 404}, {"message", "Trip not found"}})
            << true << QString();
        // Both the HTTP status and the status text say success, but the response field is 201.
        // That is enough for the load to count as failed, yet no snack bar is expected.
        QTest::newRow("success without 200")
            << day << ScriptedReply::json(200, {{"status", "success"}, {"response", 201}, {"seatlayout", Json::array()}})
            << false << QString();
        QTest::newRow("seatlayout not a list")
            << day << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"layout", "2-2"}, {"seatlayout", 5}})
            << true << QString();
        QTest::newRow("connection dropped") << day << ScriptedReply::dropped() << true << QString();
        // The expected message quotes the date text itself, so this failure has to come from the
        // date and not from the scripted 500 page.
        QTest::newRow("not a date") << u"next week"_s << ScriptedReply::html(500) << true
                                    << u"Invalid date format: 'next week'"_s;
    }

    void aFailedLoadLeavesNoSeatsOfAnotherTrip()
    {
        QFETCH(QString, date);
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, snackBar);
        QFETCH(QString, message);
        ServiceTestEnvironment env;
        BookingController controller;
        QVERIFY(loadSeatPlan(controller, u"502"_s, isoDate(travelDay())));
        // The rows of trip 502 must be there first. On an empty map the later checks for 0 rows
        // would prove nothing.
        QVERIFY(controller.seatRowsModelPtr()->count() > 0);

        // Scripted only after the first load, which needs the service's normal plan. The path
        // stops before the trip key, so it covers trip 505 whatever date is asked for.
        env.service().script(u"GET"_s, u"tickets/seatnew/"_s, reply);
        QSignalSpy finished(&controller, &BookingController::seatPlanFinished);
        controller.dynamicSeatPan(u"505"_s, date);
        QCOMPARE(controller.seatRowsModelPtr()->count(), 0); // emptied as the load starts
        QVERIFY(finished.wait(15000));
        // The signal's first argument tells whether the plan was loaded; here each row must report
        // false.
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(!controller.seatPlanLoading());
        QCOMPARE(controller.seatRowsModelPtr()->count(), 0);

        if (!snackBar) {
            // Snack bars show in the order asked for: one the load asked for
            // would come before this marker.
            CtmAlertDialog::apiServerErrorAlertDialog(u"marker"_s, QString());
            QTRY_VERIFY(lastSnackBar() != nullptr);
            // The marker was asked for after the load had ended. A history of exactly one entry
            // therefore shows that the load itself put nothing before it.
            QCOMPARE(MessageHost::instance().snackBarHistory().size(), 1);
            QCOMPARE(lastSnackBar()->title, u"marker"_s);
            return;
        }
        // Polled rather than read at once, since the snack bar may show only after
        // seatPlanFinished has been emitted.
        QTRY_VERIFY(lastSnackBar() != nullptr);
        QCOMPARE(lastSnackBar()->title, u"Server Error :"_s);
        if (!message.isEmpty())
            QCOMPARE(lastSnackBar()->message, message);
    }

    // Why a plan cannot be shown is said in the app's language.
    void anUnreadablePlanIsExplainedInTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // The two replies are shared by the English and Arabic rows, so within a pair only the
        // language can change the wording.
        const auto notJson = ScriptedReply::truncated(200, {{"status", "success"}, {"response", 200}});
        // Valid JSON with a known layout, but the seat list is the text "1,2". The expected
        // message must name both the field and the type found, and the field name stays
        // untranslated in Arabic.
        const auto listPlan = ScriptedReply::json(
            200, {{"status", "success"}, {"response", 200}, {"layout", "2-2"}, {"seatlayout", "1,2"}});
        QTest::newRow("English, not JSON") << u"en"_s << notJson << u"Server Error :"_s
                                           << u"The seat plan cannot be shown: the reply is not JSON"_s;
        QTest::newRow("Arabic, not JSON") << u"ar"_s << notJson << u"خطأ في الخادم:"_s
                                          << u"تعذر عرض مخطط المقاعد: الرد ليس بصيغة JSON"_s;
        QTest::newRow("English, plan a text")
            << u"en"_s << listPlan << u"Server Error :"_s
            << u"The seat plan cannot be shown: \"seatlayout\" must be a list, not a text"_s;
        QTest::newRow("Arabic, plan a text") << u"ar"_s << listPlan << u"خطأ في الخادم:"_s
                                             << u"تعذر عرض مخطط المقاعد: يجب أن يكون \"seatlayout\" قائمة لا نص"_s;
    }
    void anUnreadablePlanIsExplainedInTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, title);
        QFETCH(QString, message);
        ServiceTestEnvironment env;
        AppGlobals::setCurrentLanguageCode(language);
        // Restores English even when a failing check returns from the test early. The language is
        // global, so otherwise the tests that follow would run in Arabic.
        const auto english = qScopeGuard([] { AppGlobals::setCurrentLanguageCode(u"en"_s); });
        BookingController controller;
        // Empties the shared history so that the last snack bar read below can only come from this
        // load.
        MessageHost::instance().clearHistory();
        env.service().script(u"GET"_s, u"tickets/seatnew/"_s, reply);
        QSignalSpy finished(&controller, &BookingController::seatPlanFinished);
        controller.dynamicSeatPan(u"505"_s, isoDate(travelDay()));
        QVERIFY(finished.wait(15000));
        QCOMPARE(finished.first().first().toBool(), false);
        QTRY_VERIFY(lastSnackBar() != nullptr);
        QCOMPARE(lastSnackBar()->title, title);
        QCOMPARE(lastSnackBar()->message, message);
    }

    void aLateReplyNeverReplacesTheLatestTrip()
    {
        ServiceTestEnvironment env;
        BookingController controller;
        // The 1-1 sleeper's plan is slow; the passenger moves on to the 4-1 van.
        env.service().script(u"GET"_s, u"tickets/seatnew/"_s,
                             ScriptedReply::raw(200, SampleData::bytes(u"seat_plans/seat_plan_1x1.json"_s),
                                                "application/json")
                                 .withDelay(400)
                                 .withTimes(1));
        // The delayed reply serves one request only, and this one has to take it. The van's
        // request after it then gets the service's normal, quick answer.
        controller.dynamicSeatPan(u"514"_s, isoDate(travelDay()));
        // Waits until the service has the sleeper's request. If the van's arrived first, it would
        // use up the slow reply and the test would no longer have a late one.
        QTRY_COMPARE(env.service().requestsTo(u"tickets/seatnew/514/"_s + isoDate(travelDay())).size(), 1);
        QVERIFY(loadSeatPlan(controller, u"501"_s, isoDate(travelDay())));
        // Row counts tell the plans apart: 5 rows for the van, 26 for the sleeper.
        QCOMPARE(controller.seatRowsModelPtr()->count(), 5);

        // The log line marks the moment the late reply was handled. Checking the rows before it
        // would pass simply because the reply had not arrived yet.
        QTRY_VERIFY(env.logContains(u"Seat plan reply dropped"_s));
        QCOMPARE(controller.seatRowsModelPtr()->count(), 5);
        // The dropped reply must not disturb the flag either, which belongs to the van's load and
        // is already off.
        QVERIFY(!controller.seatPlanLoading());
    }

    void unknownTripIsAServerError()
    {
        ServiceTestEnvironment env;
        BookingController controller;
        QVERIFY(loadSeatPlan(controller, u"9999"_s, isoDate(travelDay())));
        QCOMPARE(controller.seatRowsModelPtr()->count(), 0);
        QTRY_VERIFY(lastSnackBar() != nullptr);
        QCOMPARE(lastSnackBar()->title, u"Server Error :"_s);
    }
};

// Runs the tests on a QCoreApplication: that gives the event loop that signals and network replies
// need, without any GUI.
QTEST_GUILESS_MAIN(TestBookingSeatPlan)
#include "tst_booking_seat_plan.moc"
