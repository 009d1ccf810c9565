/*
 * Loads the QML main window once and drives its home page with real mouse and key events, then
 * checks the controllers, the route stack and the requests recorded by a local service. Items are
 * found by object name among what is visible at that moment, so lookups that depend on an
 * animation or a reply are retried. The window, controllers, navigator and manual clock are shared
 * by the cases. Before each case init() returns to a lone home page with a cleared form and
 * empties the request and message records; it resets neither language nor clock, so a case that
 * changes those puts them back itself.
 */
#include "AppProcess.h"
#include "ServiceTestEnvironment.h"

#include "AppMainPage.h"
#include "AppQmlTypes.h"
#include "RouteGenerator.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/FindTicketPageState.h"
#include "controllers/settings/SettingController.h"
#include "platform/Clock.h"
#include "platform/ControllerRegistry.h"
#include "platform/FrameScheduler.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PushMessaging.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// The home page in the app's own window, driven by clicks and keys against
// the local booking service.
class TestFindTicketPage : public QObject
{
    Q_OBJECT
    std::unique_ptr<ServiceTestEnvironment> env;
    // Declared before the engine so that it is destroyed after it: the QML context holds a plain
    // pointer to this object under the name AppRoot.
    std::unique_ptr<AppMainPage> root;
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::shared_ptr<SettingController> settings;
    // Borrowed from the engine's root objects, so it is valid only from initTestCase() until the
    // engine is reset.
    QQuickWindow *window = nullptr;
    // Borrowed as well: Platform takes ownership of the clock, and the cases move the time through
    // this pointer.
    ManualClock *clock = nullptr;
    // Read once at the start. The clock settings and the expected dates count from this one day,
    // so they agree with each other.
    QDate today;

    // Walks the visual tree, popups included (list delegates have no
    // QObject parent to be found by).
    static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out)
    {
        // A hidden or fully transparent item ends the walk for its whole subtree. opacity() is an
        // item's own value and does not include its parents', so the test has to be made at each
        // level on the way down.
        if (!item->isVisible() || item->opacity() <= 0)
            return;
        // An item is added before its children, so the first entry of the result is the outermost
        // and earliest match, which is the one item() returns.
        if (item->objectName() == name)
            out << item;
        for (QQuickItem *child : item->childItems())
            collect(child, name, out);
    }
    QList<QQuickItem *> visibleItems(const QString &name) const
    {
        QList<QQuickItem *> found;
        collect(window->contentItem(), name, found);
        return found;
    }
    QQuickItem *item(const QString &name) const
    {
        // Null means "not visible now" rather than "does not exist". That lets the cases wait for
        // an item to appear or to go away by retrying this call.
        const auto found = visibleItems(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    QString textOf(const QString &name) const
    {
        // A missing item reads as an empty string, so a comparison with a real text fails with a
        // readable message where a null pointer would crash.
        QQuickItem *i = item(name);
        return i ? i->property("text").toString() : QString();
    }
    bool stackIdle() const
    {
        // While no host is visible the stack counts as busy, so click() and goBack() go on waiting
        // and do not act on a window that is still being built.
        QQuickItem *host = item(u"navigatorHost"_s);
        return host && !host->property("busy").toBool();
    }
    // Clicks the middle of the item, once page transitions have ended (the
    // stack takes no input while a page slides in).
    bool click(const QString &name)
    {
        // The outcome is returned and not verified here: a failing QVERIFY inside a helper only
        // leaves the helper, while the caller's own QVERIFY ends the test case.
        if (!QTest::qWaitFor([this] { return stackIdle(); }))
            return false;
        // Looked up after the wait, because a transition can change which item of this name is
        // visible.
        QQuickItem *target = item(name);
        if (!target)
            return false;
        // An item 100 by 40 whose top-left corner is at (20, 300) in the scene is clicked at (70,
        // 320). Mapping through the scene takes in the offsets of all its parents.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        return true;
    }
    void typeText(const QString &text)
    {
        // toLatin1() turns a character outside Latin-1 into 0, so only Latin text can be typed
        // this way. The keys go to the window and from there to the item with active focus, so
        // callers wait for the search field's focus first.
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }
    void goBack()
    {
        QVERIFY(QTest::qWaitFor([this] { return stackIdle(); }));
        Navigator::instance().pop();
    }
    // The pointer returned by the registry lookup is dropped at the end of this statement; the raw
    // one stays good only as long as someone else still holds the controller.
    FindTicketController *form() const { return ControllerRegistry::instance().find<FindTicketController>().get(); }
    std::shared_ptr<BookingController> booking() const
    {
        return ControllerRegistry::instance().find<BookingController>();
    }
    FindTicketPageState *pageState() const
    {
        // The state object is a QObject child of the page, not a visual item, so it is reached
        // through the page. The result is null whenever the page is not visible.
        QQuickItem *page = item(u"findTicketPage"_s);
        return page ? page->findChild<FindTicketPageState *>() : nullptr;
    }
    bool settled() const
    {
        // During a replacement the old and the new page can both be visible, hence exactly one.
        // The sheet and the picker are searched for in the QObject tree, so one that is closed but
        // not yet destroyed still counts as unsettled; otherwise the next step could meet the old
        // popup.
        return Navigator::instance().depth() == 1 && stackIdle() && visibleItems(u"findTicketPage"_s).size() == 1
               && window->findChildren<QObject *>(u"searchLocationSheet"_s).isEmpty()
               && window->findChildren<QObject *>(u"datePicker"_s).isEmpty();
    }
    void openHome()
    {
        // The order matters: pageState() would be null before the page is up, and the form is
        // cleared last so that the new page starts from the cleared values.
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        QTRY_VERIFY(settled());
        QTRY_VERIFY(pageState());
        // The form outlives the page: start each case from a cleared one.
        form()->clearAll();
        form()->clearReturnDate();
    }
    // Opens the sheet with `field`, types `query` and picks the first row.
    void pickLocation(const QString &field, const QString &query, const QString &expectedName)
    {
        QVERIFY(click(field));
        QTRY_VERIFY(item(u"locationSearchField"_s));
        QTRY_VERIFY(item(u"locationSearchField"_s)->hasActiveFocus());
        typeText(query);
        // Waiting for a count of one shows that the filter has been applied. Before that, row 0
        // would be the first row of a longer list, and the click would pick the wrong place.
        QTRY_COMPARE(item(u"locationList"_s)->property("count").toInt(), 1);
        QTRY_VERIFY(item(u"locationRow0"_s));
        QCOMPARE(item(u"locationRow0"_s)->property("name").toString(), expectedName);
        QVERIFY(click(u"locationRow0"_s));
        QTRY_VERIFY(settled());
    }
    // Opens the box's picker (it shows the month of `shown`) and picks `day`.
    void pickDate(const QString &box, const QDate &shown, const QDate &day, const QString &shot = {})
    {
        // The picker's day cells are named by ISO date in Western digits, so the same name finds
        // the cell when the picker is shown in Arabic.
        const QString isoDate = day.toString(u"yyyy-MM-dd"_s);
        // From 2025-12-10 to 2026-01-15 this is 1 * 12 + 1 - 12 = 1 click on "next". An earlier
        // month gives a negative count and no clicks, so `day` must lie in the month of `shown` or
        // later.
        const int monthsForward = (day.year() - shown.year()) * 12 + day.month() - shown.month();
        QVERIFY(click(box + u"Button"_s));
        QTRY_VERIFY(item(u"datePickerGrid"_s));
        for (int i = 0; i < monthsForward; ++i)
            QVERIFY(click(u"datePickerNext"_s));
        QTRY_VERIFY(item(u"datePickerDay_"_s + isoDate));
        QVERIFY(click(u"datePickerDay_"_s + isoDate));
        if (!shot.isEmpty()) {
            // Once it has faded in.
            QTRY_COMPARE(window->findChild<QObject *>(u"datePicker"_s)->property("opacity").toReal(), 1.0);
            screenshot(shot);
        }
        QVERIFY(click(u"datePickerOk"_s));
        QTRY_VERIFY(settled());
    }
    void screenshot(const QString &name)
    {
        // The picture is not compared with anything; only an empty grab or a failed write fails
        // the case.
        const QString path = testOutputDir(u"screenshots"_s) + u'/' + name;
        const QImage image = window->grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY2(image.save(path), qPrintable(path));
    }

private slots:
    void initTestCase()
    {
        // The offscreen platform draws without an X display, so it is let through even when
        // DISPLAY is empty.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariable("QT_QPA_PLATFORM") != u"offscreen"_s)
            QFAIL("needs a display: run the tests under xvfb-run (see the README)");
        env = std::make_unique<ServiceTestEnvironment>();
        // The local service lists trips from its own today on.
        today = QDate::currentDate();
        // The pointer is taken before the move, after which `manual` is null. Nine o'clock is also
        // the departure time that sameDayReturnTrip() expects from a cleared form.
        auto manual = std::make_unique<ManualClock>(QDateTime(today, QTime(9, 0)));
        clock = manual.get();
        Platform::setClock(std::move(manual));
        Platform::setPushMessaging(std::make_unique<LocalPushMessaging>());
        AppQmlTypes::registerAll();
        Navigator::instance().setRouteResolver(&RouteGenerator::generatorRoute);

        settings = ControllerRegistry::instance().put(std::make_shared<SettingController>(), true);
        // The location sheet and the expected row count in searchFromTheForm() depend on the
        // areas, so the window is not built before they are there. Ten seconds replace the five
        // that the QTRY macros allow by default.
        QTRY_VERIFY_WITH_TIMEOUT(settings->areaCount() > 0, 10000);
        QTRY_VERIFY(!settings->isLoading());

        root = std::make_unique<AppMainPage>();
        root->follow(settings.get());
        engine = std::make_unique<QQmlApplicationEngine>();
        // Set before load(), since the bindings in Main.qml are evaluated during loading and would
        // find AppRoot undefined.
        engine->rootContext()->setContextProperty(u"AppRoot"_s, root.get());
        Navigator::instance().setViewAttached(true);
        engine->load(QUrl(u"qrc:/qml/Main.qml"_s));
        // load() returns nothing, and an error in the QML shows only as an empty list of root
        // objects.
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(window);
        FrameScheduler::setWindow(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanupTestCase()
    {
        // Needed when arabicForm() stops at a failed check before it reaches its own reset.
        AppGlobals::setCurrentLanguageCode(u"en"_s);
        Navigator::instance().clear();
        // The scheduler lets go of the window before engine.reset() destroys it. The service
        // environment goes last, after the QML and this object's hold on the settings controller.
        FrameScheduler::setWindow(nullptr);
        engine.reset();
        settings.reset();
        env.reset();
    }
    void init()
    {
        // The page is opened first and the records are emptied afterwards, so messages and
        // requests caused by opening it do not count towards the case.
        openHome();
        MessageHost::instance().closeSnackBar();
        MessageHost::instance().clearHistory();
        env->service().clearRequests();
        env->service().clearScripts();
    }

    // Two locations from the sheet, a date from the picker, then the
    // search: one request, one results page with the service's trips.
    void searchFromTheForm()
    {
        QCOMPARE(textOf(u"fromFieldText"_s), CtmStrings::selectArea());
        pickLocation(u"fromField"_s, u"cai"_s, u"Cairo"_s);
        QCOMPARE(form()->fromLocationId(), std::optional<QString>(u"1"_s));
        QCOMPARE(textOf(u"fromFieldText"_s), u"Cairo"_s);

        // The destination sheet leaves the departure out.
        QVERIFY(click(u"toField"_s));
        QTRY_VERIFY(item(u"locationList"_s));
        // Checked before typing, as the query would narrow the list to one row either way. With
        // ten areas, nine rows are expected here.
        QTRY_COMPARE(item(u"locationList"_s)->property("count").toInt(), settings->areaCount() - 1);
        QTRY_VERIFY(item(u"locationSearchField"_s)->hasActiveFocus());
        typeText(u"alex"_s);
        QTRY_COMPARE(item(u"locationList"_s)->property("count").toInt(), 1);
        QVERIFY(click(u"locationRow0"_s));
        QTRY_VERIFY(settled());
        QCOMPARE(form()->toName(), u"Alexandria"_s);
        QCOMPARE(form()->toLocationId(), std::optional<QString>(u"2"_s));

        // The 15th of next month, a day that every month has. From 31 January addMonths(1) stops
        // at 28 February, and adding 15 - 28 = -13 days gives 15 February. The picker therefore
        // has to turn exactly one page.
        const QDate day = today.addMonths(1).addDays(15 - today.addMonths(1).day());
        pickDate(u"departDateBox"_s, today, day);
        QCOMPARE(form()->departDate(), day.startOfDay());
        QCOMPARE(textOf(u"departDateBoxText"_s), QLocale(QLocale::English).toString(day, u"dd MMM, yyyy"_s));
        QCOMPARE(textOf(u"returnDateBoxText"_s), CtmStrings::keyOptional());
        screenshot(u"home-en.png"_s);

        // A double tap: the button is disabled by the first tap.
        QSignalSpy opened(pageState(), &FindTicketPageState::resultsOpened);
        QVERIFY(click(u"findTicketsButton"_s));
        // click() looks only at visibility and also returns true for a disabled button. That the
        // second tap did nothing is shown by the single signal and the single request below.
        QVERIFY(click(u"findTicketsButton"_s));
        QTRY_COMPARE(opened.size(), 1);
        QTRY_VERIFY(booking()->tripsLoaded());
        QVERIFY(booking()->tripCount() > 0);
        QTRY_VERIFY(item(u"tripCard0"_s));
        QCOMPARE(Navigator::instance().routeNames(),
                 (QStringList{u"/find_ticket"_s, u"TripResultsPage"_s}));
        const auto searches = env->service().requestsTo(u"triplist"_s, u"POST"_s);
        QCOMPARE(searches.size(), 1);
        // The whole body is compared as text, so an extra key, such as a return date on this
        // one-way trip, or an id sent as a number would fail too.
        QCOMPARE(QByteArray::fromStdString(searches.first().json().dump()),
                 QByteArray(R"({"pick_location_id":"1","drop_location_id":"2","journeydate":")")
                     + day.toString(u"yyyy-MM-dd"_s).toLatin1() + QByteArray(R"("})"));
        // The results header shows the search's route; the first card its first trip.
        QCOMPARE(textOf(u"headerFromName"_s), u"Cairo"_s);
        QCOMPARE(textOf(u"headerToName"_s), u"Alexandria"_s);
        const auto trips = booking()->tripList();
        QCOMPARE(textOf(u"operatorName0"_s), trips.front()->companyName.value_or(QString()));
        // The controller keeps a full date and time while the request carries only the day:
        // "2025-03-15 00:00:00.000" here against "2025-03-15" in the body above.
        QCOMPARE(booking()->journeyDate(), day.toString(u"yyyy-MM-dd"_s) + u" 00:00:00.000"_s);
        // Counts from an empty list. Qt Test runs the slots in the order they are declared, so
        // this holds only while no case that searches is placed before this one.
        QCOMPARE(settings->recentSearches().size(), 1);

        // Busy until the results page is closed.
        QVERIFY(booking()->isSearching());
        goBack();
        QTRY_VERIFY(settled());
        QTRY_VERIFY(!booking()->isSearching());
        QVERIFY(item(u"findTicketsButton"_s)->isEnabled());
        // The form keeps its values.
        QCOMPARE(form()->fromName(), u"Cairo"_s);
    }

    // Taps that arrive while a search runs start nothing.
    void oneSearchAtATime()
    {
        form()->setFromLocation(u"1"_s, u"Cairo"_s);
        form()->setToLocation(u"2"_s, u"Alexandria"_s);
        // The 300 ms delay keeps the first search in flight while the second call arrives, and the
        // empty list leads to the "no trips" state awaited below.
        env->service().script(u"POST"_s, u"triplist"_s,
                              ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", Json::array()}})
                                  .withDelay(300));
        QSignalSpy opened(pageState(), &FindTicketPageState::resultsOpened);
        // Called directly because a click would be stopped by the disabled button; this way the
        // check inside search() itself is tested.
        pageState()->search();
        pageState()->search();
        QTRY_COMPARE(opened.size(), 1);
        pageState()->search();
        // Gives a request that was wrongly queued the chance to go out before the requests are
        // counted.
        QCoreApplication::processEvents();
        QCOMPARE(env->service().requestsTo(u"triplist"_s).size(), 1);
        QTRY_VERIFY(item(u"noTripsState"_s));
        goBack();
        QTRY_VERIFY(settled());
        QTRY_VERIFY(!booking()->isSearching());
    }

    void validationMessages()
    {
        // Earlier cases have already left recent searches behind, so the count is compared with
        // this value and not with zero.
        const auto recentBefore = settings->recentSearches().size();
        QVERIFY(click(u"findTicketsButton"_s));
        QTRY_VERIFY(!MessageHost::instance().snackBarHistory().isEmpty());
        QCOMPARE(MessageHost::instance().snackBarHistory().last().title, CtmStrings::fieldAlert());
        QCOMPARE(MessageHost::instance().snackBarHistory().last().message, CtmStrings::plzSelectLocation());
        // The button is disabled while a search is marked as running, so a refused attempt has to
        // release that mark or the next click would do nothing.
        QTRY_VERIFY(!booking()->isSearching());

        form()->setFromLocation(u"1"_s, u"Cairo"_s);
        form()->setToLocation(u"2"_s, u"Alexandria"_s);
        // The setter accepts a return before the departure; the dates are only refused when the
        // search is started, which is what the second message shows.
        form()->setReturnDate(today.addDays(-1).startOfDay());
        QTRY_VERIFY(item(u"clearReturnButton"_s));
        QTRY_VERIFY(item(u"findTicketsButton"_s)->isEnabled());
        QVERIFY(click(u"findTicketsButton"_s));
        QTRY_COMPARE(MessageHost::instance().snackBarHistory().size(), 2);
        QCOMPARE(MessageHost::instance().snackBarHistory().last().title, CtmStrings::validationAlert());
        QCOMPARE(MessageHost::instance().snackBarHistory().last().message, CtmStrings::dateNotAllow());
        QVERIFY(env->service().requestsTo(u"triplist"_s).isEmpty());
        QCOMPARE(settings->recentSearches().size(), recentBefore);

        // The cross makes it one way again.
        QVERIFY(click(u"clearReturnButton"_s));
        QTRY_VERIFY(!form()->hasReturnDate());
        QVERIFY(!form()->isRoundTrip());
        QVERIFY(form()->isDateOrderValid());
        QTRY_VERIFY(!item(u"clearReturnButton"_s));
    }

    // A return on the day of departure is a return trip that can be searched.
    void sameDayReturnTrip()
    {
        form()->setFromLocation(u"1"_s, u"Cairo"_s);
        form()->setToLocation(u"2"_s, u"Alexandria"_s);
        QVERIFY(click(u"returnDateBox"_s + u"Button"_s));
        // No day is tapped: the picker opens with today chosen, so OK alone has to set it.
        QTRY_VERIFY(item(u"datePickerDay_"_s + today.toString(u"yyyy-MM-dd"_s)));
        QVERIFY(click(u"datePickerOk"_s));
        QTRY_VERIFY(settled());
        QCOMPARE(form()->returnDate(), today.startOfDay());
        // The return is at 00:00 and the departure at 09:00 of the same day, so as points in time
        // the return comes first. The order is still valid because only the days count.
        QCOMPARE(form()->departDate(), QDateTime(today, QTime(9, 0)));
        QVERIFY(form()->isRoundTrip());
        QVERIFY(form()->isDateOrderValid());
        QCOMPARE(textOf(u"returnDateBoxText"_s), QLocale(QLocale::English).toString(today, u"dd MMM, yyyy"_s));

        QSignalSpy opened(pageState(), &FindTicketPageState::resultsOpened);
        QVERIFY(click(u"findTicketsButton"_s));
        QTRY_COMPARE(opened.size(), 1);
        goBack();
        QTRY_VERIFY(settled());
    }

    void quickDateChips()
    {
        QVERIFY(click(u"tomorrowChip"_s));
        QCOMPARE(form()->departDate(), today.addDays(1).startOfDay());
        QTRY_VERIFY(item(u"tomorrowChip"_s)->property("selected").toBool());
        QVERIFY(!item(u"todayChip"_s)->property("selected").toBool());
        // A departure later in the day still lights the chip of its day.
        form()->setDepartDate(QDateTime(today, QTime(18, 45)));
        QTRY_VERIFY(item(u"todayChip"_s)->property("selected").toBool());
        QVERIFY(click(u"todayChip"_s));
        // Tapping the chip replaces the 18:45 set above with midnight, even though the day was
        // already today.
        QCOMPARE(form()->departDate(), today.startOfDay());
    }

    // The page left open across midnight: the departure chosen as "Today"
    // moves to the new day with its chip, and a search never goes out for a
    // day that has passed, even before the form has looked at the clock.
    void todayFollowsTheClock()
    {
        form()->setFromLocation(u"1"_s, u"Cairo"_s);
        form()->setToLocation(u"2"_s, u"Alexandria"_s);
        // Set before the chip is tapped, so the choice is made ten seconds before midnight and
        // still means `today`.
        clock->set(QDateTime(today, QTime(23, 59, 50)));
        QVERIFY(click(u"todayChip"_s));
        form()->setReturnDate(today.startOfDay());
        QTRY_VERIFY(item(u"todayChip"_s)->property("selected").toBool());
        const QString english = u"dd MMM, yyyy"_s;

        const QDate next = today.addDays(1);
        clock->set(QDateTime(next, QTime(0, 0, 5)));
        // The form looks at the clock at intervals, so the move is not immediate; three intervals
        // leave room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(form()->departDate().date(), next, 3 * FindTicketController::dayWatchIntervalMs);
        // Departure and chip have to move together. If the departure stayed behind it would be
        // yesterday, and the chip for today would go dark.
        QTRY_VERIFY(item(u"todayChip"_s)->property("selected").toBool());
        QVERIFY(!item(u"tomorrowChip"_s)->property("selected").toBool());
        QCOMPARE(textOf(u"departDateBoxText"_s), QLocale(QLocale::English).toString(next, english));
        // The same-day return moved along with it.
        QCOMPARE(form()->returnDate().date(), next);
        QVERIFY(form()->isDateOrderValid());
        form()->clearReturnDate();

        // A day later at once, and the search straight away.
        const QDate after = today.addDays(2);
        clock->set(QDateTime(after, QTime(0, 0, 1)));
        QSignalSpy opened(pageState(), &FindTicketPageState::resultsOpened);
        // No wait after moving the clock: the form still holds today + 1, the clock says today +
        // 2, and the request must carry today + 2. So search() has to bring the date up to date
        // itself.
        pageState()->search();
        QTRY_COMPARE(opened.size(), 1);
        const auto searches = env->service().requestsTo(u"triplist"_s, u"POST"_s);
        QCOMPARE(searches.size(), 1);
        // The default turns a missing key into an empty string, which fails the comparison and
        // does not throw.
        QCOMPARE(QString::fromStdString(searches.first().json().value("journeydate", std::string())),
                 after.toString(u"yyyy-MM-dd"_s));
        QCOMPARE(form()->departDate().date(), after);
        goBack();
        QTRY_VERIFY(settled());
        QTRY_VERIFY(!booking()->isSearching());
        // init() does not touch the clock, so without this the later cases would run two days
        // ahead. The form is cleared after the clock is back, since a cleared form takes its
        // departure from the clock.
        clock->set(QDateTime(today, QTime(9, 0)));
        form()->clearAll();
    }

    // The bar reports every tap; the home tab clears the form.
    void bottomBar()
    {
        QCOMPARE(item(u"bottomTabLabel_home"_s)->property("color").value<QColor>(), QColor(0xFF3498DB));
        form()->setFromLocation(u"1"_s, u"Cairo"_s);
        QVERIFY(click(u"bottomTab_home"_s));
        QVERIFY(!form()->fromLocationId());
        // The home tab acts on the page that is already there; a second home page on the stack
        // would make the depth 2.
        QCOMPARE(Navigator::instance().depth(), 1);

        QVERIFY(click(u"bottomTab_support"_s));
        QTRY_COMPARE(Navigator::instance().currentRoute(), u"SupportScreen"_s);
        goBack();
        QTRY_VERIFY(settled());
    }

    void drawerOpensFromTheBar()
    {
        QVERIFY(click(u"drawerButton"_s));
        QTRY_VERIFY(item(u"drawerRow_login"_s));
        QCOMPARE(textOf(u"drawerRights"_s), u"\u00A9 "_s + CtmStrings::keyAllRightReserved());
        QVERIFY(!item(u"drawerRow_logout"_s));
        // Pages opened from the menu leave it open beneath them.
        QVERIFY(click(u"drawerRow_about"_s));
        QTRY_COMPARE(Navigator::instance().currentRoute(), u"/about_us"_s);
        // The drawer is still open, but the page beneath the new one is not visible, so the lookup
        // finds no row until goBack() uncovers it again.
        QTRY_VERIFY(!item(u"drawerRow_login"_s));
        goBack();
        QTRY_VERIFY(item(u"drawerRow_login"_s));
        QVERIFY(click(u"drawerRow_login"_s));
        QTRY_COMPARE(Navigator::instance().currentRoute(), u"/login"_s);
        QTRY_VERIFY(!item(u"drawerRow_login"_s));
        goBack();
        QTRY_VERIFY(settled());
        // Unlike the "about" row, the login row closed the drawer before opening its page, so
        // going back shows the home page without it.
        QVERIFY(!item(u"drawerRow_login"_s));
    }

    // Arabic: month names in Arabic, right to left, the request in Western digits.
    void arabicForm()
    {
        AppGlobals::setCurrentLanguageCode(u"ar"_s);
        AppLocale::apply(u"ar"_s);
        QVERIFY(settings->getLocalData().isEmpty());
        // init() opened the page in English; opening it again builds it under the language just
        // set.
        openHome();
        form()->setFromLocation(u"1"_s, u"Cairo"_s);
        form()->setToLocation(u"2"_s, u"Alexandria"_s);
        const QDate day = today.addDays(2);
        pickDate(u"departDateBox"_s, today, day, u"date-picker-ar.png"_s);
        const QString shown = textOf(u"departDateBoxText"_s);
        QCOMPARE(shown, QLocale(u"ar"_s).toString(day, u"dd MMM، yyyy"_s));
        QVERIFY2(shown.contains(QLocale(u"ar"_s).monthName(day.month(), QLocale::ShortFormat)), qPrintable(shown));
        // The year must be in Arabic digits: for 2025 the text may hold ٢٠٢٥ but not "2025".
        QVERIFY2(!shown.contains(QString::number(day.year())), qPrintable(shown));
        QCOMPARE(textOf(u"returnDateBoxText"_s), CtmStrings::keyOptional());
        // Mirrored: the swap button sits on the left.
        QQuickItem *swap = item(u"swapButton"_s);
        // Item coordinates start at the left edge even in a mirrored layout, so this compares the
        // button's left edge with the middle of the window.
        QVERIFY(swap->mapToScene(QPointF(0, 0)).x() < window->width() / 2);
        screenshot(u"home-ar.png"_s);

        QSignalSpy opened(pageState(), &FindTicketPageState::resultsOpened);
        QVERIFY(click(u"findTicketsButton"_s));
        QTRY_COMPARE(opened.size(), 1);
        const auto search = env->service().lastRequest(u"triplist"_s);
        QVERIFY(search);
        // The raw bytes are compared with plain ASCII digits, so a date formatted with the Arabic
        // locale would fail here.
        QCOMPARE(QByteArray::fromStdString(search->json().value("journeydate", "")), day.toString(u"yyyy-MM-dd"_s).toLatin1());
        goBack();
        QTRY_VERIFY(settled());
        AppGlobals::setCurrentLanguageCode(u"en"_s);
        AppLocale::apply(u"en"_s);
    }
};

QTEST_MAIN(TestFindTicketPage)
#include "tst_find_ticket_page.moc"
