/*
 * Drives the app's window through AppScreenHarness and checks what is drawn: texts, fonts, digits
 * and scene rectangles. A screen test makes a ServiceTestEnvironment, sets the language, opens the
 * home page, moves on by clicks or Navigator pushes, and waits for named items before it measures.
 * Navigator, MessageHost, ControllerRegistry and the DBHelper store outlive a single test, so
 * cleanup() resets them while the window stays up from initTestCase() to cleanupTestCase(). The
 * seat label and wallet page tests open no page and compare returned strings only.
 */
#include "AppScreenHarness.h"
#include "GatewayWalletPage.h"
#include "QuickItems.h"
#include "RequestRoadEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "TestSession.h"
#include "../results/ResultsTestSupport.h"

#include "Utils/DateHelper.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/SeatRowsModel.h"
#include "controllers/booking/TripResultsPageState.h"
#include "controllers/booking/RecentSearches.h"
#include "controllers/languages/LanguageController.h"
#include "controllers/settings/SettingController.h"
#include "controllers/tickets/BookingDetailsPageState.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QQuickItem>
#include <QRegularExpression>
#include <QtTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace ResultsTestSupport;

// The Arabic UI as an Arabic reader reads it: one digit system, names in the
// language shown (also those chosen before a switch), the wallet page's
// words, back arrows and headings on the reading side, and nothing drawn
// over another; the English UI beside it for the layout rows.
class TestArabicReading : public QObject
{
    Q_OBJECT

    AppScreenHarness app;

    // Matches ASCII digits only, so "١" (U+0661) does not count and a fully converted text passes.
    static bool hasWesternDigit(const QString &text) { return text.contains(QRegularExpression(u"[0-9]"_s)); }
    static bool hasArabicLetter(const QString &text)
    {
        // The range runs from hamza to yeh. The Arabic comma (U+060C) and the Arabic-Indic digits
        // (from U+0660) lie outside it, so a text of digits alone has no letter here.
        return text.contains(QRegularExpression(u"[\\x{0621}-\\x{064A}]"_s));
    }

    // Looks the id up in the settings' present area list, so the same id gives the English name
    // before a language switch and the Arabic one once the new places are in. The result is empty
    // when no SettingController is registered or the id is unknown.
    QString areaName(const QString &id) const
    {
        const auto settings = ControllerRegistry::instance().find<SettingController>();
        if (!settings)
            return {};
        for (const auto &area : settings->areas()) {
            if (area.id == id)
                return area.nameOrEmpty();
        }
        return {};
    }

    // Every shown text with an Arabic letter is drawn joined.
    void expectJoined(const QString &screen)
    {
        // Offending texts are collected rather than failed on one by one, so a single run names
        // all of them.
        QStringList broken;
        // A std::function, because the lambda has to call itself by name for the children.
        std::function<void(QQuickItem *)> look = [&](QQuickItem *at) {
            // An invisible item ends the walk for its whole subtree, since children of a hidden
            // item are not drawn either.
            if (!at->isVisible())
                return;
            if (at->inherits("QQuickText") || at->inherits("QQuickTextInput") || at->inherits("QQuickTextEdit")) {
                // The placeholder counts as well, because an empty field shows nothing else. An
                // item without one of these properties returns an invalid variant, which adds an
                // empty string.
                const QString text = at->property("text").toString() + at->property("placeholderText").toString();
                const QFont font = at->property("font").value<QFont>();
                // Either condition alone marks the text. QFont::Normal is 400, so a weight of 300
                // is caught while 400 and bolder pass; any spacing other than 0, negative
                // included, is caught too.
                if (hasArabicLetter(text) && (font.letterSpacing() != 0 || font.weight() < QFont::Normal))
                    broken << text;
            }
            for (QQuickItem *child : at->childItems())
                look(child);
        };
        look(app.window->contentItem());
        // QVERIFY2 returns from this helper only: the test is marked as failed, but the calling
        // test goes on with its next step.
        QVERIFY2(broken.isEmpty(), qPrintable(screen + u": "_s + broken.join(u" | "_s)));
    }

    QRectF sceneRect(const QString &name) const
    {
        // Scene coordinates make items with different parents comparable. A missing item gives a
        // null rectangle with all edges at 0, so wait for the item before relying on an edge.
        QQuickItem *found = app.item(name);
        return found ? found->mapRectToScene(QRectF(0, 0, found->width(), found->height())) : QRectF();
    }

private slots:
    void initTestCase() { QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)"); }

    void cleanup()
    {
        // Runs after each test, also after a failed one, so it assumes nothing about which page,
        // popup or message was left open.
        MessageHost::instance().hideLoading();
        MessageHost::instance().closeSnackBar();
        // Closes whatever lies above the topmost page, one entry per round. The top is read afresh
        // each time, and the loop ends at a page or on an empty stack.
        while (Navigator::instance().top() && Navigator::instance().top()->kind != Navigator::Kind::Page)
            Navigator::instance().close(Navigator::instance().topEntryId());
        // The pages and controllers are dropped only after the popups have come to rest.
        QTRY_VERIFY(popupsStill(app.window));
        Navigator::instance().clear();
        // Dropping the controllers makes findOrPut() in the next test start with a new one instead
        // of this test's offers, form or trips. The page stack is cleared before them.
        ControllerRegistry::instance().clear();
        // Ends the sign-in made by TestSession::signIn() or by a token put in the store, so the
        // next test starts signed out.
        DBHelper::object.logout();
    }

    void cleanupTestCase() { app.stop(); }

    // Arabic letters join only when drawn in a face that has them and without
    // spaced letters: no shown Arabic text is light or letter-spaced, on the
    // home page, the offers, the modify-search panel and the check-out.
    void arabicLettersJoin()
    {
        // A local of the test body, so it lives through all the steps below and is gone before
        // cleanup() runs.
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"ar"_s));
        TestSession::signIn(env.service());
        QVERIFY(app.openHome());
        auto booking = ControllerRegistry::instance().findOrPut<BookingController>();
        // The offers arrive after the page has opened; without this wait the joined-letters check
        // could pass on a home page that shows none yet.
        QTRY_VERIFY_WITH_TIMEOUT(booking->offerCount() > 0, 20000);
        QVERIFY(app.still());
        QVERIFY(app.shoot(u"home-ar"_s));
        expectJoined(u"home page"_s);
        QVERIFY(app.click(u"offersViewAll"_s));
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"offerTile0"_s), 20000);
        QVERIFY(app.still());
        QVERIFY(app.shoot(u"offers-ar"_s));
        expectJoined(u"offers"_s);
        // A tile's texts end inside it.
        for (int index = 0; app.item(u"offerTile"_s + QString::number(index)); ++index) {
            // Tiles are numbered from 0 without gaps, so the first missing name ends the loop. The
            // wait for offerTile0 above ensures at least one round.
            const QRectF tile = sceneRect(u"offerTile"_s + QString::number(index));
            const QRectF description = sceneRect(u"offerTileDescription"_s + QString::number(index));
            // A tile without a description has an empty rectangle and passes; otherwise the whole
            // description has to lie within its tile.
            QVERIFY2(description.isEmpty() || tile.contains(description),
                     qPrintable(u"offer %1's description is cut off"_s.arg(index)));
        }
        auto results = openSampleResults();
        QVERIFY(results);
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"tripCard0"_s), 20000);
        // A trip's facilities are listed in Arabic words with the Arabic comma.
        for (const auto &trip : booking->tripList()) {
            // A trip without facilities reads as an empty string and passes both checks, so only
            // trips that list something are judged.
            const QString facilities = trip->facility.value_or(QString());
            QVERIFY2(!facilities.contains(u','), qPrintable(facilities));
            QVERIFY2(facilities.isEmpty() || hasArabicLetter(facilities), qPrintable(facilities));
        }
        QVERIFY(app.click(u"modifySearchButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"modifySearchSubmit"_s), 15000);
        QVERIFY(app.still());
        expectJoined(u"modify search"_s);
        Navigator::instance().back();
        // The panel has to be gone before a trip is opened, so that the next step does not run
        // with it still on top.
        QTRY_VERIFY(!app.item(u"modifySearchSubmit"_s));
        results->openTrip(0);
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"seatMap"_s), 20000);
        // The seat map item can exist while the plan is still loading, and the rows read below
        // have to be those of the finished plan.
        QTRY_VERIFY_WITH_TIMEOUT(!booking->seatPlanLoading(), 30000);
        QVERIFY(app.still());
        QString seat;
        for (const auto &row : booking->seatRowsModelPtr()->rows()) {
            for (const auto &position : row) {
                // Once a seat is found every further position is skipped, so the first free one is
                // kept. Null and non-object positions are passed over before describe() is called.
                if (!seat.isEmpty() || !position || !position->is_object())
                    continue;
                const QVariantMap d = SeatRowsModel::describe(position);
                // The seat has to be neither unavailable nor reserved, because the click below
                // must select it for the booking bar to appear.
                if (d[u"kind"_s] == u"seat"_s && !d[u"unavailable"_s].toBool() && !d[u"reserved"_s].toBool())
                    seat = d[u"label"_s].toString();
            }
        }
        QVERIFY(app.click(u"seat_"_s + seat));
        // Waits until the bar has grown to its full height, so that the click on its button does
        // not aim at a moving target. The test for more than 0 matters because a height of 0 would
        // equal a "fullHeight" of 0.
        QTRY_VERIFY(app.item(u"bookingBar"_s) && app.item(u"bookingBar"_s)->height() > 0
                    && app.item(u"bookingBar"_s)->height()
                           == app.item(u"bookingBar"_s)->property("fullHeight").toReal());
        QVERIFY(app.click(u"processToBookButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"checkOutScreen"_s), 20000);
        QVERIFY(app.still());
        QVERIFY(app.shoot(u"checkout-ar"_s));
        QTRY_VERIFY(app.item(u"fareSummerySection"_s));
        expectJoined(u"check-out"_s);
        // Its back arrow points to the right, the way back in Arabic.
        QCOMPARE(app.text(u"checkOutBackButton"_s), u"arrow_forward_ios"_s);
    }

    // The places chosen and searched in English are named in Arabic once
    // the passenger switches, on the form and in the recent searches, and
    // a repeated search takes the Arabic names too.
    void placesFollowTheLanguageSwitch()
    {
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"en"_s));
        // Recent searches are a signed-in passenger's.
        TestSession::signIn(env.service());
        QVERIFY(app.openHome());
        auto &registry = ControllerRegistry::instance();
        const auto settings = registry.find<SettingController>();
        const auto form = registry.findOrPut<FindTicketController>();
        QVERIFY(settings && form);
        const QString cairo = areaName(u"1"_s);
        const QString alexandria = areaName(u"2"_s);
        // Guards the starting point: if the names were empty or already Arabic, the comparisons
        // after the switch would prove nothing.
        QVERIFY(!cairo.isEmpty() && !hasArabicLetter(cairo));
        // Each place is set with its id and its English name. The id is what lets the name be
        // found again in another language.
        form->setFromLocation(u"1"_s, cairo);
        form->setToLocation(u"2"_s, alexandria);
        form->setDepartDate(DateHelper::startOfDay(travelDay()));
        // Saved before the switch on purpose, so that the kept entry holds English names and the
        // later steps have something to translate.
        RecentSearches::saveRecentSearch(*settings, *form);
        QTRY_COMPARE(app.text(u"fromFieldText"_s), cairo);
        QTRY_VERIFY(app.item(u"recentSearchRoute0"_s));

        // The language screen's own road, without its page: the choice, its
        // saving and the new texts and places, then the home page again.
        const auto language = registry.findOrPut<LanguageController>();
        // Only marks the entry at index 1; applyLanguage() carries the choice out. That the entry
        // is Arabic is confirmed by the language code compared below.
        language->selectLanguage(1);
        bool switched = false;
        // The end of the switch is reported through the callback, so the flag is polled for up to
        // 20 seconds instead of being read at once.
        language->applyLanguage([&switched](const QString &) { switched = true; });
        QTRY_VERIFY_WITH_TIMEOUT(switched, 20000);
        QCOMPARE(AppGlobals::currentLanguageCode(), u"ar"_s);
        QVERIFY(app.openHome());
        // The Arabic places may come in later than the page. Reading the names earlier could store
        // the English ones as the expected values, and the field checks would then pass without
        // any translation.
        QTRY_VERIFY_WITH_TIMEOUT(hasArabicLetter(areaName(u"1"_s)), 20000);
        const QString cairoArabic = areaName(u"1"_s);
        const QString alexandriaArabic = areaName(u"2"_s);
        QTRY_COMPARE(app.text(u"fromFieldText"_s), cairoArabic);
        QTRY_COMPARE(app.text(u"toFieldText"_s), alexandriaArabic);
        QTRY_VERIFY(app.item(u"recentSearchRoute0"_s));
        const QString route = app.text(u"recentSearchRoute0"_s);
        // Both Arabic names have to be there and the English departure has to be gone, so a route
        // that mixes the languages fails too.
        QVERIFY2(route.contains(cairoArabic) && route.contains(alexandriaArabic) && !route.contains(cairo),
                 qPrintable(route));
        QVERIFY(app.shoot(u"home-after-switch-ar"_s));

        // The entry as kept (English names, its ids), repeated as a tap on it is.
        const auto searches = registry.findOrPut<RecentSearches>();
        // Empties the departure first, so the Arabic departure name checked at the end can only
        // have been put there by repeat().
        form->setFromLocation(std::nullopt, QString());
        QVariantMap kept;
        for (const QVariant &entry : settings->recentSearches()) {
            // Finds the entry by its departure id, which does not depend on the language. There is
            // no break, so the last match in the list is the one used.
            if (entry.toMap().value(u"pick_location_id"_s).toString() == u"1"_s)
                kept = entry.toMap();
        }
        QVERIFY(!kept.isEmpty());
        // Ready is required before the names are compared, since another outcome would mean that
        // the form was not filled for a new search.
        QCOMPARE(searches->repeat(kept), RecentSearches::Repeat::Ready);
        QCOMPARE(form->fromName(), cairoArabic);
        QCOMPARE(form->toName(), alexandriaArabic);
    }

    // Counts and numbers the Arabic screens write around their words, in
    // Arabic-Indic digits; the English screens keep theirs.
    void countsInTheLanguagesDigits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("seats");
        // Holds only the number as it should appear in the heading; the words around it come from
        // the translated pattern in the test.
        QTest::addColumn<QString>("heading");
        QTest::newRow("English, one seat") << u"en"_s << 1 << u"1"_s;
        QTest::newRow("Arabic, one seat") << u"ar"_s << 1 << u"١"_s;
    }
    void countsInTheLanguagesDigits()
    {
        QFETCH(QString, language);
        QFETCH(int, seats);
        QFETCH(QString, heading);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        // Puts the demo token straight into the store, so this test needs no sign-in step.
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        QVERIFY(app.openHome());
        // Opens the page directly with its seat count, without going through a search and a seat
        // choice first.
        Navigator::instance().push(
            {QUrl(u"qrc:/qml/pages/booking_process/AddMemberScreen.qml"_s), {{u"ticketCount"_s, seats}}});
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"memberHeading"_s), 15000);
        QVERIFY(app.still());
        const QString shown = app.text(u"memberHeading"_s);
        // The expected heading is the shown language's own pattern with the row's digit put in, so
        // a change of wording does not break the test but a wrong digit does.
        QCOMPARE(shown, CtmStrings::keyPassengerDetailsHeading().arg(heading));
        if (language == u"ar"_s)
            QVERIFY2(!hasWesternDigit(shown), qPrintable(shown));
    }

    // A booking's details: its seats, their count and its facilities as the
    // language writes them (Arabic-Indic digits, the Arabic comma).
    void bookingDetailsInTheLanguage_data() { AppScreenHarness::languageRows(); }
    void bookingDetailsInTheLanguage()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        QVERIFY(app.openHome());
        Navigator::instance().push({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"ticketCard_BK-1001"_s), 15000);
        QVERIFY(app.click(u"ticketCardOpen_BK-1001"_s));
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"bookingHistoryDetailsPage"_s), 10000);
        // The page exposes its state as a plain QObject. The cast gives null for any other type,
        // and the check below then stops the test before it is used.
        auto *details = qobject_cast<BookingDetailsPageState *>(
            app.item(u"bookingHistoryDetailsPage"_s)->property("pageState").value<QObject *>());
        QVERIFY(details);
        // The page is there before its booking is; seats, count and facilities are read only after
        // loading has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!details->loading(), 15000);
        QVERIFY(app.still());
        QVERIFY(app.shoot(u"booking-details-"_s + language));
        const QStringList chips = details->seatChips();
        QVERIFY(!chips.isEmpty());
        // Western digits in Arabic only inside a label with letters, kept in order.
        for (const QString &chip : chips) {
            // U+2066 opens a left-to-right isolate. In Arabic a chip may hold "A1" only inside
            // such an isolate, while a bare "11" fails because it should have become "١١". English
            // chips must not carry the mark at all.
            if (language == u"ar"_s)
                QVERIFY2(!hasWesternDigit(chip) || chip.contains(QChar(0x2066)), qPrintable(chip));
            else
                QVERIFY2(!chip.contains(QChar(0x2066)), qPrintable(chip));
        }
        if (language == u"ar"_s) {
            QVERIFY2(!hasWesternDigit(details->totalSeat()), qPrintable(details->totalSeat()));
            // The ASCII comma must not appear in either list; the Arabic comma is another
            // character (U+060C) and passes.
            QVERIFY2(!details->seatNumbers().contains(u','), qPrintable(details->seatNumbers()));
            QVERIFY2(!details->facility().contains(u','), qPrintable(details->facility()));
        }
    }

    // A seat's label: a number in the language's digits, a label with
    // letters as printed on the bus and kept in order inside Arabic text.
    void seatLabels_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        QTest::newRow("number, English") << u"11"_s << u"en"_s << u"11"_s;
        QTest::newRow("number, Arabic") << u"11"_s << u"ar"_s << u"١١"_s;
        QTest::newRow("letters, English") << u"A1"_s << u"en"_s << u"A1"_s;
        // U+2066 and U+2069 open and close a left-to-right isolate, which keeps "A1" in order
        // within right-to-left text without reordering the words around it.
        QTest::newRow("letters, Arabic") << u"A1"_s << u"ar"_s << u"\u2066A1\u2069"_s;
        // An empty label has to stay empty, without a pair of isolate marks around nothing.
        QTest::newRow("none") << QString() << u"ar"_s << QString();
    }
    void seatLabels()
    {
        QFETCH(QString, label);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        // The language is passed as an argument, so the rows do not depend on the app's current
        // language and need no page.
        QCOMPARE(AppLocale::shownSeat(label, language), shown);
    }

    // The wallet page a browser shows speaks the order's language: its
    // state in words and its amount in the reader's digits.
    void walletPageInTheOrdersLanguage_data()
    {
        QTest::addColumn<QString>("language");
        // The status is kept as an int in the table and cast back to FakeCardGateway::Status when
        // the order is built.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("amount");
        QTest::newRow("English, waiting") << u"en"_s << int(FakeCardGateway::Status::AwaitingWallet) << u"Pending"_s
                                          << u"395 EGP"_s;
        QTest::newRow("Arabic, waiting") << u"ar"_s << int(FakeCardGateway::Status::AwaitingWallet)
                                         << u"في انتظار الدفع"_s << u"٣٩٥ ج.م"_s;
        QTest::newRow("Arabic, paid") << u"ar"_s << int(FakeCardGateway::Status::Paid) << u"مدفوع"_s << u"٣٩٥ ج.م"_s;
        QTest::newRow("Arabic, expired") << u"ar"_s << int(FakeCardGateway::Status::Expired) << u"انتهت صلاحيته"_s
                                         << u"٣٩٥ ج.م"_s;
    }
    void walletPageInTheOrdersLanguage()
    {
        QFETCH(QString, language);
        QFETCH(int, status);
        QFETCH(QString, word);
        QFETCH(QString, amount);
        FakeCardGateway::Order order;
        order.orderId = u"ord_0123456789abcdef0123456789abcdef"_s;
        // A whole amount is expected without decimals: 395 gives "395 EGP" in English and "٣٩٥
        // ج.م" in Arabic.
        order.amount = 395;
        order.currency = u"EGP"_s;
        order.method = u"MeezaQR"_s;
        // The language belongs to the order, so the page has to follow it; the test never calls
        // app.useLanguage().
        order.language = language;
        order.status = FakeCardGateway::Status(status);
        // The body is bytes and has to be decoded as UTF-8 before Arabic words can be found in it.
        const QString page = QString::fromUtf8(
            GatewayWalletPage::payment(order, GatewayWalletPage::Outcome::Viewing).body);
        // The word is matched together with its element, so the same word elsewhere on the page
        // does not satisfy the check. The amount may stand anywhere.
        QVERIFY2(page.contains(u"<strong id=\"status\">"_s + word + u"</strong>"_s), qPrintable(page));
        QVERIFY2(page.contains(amount), qPrintable(page));
        if (language == u"ar"_s) {
            // Searches the whole page, markup included. The match is case-sensitive, so a
            // lower-case "paid" in an attribute would not count, and the order id above does not
            // contain "395".
            for (const auto &english : {u"Pending"_s, u"Paid"_s, u"Expired"_s, u"395"_s})
                QVERIFY2(!page.contains(english), qPrintable(page));
        }
    }

    // The back arrow of the password recovery sits at the reading side's
    // start, and the sign-up subtitle ends above the wave's foot.
    void accountPagesMirrored_data() { AppScreenHarness::languageRows(); }
    void accountPagesMirrored()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        QVERIFY(app.openHome());
        // Half of this width divides the reading sides; it can be compared with sceneRect()
        // because both are in the window's coordinates.
        const qreal width = app.window->contentItem()->width();
        Navigator::instance().push({QUrl(u"qrc:/qml/pages/authentication/ForgotPasswordPage.qml"_s), {}});
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"forgotBackButton"_s), 15000);
        QVERIFY(app.still());
        const QRectF back = sceneRect(u"forgotBackButton"_s);
        // The edge nearest the middle is tested, so the whole arrow has to lie in its half. On a
        // page 400 wide, the Arabic arrow must start beyond 200 and the English one must end
        // before 200.
        if (language == u"ar"_s)
            QVERIFY2(back.left() > width / 2, qPrintable(QString::number(back.left())));
        else
            QVERIFY2(back.right() < width / 2, qPrintable(QString::number(back.right())));
        QVERIFY(app.shoot(u"forgot-password-"_s + language));

        Navigator::instance().push({QUrl(u"qrc:/qml/pages/authentication/RegistrationPage.qml"_s), {}});
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"registrationSubtitle"_s), 15000);
        QVERIFY(app.still());
        const QRectF subtitle = sceneRect(u"registrationSubtitle"_s);
        const QRectF wave = sceneRect(u"registrationHeader"_s);
        // Asks for at least 20 units between the subtitle and the header's lower edge: with a
        // header ending at 240, the subtitle may reach down to 220. This also catches a longer
        // translation that wraps onto another line.
        QVERIFY2(subtitle.bottom() <= wave.bottom() - 20,
                 qPrintable(u"subtitle ends at %1, the wave at %2"_s.arg(subtitle.bottom()).arg(wave.bottom())));
        QVERIFY(app.shoot(u"registration-"_s + language));
    }
};

// The Q_OBJECT class is declared in a .cpp file, so moc's output has to be included after it;
// without that include the class's meta-object would be undefined when linking.
QTEST_MAIN(TestArabicReading)
#include "tst_arabic_reading.moc"
