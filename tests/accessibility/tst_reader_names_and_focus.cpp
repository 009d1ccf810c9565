/*
 * Drives the application in a real window and checks what assistive technology and the Tab key
 * meet there. Each data row sets up a service environment, picks a language, opens the home page,
 * brings up one screen or popup, and then reads Qt's accessibility interfaces or the window's
 * focus item. The harness and its window are started once and shared by the rows, so cleanup() has
 * to unwind popups, pages, controllers and the login between them. Order matters within a row: the
 * language, and where used the login token, are set before the home page opens, and the screen
 * must settle before it is read.
 */
#include "AccessibilityWalk.h"
#include "AppScreenHarness.h"
#include "QuickItems.h"
#include "RequestRoadEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "../results/ResultsTestSupport.h"

#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "controllers/auth/PasswordRecoveryState.h"
#include "controllers/booking/TripResultsPageState.h"
#include "controllers/languages/LanguageController.h"
#include "controllers/online_payment_intregration/PhoneInputDialogState.h"
#include "controllers/profile/EditProfileScreenState.h"
#include "platform/PaymentSheetSession.h"
#include "controllers/tickets/TicketInvoiceState.h"
#include "models/BookingHistoryModel.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/TabOrder.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QtTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {
// A paid booking as the service lists it, with two seats of a class.
BookingHistoryModel paidBooking()
{
    // The ticket viewer test quotes these values after formatting, so the two change together:
    // "2025-03-10" is expected as 10-03-2025, "240.00" as EGP 240.00, and the two seatwithClass
    // entries as "A1 (VIP), A2 (VIP)". The amounts agree with one another: 250.00 less 10 is
    // 240.00.
    return BookingHistoryModel::fromJson({{"id", "1001"},
                                          {"booking_id", "BK-1001"},
                                          {"pick_location_name", "Cairo"},
                                          {"drop_location_name", "Alexandria"},
                                          {"pick_stand_name", "Ramses"},
                                          {"pick_stand_time", "8:30 AM"},
                                          {"drop_stand_name", "Sidi Gaber"},
                                          {"drop_stand_time", "11:30 AM"},
                                          {"price", "250.00"},
                                          {"discount", "10"},
                                          {"paidamount", "240.00"},
                                          {"seatnumber", "A1, A2"},
                                          {"totalseat", "2"},
                                          {"journeydata", "2025-03-10"},
                                          {"payment_status", "paid"},
                                          {"booking_date", "2025-03-09 14:05:00"},
                                          {"company_name", "Nile Express"},
                                          {"fullName", "Mona Adel"},
                                          {"mobile", "01001234567"},
                                          {"seatwithClass", Json::array({{{"seatnumber", "A1"}, {"seatclass", "VIP"}},
                                                                         {{"seatnumber", "A2"}, {"seatclass", "VIP"}}})}});
}
} // namespace

// What a screen reader and a keyboard user meet that Qt Quick does not give
// by itself, in English and Arabic: FAQ headings that say whether they are
// open, the ticket viewer's words beside its picture, every sheet and
// dialog reported as a dialog named by its title, and every page that takes
// the keyboard as it is shown.
class TestReaderNamesAndFocus : public QObject
{
    Q_OBJECT

    AppScreenHarness app;

    // The tests count on null when nothing of that name exists: they poll it until a screen has
    // loaded, and also use it to show that an answer has gone.
    QQuickItem *item(const QString &name) const { return app.item(name); }
    // Gives an empty string both when nothing has the focus and when the focused item has no
    // object name, so compare it with a definite name.
    QString focused() const
    {
        QQuickItem *focus = app.window->activeFocusItem();
        return focus ? focus->objectName() : QString();
    }

    // The popup of that name, open, as the item a screen reader meets.
    QQuickItem *openPopup(const QString &name) const
    {
        // One object name can serve several popups over a run (the wallet phone and language rows
        // both look for "messageDialog"), so a match that is not open is passed over rather than
        // ending the search. The class is tested by its name because QQuickPopup is declared only
        // in Qt's private headers.
        for (QObject *object : app.window->findChildren<QObject *>(name)) {
            if (!object->inherits("QQuickPopup") || !object->property("opened").toBool())
                continue;
            // A popup is not itself an item. Its content item sits inside the internal item that
            // Qt Quick draws for the popup, and that outer item carries the dialog role and name.
            auto *content = object->property("contentItem").value<QQuickItem *>();
            return content ? content->parentItem() : nullptr;
        }
        // Null also means "not fully open yet", as "opened" turns true only when the enter
        // transition has ended. Callers therefore poll.
        return nullptr;
    }

    // The way back from openPopup(): Qt makes the popup object the QObject parent of its internal
    // item, so properties such as the title can be read from it.
    static QObject *popupOf(QQuickItem *shown) { return shown ? shown->parent() : nullptr; }

    // The first shown control whose object name starts so.
    QString firstShown(const QString &prefix) const
    {
        QString found;
        // Searches depth first in child order and stops at the first match. An invisible item ends
        // its whole branch, so a control on a hidden page is not picked. It is a std::function
        // because the lambda has to call itself. No match leaves the string empty, which callers
        // wait on.
        std::function<void(QQuickItem *)> look = [&](QQuickItem *at) {
            if (!at->isVisible() || !found.isEmpty())
                return;
            if (at->objectName().startsWith(prefix))
                found = at->objectName();
            for (QQuickItem *child : at->childItems())
                look(child);
        };
        look(app.window->contentItem());
        return found;
    }

    // Holds an object that an open sheet still uses after the test function has returned, such as
    // the card session given to QML as a raw pointer. cleanup() releases it last, once the popups
    // and pages are gone.
    std::shared_ptr<QObject> kept;

    // The page on top of the navigator's stack, once loaded.
    QQuickItem *topPage() const
    {
        // The stack's current item is a frame, and the loaded page is that frame's "page"
        // property. Any of the three steps can yield null while loading is under way, so callers
        // poll.
        QQuickItem *stack = item(u"navigatorHost"_s);
        auto *frame = stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
        return frame ? frame->property("page").value<QQuickItem *>() : nullptr;
    }

    static QAccessibleInterface *reader(QQuickItem *target)
    {
        // Activating here, before each query, spares the tests from having to do it first. The
        // interface returned belongs to Qt's accessibility cache and must not be deleted.
        AccessibilityWalk::activate();
        return target ? QAccessible::queryAccessibleInterface(target) : nullptr;
    }

private slots:
    // When this fails, Qt Test runs none of the test functions, so the missing display is reported
    // once rather than for each row.
    void initTestCase()
    {
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
    }

    // Runs after each data row, including one that failed: a failing QVERIFY returns from the test
    // at once and leaves whatever was open. Nothing here may therefore assume how far the row got.
    void cleanup()
    {
        MessageHost::instance().hideLoading();
        MessageHost::instance().closeSnackBar();
        // Closes sheets and dialogs from the top down until a page, or nothing, is left. The top
        // is read again on each pass because closing an entry changes it.
        while (Navigator::instance().top() && Navigator::instance().top()->kind != Navigator::Kind::Page)
            Navigator::instance().close(Navigator::instance().topEntryId());
        // Popups are left to finish before the pages under them are cleared. Controllers and the
        // kept object follow the pages, so that they outlive the screens using them.
        QTRY_VERIFY(popupsStill(app.window));
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
        DBHelper::object.logout();
        kept.reset();
    }

    void cleanupTestCase() { app.stop(); }

    // An FAQ question's heading is expandable and says collapsed, then
    // expanded once Enter opens it, and collapsed again after Space; opening
    // another from the reader closes the first. The keyboard stays on the
    // heading it pressed (the cards are not rebuilt).
    void faqHeadingsSayWhetherTheyAreOpen_data() { AppScreenHarness::languageRows(); }
    void faqHeadingsSayWhetherTheyAreOpen()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        QVERIFY(app.openHome());
        Navigator::instance().pushNamed(u"/company_question"_s);
        // Waits for the second heading, not the first, because the test opens two questions.
        QTRY_VERIFY_WITH_TIMEOUT(item(u"questionHeading1"_s), 15000);
        QVERIFY(app.settled());
        // Turns the reader's state into one number: 1 expanded, 0 collapsed, -1 no interface or
        // not expandable, -2 both flags or neither set. Comparing with 0 thus proves that the
        // heading says "collapsed", not merely that it fails to say "expanded". The item is looked
        // up anew on each call.
        const auto open = [this](int index) {
            QAccessibleInterface *face = reader(item(u"questionHeading%1"_s.arg(index)));
            if (!face || !face->state().expandable)
                return -1;
            const QAccessible::State state = face->state();
            if (state.expanded == state.collapsed)
                return -2;
            return state.expanded ? 1 : 0;
        };
        QAccessibleInterface *first = reader(item(u"questionHeading0"_s));
        QVERIFY(first);
        QVERIFY(!first->text(QAccessible::Name).isEmpty());
        QCOMPARE(open(0), 0);
        QCOMPARE(open(1), 0);

        QVERIFY(app.focus(u"questionHeading0"_s));
        QTest::keyClick(app.window, Qt::Key_Return);
        // The answer item exists only while its question is open, so its presence here and its
        // absence after Space show that the card itself changed, not just the reported state.
        QTRY_VERIFY(item(u"questionAnswer0"_s));
        QCOMPARE(open(0), 1);
        QCOMPARE(open(1), 0);
        QCOMPARE(focused(), u"questionHeading0"_s);

        // Another opened from the reader closes the first.
        QAccessibleInterface *second = reader(item(u"questionHeading1"_s));
        QVERIFY(second && second->actionInterface());
        // Presses through the accessibility interface, as a screen reader does, with no key or
        // mouse event involved.
        second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(open(1), 1);
        // Checked without waiting: once the second heading says expanded, the first must already
        // say collapsed, so a reader never finds both open at this point.
        QCOMPARE(open(0), 0);

        // Focus is set explicitly because the press before it came from the reader, and the test
        // does not rely on that moving the keyboard.
        QVERIFY(app.focus(u"questionHeading1"_s));
        QTest::keyClick(app.window, Qt::Key_Space);
        QTRY_COMPARE(open(1), 0);
        QVERIFY(!item(u"questionAnswer1"_s));
        QCOMPARE(focused(), u"questionHeading1"_s);

        // Walks the whole window, not only the headings. An empty list passes; otherwise the
        // problems are joined into the failure message.
        const QStringList problems = AccessibilityWalk::check(app.window);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"\n  "_s)));
    }

    // The ticket viewer's picture has its words beside it: the element over
    // the pages is the next Tab stop after the bar, and reads the booking's
    // id, route, stands and times, date, seats, passenger and amount paid in
    // the language shown; the picture itself is not read.
    void ticketViewerReadsTheTicket_data()
    {
        // Each entry of "lines" is one line of the accessible name, and both their order and their
        // number count.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("English") << u"en"_s
                                 << QStringList{u"e-TICKET BK-1001"_s,
                                                u"TICKET ID: BK-1001"_s,
                                                u"Boarding Details: Cairo, Stand: Ramses, Time: 8:30 AM"_s,
                                                u"Dropping Details: Alexandria, Stand: Sidi Gaber, Time: 11:30 AM"_s,
                                                u"DEPARTURE DATE: 10-03-2025"_s,
                                                u"COMPANY: Nile Express"_s,
                                                u"SEATS: 2"_s,
                                                u"SEAT NUMBERS: A1 (VIP), A2 (VIP)"_s,
                                                u"Passenger Details: Name: Mona Adel, Mobile: 01001234567"_s,
                                                u"Paid Amount: EGP 240.00"_s,
                                                u"Status: PAID"_s};
        // Names from the service stay in Latin letters, while labels, separators and most digits
        // follow the language: seat A1 is read as A١, and 240.00 takes the Arabic decimal sign
        // with the currency after it. The booking id is the exception and keeps BK-1001 unchanged.
        QTest::newRow("Arabic") << u"ar"_s
                                << QStringList{u"تذكرة إلكترونية BK-1001"_s,
                                               u"رقم التذكرة: BK-1001"_s,
                                               u"تفاصيل الركوب: Cairo، المحطة: Ramses، الوقت: ٨:٣٠ ص"_s,
                                               u"تفاصيل النزول: Alexandria، المحطة: Sidi Gaber، الوقت: ١١:٣٠ ص"_s,
                                               u"تاريخ المغادرة: ١٠-٠٣-٢٠٢٥"_s,
                                               u"الشركة: Nile Express"_s,
                                               u"المقاعد: ٢"_s,
                                               u"أرقام المقاعد: A١ (VIP)، A٢ (VIP)"_s,
                                               u"بيانات الراكب: الاسم: Mona Adel، الجوال: ٠١٠٠١٢٣٤٥٦٧"_s,
                                               u"المبلغ المدفوع: ٢٤٠٫٠٠ ج.م"_s,
                                               u"الحالة: مدفوع"_s};
    }
    void ticketViewerReadsTheTicket()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, lines);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        QVERIFY(app.openHome());
        TicketInvoiceState::open(paidBooking());
        QTRY_VERIFY_WITH_TIMEOUT(item(u"ticketReaderText"_s), 15000);
        QVERIFY(app.settled());
        QAccessibleInterface *words = reader(item(u"ticketReaderText"_s));
        QVERIFY(words);
        QCOMPARE(words->role(), QAccessible::StaticText);
        // The accessible name is one string with line breaks. Comparing it as a list makes a
        // failure report the index of the first line that differs.
        const QStringList read = words->text(QAccessible::Name).split(u'\n');
        QCOMPARE(read, lines);
        QVERIFY(!words->state().invisible);
        QVERIFY(words->state().focusable);
        QAccessibleInterface *picture = reader(item(u"ticketPagesView"_s));
        // Passes when the picture has no interface at all, or has one with a role other than
        // Graphic.
        QVERIFY(!picture || picture->role() != QAccessible::Graphic);

        // Starts from the share button in the bar, so a single Tab must land on the text. A new
        // control between the two would break this check.
        QVERIFY(app.focus(u"shareTicketPdfButton"_s));
        QTest::keyClick(app.window, Qt::Key_Tab);
        QTRY_COMPARE(focused(), u"ticketReaderText"_s);
    }

    // Each sheet and dialog the screens open is reported as a dialog, named
    // by its title in the language shown.
    void sheetsAndDialogsAreNamedByTheirTitles_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("what");
        // These names are also the keys of the if chain in the test, so a new one needs a branch
        // there that sets both "popup" and "expected". Eleven names in two languages make 22 rows,
        // named like "filters, Arabic".
        const QStringList all{u"filters"_s, u"modify search"_s, u"location"_s, u"date"_s, u"cancel ticket"_s,
                              u"card sheet"_s, u"wallet phone"_s, u"language"_s, u"seat information"_s,
                              u"photo"_s, u"side menu"_s};
        for (const auto &[row, language] : {std::pair{"English", u"en"_s}, std::pair{"Arabic", u"ar"_s}}) {
            for (const QString &what : all)
                QTest::addRow("%s, %s", qPrintable(what), row) << language << what;
        }
    }
    void sheetsAndDialogsAreNamedByTheirTitles()
    {
        QFETCH(QString, language);
        QFETCH(QString, what);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        // Stored before the home page opens, so the screens find the login from the start.
        // cleanup() logs out again.
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        QVERIFY(app.openHome());
        QTRY_VERIFY_WITH_TIMEOUT(item(u"fromField"_s), 15000);
        QVERIFY(app.settled());

        std::shared_ptr<TripResultsPageState> results;
        // Returns a bool for the caller to check, since QVERIFY holds a bare return and cannot be
        // used in a lambda that yields a value. The state goes into the outer "results" so that it
        // lives on after the call; the seat information branch opens a trip through it.
        const auto showResults = [&] {
            results = ResultsTestSupport::openSampleResults();
            return results && QTest::qWaitFor([this] { return item(u"tripCard0"_s) != nullptr; }, 15000)
                   && app.settled();
        };
        QString popup;
        // What the name must be; a function, as some are read from what opened.
        std::function<QString(QObject *)> expected;
        // A proper name (the merchant's) is not translated.
        bool translated = true;
        if (what == u"filters"_s) {
            QVERIFY(showResults());
            QVERIFY(app.click(u"filterBar"_s));
            popup = u"filterSheet"_s;
            expected = [](QObject *) { return CtmStrings::keyFilters(); };
        } else if (what == u"modify search"_s) {
            QVERIFY(showResults());
            QVERIFY(app.click(u"modifySearchButton"_s));
            popup = u"modifySearchOverlay"_s;
            expected = [](QObject *) { return CtmStrings::keyModifySearch(); };
        } else if (what == u"location"_s) {
            QVERIFY(app.click(u"fromField"_s));
            popup = u"searchLocationSheet"_s;
            // The title belongs to the object in the popup's "sheet" property, not to the popup.
            // This row therefore checks that the reader's name matches the title of the sheet that
            // opened, rather than a fixed string.
            expected = [](QObject *shown) {
                const auto *sheet = shown->property("sheet").value<QObject *>();
                return sheet ? sheet->property("title").toString() : QString();
            };
        } else if (what == u"date"_s) {
            QVERIFY(app.click(u"departDateBoxButton"_s));
            popup = u"datePicker"_s;
            expected = [](QObject *) { return CtmStrings::keyJourneyDate(); };
        } else if (what == u"cancel ticket"_s) {
            Navigator::instance().push({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
            // The button's name continues after the prefix with something this test does not know,
            // so the first one shown is taken. Waiting for a non-empty name also waits for the
            // list to load.
            QTRY_VERIFY_WITH_TIMEOUT(!firstShown(u"ticketCancel_"_s).isEmpty(), 15000);
            QVERIFY(app.click(firstShown(u"ticketCancel_"_s)));
            popup = u"ticketCancellationSheet"_s;
            expected = [](QObject *) { return CtmStrings::ticketsCancelTitle(); };
        } else if (what == u"card sheet"_s) {
            auto session = std::make_shared<PaymentSheetSession>(u"http://127.0.0.1:9/v1/payment_intents"_s, u"pk"_s,
                                                                 u"pi_1_secret_2"_s, u"Nile Express"_s, false);
            // The shared pointer owns the session. This tells the QML engine never to delete it,
            // which would otherwise risk destroying it twice.
            QQmlEngine::setObjectOwnership(session.get(), QQmlEngine::CppOwnership);
            // The sheet holds only a raw pointer and stays open until cleanup(), after the local
            // shared pointer has gone.
            kept = session;
            MessageHost::instance().showBottomSheet({QUrl(u"qrc:/qml/platform/PaymentSheetView.qml"_s),
                                                     {{u"session"_s, QVariant::fromValue<QObject *>(session.get())}}});
            popup = u"paymentSheet"_s;
            expected = [](QObject *) { return u"Nile Express"_s; };
            // The merchant's name is in Latin letters in both languages, so the Arabic row would
            // fail the script check below.
            translated = false;
        } else if (what == u"wallet phone"_s) {
            auto state = std::make_shared<PhoneInputDialogState>();
            // Must come before the labels and title are read, as they are taken from this state
            // when the dialog is built.
            state->setArabic(language == u"ar"_s);
            CtmAlertDialog::Button cancel;
            cancel.label = state->cancelText();
            cancel.style = CtmAlertDialog::Button::Style::Outlined;
            CtmAlertDialog::Button proceed;
            proceed.label = state->continueText();
            CtmAlertDialog::showCustomDialog({cancel, proceed},
                                             QUrl(u"qrc:/qml/pages/check_out/PhoneInputDialog.qml"_s),
                                             {{u"dialogState"_s, QVariant::fromValue<QObject *>(state.get())}},
                                             state->title());
            // Ties the state to the navigator's top entry, so it has to follow the call that shows
            // the dialog; before it, the top would be the page underneath.
            Navigator::instance().retainForTop(state);
            popup = u"messageDialog"_s;
            expected = [state](QObject *) { return state->title(); };
        } else if (what == u"language"_s) {
            // As the app registers it at start: the language screen finds it by name.
            // The dialog the language screen asks with; what is checked is its
            // name, so it is asked for directly rather than through the menu.
            ControllerRegistry::instance().lazyPut<LanguageController>();
            const auto languages = ControllerRegistry::instance().find<LanguageController>();
            QVERIFY(languages);
            languages->confirmLanguage(1);
            popup = u"messageDialog"_s;
            expected = [](QObject *) { return CtmStrings::keyUpdateLanguage(); };
        } else if (what == u"seat information"_s) {
            QVERIFY(showResults());
            results->openTrip(0);
            QTRY_VERIFY_WITH_TIMEOUT(item(u"seatInfoButton"_s), 15000);
            QVERIFY(app.click(u"seatInfoButton"_s));
            popup = u"seatInfoSheet"_s;
            expected = [](QObject *shown) { return shown->property("title").toString(); };
        } else if (what == u"side menu"_s) {
            QVERIFY(app.click(u"drawerButton"_s));
            popup = u"customDrawer"_s;
            expected = [](QObject *) { return CtmStrings::keyMenu(); };
        } else if (what == u"photo"_s) {
            auto state = std::make_shared<EditProfileScreenState>();
            kept = state;
            state->showImagePickerOptions();
            popup = u"imagePickerSheet"_s;
            expected = [](QObject *) { return CtmStrings::keyProfilePhoto(); };
        }
        QQuickItem *shown = nullptr;
        // The assignment sits inside the condition so that each retry looks again and "shown" ends
        // up holding the popup that opened.
        QTRY_VERIFY_WITH_TIMEOUT((shown = openPopup(popup)) != nullptr, 15000);
        QVERIFY(app.still());
        QAccessibleInterface *dialog = reader(shown);
        QVERIFY(dialog);
        QCOMPARE(dialog->role(), QAccessible::Dialog);
        const QString name = dialog->text(QAccessible::Name);
        // Checked before the comparison, because an empty title would otherwise equal an empty
        // name and pass.
        QVERIFY2(!name.isEmpty(), qPrintable(what));
        // Evaluated only now, with the popup open, since two of the functions read the title from
        // it.
        QCOMPARE(name, expected(popupOf(shown)));
        static const QRegularExpression arabicLetter(u"\\p{Arabic}"_s);
        // The two sides must agree: an Arabic row needs at least one Arabic letter in the name, an
        // English row none. This catches a title left untranslated, which would still equal its
        // own expected string.
        if (translated)
            QVERIFY2(name.contains(arabicLetter) == (language == u"ar"_s), qPrintable(name));
        // The sheet's controls hang under it, as a reader walks them.
        QAccessibleInterface *inside = reader(TabOrder::firstTabStop(shown));
        QAccessibleInterface *up = inside ? inside->parent() : nullptr;
        while (up && up->object() != shown)
            up = up->parent();
        QVERIFY2(up, qPrintable(what + u": its first control is not inside the dialog"_s));
    }

    // Every page puts the keyboard on one of its controls as it is shown,
    // so Tab, Enter and Space work without a click first: pushed over the
    // home page as a passenger reaches it, signed in.
    void everyPageTakesTheKeyboard_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("page");
        // Routes by name; "qml:" a screen file pushed as the app pushes it;
        // the rest opened through their own state.
        const QStringList pages{u"/login"_s, u"/register"_s, u"/forget_password"_s, u"/profile"_s,
                                u"/change_password"_s, u"/review"_s, u"/about_us"_s, u"/policy"_s, u"/cookies"_s,
                                u"/delete-account"_s, u"/terms_and_condition"_s, u"/company_faq"_s,
                                u"/company_question"_s, u"/success_ful"_s, u"/support"_s,
                                u"/notification_list"_s, u"/offer"_s,
                                u"qml:booking_process/BookingHistoryPage.qml"_s,
                                u"qml:languages/LanguageSelectionScreen.qml"_s,
                                u"qml:authentication/ForgotPasswordRecoveryPage.qml"_s,
                                u"recovery code"_s, u"home"_s, u"results"_s, u"seat map"_s, u"ticket"_s};
        // 25 pages in two languages make 50 rows, named like "/login, English".
        for (const auto &[row, language] : {std::pair{"English", u"en"_s}, std::pair{"Arabic", u"ar"_s}}) {
            for (const QString &page : pages)
                QTest::addRow("%s, %s", qPrintable(page), row) << language << page;
        }
    }
    void everyPageTakesTheKeyboard()
    {
        QFETCH(QString, language);
        QFETCH(QString, page);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        QVERIFY(app.openHome());
        QVERIFY(app.settled());
        // Remembered because topPage() goes on returning the home page until the pushed one has
        // loaded.
        QQuickItem *home = topPage();
        std::shared_ptr<TripResultsPageState> results;
        if (page.startsWith(u'/')) {
            Navigator::instance().pushNamed(page);
        } else if (page.startsWith(u"qml:"_s)) {
            // mid(4) drops the "qml:" mark, so "qml:languages/LanguageSelectionScreen.qml" becomes
            // qrc:/qml/pages/languages/LanguageSelectionScreen.qml.
            Navigator::instance().push({QUrl(u"qrc:/qml/pages/"_s + page.mid(4)), {{u"slug"_s, u"slug-1"_s}}});
        } else if (page == u"recovery code"_s) {
            Navigator::instance().push({QUrl(QString::fromLatin1(PasswordRecoveryState::verificationPage)),
                                        {{u"slug"_s, u"slug-1"_s}}});
        } else if (page == u"results"_s || page == u"seat map"_s) {
            results = ResultsTestSupport::openSampleResults();
            QVERIFY(results);
            if (page == u"seat map"_s) {
                QTRY_VERIFY_WITH_TIMEOUT(item(u"tripCard0"_s), 15000);
                results->openTrip(0);
                // This wait is needed because the results page already differs from home: without
                // it, the check below could accept the results page in place of the seat map.
                QTRY_VERIFY_WITH_TIMEOUT(item(u"seatMap"_s), 15000);
            }
        } else if (page == u"ticket"_s) {
            TicketInvoiceState::open(paidBooking());
        }
        QQuickItem *shown = nullptr;
        // Nothing was pushed in this row, so waiting for a page other than home would time out.
        if (page == u"home"_s)
            shown = home;
        else
            QTRY_VERIFY_WITH_TIMEOUT((shown = topPage()) != nullptr && shown != home, 15000);
        QVERIFY(app.settled());
        const auto holdsFocus = [&] {
            QQuickItem *focus = app.window->activeFocusItem();
            // Focus on the page itself or on its content item does not count, as it means that no
            // control was chosen.
            if (!focus || focus == shown || focus == shown->property("contentItem").value<QQuickItem *>())
                return false;
            // Climbing to the shown page proves that the focused control belongs to it, and not to
            // the page underneath or to something outside both.
            for (QQuickItem *up = focus; up; up = up->parentItem()) {
                if (up == shown)
                    return true;
            }
            return false;
        };
        // The message gives the class as well as the object name, since many items have no name.
        QTRY_VERIFY2_WITH_TIMEOUT(holdsFocus(), qPrintable(shown->objectName() + u" leaves the keyboard on "_s
                                                           + (app.window->activeFocusItem()
                                                                  ? app.window->activeFocusItem()->objectName()
                                                                        + u' '
                                                                        + QString::fromLatin1(app.window->activeFocusItem()->metaObject()->className())
                                                                  : u"nothing"_s)),
                                  10000);
        // Tab goes on from there and stays on the page.
        QTest::keyClick(app.window, Qt::Key_Tab);
        // Only staying on the page is required; with a single Tab stop the focus may come back to
        // the same control.
        QTRY_VERIFY(holdsFocus());
    }
};

// Supplies main(), which creates the application and runs the private slots. The .moc include must
// follow the class, because a Q_OBJECT class defined in a .cpp file needs its generated code
// compiled here.
QTEST_MAIN(TestReaderNamesAndFocus)
#include "tst_reader_names_and_focus.moc"
