/*
 * Drives the running app with synthetic key events and checks where the keyboard focus goes and
 * what each key sets off. One app window serves every test: it is started once, each test opens
 * its own page, sheet or dialog in it, and the cleanup after each row closes these again and ends
 * the session. Each test first builds its own service environment and sets the language, then
 * opens the home page. Steps that depend on animation, loading or a reply are polled with the QTRY
 * macros, since the window only changes while the event loop runs.
 */
#include "AppScreenHarness.h"
#include "QuickItems.h"
#include "RequestRoadEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "../results/ResultsTestSupport.h"

#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "FakeCardGateway.h"
#include "services/HostedCardCheckout.h"
#include "services/HostedCardGatewayClient.h"
#include "controllers/booking/TripResultsPageState.h"
#include "controllers/online_payment_intregration/PhoneInputDialogState.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QQuickItem>
#include <QtTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace ResultsTestSupport;

// A keyboard user meets every sheet and dialog as a room of its own: it
// takes the keyboard when it opens, Tab goes round its controls and never
// to the page behind it, and Enter in a form's field does the form's own
// action; in English and Arabic.
class TestSheetKeyboard : public QObject
{
    Q_OBJECT

    AppScreenHarness app;

    // Null when no item in the window has the focus, so callers test it before asking for a name.
    QQuickItem *focused() const { return app.window->activeFocusItem(); }

    // The popup of that name, open, as the item that holds its controls.
    QQuickItem *openPopup(const QString &name) const
    {
        for (QObject *object : app.window->findChildren<QObject *>(name)) {
            // Other objects may carry the same name, and a popup that is closed or still in its
            // opening transition has "opened" false; all of these are passed over, so a caller can
            // poll until the popup is fully open.
            if (!object->inherits("QQuickPopup") || !object->property("opened").toBool())
                continue;
            // The parent of the content item is taken, not the content item itself, so that
            // controls placed beside the content within the popup count as inside it too.
            auto *content = object->property("contentItem").value<QQuickItem *>();
            return content ? content->parentItem() : nullptr;
        }
        return nullptr;
    }

    // Walks up the visual parents from the item. The scope counts as holding itself, which is why
    // a caller that wants a control inside it must also compare the two; a null item gives false,
    // so lost focus reads as being outside.
    static bool holds(const QQuickItem *scope, const QQuickItem *item)
    {
        for (const QQuickItem *up = item; up; up = up->parentItem()) {
            if (up == scope)
                return true;
        }
        return false;
    }

private slots:
    // A failure here makes Qt Test skip all the test functions, as none can run without the
    // window.
    void initTestCase() { QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)"); }

    // Runs after each data row, whether it passed or failed, so a row that stopped with a dialog
    // open does not leave it to the next one.
    void cleanup()
    {
        MessageHost::instance().hideLoading();
        MessageHost::instance().closeSnackBar();
        // Closes from the top down whatever lies above the uppermost page; the loop also ends when
        // the stack is empty and top() is null.
        while (Navigator::instance().top() && Navigator::instance().top()->kind != Navigator::Kind::Page)
            Navigator::instance().close(Navigator::instance().topEntryId());
        // Waits for the closing popups to finish before the pages and controllers they may still
        // use are cleared away.
        QTRY_VERIFY(popupsStill(app.window));
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
        // Rows store a token directly or by signing in; it must not carry over into a test that
        // expects to start signed out, such as the sign-in one.
        DBHelper::object.logout();
    }

    void cleanupTestCase() { app.stop(); }

    void tabStaysInsideTheSheet_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("sheet");
        // Three sheets in two languages make six rows. The first two openers are full object
        // names, while "ticketCancel_" is only a prefix, completed in the test once the bookings
        // are shown.
        for (const auto &[row, language] : {std::pair{"English", u"en"_s}, std::pair{"Arabic", u"ar"_s}}) {
            QTest::addRow("filters, %s", row) << language << u"filterBar"_s << u"filterSheet"_s;
            QTest::addRow("modify search, %s", row) << language << u"modifySearchButton"_s << u"modifySearchOverlay"_s;
            QTest::addRow("cancel ticket, %s", row) << language << u"ticketCancel_"_s << u"ticketCancellationSheet"_s;
        }
    }
    void tabStaysInsideTheSheet()
    {
        QFETCH(QString, language);
        QFETCH(QString, opener);
        QFETCH(QString, sheet);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        // Stored before the home page opens, so the pages that follow are built with a session
        // already there.
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        QVERIFY(app.openHome());
        if (opener == u"ticketCancel_"_s) {
            Navigator::instance().push({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
            QTRY_VERIFY_WITH_TIMEOUT(app.item(u"ticketCard_BK-1003"_s), 15000);
            QString cancel;
            // Depth-first search that keeps the first visible match in tree order: once a name is
            // found, the remaining calls return at once, and hidden branches are not entered.
            std::function<void(QQuickItem *)> look = [&](QQuickItem *at) {
                if (!at->isVisible() || !cancel.isEmpty())
                    return;
                if (at->objectName().startsWith(opener))
                    cancel = at->objectName();
                for (QQuickItem *child : at->childItems())
                    look(child);
            };
            // The comma expression repeats the search on each poll, because the buttons may appear
            // later than the card waited for above. The inner parentheses keep the macro from
            // reading the comma as an argument separator.
            QTRY_VERIFY((look(app.window->contentItem()), !cancel.isEmpty()));
            opener = cancel;
        } else {
            QVERIFY(openSampleResults());
            QTRY_VERIFY_WITH_TIMEOUT(app.item(u"tripCard0"_s), 15000);
        }
        QVERIFY(app.click(opener));
        QQuickItem *room = nullptr;
        // The assignment is part of the polled condition, so room holds the popup's item as soon
        // as it is open and stays valid for the focus checks below.
        QTRY_VERIFY_WITH_TIMEOUT((room = openPopup(sheet)) != nullptr, 15000);
        QVERIFY(app.still());
        // Opened (and loaded, where it loads first): the keyboard is on one
        // of its controls, not on the sheet itself.
        QTRY_VERIFY2_WITH_TIMEOUT(holds(room, focused()) && focused() != room,
                                  qPrintable(focused() ? focused()->objectName() : u"none"_s), 15000);
        QVERIFY(app.shoot(u"sheet-"_s + sheet + u"-"_s + language));
        QStringList reached;
        // The focus is checked after every single press, so a step outside is caught at once and
        // the message lists the path that led there. A null focus fails the same check, so the
        // name can be read afterwards without another test.
        for (int step = 0; step < 40; ++step) {
            QTest::keyClick(app.window, Qt::Key_Tab);
            QVERIFY2(holds(room, focused()),
                     qPrintable(u"Tab left the sheet for "_s + (focused() ? focused()->objectName() : u"none"_s)
                                + u" after "_s + reached.join(u", "_s)));
            reached << focused()->objectName();
        }
        // Goes backwards from wherever the fortieth Tab ended. Qt reports Shift+Tab as Key_Backtab
        // with the Shift modifier, so both are given.
        for (int step = 0; step < 10; ++step) {
            QTest::keyClick(app.window, Qt::Key_Backtab, Qt::ShiftModifier);
            QVERIFY(holds(room, focused()));
        }
        // Escape closes it as Back does, and the page has the keyboard again.
        QTest::keyClick(app.window, Qt::Key_Escape);
        QTRY_VERIFY(!openPopup(sheet));
    }

    // Enter in the wallet number's field presses the dialog's Continue, as a
    // tap does, and opens nothing else.
    void enterInADialogPressesItsDefaultButton_data() { AppScreenHarness::languageRows(); }
    void enterInADialogPressesItsDefaultButton()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        QVERIFY(app.openHome());
        auto state = std::make_shared<PhoneInputDialogState>();
        state->setArabic(language == u"ar"_s);
        QString continued;
        bool cancelled = false;
        CtmAlertDialog::Button cancel;
        cancel.label = state->cancelText();
        cancel.style = CtmAlertDialog::Button::Style::Outlined;
        cancel.action = [&cancelled] { cancelled = true; };
        CtmAlertDialog::Button proceed;
        proceed.label = state->continueText();
        // The closure holds its own shared reference to the state, so the typed number can still
        // be read when the button acts. The strings and flags it reports to are locals of this
        // test.
        proceed.action = [&continued, state] { continued = state->typed(); };
        CtmAlertDialog::showCustomDialog({cancel, proceed}, QUrl(u"qrc:/qml/pages/check_out/PhoneInputDialog.qml"_s),
                                         {{u"dialogState"_s, QVariant::fromValue<QObject *>(state.get())}},
                                         state->title());
        // The dialog's arguments carry only a raw pointer, which keeps nothing alive; the shared
        // state is therefore handed over separately, after the dialog is shown and on top.
        Navigator::instance().retainForTop(state);
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"phoneInputField"_s), 10000);
        QVERIFY(app.still());
        // The keys typed next are sent without naming a field, so they reach the number's field
        // only if the dialog has already put the focus there.
        QTRY_COMPARE(focused() ? focused()->objectName() : QString(), u"phoneInputField"_s);
        app.typeKeys(u"01012345678"_s);
        QTest::keyClick(app.window, Qt::Key_Return);
        QVERIFY(app.shoot(u"phone-dialog-"_s + language));
        QTRY_COMPARE(continued, u"01012345678"_s);
        QVERIFY(!cancelled);
        QVERIFY(!MessageHost::instance().isLoadingVisible());
    }

    // Escape on the card gateway's page asks as the check-out's back does,
    // and the order is cancelled only on Yes; Enter in the card form pays.
    void escapeOnTheCardPageAsks()
    {
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"en"_s));
        QVERIFY(app.openHome());
        HostedCardGatewayClient client;
        client.initialize({QUrl(env.service().origin() + u"gateway"_s), QString::fromLatin1(FakeCardGateway::samplePublicKey),
                           QString::fromLatin1(FakeCardGateway::samplePassword)});
        // Empty until the checkout calls back, which lets the test tell "not finished yet" from a
        // finished payment, whether that succeeded or failed.
        std::optional<CardGatewayOutcome> outcome;
        const nlohmann::ordered_json options = {{"amount", 395}, {"currency", "EGP"}, {"language", "en"},
                                                {"merchantReferenceId", "QNkeys1"}};
        client.startCardCheckout(options, [&outcome](CardGatewayOutcome o) { outcome = std::move(o); });
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"cardNumberField"_s), 15000);
        QVERIFY(app.still());
        QTRY_COMPARE(focused() ? focused()->objectName() : QString(), u"cardNumberField"_s);

        QTest::keyClick(app.window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"ctmDialogFrame"_s), 10000);
        QCOMPARE(app.text(u"ctmDialogTitle"_s), CtmStrings::keyPaymentCancelTitle());
        QVERIFY(app.still());
        // Escape again is No: the dialog goes, the page and its order stay.
        QTest::keyClick(app.window, Qt::Key_Escape);
        QTRY_VERIFY(!app.item(u"ctmDialogFrame"_s));
        QVERIFY(app.still());
        QVERIFY(app.item(u"cardNumberField"_s));
        QVERIFY(!outcome);
        QCOMPARE(env.service().gateway().orders().constFirst().status, FakeCardGateway::Status::Initiated);

        // Enter in the card form pays: the 3-D Secure step comes, where
        // Enter confirms the code.
        QVERIFY(app.type(u"cardNumberField"_s, u"4111 1111 1111 1111"_s));
        QVERIFY(app.type(u"cardExpiryMonthField"_s, u"12"_s));
        // Two years ahead keeps the card unexpired whenever the test runs: in 2030 it types 2032,
        // with month 12.
        QVERIFY(app.type(u"cardExpiryYearField"_s, QString::number(QDate::currentDate().year() + 2)));
        QVERIFY(app.type(u"cardCvcField"_s, u"123"_s));
        // The key goes to the window and so to the focused item, which is the security code typed
        // last; no pay button is touched.
        QTest::keyClick(app.window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"challengeCodeField"_s), 15000);
        QVERIFY(app.type(u"challengeCodeField"_s, u"123456"_s));
        QTest::keyClick(app.window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 15000);
        QVERIFY(!outcome->failed());
    }

    // What a screen reader is told of the choices shown: the current tab and
    // the departure's day chip are selected (the others not), and a
    // booking's Cancel says which booking; read after the reader connected,
    // as it happens when one starts while the app runs.
    void choicesAndCancelButtonsForAReader_data() { AppScreenHarness::languageRows(); }
    void choicesAndCancelButtonsForAReader()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        QVERIFY(app.openHome());
        QTRY_VERIFY(app.item(u"todayChip"_s) && app.item(u"bottomTab_home"_s));
        QVERIFY(app.settled());
        QAccessible::setActive(true);
        // True only for an item that is both selectable and selected; one that has no accessible
        // interface counts as not selected.
        const auto selected = [this](const QString &name) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(app.item(name));
            return iface && iface->state().selectable && iface->state().selected;
        };
        QVERIFY(selected(u"bottomTab_home"_s));
        QVERIFY(!selected(u"bottomTab_profile"_s));
        QVERIFY(selected(u"todayChip"_s));
        QVERIFY(!selected(u"tomorrowChip"_s));
        QVERIFY(app.click(u"tomorrowChip"_s));
        // The new choice is waited for first; the old chip must then already be unselected, so the
        // two are never both reported as chosen.
        QTRY_VERIFY(selected(u"tomorrowChip"_s));
        QVERIFY(!selected(u"todayChip"_s));

        Navigator::instance().push({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"ticketCard_BK-1003"_s), 15000);
        QVERIFY(app.settled());
        QString cancel;
        std::function<void(QQuickItem *)> look = [&](QQuickItem *at) {
            if (!at->isVisible() || !cancel.isEmpty())
                return;
            if (at->objectName().startsWith(u"ticketCancel_"_s))
                cancel = at->objectName();
            for (QQuickItem *child : at->childItems())
                look(child);
        };
        QTRY_VERIFY((look(app.window->contentItem()), !cancel.isEmpty()));
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(app.item(cancel));
        QVERIFY(button);
        // What follows the prefix is the booking's number: "ticketCancel_BK-1003" would give
        // "BK-1003".
        const QString booking = cancel.mid(QStringLiteral("ticketCancel_").size());
        QCOMPARE(button->text(QAccessible::Name), CtmStrings::keyCancelBookingNamed().arg(booking));
        // Not implied by the comparison above: if a translation had no place marker, arg() would
        // leave both sides equal but without the booking's number.
        QVERIFY(button->text(QAccessible::Name).contains(booking));
    }

    // The sign-in form: Enter in the password field signs in.
    void enterSignsIn()
    {
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"en"_s));
        QVERIFY(app.openHome());
        Navigator::instance().push({QUrl(u"qrc:/qml/pages/authentication/LoginPage.qml"_s), {}});
        QVERIFY(app.type(u"identifierField"_s, u"passenger@example.com"_s));
        QVERIFY(app.type(u"passwordField"_s, u"secret123"_s));
        QTest::keyClick(app.window, Qt::Key_Return);
        // Exactly one request is expected for one press of Enter. The token is stored only after
        // the reply has been handled, so it gets a wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(env.service().requestsTo(u"passangers/login"_s).size(), 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(DBHelper::getToken().has_value(), 15000);
    }
};

QTEST_MAIN(TestSheetKeyboard)
#include "tst_sheet_keyboard.moc"
