#include "AccessibilityWalk.h"
#include "LatinTextCheck.h"
#include "AppScreenHarness.h"
#include "QuickItems.h"
#include "RequestRoadEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "../results/ResultsTestSupport.h"

#include "Utils/DateHelper.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "controllers/auth/PasswordRecoveryState.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FilterController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/PickupAndDropPageState.h"
#include "controllers/booking/SeatRowsModel.h"
#include "controllers/booking/TripResultsPageState.h"
#include "controllers/settings/SettingController.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace ResultsTestSupport;

// A passenger on the keyboard alone, or with a screen reader, in English and
// Arabic: the trip cards, the date picker's days and the seat map are reached
// and pressed from the keyboard, and the seat page's controls are named in
// the language shown.
class TestKeyboardAndReader : public QObject
{
    Q_OBJECT

    AppScreenHarness app;
    QQuickWindow *window = nullptr;

    QQuickItem *item(const QString &name) const { return app.item(name); }

    QString focused() const
    {
        QQuickItem *focus = window->activeFocusItem();
        return focus ? focus->objectName() : QString();
    }

    void key(Qt::Key which, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window, which, modifiers);
    }

    // A key that moves the focus, once the focus has moved: with a screen
    // reader listening, Qt's bridge offers each key to the reader first and
    // hands it to the window only when the reader's answer comes.
    bool keyMovingFocus(Qt::Key which, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointer<QQuickItem> before = window->activeFocusItem();
        key(which, modifiers);
        return QTest::qWaitFor([&] { return window->activeFocusItem() && window->activeFocusItem() != before; });
    }

    static QString nameOf(QQuickItem *target)
    {
        AccessibilityWalk::activate();
        QAccessibleInterface *iface = target ? QAccessible::queryAccessibleInterface(target) : nullptr;
        return iface ? iface->text(QAccessible::Name) : QString();
    }

    QObject *shownPopup(const QString &name) const
    {
        for (QObject *object : window->findChildren<QObject *>(name)) {
            if (object->inherits("QQuickPopup") && object->property("opened").toBool())
                return object;
        }
        return nullptr;
    }

    // The item lies inside the list's shown area.
    static bool inView(QQuickItem *target, QQuickItem *list)
    {
        if (!target || !list)
            return false;
        const QRectF shown = list->mapRectToScene(list->boundingRect());
        const QRectF where = target->mapRectToScene(target->boundingRect());
        return shown.intersects(where) && where.top() >= shown.top() - 1 && where.top() < shown.bottom();
    }

    void useLanguage(const QString &language) { QVERIFY(app.useLanguage(language)); }

    std::shared_ptr<TripResultsPageState> openResults() { return openSampleResults(); }

    // Signed in, the results of the sample route on the screen.
    std::shared_ptr<TripResultsPageState> resultsShown(const QString &language)
    {
        useLanguage(language);
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        [&] { QTRY_VERIFY(item(u"findTicketPage"_s)); }();
        auto page = openResults();
        [&] {
            QVERIFY(page);
            QTRY_VERIFY_WITH_TIMEOUT(item(u"tripCard0"_s), 15000);
            QVERIFY(app.settled());
        }();
        return page;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
        window = app.window;
    }

    void cleanup()
    {
        MessageHost::instance().hideLoading();
        MessageHost::instance().closeSnackBar();
        while (Navigator::instance().top() && Navigator::instance().top()->kind != Navigator::Kind::Page)
            Navigator::instance().close(Navigator::instance().topEntryId());
        QTest::qWait(300);
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
        DBHelper::object.logout();
        QTest::qWait(50);
    }

    void cleanupTestCase() { app.stop(); }

    void languages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Arabic") << u"ar"_s;
    }

    // Tab goes from the filter bar to the first card, through each card's
    // links to the next card and back; the arrow keys walk every card while
    // the list hands its rows to reused cards, and the focused card stays
    // the one trip it was, also when scrolled out of view by hand.
    void tripCardsFollowTheKeyboard_data() { languages_data(); }
    void tripCardsFollowTheKeyboard()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        const auto page = resultsShown(language);
        QVERIFY(page);
        QQuickItem *list = item(u"tripList"_s);
        QVERIFY(list);
        const int count = list->property("count").toInt();
        QVERIFY2(count >= 6, "the sample route has too few trips to scroll");

        item(u"filterBar"_s)->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), u"filterBar"_s);
        const QStringList forward{u"tripCard0"_s, u"busPhotosLink0"_s, u"policyLink0"_s, u"tripCard1"_s};
        for (const QString &next : forward) {
            key(Qt::Key_Tab);
            QTRY_COMPARE(focused(), next);
        }
        for (auto it = forward.crbegin() + 1; it != forward.crend(); ++it) {
            key(Qt::Key_Backtab, Qt::ShiftModifier);
            QTRY_COMPARE(focused(), *it);
        }
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(focused(), u"filterBar"_s);

        key(Qt::Key_Tab);
        QTRY_COMPARE(focused(), u"tripCard0"_s);
        for (int i = 1; i < count; ++i) {
            key(Qt::Key_Down);
            QTRY_COMPARE(focused(), u"tripCard%1"_s.arg(i));
            QTRY_VERIFY2(inView(window->activeFocusItem(), list), qPrintable(focused()));
            QCOMPARE(list->property("currentIndex").toInt(), i);
            QVERIFY(window->activeFocusItem()->property("visualFocus").toBool());
        }
        const QString last = u"tripCard%1"_s.arg(count - 1);

        // Scrolled back to the top by hand: no reused card takes the focus
        // for another trip, and the keyboard goes on from the trip it left.
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        QVERIFY(app.settled());
        QVERIFY(item(u"tripCard0"_s));
        QCOMPARE(focused(), last);
        QVERIFY(window->activeFocusItem()->property("visualFocus").toBool());
        key(Qt::Key_Up);
        QTRY_COMPARE(focused(), u"tripCard%1"_s.arg(count - 2));
        QTRY_VERIFY(inView(window->activeFocusItem(), list));

        // Space and Enter open the focused trip.
        const QString operatorName = item(u"operatorName%1"_s.arg(count - 2))->property("text").toString();
        QVERIFY(nameOf(window->activeFocusItem()).startsWith(operatorName));
        key(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"pickupAndDropPage"_s), 15000);
        QTRY_COMPARE(item(u"tripCompanyName"_s)->property("text").toString(), operatorName);
        Navigator::instance().back();
        QTRY_VERIFY(item(u"tripResultsPage"_s) && !item(u"pickupAndDropPage"_s));
        QVERIFY(app.settled());
        item(u"filterBar"_s)->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Tab);
        QTRY_VERIFY(focused().startsWith(u"tripCard"_s));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"pickupAndDropPage"_s), 15000);
    }

    // On the booking history, Tab goes from the back button through the three
    // tabs to each card's open and cancel controls in turn, each brought into
    // the list's view as it is reached; Space, Enter and the press action
    // each switch the tab as a tap does.
    // Tab reads a page from top to bottom: the bar at its top, its content,
    // then the bar at its foot.
    void homePageTabOrder_data() { languages_data(); }
    void homePageTabOrder()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        useLanguage(language);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"findTicketsButton"_s), 15000);
        QVERIFY(app.settled());
        // The page opens on its content's first control; the bar above comes
        // first in the Tab order: Shift+Tab from it goes round to the foot.
        QTRY_COMPARE(focused(), u"fromField"_s);
        item(u"drawerButton"_s)->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY2(focused().startsWith(u"bottomTab_"_s), qPrintable(focused()));
        key(Qt::Key_Tab);
        QTRY_COMPARE(focused(), u"drawerButton"_s);
        QStringList order{focused()};
        for (int step = 0; step < 40 && !focused().startsWith(u"bottomTab_"_s); ++step) {
            QVERIFY2(keyMovingFocus(Qt::Key_Tab), qPrintable(focused()));
            order << focused();
        }
        const QString read = order.join(u", "_s);
        QCOMPARE(order.value(0), u"drawerButton"_s);
        for (const QString &name : {u"busTicketTab"_s, u"fromField"_s, u"toField"_s, u"findTicketsButton"_s})
            QVERIFY2(order.contains(name), qPrintable(name + u" is not before the bottom bar: "_s + read));
        QVERIFY2(order.indexOf(u"busTicketTab"_s) < order.indexOf(u"fromField"_s), qPrintable(read));
        QVERIFY2(order.indexOf(u"fromField"_s) < order.indexOf(u"findTicketsButton"_s), qPrintable(read));
        QVERIFY2(order.last().startsWith(u"bottomTab_"_s), qPrintable(read));
    }

    void bookingHistoryByKeyboard_data() { languages_data(); }
    void bookingHistoryByKeyboard()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        useLanguage(language);
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        Navigator::instance().push({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
        QTRY_VERIFY_WITH_TIMEOUT(item(u"ticketCard_BK-1003"_s), 15000);
        QVERIFY(app.settled());
        QQuickItem *list = item(u"historyList0"_s);
        QVERIFY(list);
        const int cards = list->property("count").toInt();
        QVERIFY2(cards >= 4, "the sample passenger has too few upcoming bookings to scroll");

        item(u"backButton"_s)->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), u"backButton"_s);
        for (const QString &tab : {u"historyTab0"_s, u"historyTab1"_s, u"historyTab2"_s}) {
            key(Qt::Key_Tab);
            QTRY_COMPARE(focused(), tab);
        }
        QStringList opened;
        for (int step = 0; step < 2 * cards && opened.size() < cards; ++step) {
            QVERIFY2(keyMovingFocus(Qt::Key_Tab), qPrintable(focused()));
            QTRY_VERIFY(focused().startsWith(u"ticketCardOpen_"_s) || focused().startsWith(u"ticketCancel_"_s));
            QTRY_VERIFY2(inView(window->activeFocusItem(), list), qPrintable(focused()));
            if (focused().startsWith(u"ticketCardOpen_"_s)) {
                QVERIFY2(!opened.contains(focused()), qPrintable(focused()));
                opened << focused();
            }
        }
        QCOMPARE(opened.size(), cards);

        QQuickItem *tabs = item(u"historyTabs"_s);
        QVERIFY(tabs);
        item(u"historyTab1"_s)->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        QTRY_COMPARE(tabs->property("currentIndex").toInt(), 1);
        QTRY_VERIFY(item(u"historyList1"_s));
        item(u"historyTab2"_s)->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Return);
        QTRY_COMPARE(tabs->property("currentIndex").toInt(), 2);
        AccessibilityWalk::activate();
        QAccessibleInterface *upcoming = QAccessible::queryAccessibleInterface(item(u"historyTab0"_s));
        QVERIFY(upcoming && upcoming->actionInterface());
        upcoming->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(tabs->property("currentIndex").toInt(), 0);
        QVERIFY(item(u"historyTab0"_s)->property("checked").toBool());
    }

    // Tab into the month lands on the picked day; the arrow keys move the
    // day (Left and Right the way the language reads), across the month's
    // end, never before the first day; Space and Enter pick it and OK
    // takes it.
    void datePickerDaysByKeyboard_data() { languages_data(); }
    void datePickerDaysByKeyboard()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        useLanguage(language);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        QTRY_VERIFY(item(u"findTicketPage"_s));
        QVERIFY(app.click(u"departDateBoxButton"_s));
        QTRY_VERIFY(item(u"datePickerGrid"_s));
        QVERIFY(app.settled());
        QObject *picker = nullptr;
        QTRY_VERIFY((picker = shownPopup(u"datePicker"_s)) != nullptr);
        const QDate first = QDate::fromString(picker->property("selectedDate").toString(), Qt::ISODate);
        QVERIFY(first.isValid());
        QCOMPARE(picker->property("firstDate").toString(), first.toString(Qt::ISODate));
        const auto day = [](const QDate &date) { return u"datePickerDay_"_s + date.toString(Qt::ISODate); };
        const bool arabic = language == u"ar"_s;
        const Qt::Key later = arabic ? Qt::Key_Left : Qt::Key_Right;
        const Qt::Key earlier = arabic ? Qt::Key_Right : Qt::Key_Left;

        item(u"datePickerNext"_s)->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Tab);
        QTRY_COMPARE(focused(), day(first));
        QCOMPARE(nameOf(window->activeFocusItem()),
                 AppLocale::localeFor(language).toString(first, u"dddd d MMMM yyyy"_s));
        key(earlier);
        QTest::qWait(50);
        QCOMPARE(focused(), day(first));
        key(later);
        QTRY_COMPARE(focused(), day(first.addDays(1)));
        key(Qt::Key_Down);
        QTRY_COMPARE(focused(), day(first.addDays(8)));
        key(Qt::Key_Space);
        QTRY_COMPARE(picker->property("selectedDate").toString(), first.addDays(8).toString(Qt::ISODate));
        key(Qt::Key_Up);
        QTRY_COMPARE(focused(), day(first.addDays(1)));
        key(Qt::Key_Return);
        QTRY_COMPARE(picker->property("selectedDate").toString(), first.addDays(1).toString(Qt::ISODate));
        key(earlier);
        QTRY_COMPARE(focused(), day(first));

        // Six weeks on: another month is shown, the focus on the same weekday.
        const QDate target = first.addDays(42);
        for (int i = 0; i < 6; ++i)
            key(Qt::Key_Down);
        QTRY_COMPARE(focused(), day(target));
        QCOMPARE(item(u"datePickerTitle"_s)->property("text").toString(),
                 DateHelper::instance().monthTitle(target.year(), target.month(), language));
        key(Qt::Key_Space);
        QTRY_COMPARE(picker->property("selectedDate").toString(), target.toString(Qt::ISODate));
        // The month is one Tab stop: Tab goes on to the buttons below, Shift+Tab back to the month buttons.
        key(Qt::Key_Tab);
        QTRY_COMPARE(focused(), u"datePickerCancel"_s);
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(focused(), day(target));
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(focused(), u"datePickerNext"_s);
        key(Qt::Key_Tab);
        QTRY_COMPARE(focused(), day(target));
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        QTRY_COMPARE(focused(), u"datePickerOk"_s);
        key(Qt::Key_Return);
        auto form = ControllerRegistry::instance().find<FindTicketController>();
        QVERIFY(form);
        QTRY_COMPARE(form->departDate().date(), target);
    }

    // A chip of the filter sheet is reported checked exactly when it is drawn
    // chosen: after a tap, by the press action, and in the sheet opened again.
    void filterChipsTellTheirState_data() { languages_data(); }
    void filterChipsTellTheirState()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        const auto page = resultsShown(language);
        QVERIFY(page);
        FilterController *filter = page->filter();
        QTRY_VERIFY_WITH_TIMEOUT(filter->companyNames().size() > 1, 10000);
        const auto checked = [](QQuickItem *chip) {
            AccessibilityWalk::activate();
            QAccessibleInterface *iface = chip ? QAccessible::queryAccessibleInterface(chip) : nullptr;
            return iface && iface->state().checkable && iface->state().checked;
        };
        const auto reported = [&](const QString &name) { return checked(item(name)); };
        const auto drawnChosen = [&](const QString &name) {
            QQuickItem *chip = item(name);
            return chip && chip->property("chosen").toBool();
        };
        const auto drawnUnchosen = [&](const QString &name) {
            QQuickItem *chip = item(name);
            return chip && !chip->property("chosen").toBool();
        };

        QVERIFY(app.click(u"filterBar"_s));
        QVERIFY(app.click(u"companyChip1"_s));
        QTRY_COMPARE(filter->selectedCompanies(), QStringList{filter->companyNames().at(1)});
        QVERIFY(drawnChosen(u"companyChip1"_s) && reported(u"companyChip1"_s));
        QVERIFY(drawnUnchosen(u"companyChip0"_s) && !reported(u"companyChip0"_s));
        // Read by a screen reader before the next tap, as a walk through the sheet does.
        QVERIFY(!reported(u"timeChip0"_s));
        AccessibilityWalk::activate();
        QAccessibleInterface *time = QAccessible::queryAccessibleInterface(item(u"timeChip0"_s));
        QVERIFY(time && time->actionInterface());
        time->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(filter->selectedTimes().contains(FilterController::timeBandLabels().first()));
        QTRY_VERIFY(drawnChosen(u"timeChip0"_s) && reported(u"timeChip0"_s));

        QVERIFY(app.click(u"closeFilterSheetButton"_s));
        QTRY_VERIFY(!item(u"companyChip1"_s) && popupsStill(window));
        QVERIFY(app.click(u"filterBar"_s));
        QTRY_VERIFY(item(u"companyChip1"_s));
        QVERIFY(app.settled());
        for (const QString &chip : {u"companyChip1"_s, u"timeChip0"_s})
            QVERIFY2(drawnChosen(chip) && reported(chip), qPrintable(chip));
        for (const QString &chip : {u"companyChip0"_s, u"timeChip1"_s})
            QVERIFY2(drawnUnchosen(chip) && !reported(chip), qPrintable(chip));

        // Dropped from the keyboard: drawn and reported unchosen together.
        item(u"companyChip1"_s)->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        QTRY_VERIFY(filter->selectedCompanies().isEmpty());
        QTRY_VERIFY(drawnUnchosen(u"companyChip1"_s));
        QVERIFY(!reported(u"companyChip1"_s));
    }

    // The results and then the seat map open with the keyboard on their
    // content: the first trip card, then the first seat that can be picked,
    // which Space picks without a click first.
    void resultsAndSeatMapTakeTheKeyboard_data() { languages_data(); }
    void resultsAndSeatMapTakeTheKeyboard()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        const auto page = resultsShown(language);
        QVERIFY(page);
        QTRY_COMPARE(focused(), u"tripCard0"_s);
        key(Qt::Key_Down);
        QTRY_COMPARE(focused(), u"tripCard1"_s);
        key(Qt::Key_Up);
        QTRY_COMPARE(focused(), u"tripCard0"_s);

        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"seatMap"_s), 15000);
        auto booking = ControllerRegistry::instance().find<BookingController>();
        QVERIFY(booking && booking->seatRowsModelPtr());
        QString firstFree;
        for (const auto &row : booking->seatRowsModelPtr()->rows()) {
            for (const auto &position : row) {
                const QVariantMap d = SeatRowsModel::describe(position);
                if (firstFree.isEmpty() && d[u"kind"_s] == u"seat"_s && !d[u"unavailable"_s].toBool()
                    && !d[u"reserved"_s].toBool())
                    firstFree = d[u"label"_s].toString();
            }
        }
        QVERIFY(!firstFree.isEmpty());
        QTRY_COMPARE(focused(), u"seat_"_s + firstFree);
        key(Qt::Key_Space);
        QTRY_COMPARE(booking->selectedSeats(), QStringList{firstFree});

        // Back on the results, the keyboard is on the card that was opened.
        Navigator::instance().back();
        QTRY_VERIFY(item(u"tripResultsPage"_s) && !item(u"pickupAndDropPage"_s));
        QTRY_COMPARE(focused(), u"tripCard0"_s);
    }

    // The recovery code's page takes the digits as they are typed, with no
    // click first, and names each box with its place and digit.
    void recoveryCodeTakesTypingAtOnce_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("firstBox");
        QTest::addColumn<QString>("lastBox");
        QTest::newRow("English") << u"en"_s << u"Digit 1 of 4, filled"_s << u"Digit 4 of 4, empty"_s;
        QTest::newRow("Arabic") << u"ar"_s << u"الرقم ١ من ٤، مُدخل"_s << u"الرقم ٤ من ٤، فارغ"_s;
    }
    void recoveryCodeTakesTypingAtOnce()
    {
        QFETCH(QString, language);
        QFETCH(QString, firstBox);
        QFETCH(QString, lastBox);
        ServiceTestEnvironment env;
        useLanguage(language);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        QTRY_VERIFY(item(u"findTicketPage"_s));
        Navigator::instance().push({QUrl(QString::fromLatin1(PasswordRecoveryState::verificationPage)),
                                    {{u"slug"_s, u"slug-1"_s}}});
        QTRY_VERIFY(item(u"verifyButton"_s));
        QVERIFY(app.settled());
        QTRY_COMPARE(focused(), u"verificationCodeInput"_s);
        for (const char digit : {'7', '0', '9'})
            QTest::keyClick(window, digit);
        QQuickItem *input = item(u"verificationCodeInput"_s);
        QTRY_COMPARE(input->property("text").toString(), u"709"_s);
        QVERIFY(!item(u"verifyButton"_s)->isEnabled());
        QCOMPARE(nameOf(item(u"verificationCodeBox0"_s)), firstBox);
        QCOMPARE(nameOf(item(u"verificationCodeBox3"_s)), lastBox);
        QTest::keyClick(window, '4');
        QTRY_VERIFY(item(u"verifyButton"_s)->isEnabled());
        QVERIFY(!nameOf(item(u"verificationCodeBox3"_s)).endsWith(lastBox.section(u' ', -1)));
        const QStringList problems = AccessibilityWalk::check(window);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"\n  "_s)));
    }

    // A day before the first that can be picked is not offered: it takes no
    // focus and tells a screen reader it is not available, in the language
    // shown; the days that can be picked say nothing of the kind.
    void pastDaysAreToldUnavailable_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("unavailable");
        QTest::newRow("English") << u"en"_s << u"Not available"_s;
        QTest::newRow("Arabic") << u"ar"_s << u"غير متاح"_s;
    }
    void pastDaysAreToldUnavailable()
    {
        QFETCH(QString, language);
        QFETCH(QString, unavailable);
        ServiceTestEnvironment env;
        useLanguage(language);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        QTRY_VERIFY(item(u"findTicketPage"_s));
        QVERIFY(app.click(u"departDateBoxButton"_s));
        QTRY_VERIFY(item(u"datePickerGrid"_s));
        QVERIFY(app.settled());
        QObject *picker = nullptr;
        QTRY_VERIFY((picker = shownPopup(u"datePicker"_s)) != nullptr);
        const QDate first = QDate::fromString(picker->property("firstDate").toString(), Qt::ISODate);
        QVERIFY(first.isValid());
        const auto day = [this](const QDate &date) { return item(u"datePickerDay_"_s + date.toString(Qt::ISODate)); };
        AccessibilityWalk::activate();
        const auto description = [](QQuickItem *cell) {
            QAccessibleInterface *iface = cell ? QAccessible::queryAccessibleInterface(cell) : nullptr;
            return iface ? iface->text(QAccessible::Description) : u"(none)"_s;
        };
        // The month shown starts with the first day; the days before it in that month are past.
        int past = 0;
        for (QDate date = QDate(first.year(), first.month(), 1); date < first; date = date.addDays(1)) {
            QQuickItem *cell = day(date);
            QVERIFY2(cell, qPrintable(date.toString(Qt::ISODate)));
            QVERIFY(!cell->isEnabled());
            QCOMPARE(description(cell), unavailable);
            cell->forceActiveFocus(Qt::TabFocusReason);
            QVERIFY(!cell->hasActiveFocus());
            ++past;
        }
        for (QDate date = first; date.month() == first.month(); date = date.addDays(1))
            QCOMPARE(description(day(date)), QString());
        if (past == 0)
            QSKIP("the first day that can be picked opens its month; no past day is shown");
    }

    // Each seat is named with its number, its state and its class in the
    // language shown, and Space picks and drops it as Enter does; the seat
    // page's tabs and info button answer the press action, named in the
    // language shown, and nothing on the page is reported off screen.
    void seatMapByKeyboardAndReader_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("free");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("booked");
        QTest::addColumn<QString>("info");
        QTest::newRow("English") << u"en"_s << u", free"_s << u", selected by you"_s << u", booked"_s
                                 << u"Seat Information"_s;
        QTest::newRow("Arabic") << u"ar"_s << u"، متاح"_s << u"، اخترته"_s << u"، محجوز"_s << u"معلومات المقاعد"_s;
    }
    void seatMapByKeyboardAndReader()
    {
        QFETCH(QString, language);
        QFETCH(QString, free);
        QFETCH(QString, selected);
        QFETCH(QString, booked);
        QFETCH(QString, info);
        ServiceTestEnvironment env;
        const auto page = resultsShown(language);
        QVERIFY(page);
        page->openTrip(0);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"seatMap"_s), 15000);
        QVERIFY(app.settled());
        auto booking = ControllerRegistry::instance().find<BookingController>();
        QVERIFY(booking && booking->seatRowsModelPtr());

        QString freeSeat, bookedSeat, className;
        for (const auto &row : booking->seatRowsModelPtr()->rows()) {
            for (const auto &position : row) {
                const QVariantMap d = SeatRowsModel::describe(position);
                if (d[u"kind"_s] != u"seat"_s)
                    continue;
                const QVariantMap cell = d[u"cell"_s].toMap();
                if (freeSeat.isEmpty() && !d[u"unavailable"_s].toBool() && !d[u"reserved"_s].toBool()) {
                    freeSeat = d[u"label"_s].toString();
                    className = d[u"seatClassName"_s].toString();
                }
                if (bookedSeat.isEmpty() && cell.value(u"isBooked"_s).toInt() == 1 && cell.value(u"isBlocked"_s).toInt() != 1)
                    bookedSeat = d[u"label"_s].toString();
            }
        }
        QVERIFY(!freeSeat.isEmpty() && !bookedSeat.isEmpty());
        const QString seatWord = language == u"ar"_s ? u"المقعد "_s : u"Seat "_s;
        QQuickItem *seat = item(u"seat_"_s + freeSeat);
        QVERIFY(seat);
        const QString freeName = nameOf(seat);
        // The seat's number in the language's digits.
        QVERIFY2(freeName.startsWith(seatWord + AppLocale::shownDigits(freeSeat, language) + free),
                 qPrintable(freeName));
        QVERIFY2(freeName.endsWith(PickupAndDropPageState::localizedClassName(className)), qPrintable(freeName));
        const QString bookedName = nameOf(item(u"seat_"_s + bookedSeat));
        QVERIFY2(bookedName.startsWith(seatWord + AppLocale::shownDigits(bookedSeat, language) + booked),
                 qPrintable(bookedName));

        seat->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), u"seat_"_s + freeSeat);
        key(Qt::Key_Space);
        QTRY_VERIFY(booking->selectedSeats().contains(freeSeat));
        QTRY_VERIFY2(
            nameOf(item(u"seat_"_s + freeSeat)).startsWith(seatWord + AppLocale::shownDigits(freeSeat, language) + selected),
            qPrintable(nameOf(item(u"seat_"_s + freeSeat))));
        QTRY_COMPARE(focused(), u"seat_"_s + freeSeat);
        key(Qt::Key_Space);
        QTRY_VERIFY(!booking->selectedSeats().contains(freeSeat));
        key(Qt::Key_Return);
        QTRY_VERIFY(booking->selectedSeats().contains(freeSeat));
        QTRY_VERIFY(item(u"processToBookButton"_s));

        QCOMPARE(nameOf(item(u"seatInfoButton"_s)), info);
        const QStringList problems = AccessibilityWalk::check(window);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"\n  "_s)));

        // The info bar's tabs open the trip's details by the press action.
        AccessibilityWalk::activate();
        QAccessibleInterface *tab = QAccessible::queryAccessibleInterface(item(u"infoTile_1"_s));
        QVERIFY(tab && tab->actionInterface());
        tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY_WITH_TIMEOUT(item(u"detailsPanelScreen"_s), 10000);
    }
};

QTEST_MAIN(TestKeyboardAndReader)
#include "tst_keyboard_and_reader.moc"
