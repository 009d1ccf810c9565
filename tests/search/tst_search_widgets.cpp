/*
 * Checks the parts around the search page without opening a window: the text of a recent route,
 * date formatting, the header outline, and the side menu with its navigation and logout. Each
 * case, and each row of a data-driven one, gets a new service environment and a route stack
 * holding only the home route. The menu cases set the session through DBHelper, activate rows or
 * press dialog buttons, and read the result from the navigator, the controllers and the message
 * history. Tokens and saved sign-ins are written or removed asynchronously, so those steps wait
 * for their callback.
 */
#include "ServiceTestEnvironment.h"

#include "RouteGenerator.h"
#include "Utils/DateHelper.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmColors.h"
#include "common/CtmStrings.h"
#include "common/UserPreferences.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/RecentSearches.h"
#include "controllers/widgets/CustomDrawerWidget.h"
#include "controllers/widgets/ShapeClipper.h"
#include "local_store/DBHelper.h"
#include "models/Offer.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/SecureStore.h"

#include <QFont>
#include <QTextLayout>
#include <QtTest>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Keeps the order of the rows, so comparing the lists checks the order of the menu as well as its
// content.
QStringList titlesOf(const QList<CustomDrawerWidget::Row> &rows)
{
    QStringList titles;
    for (const auto &row : rows)
        titles << row.title;
    return titles;
}

MemorySecureStore &secureStore()
{
    // The cast is not checked at run time, so this may be called only while the platform's store
    // really is a MemorySecureStore.
    return static_cast<MemorySecureStore &>(Platform::secureStore());
}
} // namespace

// The date helper, the header's wave outline and the side menu.
class TestSearchWidgets : public QObject
{
    Q_OBJECT
    std::unique_ptr<ServiceTestEnvironment> env;

private slots:
    // The route of a recent search's row, laid out as a label lays it out: the place left
    // from starts the line (the right end in Arabic), the arrow sits between
    // the two places and points at the destination, whatever script each
    // place is written in.
    void routeReadsInTheTripsDirection_data()
    {
        // QFETCH finds a column by this name and type, so both must match the variables fetched in
        // the test.
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        const QString cairo = u"القاهرة"_s;
        const QString alexandria = u"الإسكندرية"_s;
        QTest::newRow("English, Latin names") << false << u"Cairo"_s << u"Alexandria"_s;
        QTest::newRow("English, Arabic names") << false << cairo << alexandria;
        QTest::newRow("English, Arabic then Latin") << false << cairo << u"Alexandria"_s;
        QTest::newRow("Arabic, Arabic names") << true << cairo << alexandria;
        QTest::newRow("Arabic, Latin names") << true << u"Cairo"_s << u"Alexandria"_s;
        QTest::newRow("Arabic, Latin then Arabic") << true << u"Cairo"_s << alexandria;
        // Digits have only a weak direction in the Unicode bidi algorithm and take their place
        // from the text around them. Here the 6 of the departure sits next to the arrow, where a
        // wrong order would show.
        QTest::newRow("Arabic, names with digits") << true << u"Stand 6"_s << u"Gate 12"_s;
    }
    void routeReadsInTheTripsDirection()
    {
        QFETCH(bool, rightToLeft);
        QFETCH(QString, from);
        QFETCH(QString, to);
        const QString route = RecentSearches::routeText(from, to, rightToLeft);
        const QString arrow = rightToLeft ? u"←"_s : u"→"_s;
        QVERIFY(route.contains(arrow) && !route.contains(rightToLeft ? u"→"_s : u"←"_s));

        QTextLayout layout(route, QFont(u"Noto Sans"_s, 14));
        QTextOption option;
        // Auto takes the direction from the text itself, as nothing else tells the layout which
        // way to run. In the Arabic rows with a Latin departure, the route text must therefore
        // bring its own right-to-left direction.
        option.setTextDirection(Qt::LayoutDirectionAuto);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Wide enough for the whole route on one line; the length check below confirms that
        // nothing wrapped, since positions on different lines could not be compared.
        line.setLineWidth(2000);
        layout.endLayout();
        QVERIFY(line.isValid());
        QCOMPARE(line.textLength(), int(route.size()));
        // The middle of each part, from its two cursor edges.
        const auto middle = [&](const QString &part) {
            const int start = int(route.indexOf(part));
            // A failing QVERIFY2 runs a bare `return;`, which does not compile in a lambda that
            // returns a number, so it gets a lambda of its own.
            [&] { QVERIFY2(start >= 0, qPrintable(part)); }();
            // In right-to-left text the start edge lies to the right of the end edge, but the mean
            // is the same: edges 10 and 50 give 30 in either order.
            return (line.cursorToX(start) + line.cursorToX(start + int(part.size()))) / 2;
        };
        const qreal fromX = middle(from);
        const qreal arrowX = middle(arrow);
        const qreal toX = middle(to);
        if (rightToLeft) {
            QVERIFY2(fromX > arrowX && arrowX > toX, qPrintable(u"%1 | %2 | %3"_s.arg(fromX).arg(arrowX).arg(toX)));
            // Shows that the line as a whole runs right to left, not just that its three parts
            // happen to be in that order: the cursor before the first character is at the right
            // end.
            QVERIFY(line.cursorToX(0) > line.cursorToX(int(route.size())));
        } else {
            QVERIFY2(fromX < arrowX && arrowX < toX, qPrintable(u"%1 | %2 | %3"_s.arg(fromX).arg(arrowX).arg(toX)));
        }
    }

    void init()
    {
        // The navigator is a single shared object, so its stack is replaced here; pages opened by
        // an earlier case would otherwise show up in the route names.
        env = std::make_unique<ServiceTestEnvironment>();
        Navigator::instance().setRouteResolver(&RouteGenerator::generatorRoute);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
    }
    void cleanup()
    {
        // Qt Test calls cleanup() after a failed case too, so a case that switches to Arabic and
        // stops early does not pass the language on.
        AppGlobals::setCurrentLanguageCode(u"en"_s);
        AppLocale::apply(u"en"_s);
        env.reset();
    }

    void formatDateOrTimeAgo_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date") << u"2024-03-05"_s << u"05/03/2024"_s;
        QTest::newRow("date and time") << u"2024-03-05 18:30:00"_s << u"05/03/2024"_s;
        QTest::newRow("T and fraction") << u"2024-03-05T18:30:00.123456"_s << u"05/03/2024"_s;
        QTest::newRow("old dates too") << u"1999-12-31"_s << u"31/12/1999"_s;
        // Zoned values keep their UTC day.
        QTest::newRow("UTC late evening") << u"2024-03-05T23:30:00Z"_s << u"05/03/2024"_s;
        // 01:00 at +02:00 is 23:00 UTC on the day before, so 6 March is shown as 05/03/2024.
        QTest::newRow("offset moves to UTC") << u"2024-03-06T01:00:00+02:00"_s << u"05/03/2024"_s;
        QTest::newRow("not a date") << u"yesterday"_s << QString();
        // February 2024 has 29 days. The 30th is refused and not carried over to 1 March.
        QTest::newRow("impossible day") << u"2024-02-30"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void formatDateOrTimeAgo()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // No row expects relative wording: a readable date gives day/month/year, and anything else
        // gives an empty string, not the input text.
        QCOMPARE(DateHelper::formatDateOrTimeAgo(text), expected);
    }

    void datesShownAndSent()
    {
        const QDate date(2025, 3, 7);
        QCOMPARE(DateHelper::displayDate(date, u"en"_s), u"07 Mar, 2025"_s);
        const QString arabic = DateHelper::displayDate(date, u"ar"_s);
        QVERIFY2(arabic.contains(u"مارس"_s), qPrintable(arabic));
        QVERIFY2(!arabic.contains(u'7'), qPrintable(arabic));
        // Switched before the request formats are checked, to show that what is sent keeps Western
        // digits while the app runs in Arabic.
        AppLocale::apply(u"ar"_s);
        QCOMPARE(DateHelper::requestDate(date), u"2025-03-07"_s);
        QCOMPARE(DateHelper::fullDateTimeText(date.startOfDay()), u"2025-03-07 00:00:00.000"_s);
        // Each part is padded to a fixed width: 5 minutes become 05, 9 seconds 09 and 42
        // milliseconds 042.
        QCOMPARE(DateHelper::fullDateTimeText(QDateTime(date, QTime(14, 5, 9, 42))), u"2025-03-07 14:05:09.042"_s);
        QCOMPARE(DateHelper::parseRequestDate(u"2025-03-07"_s), std::optional<QDate>(date));
        // Only the order used in requests is read back. The displayed day/month/year form gives an
        // empty optional, not a date with its parts swapped.
        QVERIFY(!DateHelper::parseRequestDate(u"07/03/2025"_s));
        // The language passed in decides the digits, not the applied locale: "17" stays Western
        // below although Arabic is still active.
        QCOMPARE(DateHelper::instance().dayNumber(7, u"ar"_s), u"٧"_s);
        QCOMPARE(DateHelper::instance().dayNumber(17, u"en"_s), u"17"_s);
    }

    // The bottom layer ends on the right at h - 18, the others at h - 20;
    // on the left every layer ends 20 above the box's bottom.
    void headerWaves()
    {
        const qreal w = 400, h = 250;
        const auto layers = ShapeClipper::headerLayers(w, h);
        // For a height of 250 these are 232, 230 and 230.
        const qreal rightEnds[] = {h - 18, h - 20, h - 20};
        for (int i = 0; i < 3; ++i) {
            const QPainterPath path = ShapeClipper::getClip({w, h}, layers[std::size_t(i)]);
            QCOMPARE(path.elementAt(0).x, 0.0);
            QCOMPARE(path.elementAt(0).y, 0.0);
            QCOMPARE(path.elementAt(1).y, h - 20);
            // The second curve's end point, then the top-right corner.
            const int n = path.elementCount();
            // QPainterPath stores each quadratic curve as a cubic one with three elements. The
            // start, the left edge, two curves, the top-right corner and the closing line make 1 +
            // 1 + 6 + 1 + 1 = 10, so n - 3 = 7 is the end of the second curve and n - 2 = 8 the
            // corner.
            QCOMPARE(QPointF(path.elementAt(n - 3)), QPointF(w, rightEnds[i]));
            QCOMPARE(QPointF(path.elementAt(n - 2)), QPointF(w, 0));
        }
        // The same numbers as text for layer 0: the left edge ends at 250 - 20 = 230 and the right
        // one at 250 - 18 = 232.
        QCOMPARE(ShapeClipper::instance().svgPath(400, 250, 400, 250, 0),
                 u"M 0 0 L 0 230.00 Q 80.00 250.00 200.00 190.00 Q 320.00 270.00 400.00 232.00 L 400.00 0 Z"_s);
        // The layers are numbered 0 to 2; an index past the end gives an empty path text and does
        // not read outside the list.
        QVERIFY(ShapeClipper::instance().svgPath(400, 250, 400, 250, 3).isEmpty());
    }

    void drawerRows_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("signed out") << false
                                    << QStringList{u"Home"_s,  u"Login"_s,          u"Offers"_s,
                                                   u"Language"_s, u"About"_s,       u"Privacy Policy"_s,
                                                   u"Cookies"_s,  u"Terms"_s,       u"FAQ Question"_s};
        // Signing in swaps Login for Booking History and adds Notifications and three account rows
        // at the end: 9 - 1 + 1 + 1 + 3 = 13, the count that drawerFollowsTheSession() relies on.
        QTest::newRow("signed in") << true
                                   << QStringList{u"Home"_s,         u"Booking History"_s, u"Offers"_s,
                                                  u"Notifications"_s, u"Language"_s,       u"About"_s,
                                                  u"Privacy Policy"_s, u"Cookies"_s,       u"Terms"_s,
                                                  u"FAQ Question"_s,  u"Change Password"_s, u"Delete Account"_s,
                                                  u"Logout"_s};
    }
    void drawerRows()
    {
        QFETCH(bool, signedIn);
        QFETCH(QStringList, titles);
        QCOMPARE(titlesOf(CustomDrawerWidget::rowsFor(signedIn)), titles);
        // Only the sign-in row closes the menu first.
        for (const auto &row : CustomDrawerWidget::rowsFor(signedIn))
            QCOMPARE(row.closesDrawer, row.item == CustomDrawerWidget::Item::Login);
    }

    // The menu reads the sign-in state again when it opens; an empty token
    // counts as signed in.
    void drawerFollowsTheSession()
    {
        CustomDrawerWidget menu;
        QVERIFY(!menu.signedIn());
        QCOMPARE(menu.rowsModel().size(), 9);
        DBHelper::setStore(QString());
        // Still the signed-out rows: the menu keeps the state it has read until refresh() is
        // called, so storing a token does not change a menu that already exists.
        QCOMPARE(menu.rowsModel().size(), 9);
        menu.refresh();
        QVERIFY(menu.signedIn());
        QCOMPARE(menu.rowsModel().size(), 13);

        AppGlobals::setAppDisplayName(u"Nile Bus"_s);
        menu.refresh();
        QCOMPARE(menu.displayName(), u"Nile Bus"_s);
        QVERIFY(menu.versionText().startsWith(u"Nile Bus v"_s));
        QVERIFY(menu.rightsText().endsWith(u"All Right Reserved"_s));
    }

    void drawerNavigates_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("expectedTop");
        // Home is pushed like any other page, so the stack then holds the home route twice.
        QTest::newRow("home again") << u"home"_s << u"/find_ticket"_s;
        QTest::newRow("login") << u"login"_s << u"/login"_s;
        // Nobody is signed in during these rows. activate() goes by the row's key and opens this
        // page even though the signed-out menu does not list it.
        QTest::newRow("history, directly") << u"bookingHistory"_s << u"BookingHistoryPage"_s;
        QTest::newRow("offers") << u"offers"_s << u"OfferPage"_s;
        QTest::newRow("language") << u"language"_s << u"LanguageSelectionScreen"_s;
        QTest::newRow("about") << u"about"_s << u"/about_us"_s;
        QTest::newRow("policy") << u"policy"_s << u"/policy"_s;
        QTest::newRow("cookies") << u"cookies"_s << u"/cookies"_s;
        QTest::newRow("terms") << u"terms"_s << u"/terms_and_condition"_s;
        QTest::newRow("questions") << u"faqQuestion"_s << u"/company_question"_s;
        QTest::newRow("password") << u"changePassword"_s << u"ChangePasswordPage"_s;
        QTest::newRow("delete account") << u"deleteAccount"_s << u"/delete-account"_s;
    }
    void drawerNavigates()
    {
        QFETCH(QString, row);
        QFETCH(QString, expectedTop);
        CustomDrawerWidget menu;
        menu.activate(row);
        QCOMPARE(Navigator::instance().routeNames(), (QStringList{u"/find_ticket"_s, expectedTop}));
    }

    void notificationsNeedTheTokenStill()
    {
        // Stored before the menu is made, because the menu reads the sign-in state when it is
        // constructed.
        DBHelper::setStore(u"session-abc"_s);
        CustomDrawerWidget menu;
        menu.activate(u"notifications"_s);
        QCOMPARE(Navigator::instance().currentRoute(), u"NotificationList"_s);

        Navigator::instance().pop();
        bool out = false;
        DBHelper::object.logout([&out](const QString &) { out = true; });
        // The callback writes to a local variable, and the token must be gone before the next tap,
        // so the case waits here.
        QTRY_VERIFY(out);
        // The menu was built signed in; the tap finds no token now.
        menu.activate(u"notifications"_s);
        // The sign-in page replaces the whole stack, home included; it is not pushed on top.
        QCOMPARE(Navigator::instance().routeNames(), QStringList{u"LoginPage"_s});
        QCOMPARE(Navigator::instance().top()->screen.properties.value(u"backFlag"_s), QVariant(true));
    }

    void logoutAsksFirst()
    {
        DBHelper::setStore(u"session-abc"_s);
        // The returned number identifies the dialog; the calls below use it to read what is shown
        // and to press a button by its index.
        const int dialog = CustomDrawerWidget::confirmLogout();
        const QVariantMap shown = CtmAlertDialog::shownDialog(dialog);
        QCOMPARE(shown.value(u"title"_s).toString(), u"Logout"_s);
        QCOMPARE(shown.value(u"message"_s).toString(), u"Are you sure you want to logout?"_s);
        QVERIFY(CtmAlertDialog::pressButton(dialog, 0)); // "No"
        // Runs whatever the button press may have queued, so that a logout started by mistake
        // would show in the two checks below.
        QCoreApplication::processEvents();
        QVERIFY(DBHelper::getToken());
        QCOMPARE(Navigator::instance().currentRoute(), u"/find_ticket"_s);
    }

    void logoutEndsTheSession_data()
    {
        QTest::addColumn<QString>("secureStoreFailure");
        QTest::newRow("stores work") << QString();
        QTest::newRow("secure store fails") << u"locked"_s;
    }
    void logoutEndsTheSession()
    {
        QFETCH(QString, secureStoreFailure);
        auto &registry = ControllerRegistry::instance();
        // Both controllers are registered so that logout can find them, and the pointers are kept
        // here so that their fields can be read afterwards.
        auto booking = registry.put(std::make_shared<BookingController>());
        auto form = registry.put(std::make_shared<FindTicketController>());
        // Lets work queued by the registration finish before the values are set, so that it cannot
        // change them later.
        QCoreApplication::processEvents();
        Offer offer;
        offer.code = u"SUMMER10"_s;
        booking->setSelectedOffer(offer);
        booking->setJourneyDate(u"2025-03-07 00:00:00.000"_s);
        form->setFromLocation(u"1"_s, u"Cairo"_s);
        DBHelper::setStore(u"session-abc"_s);
        bool saved = false;
        UserPreferences::saveUser(u"a@b.c"_s, u"pw"_s, [&saved](const QString &) { saved = true; });
        QTRY_VERIFY(saved);
        UserPreferences::saveUserID(u"42"_s);
        // Biometric sign-in on: the kept sign-in is the one to remove.
        bool optedIn = false;
        UserPreferences::setBioMetricsAvailable(u"true"_s, [&optedIn](const QString &) { optedIn = true; });
        QTRY_VERIFY(optedIn);
        // Set only after both writes have finished; earlier it would make the preparation fail and
        // not the logout.
        secureStore().failWith = secureStoreFailure;

        const int dialog = CustomDrawerWidget::confirmLogout();
        QVERIFY(CtmAlertDialog::pressButton(dialog, 1));
        // Logout finishes asynchronously, so the route is waited for. Both data rows expect it: a
        // secure store that fails must not keep the user signed in.
        QTRY_COMPARE(Navigator::instance().routeNames(), QStringList{u"/login"_s});
        QVERIFY(!DBHelper::getToken());
        QVERIFY(!booking->selectedOffer());
        // The cleared journey date is this literal placeholder text, neither empty nor a date, so
        // code that reads the field has to expect it.
        QCOMPARE(booking->journeyDate(), u"dd/MM/yyyy"_s);
        QCOMPARE(form->fromName(), QString());
        // Logout resets the controllers' contents but leaves them registered, so objects that
        // already hold them keep working with the same instances.
        QVERIFY(registry.isRegistered<BookingController>());
        // The user id and the language stay.
        QCOMPARE(Platform::preferences().getString(u"uId"_s), std::optional<QString>(u"42"_s));
        // Checked only when the store works; with the failure switched on, entries may still be
        // there, and the message below is what the user gets.
        if (secureStoreFailure.isEmpty())
            QVERIFY(secureStore().values.isEmpty());
        // A failure to clear the kept sign-in is told, over the sign-in page.
        const auto &bars = MessageHost::instance().snackBarHistory();
        const bool told = std::any_of(bars.begin(), bars.end(), [](const MessageHost::SnackBar &bar) {
            return bar.message == CtmStrings::keySavedSignInNotRemoved();
        });
        // Checked in both directions: the message must appear when removal failed and must not
        // appear when it worked.
        QCOMPARE(told, !secureStoreFailure.isEmpty());
        if (told) {
            QCOMPARE(bars.constLast().title, CtmStrings::alert());
            QCOMPARE(bars.constLast().background, CtmColors::appRedColor());
        }
        // Signed out, the menu offers sign-in again.
        CustomDrawerWidget menu;
        QVERIFY(!menu.signedIn());
    }
};

QTEST_MAIN(TestSearchWidgets)
#include "tst_search_widgets.moc"
