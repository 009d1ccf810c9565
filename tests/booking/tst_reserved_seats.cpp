// A seat the service marks reserved, in the real window against the local
// booking service, in English and Arabic: drawn apart from a free seat, told
// to a screen reader as one that cannot be taken and why, a tap that says
// why and takes nothing, and its entry in the seat legend, whose titles break
// between words only.

#include "AppScreenHarness.h"
#include "RequestRoadEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "../results/ResultsTestSupport.h"

#include "Utils/DateHelper.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/BusListItem.h"
#include "controllers/booking/SeatRowsModel.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QAccessible>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace ResultsTestSupport;

namespace {
// Upper bound for the waits on pages and service replies. The QTRY macros return as soon as their
// condition holds, so a generous value costs time only when a check is about to fail.
constexpr int slowMs = 30000;
} // namespace

// One window serves both language rows: it is started once, and what a row leaves in the app-wide
// singletons is taken down in cleanup.
class TestReservedSeats : public QObject
{
    Q_OBJECT

    AppScreenHarness app;

    // Looked up by name at each use instead of being kept, because items come and go with their
    // pages and sheets. Null means the item is not there, which the waits for a closed snack bar
    // rely on.
    QQuickItem *item(const QString &name) const { return app.item(name); }

    // The seat of `kind` ("reserved", "free") first in the map.
    static QString firstSeat(const SeatRowsModel &rows, bool reserved)
    {
        // Rows are walked in map order, so the answer is the same seat for the same plan.
        // Positions without an object hold no seat and are passed over before describe() is
        // called.
        for (const auto &row : rows.rows()) {
            for (const auto &position : row) {
                if (!position || !position->is_object())
                    continue;
                const QVariantMap d = SeatRowsModel::describe(position);
                // An unavailable seat is left out for both values of `reserved`, so asking for
                // false yields a seat that is neither reserved nor unavailable.
                if (d[u"kind"_s] == u"seat"_s && !d[u"unavailable"_s].toBool() && d[u"reserved"_s].toBool() == reserved)
                    return d[u"label"_s].toString();
            }
        }
        // An empty label means no such seat; the test polls on it while the plan is still loading.
        return {};
    }

    // Looks exactly two levels below the tile, among the children of its children, and takes the
    // first image found. Wrapping the image in one more item in the QML would make this return an
    // empty string. The type is matched by class name, since QQuickImage has no public header.
    static QString imageOf(QQuickItem *seat)
    {
        for (QQuickItem *child : seat->childItems()) {
            for (QQuickItem *inner : child->childItems()) {
                if (inner->inherits("QQuickImage"))
                    return inner->property("source").toString();
            }
        }
        return {};
    }

private slots:
    void initTestCase() { QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)"); }
    void cleanupTestCase() { app.stop(); }
    // Qt Test runs this after each data row, even when a failed check has returned early from the
    // test, so the resets belong here and not at the end of the test body.
    void cleanup()
    {
        MessageHost::instance().closeSnackBar();
        // Closes whatever lies above the topmost page, such as an open legend sheet after the last
        // step. The top is read again on each pass because closing an entry changes it; an empty
        // stack ends the loop too.
        while (Navigator::instance().top() && Navigator::instance().top()->kind != Navigator::Kind::Page)
            Navigator::instance().close(Navigator::instance().topEntryId());
        Navigator::instance().clear();
        // With the registry emptied, the next row's putIfAbsent makes a new BookingController
        // instead of finding this row's trips and selection.
        ControllerRegistry::instance().clear();
        DBHelper::object.logout();
    }

    void reservedSeatIsDrawnAndTold_data() { AppScreenHarness::languageRows(); }
    void reservedSeatIsDrawnAndTold()
    {
        QFETCH(QString, language);
        // A local, so the service environment lasts until the row ends. Language and token are
        // both set before the home page opens, so the page comes up with them already in place.
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        QVERIFY(app.openHome());
        // Shares the controller registered for the app if there is one, so the checks below read
        // the same state that the pages change.
        auto booking = ControllerRegistry::instance().putIfAbsent<BookingController>(
            [] { return std::make_shared<BookingController>(); });
        QVERIFY(search(*booking, searchBody("1", "2")));
        BookingController::TripPtr trip;
        for (const auto &candidate : booking->tripList()) {
            if (candidate->effectiveSubtripId() == u"502"_s)
                trip = candidate; // its 2-2 plan keeps seat 1 back
        }
        // The trip stays null when the search did not list it, and the row stops here before the
        // pointer is used.
        QVERIFY(trip);
        BusListItem(trip, booking, DateHelper::fullDateTimeText(DateHelper::startOfDay(travelDay()))).handleBooking();
        QTRY_VERIFY_WITH_TIMEOUT(item(u"seatMap"_s), slowMs);
        // The order matters: the model pointer is tested before it is dereferenced. The page can
        // show its map before the plan has arrived, hence the wait for a reserved seat as well.
        QTRY_VERIFY_WITH_TIMEOUT(booking->seatRowsModelPtr() && !booking->seatPlanLoading()
                                     && !firstSeat(*booking->seatRowsModelPtr(), true).isEmpty(),
                                 slowMs);
        const QString reserved = firstSeat(*booking->seatRowsModelPtr(), true);
        const QString free = firstSeat(*booking->seatRowsModelPtr(), false);
        QVERIFY(!free.isEmpty());
        QVERIFY(app.settled());

        // Drawn apart from a free seat.
        QQuickItem *seat = item(u"seat_"_s + reserved);
        QQuickItem *freeTile = item(u"seat_"_s + free);
        QVERIFY(seat && freeTile);
        // Compared by its ending, so the folder or scheme in front of the file name does not
        // matter.
        QVERIFY2(imageOf(seat).endsWith(u"seat_reserved.png"_s), qPrintable(imageOf(seat)));
        QVERIFY(imageOf(freeTile) != imageOf(seat));

        // Told as a seat that cannot be taken, and why; a free one stays a toggle.
        const QString why = CtmStrings::keySeatReserved().arg(AppLocale::shownDigits(reserved, language));
        QAccessibleInterface *told = QAccessible::queryAccessibleInterface(seat);
        QVERIFY(told);
        QVERIFY(told->state().readOnly);
        QVERIFY(!told->state().checkable);
        QCOMPARE(told->text(QAccessible::Description), why);
        QVERIFY2(told->text(QAccessible::Name).contains(language == u"ar"_s ? u"مخصص"_s : u"reserved"_s),
                 qPrintable(told->text(QAccessible::Name)));
        QAccessibleInterface *freeTold = QAccessible::queryAccessibleInterface(freeTile);
        QVERIFY(freeTold && freeTold->state().checkable && !freeTold->state().readOnly);

        // A tap says why and takes nothing.
        MessageHost::instance().clearHistory();
        QVERIFY(app.clickAt(seat));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"snackBar"_s), slowMs);
        QCOMPARE(app.text(u"snackBarTitle"_s), CtmStrings::keySeatReservedTitle());
        QCOMPARE(app.text(u"snackBarMessage"_s), why);
        // Read after the snack bar has appeared, when the tap has surely been handled; checked
        // right after the click, an empty selection would prove little.
        QVERIFY(booking->selectedSeats().isEmpty());
        QVERIFY(app.shoot(u"reserved-seat-tapped-"_s + language));
        MessageHost::instance().closeSnackBar();
        // The message is waited out before the legend opens, so it cannot end up in the way of the
        // next click or in the legend's screenshot.
        QTRY_VERIFY(!item(u"snackBar"_s));

        // Its legend entry; every title breaks between words only.
        QVERIFY(app.still());
        QVERIFY(app.click(u"seatInfoButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"seatLegendLabel_0"_s), slowMs);
        QVERIFY(app.still());
        QStringList titles;
        // Labels are numbered from 0 without gaps, and the first missing number ends the loop. The
        // wait for label 0 above ensures at least one pass.
        for (int i = 0; item(u"seatLegendLabel_"_s + QString::number(i)); ++i) {
            QQuickItem *label = item(u"seatLegendLabel_"_s + QString::number(i));
            const QString title = label->property("text").toString();
            titles << title;
            // A title broken only between words has at most one line per word: two words may fill
            // two lines, while a third line means a word was split. A single word on two lines
            // fails the same way.
            const int words = int(title.split(u' ', Qt::SkipEmptyParts).size());
            QVERIFY2(label->property("lineCount").toInt() <= words, qPrintable(title));
            // Checked separately because a title cut short could still keep within the line limit.
            QVERIFY2(!label->property("truncated").toBool(), qPrintable(title));
        }
        QVERIFY2(titles.contains(CtmStrings::keySeatReservedLegend()), qPrintable(titles.join(u" | "_s)));
        QVERIFY(app.shoot(u"reserved-seat-legend-"_s + language));
    }
};

// Creates a GUI application, which the real window needs.
QTEST_MAIN(TestReservedSeats)
#include "tst_reserved_seats.moc"
