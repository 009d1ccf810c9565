#include "AccessibilityWalk.h"
#include "AppScreenHarness.h"
#include "../results/ResultsTestSupport.h"
#include "ServiceTestEnvironment.h"

#include "Utils/DateHelper.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/ThemeHelper.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/TripResultsPageState.h"
#include "controllers/languages/LanguageController.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace ResultsTestSupport;

namespace {
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

// Every warning from the screens (QML files, bindings, attached objects).
void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        const QString where = QString::fromUtf8(context.file ? context.file : "");
        if (where.startsWith(u"qrc:/"_s) || message.contains(u"qrc:/"_s) || message.contains(u"QML"_s)
            || QByteArrayView(context.category ? context.category : "").startsWith("qt.qml"))
            g_warnings << message;
    }
    if (g_previous)
        g_previous(type, context, message);
}
} // namespace

// The built screens as a screen reader and a keyboard user meet them, in
// English and Arabic: every control named in the language shown, no icon
// glyph read out, every button and list entry pressable and reachable by
// Tab. Every dialog and sheet opens without a QML warning.
class TestScreenAccessibility : public QObject
{
    Q_OBJECT

    AppScreenHarness app;
    QQuickWindow *window = nullptr;

    QQuickItem *item(const QString &name) const { return app.item(name); }

    // Dialogs and sheets are popups, not items: found by their own name.
    QObject *shownPopup(const QString &name) const
    {
        const auto named = window->findChildren<QObject *>(name);
        for (QObject *object : named) {
            if (object->inherits("QQuickPopup") && object->property("visible").toBool())
                return object;
        }
        return nullptr;
    }

    // Transitions end in well under a second; under the sanitizers with the
    // software rasteriser on a busy 2-core machine a frame can take seconds.
    static constexpr int settleLimitMs = 30000;

    bool settled() { return app.settled(); }

    // No popup (dialog, sheet, menu) between opening and open or between
    // closing and gone: a closing popup's dimmed area still takes taps.
    bool popupsStill() const { return ::popupsStill(window); }

    // Waits for the page stack and the popups' transitions.
    void waitStill() { QVERIFY(app.still()); }

    void expectAccessible(const QString &screen)
    {
        waitStill();
        // List delegates can still be taking their texts when the screen is
        // still on a slow machine: a missing name counts once it stays missing.
        QStringList problems;
        QTRY_VERIFY2_WITH_TIMEOUT((problems = AccessibilityWalk::check(window)).isEmpty(),
                                  qPrintable(screen + u":\n  "_s + problems.join(u"\n  "_s)), settleLimitMs);
    }

    void expectNoWarnings(const QString &what)
    {
        QVERIFY2(g_warnings.isEmpty(), qPrintable(what + u":\n  "_s + g_warnings.join(u"\n  "_s)));
    }

    void click(const QString &name)
    {
        QQuickItem *target = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((target = item(name)) != nullptr, qPrintable(u"no visible "_s + name), 10000);
        // A sliding menu or a fading popup would take the tap, or move the control away.
        waitStill();
        QVERIFY2(app.clickAt(item(name)), qPrintable(u"no visible "_s + name));
    }

    void pressByAccessibility(const QString &name)
    {
        QQuickItem *target = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((target = item(name)) != nullptr, qPrintable(u"no visible "_s + name), 10000);
        AccessibilityWalk::activate();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(target);
        QVERIFY(iface && iface->actionInterface());
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }

    void useLanguage(ServiceTestEnvironment &, const QString &language)
    {
        // As the app registers it at start: the language screen finds it by name.
        ControllerRegistry::instance().lazyPut<LanguageController>();
        QVERIFY(app.useLanguage(language));
        QTRY_VERIFY_WITH_TIMEOUT(CtmStrings::keyNavLanguage() != u"Language"_s || language == u"en"_s, 20000);
    }

    std::shared_ptr<TripResultsPageState> openResults() { return openSampleResults(); }

private slots:
    void initTestCase()
    {
        g_previous = qInstallMessageHandler(recordWarnings);
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
        window = app.window;
    }

    void init() { g_warnings.clear(); }

    void cleanup()
    {
        MessageHost::instance().hideLoading();
        MessageHost::instance().closeSnackBar();
        // Dialogs and sheets close first, the way the view releases them (what
        // they hold goes once they are gone); clearing drops it at once.
        while (Navigator::instance().top() && Navigator::instance().top()->kind != Navigator::Kind::Page)
            Navigator::instance().close(Navigator::instance().topEntryId());
        QTRY_VERIFY_WITH_TIMEOUT(popupsStill(), 5000);
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
        QTest::qWait(50);
    }

    void cleanupTestCase()
    {
        app.stop();
        qInstallMessageHandler(g_previous);
    }

    void languages_data() { AppScreenHarness::languageRows(); }

    // The home page, its menu signed in and out, the location sheet, the
    // date picker, the results page with its filter sheet and the modify
    // overlay, and the language screen.
    void everyScreenIsNamedAndPressable_data() { languages_data(); }
    void everyScreenIsNamedAndPressable()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        useLanguage(env, language);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        QTRY_VERIFY(item(u"findTicketPage"_s));
        expectAccessible(u"home page"_s);

        click(u"drawerButton"_s);
        QTRY_VERIFY(item(u"drawerRows"_s));
        expectAccessible(u"menu, signed out"_s);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!item(u"drawerRows"_s));
        DBHelper::setStore(u"token"_s);
        click(u"drawerButton"_s);
        QTRY_VERIFY(item(u"drawerRow_logout"_s));
        expectAccessible(u"menu, signed in"_s);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!item(u"drawerRows"_s));
        DBHelper::object.logout();

        click(u"fromField"_s);
        QTRY_VERIFY(item(u"locationRow0"_s));
        expectAccessible(u"location sheet"_s);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!shownPopup(u"searchLocationSheet"_s), settleLimitMs);
        waitStill();

        click(u"departDateBoxButton"_s);
        QTRY_VERIFY(item(u"datePickerGrid"_s));
        expectAccessible(u"date picker"_s);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(Navigator::instance().top()->kind, Navigator::Kind::Page);

        const auto page = openResults();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"tripCard0"_s), 10000);
        expectAccessible(u"results page"_s);
        click(u"filterBar"_s);
        QTRY_VERIFY(item(u"applyFiltersButton"_s));
        expectAccessible(u"filter sheet"_s);
        // Both buttons show their whole text.
        for (const auto &name : {u"resetFiltersButton"_s, u"applyFiltersButton"_s}) {
            QQuickItem *label = item(name)->property("contentItem").value<QQuickItem *>();
            QVERIFY(label);
            QVERIFY2(!label->property("truncated").toBool(), qPrintable(name + u" is cut"_s));
            QVERIFY2(label->property("contentWidth").toReal() <= label->width() + 0.5, qPrintable(name));
            QVERIFY2(label->property("contentHeight").toReal() <= label->height() + 0.5, qPrintable(name));
        }
        click(u"applyFiltersButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!shownPopup(u"filterSheet"_s), settleLimitMs);
        click(u"modifySearchButton"_s);
        QTRY_VERIFY(item(u"modifySearchPanel"_s) && item(u"modifySearchPanel"_s)->property("slide").toReal() == 0.0);
        expectAccessible(u"modify search"_s);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!item(u"modifySearchPanel"_s));

        Navigator::instance().pushNamed(u"/find_ticket"_s);
        QTRY_VERIFY(item(u"findTicketPage"_s));
        click(u"drawerButton"_s);
        QTRY_VERIFY(item(u"drawerRow_language"_s));
        click(u"drawerRow_language"_s);
        QTRY_VERIFY(item(u"languageOption1"_s));
        expectAccessible(u"language screen"_s);
        expectNoWarnings(u"screens"_s);
    }

    // The icon-only controls are named in the language shown.
    void iconButtonsAreNamedInTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("swap");
        QTest::newRow("English") << u"en"_s << u"Menu"_s << u"Swap locations"_s;
        QTest::newRow("Arabic") << u"ar"_s << u"القائمة"_s << u"تبديل المواقع"_s;
    }
    void iconButtonsAreNamedInTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, menu);
        QFETCH(QString, swap);
        ServiceTestEnvironment env;
        useLanguage(env, language);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        QTRY_VERIFY(item(u"findTicketPage"_s));
        waitStill();
        AccessibilityWalk::activate();
        const auto nameOf = [this](const QString &objectName) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item(objectName));
            return iface ? iface->text(QAccessible::Name) : QString();
        };
        QCOMPARE(nameOf(u"drawerButton"_s), menu);
        QCOMPARE(nameOf(u"swapButton"_s), swap);
        QCOMPARE(nameOf(u"findTicketsButton"_s), CtmStrings::buttonTextNameFindTickets());
        // The home page's offers load ends here: cut off by this service going
        // away, its failure would show a snack bar in the next test, and a pick
        // in the place sheet would then close the snack bar instead of the sheet.
        auto booking = ControllerRegistry::instance().find<BookingController>();
        QVERIFY(booking);
        QTRY_VERIFY_WITH_TIMEOUT(booking->offerCount() > 0 && !booking->offersLoading(), settleLimitMs);
    }

    // The press action, Enter and Space each press what they reach.
    void pressActionEnterAndSpaceActivate()
    {
        ServiceTestEnvironment env;
        useLanguage(env, u"en"_s);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        QTRY_VERIFY(item(u"findTicketPage"_s));
        waitStill();

        pressByAccessibility(u"drawerButton"_s);
        QTRY_VERIFY(item(u"drawerRows"_s));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!item(u"drawerRows"_s));

        pressByAccessibility(u"fromField"_s);
        QTRY_VERIFY(item(u"locationRow0"_s));
        waitStill();
        // Tab to the first place and pick it with Enter.
        QQuickItem *row = item(u"locationRow0"_s);
        const QString firstName = row->property("name").toString();
        row->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(row->hasActiveFocus());
        QQuickItem *ring = window->findChild<QQuickItem *>(u"focusRing"_s);
        QVERIFY(ring);
        QTRY_VERIFY(ring->isVisible());
        QVERIFY(ring->width() >= row->width() && ring->height() >= row->height());
        QTest::keyClick(window, Qt::Key_Return);
        const auto why = [&] {
            auto f = ControllerRegistry::instance().find<FindTicketController>();
            return u"snack %1 loading %2 from '%3' focus %4 depth %5"_s
                .arg(MessageHost::instance().isSnackBarOpen())
                .arg(MessageHost::instance().isLoadingVisible())
                .arg(f ? f->fromName() : u"-"_s)
                .arg(window->activeFocusItem() ? window->activeFocusItem()->objectName() : u"-"_s)
                .arg(Navigator::instance().depth());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(!shownPopup(u"searchLocationSheet"_s), qPrintable(why()), settleLimitMs);
        auto form = ControllerRegistry::instance().find<FindTicketController>();
        QVERIFY(form);
        QTRY_COMPARE(form->fromName(), firstName);

        // Space on the swap button.
        const QString from = form->fromName();
        QQuickItem *swap = item(u"swapButton"_s);
        swap->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_COMPARE(form->toName(), from);

        // Enter on Find Tickets searches (the form lacks a destination now,
        // so it says so instead of searching).
        MessageHost::instance().clearHistory();
        QQuickItem *find = item(u"findTicketsButton"_s);
        find->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Enter);
        QTRY_VERIFY(!MessageHost::instance().snackBarHistory().isEmpty()
                    || !env.service().requestsTo(u"triplist"_s).isEmpty());

        // The bottom bar's tabs answer the press action.
        pressByAccessibility(u"bottomTab_support"_s);
        QTRY_VERIFY(Navigator::instance().depth() > 1);
    }

    // With the menu open on the results page, Escape closes the menu only;
    // the next Escape leaves the page.
    void oneBackStepDoesOneThing()
    {
        ServiceTestEnvironment env;
        useLanguage(env, u"en"_s);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        const auto page = openResults();
        QVERIFY(page);
        QTRY_VERIFY(item(u"tripResultsPage"_s));
        const int depth = Navigator::instance().depth();
        QCOMPARE(depth, 2);
        click(u"resultsMenuButton"_s);
        QTRY_VERIFY(item(u"drawerRows"_s));
        waitStill();
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!item(u"drawerRows"_s));
        QTest::qWait(100);
        QCOMPARE(Navigator::instance().depth(), depth);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(Navigator::instance().depth(), depth - 1);
    }

    // While the loading dialog shows, Escape leaves the page where it is.
    void backWaitsForTheLoadingDialog()
    {
        ServiceTestEnvironment env;
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        Navigator::instance().pushNamed(u"/support"_s);
        QTRY_COMPARE(Navigator::instance().depth(), 2);
        waitStill();
        DBHelper::loadingDialog().show();
        QTRY_VERIFY_WITH_TIMEOUT(shownPopup(u"loadingDialog"_s) && MessageHost::instance().isLoadingVisible(), settleLimitMs);
        QTest::keyClick(window, Qt::Key_Escape);
        QTest::qWait(100);
        QCOMPARE(Navigator::instance().depth(), 2);
        DBHelper::loadingDialog().hide();
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(Navigator::instance().depth(), 1);
    }

    // The location sheet closes when dragged down by its handle, picking
    // nothing; a short pull springs back.
    void locationSheetClosesOnADragDown()
    {
        ServiceTestEnvironment env;
        useLanguage(env, u"en"_s);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        QTRY_VERIFY(item(u"findTicketPage"_s));
        click(u"fromField"_s);
        QTRY_VERIFY(item(u"locationRow0"_s));
        waitStill();
        auto form = ControllerRegistry::instance().find<FindTicketController>();
        QPointer<QObject> sheet = shownPopup(u"searchLocationSheet"_s);
        QVERIFY(sheet);
        QQuickItem *panel = item(u"locationSearchField"_s);
        QVERIFY(panel);
        // Just above the search field: the sheet's title row, which takes no press itself.
        const QPoint start = panel->mapToScene(QPointF(panel->width() / 2, -12)).toPoint();
        const auto pull = [this, start](int distance) {
            QTest::mousePress(window, Qt::LeftButton, {}, start);
            for (int step = 1; step <= 10; ++step)
                QTest::mouseMove(window, start + QPoint(0, distance * step / 10), 16);
        };
        const auto letGo = [this, start](int distance) {
            QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(0, distance), 16);
        };
        // A short pull moves the sheet with the finger and springs back.
        pull(40);
        QTRY_VERIFY(sheet->property("dragOffset").toReal() > 20);
        letGo(40);
        QTRY_COMPARE(sheet->property("dragOffset").toReal(), 0.0);
        QVERIFY(sheet->property("visible").toBool());
        QVERIFY(item(u"locationRow0"_s));
        QCOMPARE(Navigator::instance().top()->kind, Navigator::Kind::Sheet);
        // A long one closes it, picking nothing.
        pull(window->height() / 3);
        letGo(window->height() / 3);
        QTRY_COMPARE(Navigator::instance().top()->kind, Navigator::Kind::Page);
        QTRY_VERIFY_WITH_TIMEOUT(!shownPopup(u"searchLocationSheet"_s), settleLimitMs);
        QCOMPARE(form ? form->fromName() : QString(), QString());
    }

    // Every dialog and sheet of the app opens and closes without a warning.
    void everyDialogAndSheetOpensWithoutWarnings_data() { languages_data(); }
    void everyDialogAndSheetOpensWithoutWarnings()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        useLanguage(env, language);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        QTRY_VERIFY(item(u"findTicketPage"_s));
        waitStill();
        const auto closeTop = [this] {
            Navigator::instance().back();
            QTRY_COMPARE(Navigator::instance().top()->kind, Navigator::Kind::Page);
            // The closing popup's dimmed area takes taps until it has faded.
            waitStill();
        };

        const auto dialogShows = [this] {
            QTRY_COMPARE(Navigator::instance().top()->kind, Navigator::Kind::Dialog);
            waitStill();
        };

        CtmAlertDialog::showConfirmationDialog(u"Update Language"_s, u"Are you sure?"_s, u"Yes"_s, [] {});
        dialogShows();
        closeTop();
        CtmAlertDialog::showInfoDialog(u"Sent"_s, u"Line one\nLine two"_s);
        dialogShows();
        closeTop();
        CtmAlertDialog::bioMetricDialog([] {}, [] {});
        dialogShows();
        closeTop();
        ThemeHelper::instance().showAlartDialog(u"Code sent"_s, u"Check your mail"_s);
        dialogShows();
        closeTop();
        CtmAlertDialog::successAlertDialog(u"Success"_s, u"Saved"_s);
        QTRY_VERIFY(MessageHost::instance().isSnackBarOpen());
        waitStill();
        CtmAlertDialog::fieldAlertDialog(u"Alert"_s, u"Please select the location"_s);
        QTRY_VERIFY(MessageHost::instance().isSnackBarOpen());
        waitStill();
        MessageHost::instance().closeSnackBar();
        DBHelper::loadingDialog().show();
        QTRY_VERIFY_WITH_TIMEOUT(shownPopup(u"loadingDialog"_s), settleLimitMs);
        waitStill();
        DBHelper::loadingDialog().hide();
        QTRY_VERIFY_WITH_TIMEOUT(!shownPopup(u"loadingDialog"_s), settleLimitMs);
        waitStill();

        click(u"fromField"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shownPopup(u"searchLocationSheet"_s), settleLimitMs);
        waitStill();
        closeTop();
        click(u"departDateBoxButton"_s);
        QTRY_COMPARE(Navigator::instance().top()->kind, Navigator::Kind::Dialog);
        waitStill();
        closeTop();
        click(u"drawerButton"_s);
        QTRY_VERIFY(item(u"drawerRow_language"_s));
        click(u"drawerRow_language"_s);
        QTRY_VERIFY(item(u"languageOption1"_s));
        waitStill();
        click(u"languageOption1"_s);
        QTRY_COMPARE(Navigator::instance().top()->kind, Navigator::Kind::Dialog);
        waitStill();
        closeTop();

        const auto page = openResults();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"filterBar"_s), 10000);
        click(u"filterBar"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shownPopup(u"filterSheet"_s), settleLimitMs);
        waitStill();
        closeTop();
        click(u"modifySearchButton"_s);
        QTRY_VERIFY(item(u"modifySearchPanel"_s));
        waitStill();
        closeTop();
        expectNoWarnings(u"dialogs and sheets"_s);
    }
};

QTEST_MAIN(TestScreenAccessibility)
#include "tst_screen_accessibility.moc"
