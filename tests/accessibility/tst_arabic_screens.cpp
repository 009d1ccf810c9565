#include "AccessibilityWalk.h"
#include "AppScreenHarness.h"
#include "BookingEndpoints.h"
#include "LatinTextCheck.h"
#include "QuickItems.h"
#include "RequestRoadEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "TestSession.h"
#include "../results/ResultsTestSupport.h"

#include "Utils/DateHelper.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/RecentSearches.h"
#include "controllers/booking/SeatHoldTimer.h"
#include "controllers/booking/SeatRowsModel.h"
#include "controllers/booking/TripResultsPageState.h"
#include "controllers/languages/LanguageController.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "controllers/online_payment_intregration/CheckOutScreenState.h"
#include "controllers/payment_method/PaymentMethodSelectionState.h"
#include "controllers/settings/SettingController.h"
#include "controllers/tickets/BookingDetailsPageState.h"
#include "local_store/DBHelper.h"
#include "platform/Clock.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "repository/HttpClient.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QAccessible>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace ResultsTestSupport;

// Every screen in Arabic, as the passenger meets it against the local
// service with its Arabic texts: no English sentence in any shown text or
// accessible name (the rule is LatinTextCheck's: two Latin words of three
// letters or more and no Arabic letter, names of the service's operators and
// payment brands, e-mail and web addresses aside), every control named in
// Arabic, reported where it is drawn, answering the screen reader's press
// action and reachable by Tab. The screens past the search (check-out,
// payment method, history, ticket, offers, account pages) are walked in
// English too, for names, places, press actions and Tab.
class TestArabicScreens : public QObject
{
    Q_OBJECT

    AppScreenHarness app;
    QQuickWindow *window = nullptr;

    QQuickItem *item(const QString &name) const { return app.item(name); }

    bool popupsStill() const { return ::popupsStill(window); }

    void waitFor(const QString &name)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(item(name), qPrintable(u"no visible "_s + name + u"; shown instead: "_s + shownInstead()),
                                  30000);
        QTRY_VERIFY_WITH_TIMEOUT(popupsStill(), 30000);
        QVERIFY(app.settled());
        QTRY_VERIFY_WITH_TIMEOUT(popupsStill(), 30000);
    }

    // What the passenger has before them when a wait fails: the top entry,
    // any message on screen and the loading dialog.
    QString shownInstead() const
    {
        const auto *top = Navigator::instance().top();
        QStringList seen{top ? top->name : u"nothing"_s};
        // The last few messages (the history runs over the earlier rows).
        const auto &snacks = MessageHost::instance().snackBarHistory();
        for (qsizetype i = std::max<qsizetype>(0, snacks.size() - 3); i < snacks.size(); ++i)
            seen << u"snack bar: "_s + snacks[i].title + u" / "_s + snacks[i].message;
        const auto &dialogs = MessageHost::instance().dialogHistory();
        for (qsizetype i = std::max<qsizetype>(0, dialogs.size() - 3); i < dialogs.size(); ++i)
            seen << u"dialog: "_s + dialogs[i].title + u" / "_s + dialogs[i].message;
        if (MessageHost::instance().isLoadingVisible())
            seen << u"loading: "_s + MessageHost::instance().loadingMessage();
        return seen.join(u"; "_s);
    }

    // Texts still loading settle within the wait; English that stays fails.
    void expectArabic(const QString &screen) { expectShown(screen, u"ar"_s); }

    // Every control named, in place, pressable and reachable; in Arabic, no
    // English sentence either.
    void expectShown(const QString &screen, const QString &language)
    {
        if (language == u"ar"_s) {
            QStringList english;
            QTRY_VERIFY2_WITH_TIMEOUT((english = LatinTextCheck::check(window)).isEmpty(),
                                      qPrintable(screen + u":\n  "_s + english.join(u"\n  "_s)), 10000);
        }
        QStringList problems;
        QTRY_VERIFY2_WITH_TIMEOUT((problems = AccessibilityWalk::check(window)).isEmpty(),
                                  qPrintable(screen + u" ("_s + language + u"):\n  "_s + problems.join(u"\n  "_s)),
                                  10000);
    }

    void useLanguage(const QString &language)
    {
        if (language == u"ar"_s)
            return useArabic();
        QVERIFY(app.useLanguage(language));
    }

    void useArabic()
    {
        QVERIFY(app.useLanguage(u"ar"_s));
        // The Arabic texts of the service are in.
        QTRY_COMPARE_WITH_TIMEOUT(CtmStrings::keyModifySearch(), u"تعديل البحث"_s, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(CtmStrings::keyBack() != u"Back"_s, 20000);
    }

    std::shared_ptr<TripResultsPageState> openResults() { return openSampleResults(); }

    // The results of the sample route, its first trip's seat page with a
    // free seat chosen, and on to the check-out.
    void openCheckOutOfFirstTrip(std::shared_ptr<TripResultsPageState> &results)
    {
        results = openResults();
        QVERIFY(results);
        waitFor(u"tripCard0"_s);
        auto booking = ControllerRegistry::instance().find<BookingController>();
        QVERIFY(booking);
        results->openTrip(0);
        waitFor(u"seatMap"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!booking->seatPlanLoading(), 30000);
        QString seat;
        for (const auto &row : booking->seatRowsModelPtr()->rows()) {
            for (const auto &position : row) {
                if (!seat.isEmpty() || !position || !position->is_object())
                    continue;
                const QVariantMap d = SeatRowsModel::describe(position);
                if (d[u"kind"_s] == u"seat"_s && !d[u"unavailable"_s].toBool() && !d[u"reserved"_s].toBool())
                    seat = d[u"label"_s].toString();
            }
        }
        QVERIFY(!seat.isEmpty());
        QVERIFY(app.click(u"seat_"_s + seat));
        QTRY_COMPARE(booking->selectedSeats(), QStringList{seat});
        QTRY_VERIFY(item(u"bookingBar"_s) && item(u"bookingBar"_s)->height() > 0
                    && item(u"bookingBar"_s)->height() == item(u"bookingBar"_s)->property("fullHeight").toReal());
        QVERIFY(app.click(u"processToBookButton"_s));
        // On a loaded machine, late in this long test, the seat check has
        // now and then come back as a failed request, or gone unanswered
        // until the app's 30 s transfer limit (the page then says so and
        // stays, as it should): the passenger taps again. Only that is
        // forgiven, once; any other way of not reaching the check-out fails.
        const qsizetype snacks = MessageHost::instance().snackBarHistory().size();
        QTRY_VERIFY_WITH_TIMEOUT(item(u"checkOutScreen"_s) || MessageHost::instance().snackBarHistory().size() > snacks,
                                 HttpClient::defaultTransferTimeoutMs + 30000);
        if (!item(u"checkOutScreen"_s)) {
            qWarning("the seat check failed (%s); tapped again", qPrintable(shownInstead()));
            MessageHost::instance().closeSnackBar();
            QVERIFY(item(u"pickupAndDropPage"_s));
            QVERIFY(app.click(u"processToBookButton"_s));
        }
        waitFor(u"checkOutScreen"_s);
    }

    // The language screen, as the menu opens it, with `index` confirmed.
    void switchLanguageTo(int index, const QString &code)
    {
        // Registered at start, as the app's bootstrap does.
        ControllerRegistry::instance().lazyPut<LanguageController>();
        QVERIFY(app.click(u"drawerButton"_s));
        waitFor(u"drawerRow_language"_s);
        QVERIFY(app.click(u"drawerRow_language"_s));
        const QString option = u"languageOption"_s + QString::number(index);
        waitFor(option);
        QVERIFY(app.click(option));
        waitFor(u"ctmDialogButton1"_s);
        QVERIFY(app.click(u"ctmDialogButton1"_s));
        QTRY_COMPARE_WITH_TIMEOUT(AppGlobals::currentLanguageCode(), code, 20000);
        waitFor(u"findTicketPage"_s);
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
        QTRY_VERIFY_WITH_TIMEOUT(popupsStill(), 5000);
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
        DBHelper::object.logout();
        QTest::qWait(50);
    }

    void cleanupTestCase() { app.stop(); }

    void languages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Arabic") << u"ar"_s;
        QTest::newRow("English") << u"en"_s;
    }

    // The rule itself, on the texts it is meant to tell apart.
    void latinSentenceRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("english");
        QTest::newRow("two words") << u"Try again"_s << true;
        QTest::newRow("upper case") << u"MODIFY SEARCH"_s << true;
        QTest::newRow("with a number") << u"Sorry, you can not book more than 6 seats"_s << true;
        QTest::newRow("one word") << u"PDF"_s << false;
        QTest::newRow("short words") << u"QR ID 12"_s << false;
        QTest::newRow("Arabic with a brand") << u"ادفع عبر PayPal الآن"_s << false;
        QTest::newRow("Arabic with English") << u"تعذر تجهيز التذكرة (No room left)"_s << false;
        QTest::newRow("operator") << u"Nile Express"_s << false;
        QTest::newRow("operator and a word") << u"Nile Express coaches"_s << false;
        QTest::newRow("operator and two words") << u"Nile Express luxury coaches"_s << true;
        QTest::newRow("mail") << u"passenger@example.com"_s << false;
        QTest::newRow("web address") << u"https://booking.example.com/help/page"_s << false;
        QTest::newRow("amount and code") << u"EGP 250.00 BK-1001"_s << false;
        QTest::newRow("time") << u"08:30 PM"_s << false;
        QTest::newRow("glyph name") << u"arrow_back_ios_new"_s << false;
    }
    void latinSentenceRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, english);
        QCOMPARE(LatinTextCheck::isLatinSentence(text), english);
    }

    // The home page and what opens from it, the results and theirs.
    void searchScreens()
    {
        ServiceTestEnvironment env;
        useArabic();
        TestSession::signIn(env.service());
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        waitFor(u"findTicketPage"_s);
        auto booking = ControllerRegistry::instance().find<BookingController>();
        QVERIFY(booking);
        QTRY_VERIFY_WITH_TIMEOUT(booking->offerCount() > 0 && !booking->offersLoading(), 20000);
        // A search made before shows under the form, its arrow pointing the way Arabic reads.
        auto &registry = ControllerRegistry::instance();
        auto settings = registry.find<SettingController>();
        auto form = registry.putIfAbsent<FindTicketController>([] { return std::make_shared<FindTicketController>(); });
        QVERIFY(settings && form);
        form->setFromLocation(u"1"_s, u"القاهرة"_s);
        form->setToLocation(u"2"_s, u"الإسكندرية"_s);
        form->setDepartDate(DateHelper::startOfDay(travelDay()));
        RecentSearches::saveRecentSearch(*settings, *form);
        waitFor(u"recentSearchRoute0"_s);
        const QString route = item(u"recentSearchRoute0"_s)->property("text").toString();
        QVERIFY2(route.contains(u"←"_s) && !route.contains(u"→"_s), qPrintable(route));
        expectArabic(u"home page"_s);

        QVERIFY(app.click(u"drawerButton"_s));
        waitFor(u"drawerRows"_s);
        expectArabic(u"menu"_s);
        for (QObject *drawer : window->findChildren<QObject *>(u"customDrawer"_s))
            QMetaObject::invokeMethod(drawer, "close");
        QTRY_VERIFY(!item(u"drawerRows"_s));

        QVERIFY(app.click(u"fromField"_s));
        waitFor(u"locationRow0"_s);
        expectArabic(u"location sheet"_s);
        Navigator::instance().back();
        QTRY_COMPARE(Navigator::instance().top()->kind, Navigator::Kind::Page);
        QTRY_VERIFY_WITH_TIMEOUT(popupsStill(), 30000);
        QVERIFY(app.settled());

        QVERIFY(app.click(u"departDateBoxButton"_s));
        waitFor(u"datePickerGrid"_s);
        expectArabic(u"date picker"_s);
        Navigator::instance().back();
        QTRY_COMPARE(Navigator::instance().top()->kind, Navigator::Kind::Page);
        QTRY_VERIFY_WITH_TIMEOUT(popupsStill(), 30000);
        QVERIFY(app.settled());

        const auto results = openResults();
        QVERIFY(results);
        waitFor(u"tripCard0"_s);
        expectArabic(u"results page"_s);
        // Every card, not only those the first screen holds: how many that is
        // depends on the fonts a machine has.
        QMetaObject::invokeMethod(item(u"tripList"_s), "positionViewAtEnd");
        QTRY_VERIFY(item(u"tripList"_s)->property("atYEnd").toBool());
        expectArabic(u"results page, its last cards"_s);
        QMetaObject::invokeMethod(item(u"tripList"_s), "positionViewAtBeginning");
        QVERIFY(app.click(u"filterBar"_s));
        waitFor(u"applyFiltersButton"_s);
        expectArabic(u"filter sheet"_s);
        Navigator::instance().back();
        QTRY_COMPARE(Navigator::instance().top()->kind, Navigator::Kind::Page);
        QTRY_VERIFY_WITH_TIMEOUT(popupsStill(), 30000);
        QVERIFY(app.settled());
        QVERIFY(app.click(u"modifySearchButton"_s));
        QTRY_VERIFY(item(u"modifySearchPanel"_s) && item(u"modifySearchPanel"_s)->property("slide").toReal() == 0.0);
        waitFor(u"modifySearchPanel"_s);
        expectArabic(u"modify search"_s);
        Navigator::instance().back();
        QTRY_VERIFY(!item(u"modifySearchPanel"_s));

        // The seat page of the first trip, its legend and the trip's details.
        results->openTrip(0);
        waitFor(u"seatMap"_s);
        expectArabic(u"seat page"_s);
        QVERIFY(app.click(u"seatInfoButton"_s));
        waitFor(u"seatInfoCloseButton"_s);
        expectArabic(u"seat information"_s);
        Navigator::instance().back();
        QTRY_COMPARE(Navigator::instance().top()->kind, Navigator::Kind::Page);
        QTRY_VERIFY_WITH_TIMEOUT(popupsStill(), 30000);
        QVERIFY(app.settled());
        waitFor(u"infoTile_3"_s);
        QVERIFY(app.click(u"infoTile_3"_s));
        waitFor(u"detailsPanelScreen"_s);
        expectArabic(u"trip details, reviews"_s);
    }

    // Check-out and the payment methods of a trip with one seat.
    void paymentScreens_data() { languages_data(); }
    void paymentScreens()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        useLanguage(language);
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        waitFor(u"findTicketPage"_s);
        auto &registry = ControllerRegistry::instance();
        auto booking = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
        QVERIFY(search(*booking, searchBody()));
        QVERIFY(!booking->tripList().empty());
        booking->setSelectedSeats({u"7"_s});
        auto checkout = registry.putIfAbsent<CheckOutController>([] { return std::make_shared<CheckOutController>(); });
        const auto trip = booking->tripList().front();
        const QVariantMap handOff{{u"seatnumbers"_s, QVariantList{u"7"_s}}, {u"totalprice"_s, u"250.0"_s},
                                  {u"totalseat"_s, u"1"_s}};
        CheckOutScreenState::open(nullptr, *trip, SeatRowsModel::toVariant(trip->toJson()).toMap(), handOff);
        waitFor(u"checkOutPayButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"checkOutPayButton"_s)->isEnabled(), 20000);
        expectShown(u"check-out"_s, language);

        checkout->setSubtotal(250.0);
        checkout->totalAmountWithVatTex();
        const QVariantMap tripMap =
            QJsonDocument::fromJson(QByteArray::fromStdString(BookingEndpoints::sampleTrip(u"502"_s).dump()))
                .object()
                .toVariantMap();
        PaymentMethodSelectionState::open(tripMap, handOff);
        waitFor(u"paymentMethodSelectionScreen"_s);
        expectShown(u"payment method"_s, language);
    }

    // The booking history, and the details and ticket of the booking the
    // sample passenger made in Arabic.
    void ticketScreens_data() { languages_data(); }
    void ticketScreens()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        useLanguage(language);
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        Navigator::instance().push({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
        waitFor(u"ticketCard_BK-1003"_s);
        expectShown(u"booking history"_s, language);
        QVERIFY(app.click(u"ticketCardOpen_BK-1003"_s));
        waitFor(u"bookingHistoryDetailsPage"_s);
        auto *details = qobject_cast<BookingDetailsPageState *>(
            item(u"bookingHistoryDetailsPage"_s)->property("pageState").value<QObject *>());
        QVERIFY(details);
        QTRY_VERIFY_WITH_TIMEOUT(!details->loading() && details->pdfReady(), 20000);
        // The card option has no label of its own; a screen reader still names it in the language.
        waitFor(u"payOption_5"_s);
        AccessibilityWalk::activate();
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(item(u"payOption_5"_s));
        QVERIFY(card);
        QCOMPARE(card->text(QAccessible::Name), CtmStrings::keyPaymentOptionCreditCard());
        if (language == u"ar"_s)
            QVERIFY2(card->text(QAccessible::Name).contains(QRegularExpression(u"\\p{Arabic}"_s)),
                     qPrintable(card->text(QAccessible::Name)));
        expectShown(u"booking details"_s, language);
        QVERIFY(app.click(u"viewPdfButton"_s));
        waitFor(u"ticketPages"_s);
        expectShown(u"ticket"_s, language);
    }

    // The offers page and an offer's details.
    void offerScreens_data() { languages_data(); }
    void offerScreens()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        useLanguage(language);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        waitFor(u"findTicketPage"_s);
        auto booking = ControllerRegistry::instance().find<BookingController>();
        QVERIFY(booking);
        QTRY_VERIFY_WITH_TIMEOUT(booking->offerCount() > 0, 20000);
        QVERIFY(app.click(u"offersViewAll"_s));
        waitFor(u"offerTile0"_s);
        expectShown(u"offers"_s, language);
        QVERIFY(app.click(u"offerTile0"_s));
        waitFor(u"offerDetailsScreen"_s);
        expectShown(u"offer details"_s, language);
    }

    // The app's name and title come from the service in the passenger's
    // language and follow a switch on the language screen at once, both
    // ways: the home page's title bar, the menu's header and its version
    // line, the window's title.
    void appNameFollowsTheLanguage()
    {
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"en"_s));
        QVERIFY(app.openHome());
        QTRY_COMPARE_WITH_TIMEOUT(app.text(u"appTitle"_s).trimmed(), u"Bus"_s, 20000);
        struct Step
        {
            int index;
            QString code, name, title, version;
        };
        const QList<Step> steps = {
            {1, u"ar"_s, u"باص"_s, u"تذاكر الحافلات في مصر"_s,
             u"باص الإصدار "_s + AppLocale::shownDigits(QStringLiteral(BUS_APP_VERSION), u"ar"_s)},
            {0, u"en"_s, u"Bus"_s, u"Egypt Bus Tickets"_s, u"Bus v"_s + QStringLiteral(BUS_APP_VERSION)},
        };
        for (const Step &step : steps) {
            switchLanguageTo(step.index, step.code);
            QTRY_COMPARE_WITH_TIMEOUT(app.text(u"appTitle"_s).trimmed(), step.name, 20000);
            QTRY_COMPARE(window->title(), step.title);
            QVERIFY(app.click(u"drawerButton"_s));
            waitFor(u"drawerDisplayName"_s);
            QCOMPARE(app.text(u"drawerDisplayName"_s).trimmed(), step.name);
            QCOMPARE(app.text(u"drawerVersion"_s), step.version);
            for (QObject *drawer : window->findChildren<QObject *>(u"customDrawer"_s))
                QMetaObject::invokeMethod(drawer, "close");
            QTRY_VERIFY(!item(u"drawerRows"_s));
        }
    }

    // Texts that stayed English in the Arabic UI, read where the passenger
    // meets them: the start of each named control's text.
    void mendedTexts_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("results header: to") << u"results"_s << QStringList{u"headerToWord"_s}
                                            << QStringList{u"إلى"_s};
        QTest::newRow("hold run out, on the results")
            << u"hold"_s << QStringList{u"snackBarTitle"_s, u"snackBarMessage"_s}
            << QStringList{u"انتهت المهلة"_s, u"انتهت صلاحية جلستك"_s};
        // Read by a screen reader: the box's accessible name.
        QTest::newRow("modify search: the date box") << u"modify"_s << QStringList{u"overlayDateBox"_s}
                                                     << QStringList{u"التاريخ "_s};
        QTest::newRow("sign-in: the welcome") << u"login"_s
                                              << QStringList{u"snackBarTitle"_s, u"snackBarMessage"_s}
                                              << QStringList{u"تسجيل الدخول"_s, u"تم تسجيل الدخول بنجاح!"_s};
        // Figures: Arabic-Indic digits and no Western one.
        const QString digits = u"<digits>"_s;
        QTest::newRow("date picker: the month's year") << u"datepicker"_s << QStringList{u"datePickerTitle"_s}
                                                       << QStringList{digits};
        QTest::newRow("home: the notification count") << u"home"_s << QStringList{u"notificationBadgeText"_s}
                                                      << QStringList{digits};
        QTest::newRow("reviews: the rating") << u"reviews"_s << QStringList{u"tripReviewCard0Rating"_s}
                                             << QStringList{digits};
        QTest::newRow("status chip: unpaid") << u"details"_s << QStringList{u"statusChip"_s}
                                             << QStringList{u"غير مدفوع"_s};
        // The stand names were first read in English: the list outlives the
        // switch, and the check-out must not show it.
        QTest::newRow("check-out stands after a switch")
            << u"stands"_s << QStringList{u"boardingStandPoint_0"_s, u"droppingStandPoint_0"_s}
            << QStringList{u"موقف القاهرة جيتواي"_s, u"سان ستيفانو"_s};
    }
    void mendedTexts()
    {
        QFETCH(QString, screen);
        QFETCH(QStringList, names);
        QFETCH(QStringList, texts);
        ServiceTestEnvironment env;
        auto &registry = ControllerRegistry::instance();
        ManualClock *clock = nullptr;
        if (screen == u"hold"_s) {
            auto manual = std::make_unique<ManualClock>(QDateTime::currentDateTime());
            clock = manual.get();
            Platform::setClock(std::move(manual));
        }
        useArabic();
        if (screen == u"login"_s) {
            Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
            waitFor(u"findTicketPage"_s);
            Navigator::instance().pushNamed(u"/login"_s);
            waitFor(u"identifierField"_s);
            QVERIFY(app.type(u"identifierField"_s, u"passenger@example.com"_s));
            QVERIFY(app.type(u"passwordField"_s, u"secret123"_s));
            QVERIFY(app.click(u"signInButton"_s));
        }
        if (screen == u"stands"_s) {
            AppGlobals::setCurrentLanguageCode(u"en"_s);
            auto booking = registry.findOrPut<BookingController>();
            booking->standLocationCTR();
            QTRY_VERIFY_WITH_TIMEOUT(!booking->standLocations().empty(), 20000);
            AppGlobals::setCurrentLanguageCode(u"ar"_s);
        }
        if (screen != u"login"_s) {
            TestSession::signIn(env.service());
            Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
            waitFor(u"findTicketPage"_s);
        }
        std::shared_ptr<TripResultsPageState> results;
        if (screen == u"results"_s || screen == u"modify"_s) {
            results = openResults();
            QVERIFY(results);
            waitFor(u"routeHeader"_s);
        }
        if (screen == u"datepicker"_s) {
            QVERIFY(app.click(u"departDateBoxButton"_s));
            waitFor(u"datePickerGrid"_s);
        } else if (screen == u"reviews"_s) {
            results = openResults();
            QVERIFY(results);
            waitFor(u"tripCard0"_s);
            results->openTrip(0);
            waitFor(u"infoTile_3"_s);
            QVERIFY(app.click(u"infoTile_3"_s));
            waitFor(u"tripReviewCard0Rating"_s);
        }
        if (screen == u"modify"_s) {
            QVERIFY(app.click(u"modifySearchButton"_s));
            QTRY_VERIFY(item(u"modifySearchPanel"_s)
                        && item(u"modifySearchPanel"_s)->property("slide").toReal() == 0.0);
            waitFor(u"overlayDateBox"_s);
            AccessibilityWalk::activate();
            QAccessibleInterface *box = QAccessible::queryAccessibleInterface(item(u"overlayDateBox"_s));
            QVERIFY(box);
            QVERIFY2(box->text(QAccessible::Name).startsWith(texts.first()), qPrintable(box->text(QAccessible::Name)));
            return;
        } else if (screen == u"hold"_s || screen == u"stands"_s) {
            openCheckOutOfFirstTrip(results);
            if (QTest::currentTestFailed())
                return Platform::setClock(std::make_unique<SystemClock>());
        } else if (screen == u"details"_s) {
            Navigator::instance().push({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
            waitFor(u"ticketCard_BK-1003"_s);
            QVERIFY(app.click(u"ticketCardOpen_BK-1003"_s));
            waitFor(u"statusChip"_s);
        }
        if (screen == u"hold"_s) {
            clock->advanceSecs(601);
            registry.find<BookingController>()->seatHold()->updateTimerSeconds();
            QTRY_VERIFY_WITH_TIMEOUT(!item(u"checkOutScreen"_s) && item(u"tripResultsPage"_s), 30000);
            Platform::setClock(std::make_unique<SystemClock>());
        }
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (screen == u"stands"_s) {
                const QString picker = names[i].section(u'_', 0, 0);
                QVERIFY(app.click(picker));
                waitFor(names[i]);
            }
            if (texts[i] == u"<digits>"_s) {
                // A key and value row shows its figure in its value.
                const auto shown = [&] {
                    QQuickItem *row = item(names[i]);
                    QQuickItem *value = row ? findShownItem(row, u"valueText"_s) : nullptr;
                    return (value ? value : row) ? (value ? value : row)->property("text").toString() : QString();
                };
                QTRY_VERIFY2_WITH_TIMEOUT(shown().contains(QRegularExpression(u"[\u0660-\u0669]"_s))
                                              && !shown().contains(QRegularExpression(u"[0-9]"_s)),
                                          qPrintable(names[i] + u": "_s + shown()), 20000);
                continue;
            }
            QTRY_VERIFY2_WITH_TIMEOUT(app.text(names[i]).startsWith(texts[i]),
                                      qPrintable(names[i] + u": "_s + app.text(names[i])), 20000);
            if (screen == u"stands"_s) {
                QMetaObject::invokeMethod(item(names[i].section(u'_', 0, 0))->property("popup").value<QObject *>(),
                                          "close");
                QTRY_VERIFY(!item(names[i]));
            }
        }
    }

    // The pages the menu opens for a signed-in passenger.
    void accountAndInformationPages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("loaded");
        for (const QString &language : {u"ar"_s, u"en"_s}) {
            const QByteArray in = language == u"ar"_s ? " (Arabic)" : " (English)";
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow((QByteArray(name) + in).constData()) << language;
            };
            row("profile") << u"/profile"_s << u"profilePage"_s << u"profileName"_s;
            row("change password") << u"/change_password"_s << u"changePasswordPage"_s << QString();
            row("delete account") << u"/delete-account"_s << u"deleteAccountScreen"_s << QString();
            row("support") << u"/support"_s << u"supportScreen"_s << QString();
            row("sign-in") << u"/login"_s << u"loginPage"_s << QString();
            row("registration") << u"/register"_s << u"registrationPage"_s << QString();
            row("password recovery") << u"/forget_password"_s << u"forgotPasswordPage"_s << QString();
        }
    }
    void accountAndInformationPages()
    {
        QFETCH(QString, language);
        QFETCH(QString, route);
        QFETCH(QString, page);
        QFETCH(QString, loaded);
        ServiceTestEnvironment env;
        useLanguage(language);
        if (route != u"/login"_s && route != u"/register"_s && route != u"/forget_password"_s)
            TestSession::signIn(env.service());
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        waitFor(u"findTicketPage"_s);
        Navigator::instance().pushNamed(route);
        waitFor(page);
        if (!loaded.isEmpty())
            waitFor(loaded);
        expectShown(page, language);
    }
};

QTEST_MAIN(TestArabicScreens)
#include "tst_arabic_screens.moc"
