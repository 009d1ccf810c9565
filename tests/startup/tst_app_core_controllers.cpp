/*
 * Tests the controllers around the app's core against a fake network state and a local service.
 * They meet in process-wide singletons: the navigator holds the page stack, the message host keeps
 * open and past snack bars, and the registry lets controllers find each other. A language switch
 * runs asynchronously and reports an error text, empty on success, after which its effects on
 * preferences, requests and texts are checked. Tests that complete a switch to Arabic apply
 * English again at the end, because the locale outlives their objects.
 */
#include "ServiceTestEnvironment.h"
#include "ScriptedReply.h"
#include "ServiceEnvelope.h"

#include "AppMainPage.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/ThemeHelper.h"
#include "controllers/NetworkController.h"
#include "controllers/booking/BookingController.h"
#include "controllers/languages/LanguageController.h"
#include "controllers/settings/SettingController.h"
#include "controllers/widgets/SearchLocationSheet.h"
#include "local_store/DBHelper.h"
#include "platform/Connectivity.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using State = Connectivity::State;

// Lets a list of states serve as a column type in the data table of the banner test.
Q_DECLARE_METATYPE(QList<Connectivity::State>)

namespace {
// Builds an area with just an id and a name; std::nullopt gives one without a name, which is not
// the same as an empty name.
CountryWiseAreaModel area(const char *id, std::optional<QString> name)
{
    CountryWiseAreaModel a;
    a.id = QString::fromLatin1(id);
    a.name = std::move(name);
    return a;
}

// Resolves any route name to a made-up address, so named navigation works without real screens. It
// has to run before the first push by name.
void useRoutes()
{
    Navigator::instance().setRouteResolver(
        [](const QString &name, const QVariant &) { return RouteSpec{QUrl(u"qrc:/x/"_s + name), {}}; });
}
} // namespace

// The core's small controllers: network banner, location sheet, language
// switch and the app root's look.
class TestAppCoreControllers : public QObject
{
    Q_OBJECT

private slots:
    void networkBanner_data()
    {
        QTest::addColumn<QList<State>>("events");
        QTest::addColumn<bool>("bannerShown");
        QTest::addColumn<int>("bannersShown");
        QTest::newRow("offline") << QList<State>{State::Offline} << true << 1;
        // The count covers past banners as well as the open one, so a second loss of the network
        // gives 2 although one banner is open at the end.
        QTest::newRow("offline twice shows it again") << QList<State>{State::Offline, State::Online, State::Offline} << true << 2;
        QTest::newRow("back online") << QList<State>{State::Offline, State::Online} << false << 1;
        // An unknown state neither closes the open banner nor adds another.
        QTest::newRow("unknown is no event") << QList<State>{State::Offline, State::Unknown} << true << 1;
    }
    void networkBanner()
    {
        QFETCH(QList<State>, events);
        QFETCH(bool, bannerShown);
        QFETCH(int, bannersShown);
        ServiceTestEnvironment env;
        auto fake = std::make_unique<FakeConnectivity>();
        // Ownership moves to Platform below; this pointer stays behind so that the test can still
        // change the state.
        auto *connectivity = fake.get();
        Platform::setConnectivity(std::move(fake));
        // Registered after the fake is in place, so the controller listens to the object whose
        // state the loop changes.
        auto controller = ControllerRegistry::instance().put(std::make_shared<NetworkController>(), true);
        for (State s : events) {
            // Unknown goes straight to the controller's handler, while real changes travel through
            // the platform object as they do in the app.
            if (s == State::Unknown)
                controller->updateConnectionStatus(s);
            else
                connectivity->setState(s);
        }
        auto &host = MessageHost::instance();
        QCOMPARE(host.isSnackBarOpen(), bannerShown);
        int banners = 0;
        for (const auto &s : host.snackBarHistory()) {
            // The history can hold other bars too, so the no-internet banners are picked out by
            // their title.
            if (s.title == CtmStrings::keyNoInternet()) {
                ++banners;
                QCOMPARE(s.background, QColor(0xFFEF5350));
                QCOMPARE(s.dismissible, false);
                // 86,400,000 ms is one day and still fits an int. Since the passenger cannot
                // dismiss the banner either, it is the return of the network that normally closes
                // it.
                QCOMPARE(s.durationMs, 86400 * 1000);
                QCOMPARE(s.margin, 10);
            }
        }
        QCOMPARE(banners, bannersShown);
    }

    void goingOnlineClosesAnySnackBar()
    {
        ServiceTestEnvironment env;
        NetworkController controller;
        MessageHost::SnackBar alert;
        alert.message = u"Please select the location"_s;
        alert.durationMs = 0;
        MessageHost::instance().showSnackBar(alert);
        // The open bar is an ordinary form message, so a controller that closed just its own
        // banner would fail here.
        controller.updateConnectionStatus(State::Online);
        QVERIFY(!MessageHost::instance().isSnackBarOpen());
    }

    void locationFilter_data()
    {
        QTest::addColumn<QString>("query");
        // Results are positions in the unfiltered list, not the areas themselves, so 4 and 5 stand
        // for the two Arabic names.
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("empty shows all in order") << QString() << QList<int>{0, 1, 2, 3, 4, 5};
        QTest::newRow("capitals") << u"ALEX"_s << QList<int>{1};
        // The four Latin names all contain an "a" in some case, as in "Cairo" and "Sharm El
        // Sheikh". Matching at the start alone would lose rows 0 and 3.
        QTest::newRow("anywhere, any case") << u"a"_s << QList<int>{0, 1, 2, 3};
        QTest::newRow("leading space") << u" el"_s << QList<int>{3};
        QTest::newRow("arabic") << u"قاهر"_s << QList<int>{4};
        // Row 5 is written with a hamza under the alef and the query has none, so the names have
        // to be folded before comparing, not just the query.
        QTest::newRow("arabic, plain alef for hamza") << u"اسكن"_s << QList<int>{5};
        QTest::newRow("arabic, ha for ta marbuta") << u"القاهره"_s << QList<int>{4};
        // Here the query carries a mark that the name lacks; it has to be removed from the query
        // or nothing would match.
        QTest::newRow("arabic, with a vowel mark") << u"الْقاهرة"_s << QList<int>{4};
        QTest::newRow("nothing") << u"zzz"_s << QList<int>{};
    }
    void locationFilter()
    {
        QFETCH(QString, query);
        QFETCH(QList<int>, rows);
        const QList<CountryWiseAreaModel> items{area("1", u"Cairo"_s), area("2", u"Alexandria"_s),
                                                area("3", u"Aswan"_s), area("4", u"Sharm El Sheikh"_s),
                                                area("5", u"القاهرة"_s), area("6", u"الإسكندرية"_s)};
        QCOMPARE(SearchLocationSheet::filter(items, query), rows);
        QList<CountryWiseAreaModel> withNameless = items;
        withNameless << area("7", std::nullopt);
        // The nameless area sits at index 6. It has no text to match, so it shows up for the empty
        // query and disappears as soon as something is typed.
        QCOMPARE(SearchLocationSheet::filter(withNameless, query).contains(6), query.isEmpty());
    }

    // A pick runs the caller's action, then back: which closes a showing
    // snack bar first and leaves the sheet open.
    void pickThenBack()
    {
        ServiceTestEnvironment env;
        useRoutes();
        // A page below the sheet, so that a depth of 1 at the end means the sheet has closed and
        // the page remains.
        Navigator::instance().pushNamed(u"/find_ticket"_s);
        QStringList picked;
        SearchLocationSheet::show(u"From"_s, {area("1", u"Cairo"_s), area("2", u"Luxor"_s)},
                                  [&](const CountryWiseAreaModel &a) { picked << *a.id; });
        // The sheet is reached through the "sheet" property of its navigator entry. The cast gives
        // null if the entry on top holds something else, hence the check before use.
        auto *sheet = qobject_cast<SearchLocationSheet *>(
            Navigator::instance().top()->screen.properties.value(u"sheet"_s).value<QObject *>());
        QVERIFY(sheet);
        QCOMPARE(Navigator::instance().top()->kind, Navigator::Kind::Sheet);

        MessageHost::SnackBar banner;
        banner.message = u"offline"_s;
        banner.durationMs = 0;
        MessageHost::instance().showSnackBar(banner);
        sheet->filterItems(u"lux"_s);
        QCOMPARE(sheet->rowCount(), 1);
        // The index counts filtered rows: after "lux" row 0 is Luxor, so the action gets id 2 and
        // not Cairo's id 1.
        sheet->select(0);
        QCOMPARE(picked, QStringList{u"2"_s});
        QCOMPARE(Navigator::instance().top()->kind, Navigator::Kind::Sheet); // the snack bar went instead
        // With no snack bar left, the same tap runs the action a second time and its step back now
        // closes the sheet.
        sheet->select(0);
        QCOMPARE(picked, (QStringList{u"2"_s, u"2"_s}));
        QCOMPARE(Navigator::instance().depth(), 1);
    }

    // After a start with the service unreachable, the sheet opened on the
    // empty list asks for the places again and shows them as they arrive,
    // under the query already typed. A sheet with places asks for nothing.
    void emptySheetLoadsThePlacesAgain()
    {
        ServiceTestEnvironment env;
        useRoutes();
        env.goOffline();
        auto settings = ControllerRegistry::instance().put(std::make_shared<SettingController>(), true);
        QTRY_VERIFY_WITH_TIMEOUT(!settings->isLoading(), 20000);
        // The first request has to fail before the service becomes reachable. If it were still
        // pending it might succeed and fill the list the sheet must find empty.
        QTRY_VERIFY(env.logContains(u"Locations request failed: "_s));
        QCOMPARE(settings->areaCount(), 0);
        env.goOnline();
        Navigator::instance().pushNamed(u"/find_ticket"_s);

        QStringList picked;
        // The sheet receives an empty list here, so the places it shows later have to come from
        // the registered settings controller.
        SearchLocationSheet::show(u"From"_s, settings->areas(), [&](const CountryWiseAreaModel &a) { picked << *a.id; });
        auto *sheet = qobject_cast<SearchLocationSheet *>(
            Navigator::instance().top()->screen.properties.value(u"sheet"_s).value<QObject *>());
        QVERIFY(sheet);
        QCOMPARE(sheet->rowCount(), 0);
        sheet->filterItems(u"alex"_s);
        // The arriving list has to pass through the query typed earlier: one row shows although
        // the controller then holds more than ten areas.
        QTRY_COMPARE_WITH_TIMEOUT(sheet->rowCount(), 1, 20000);
        QCOMPARE(sheet->filteredItems().constFirst().nameOrEmpty(), u"Alexandria"_s);
        QVERIFY(settings->areaCount() > 10);
        // The attempt made while offline never reached the service, so this single request is the
        // sheet's own.
        QCOMPARE(env.service().requestsTo(u"locations"_s).size(), 1);
        sheet->select(0);
        QCOMPARE(picked, QStringList{u"2"_s});

        // Opened on a full list, the sheet sends nothing.
        SearchLocationSheet::show(u"To"_s, settings->areas(), [](const CountryWiseAreaModel &) {});
        // There is no event to wait for when nothing is sent, so a short pause gives an unwanted
        // request time to show up.
        QTest::qWait(100);
        QCOMPARE(env.service().requestsTo(u"locations"_s).size(), 1);
    }

    void languageSwitchSignedOutSendsNothing()
    {
        ServiceTestEnvironment env;
        // Doubles as a marker: once the stored value is no longer "{}", the background refresh has
        // written its own table.
        Platform::preferences().setString(u"language"_s, u"{}"_s);
        auto settings = ControllerRegistry::instance().put(std::make_shared<SettingController>(), true);
        // The settings load ends with a background refresh of the texts that
        // replaces the stored ones and switches the locale once more: switch the
        // language only after it, as a passenger does, or the late reply undoes it.
        QTRY_VERIFY(!settings->isLoading()
                    && Platform::preferences().getString(u"language"_s) != std::optional<QString>(u"{}"_s));
        // Stored after the refresh, so the Arabic wording expected below is this test's own and
        // not the service's.
        Platform::preferences().setString(u"language"_s,
                                          u"{\"en\":{},\"ar\":{\"key_no_internet\":\"لا يوجد اتصال بالإنترنت\"}}"_s);
        Platform::preferences().setString(u"uId"_s, u"77"_s); // a past sign-in, no session now
        LanguageController controller;
        controller.selectLanguage(1);
        // Success is reported as an empty string, so the start value must be something else to
        // show that the callback has run.
        QString error = u"unset"_s;
        controller.applyLanguage([&](const QString &e) { error = e; });
        QTRY_VERIFY(error != u"unset"_s);
        QVERIFY(error.isEmpty());
        QCOMPARE(AppGlobals::currentLanguageCode(), u"ar"_s);
        QCOMPARE(Platform::preferences().getString(u"language_code"_s), std::optional<QString>(u"ar"_s));
        QCOMPARE(CtmStrings::keyNoInternet(), u"لا يوجد اتصال بالإنترنت"_s);
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        // The toolkit's own dialogs (save, print) and buttons follow.
        static const QRegularExpression arabicLetter(u"[\u0621-\u064A]"_s);
        // A function rather than a fixed list, because translations are looked up at the moment of
        // the call and are needed again after the reset.
        const auto toolkitTexts = [] {
            return QStringList{QCoreApplication::translate("QFileDialog", "Save As"),
                               QCoreApplication::translate("QPrintDialog", "Print"),
                               QCoreApplication::translate("QPlatformTheme", "Cancel")};
        };
        for (const QString &text : toolkitTexts())
            QVERIFY2(text.contains(arabicLetter), qPrintable(text));
        QVERIFY(!env.service().lastRequest(u"passangers/user/language"_s).has_value());
        // Also shows that the way back works: the toolkit's Arabic translations must be gone once
        // English is applied.
        AppLocaleReset();
        QCOMPARE(toolkitTexts(), (QStringList{u"Save As"_s, u"Print"_s, u"Cancel"_s}));
    }

    // The home page's offers are read again in the new language.
    void languageSwitchReloadsTheOffers()
    {
        ServiceTestEnvironment env;
        auto settings = ControllerRegistry::instance().put(std::make_shared<SettingController>(), true);
        QTRY_VERIFY(!settings->isLoading());
        // The booking controller has to be in the registry, since the language controller gets no
        // reference to it and could not otherwise reach the offers.
        auto booking = ControllerRegistry::instance().findOrPut<BookingController>();
        booking->getOfferListAPI();
        QTRY_VERIFY(!booking->offersLoading() && !booking->offerList().empty());
        // Counted after the first offers have arrived, so the one extra request expected below can
        // come from the switch alone.
        const auto before = env.service().requestsTo(u"offers"_s).size();
        LanguageController controller;
        controller.selectLanguage(1);
        QString error = u"unset"_s;
        controller.applyLanguage([&](const QString &e) { error = e; });
        QTRY_VERIFY(error != u"unset"_s);
        QTRY_COMPARE(env.service().requestsTo(u"offers"_s).size(), before + 1);
        // The reload has to go out after the language code has changed, or it would bring the old
        // language's offers again.
        QCOMPARE(env.service().requestsTo(u"offers"_s).last().header("Accept-Language"), QByteArray("ar"));
        // Lets the reload finish before the locale is reset and the controllers are unregistered.
        QTRY_VERIFY(!booking->offersLoading());
        AppLocaleReset();
        ControllerRegistry::instance().clear();
    }

    void languageSwitchSignedInUpdatesTheService_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        // Tells whether the callback receives an error text. The switch on the device is expected
        // in both cases.
        QTest::addColumn<bool>("fails");
        QTest::newRow("ok") << ScriptedReply::json(200, ServiceEnvelope::success(Json::object(), u"ok"_s)) << false;
        // What decides is whether the reply can be read as JSON, not its status: 500 with an
        // envelope passes, while an HTML page or a dropped connection fails.
        QTest::newRow("error status with JSON counts as done") << ScriptedReply::json(500, ServiceEnvelope::failure(500, u"x"_s)) << false;
        QTest::newRow("html") << ScriptedReply::html(502) << true;
        QTest::newRow("dropped") << ScriptedReply::dropped() << true;
    }
    void languageSwitchSignedInUpdatesTheService()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, fails);
        ServiceTestEnvironment env;
        env.service().script(u"POST"_s, u"passangers/user/language"_s, reply);
        Platform::preferences().setString(u"uId"_s, u"77"_s);
        // The stored token is what makes this a signed-in passenger; the user id alone would send
        // nothing, as the signed-out test shows.
        DBHelper::setStore(u"token-1"_s);
        LanguageController controller;
        controller.selectLanguage(1);
        QString error = u"unset"_s;
        controller.applyLanguage([&](const QString &e) { error = e; });
        QTRY_VERIFY_WITH_TIMEOUT(error != u"unset"_s, 20000);
        QCOMPARE(!error.isEmpty(), fails);
        // The local switch completes either way.
        QCOMPARE(Platform::preferences().getString(u"language_code"_s), std::optional<QString>(u"ar"_s));
        const auto sent = env.service().lastRequest(u"passangers/user/language"_s, u"POST"_s);
        QVERIFY(sent.has_value());
        // Both headers already name the new language, so the code is switched before the service
        // is told about it.
        QCOMPARE(sent->header("Language"), QByteArray("ar"));
        QCOMPARE(sent->header("Accept-Language"), QByteArray("ar"));
        // The id goes out as the stored string "77"; a JSON number would not compare equal.
        QCOMPARE(sent->json(), (Json{{"user_id", "77"}, {"language", "ar"}}));
        AppLocaleReset();
    }

    // The tap on an option: the confirmation dialog; cancel changes nothing;
    // confirm switches, loads the places again in the new language and starts
    // over at the start screen, telling the passenger when the service could
    // not be updated.
    void languageConfirmRoad_data()
    {
        // The index of the dialog's button: 0 is No and 1 is Yes, in the order the labels are
        // checked below.
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("alertShown");
        const auto ok = ScriptedReply::json(200, ServiceEnvelope::success(Json::object(), u"ok"_s));
        QTest::newRow("cancel") << 0 << true << ok << false;
        QTest::newRow("confirm, signed out") << 1 << false << ok << false;
        QTest::newRow("confirm, signed in") << 1 << true << ok << false;
        QTest::newRow("confirm, update fails") << 1 << true << ScriptedReply::dropped() << true;
    }
    void languageConfirmRoad()
    {
        QFETCH(int, button);
        QFETCH(bool, signedIn);
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, alertShown);
        ServiceTestEnvironment env;
        useRoutes();
        env.service().script(u"POST"_s, u"passangers/user/language"_s, reply);
        // Set for the signed-out row as well, so the token is the one difference between the two.
        Platform::preferences().setString(u"uId"_s, u"77"_s);
        if (signedIn)
            DBHelper::setStore(u"token-1"_s);
        auto settings = ControllerRegistry::instance().put(std::make_shared<SettingController>(), true);
        // The name and the request count taken next describe the English state, so the first list
        // has to be in before they are read.
        QTRY_VERIFY_WITH_TIMEOUT(!settings->isLoading() && settings->areaCount() > 0, 20000);
        const QString englishName = settings->areas().constFirst().nameOrEmpty();
        const qsizetype placeLoads = env.service().requestsTo(u"locations"_s).size();
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        // Two entries on the stack: cancelling must leave both in place, while confirming must
        // replace both with the start screen.
        Navigator::instance().pushNamed(u"/language"_s);
        // Forgets bars from the start-up, which the alert check would otherwise count.
        MessageHost::instance().clearHistory();

        LanguageController controller;
        controller.confirmLanguage(1);
        // Choosing an option opens a dialog and goes no further; the switch waits for the button
        // press.
        QVERIFY(Navigator::instance().top() && Navigator::instance().top()->kind == Navigator::Kind::Dialog);
        const int dialog = Navigator::instance().topEntryId();
        const QVariantMap shown = CtmAlertDialog::shownDialog(dialog);
        QCOMPARE(shown.value(u"title"_s).toString(), CtmStrings::keyUpdateLanguage());
        QCOMPARE(shown.value(u"message"_s).toString(), CtmStrings::keyChangeLangMsg());
        QStringList labels;
        for (const QVariant &b : shown.value(u"buttons"_s).toList())
            labels << b.toMap().value(u"label"_s).toString();
        // The order matters as well as the wording, because the button is pressed by its position.
        QCOMPARE(labels, (QStringList{CtmStrings::keyNo(), CtmStrings::keyYes()}));
        QVERIFY(CtmAlertDialog::pressButton(dialog, button));

        if (button == 0) {
            // A switch started by mistake would run asynchronously, so it gets a moment to show
            // before the state is checked.
            QTest::qWait(50);
            QCOMPARE(controller.selectedIndex(), 0);
            QCOMPARE(AppGlobals::currentLanguageCode(), u"en"_s);
            // English is in use without having been stored, so cancelling must not write a
            // language code at all.
            QVERIFY(!Platform::preferences().getString(u"language_code"_s).has_value());
            QCOMPARE(Navigator::instance().routeNames(), (QStringList{u"/find_ticket"_s, u"/language"_s}));
            QVERIFY(!env.service().lastRequest(u"passangers/user/language"_s).has_value());
            return;
        }
        // The start screen has to be the sole entry left, so going back cannot lead to a page
        // built in the old language.
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().routeNames(), QStringList{u"/splash_screen"_s}, 20000);
        QCOMPARE(controller.selectedIndex(), 1);
        QCOMPARE(AppGlobals::currentLanguageCode(), u"ar"_s);
        QCOMPARE(Platform::preferences().getString(u"language_code"_s), std::optional<QString>(u"ar"_s));
        // Holds for the failing update too: the request still reaches the service before the
        // connection is dropped.
        QCOMPARE(env.service().lastRequest(u"passangers/user/language"_s).has_value(), signedIn);
        // Searches the whole history and not just the open bar, and reads it afresh on each call
        // so that it can be polled.
        const auto alerted = [] {
            const auto &bars = MessageHost::instance().snackBarHistory();
            return std::any_of(bars.begin(), bars.end(),
                               [](const MessageHost::SnackBar &bar) {
                                   // Offline (an earlier test's network state) it is the no-internet text.
                                   return bar.title == CtmStrings::alert() || bar.title == CtmStrings::keyNoInternet();
                               });
        };
        if (alertShown)
            QTRY_VERIFY(alerted());
        else
            QVERIFY(!alerted());

        // The places again, asked for in Arabic and named in Arabic.
        QTRY_VERIFY_WITH_TIMEOUT(env.service().requestsTo(u"locations"_s).size() > placeLoads, 20000);
        QCOMPARE(env.service().requestsTo(u"locations"_s).last().header("Language"), QByteArray("ar"));
        // The old list stays until the reply is handled, so a changed first name is the sign that
        // the Arabic one is in.
        QTRY_VERIFY(!settings->areas().isEmpty() && settings->areas().constFirst().nameOrEmpty() != englishName);
        bool arabicNames = true;
        // One character from the Arabic block is enough for a name, so digits or Latin parts are
        // allowed. An area without a name yields an empty text and fails.
        for (const auto &a : settings->areas())
            arabicNames = arabicNames && a.nameOrEmpty().contains(QRegularExpression(u"[\\x{0600}-\\x{06FF}]"_s));
        QVERIFY(arabicNames);
        AppLocaleReset();
    }

    void savedLanguageMarksTheOption_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<int>("index");
        QTest::newRow("arabic") << u"ar"_s << 1;
        QTest::newRow("english") << u"en"_s << 0;
        // A code without an option of its own falls back to the first one, English.
        QTest::newRow("other") << u"fr"_s << 0;
        // The null string stands for nothing stored: the test then leaves the key unwritten
        // instead of saving an empty value.
        QTest::newRow("none") << QString() << 0;
    }
    void savedLanguageMarksTheOption()
    {
        QFETCH(QString, saved);
        QFETCH(int, index);
        ServiceTestEnvironment env;
        if (!saved.isEmpty())
            Platform::preferences().setString(u"language_code"_s, saved);
        LanguageController controller;
        controller._loadSavedLanguage();
        QTRY_COMPARE(controller.selectedIndex(), index);
    }

    void appRootLook_data()
    {
        QTest::addColumn<QString>("footerColor");
        QTest::addColumn<QColor>("primary");
        // The setting has no alpha part, so the parsed colour has to come out fully opaque (FF).
        QTest::newRow("settings colour") << u"#0E7C86"_s << QColor(0xFF0E7C86);
        QTest::newRow("empty") << QString() << QColor(0xFF3498DB);
        // A text that gives no valid colour falls back to the same default as an empty one.
        QTest::newRow("not a colour") << u"teal-ish"_s << QColor(0xFF3498DB);
    }
    void appRootLook()
    {
        QFETCH(QString, footerColor);
        QFETCH(QColor, primary);
        ServiceTestEnvironment env;
        SettingController settings;
        AppMainPage root;
        // Connected before the record is set, so the root sees both the record and the later end
        // of loading.
        root.follow(&settings);
        SettingModel record;
        record.apptitle = u"Egypt Bus"_s;
        record.bottomfootercolor = footerColor;
        // The record arrives while loading is still on, and the root must not show its title or
        // colour yet.
        settings.setSettings(record);
        // Loading: the display name, the default font and colour.
        QCOMPARE(root.title(), u"Bus "_s);
        QCOMPARE(root.fontFamily(), u"Roboto"_s);
        QCOMPARE(root.primaryColor(), QColor(0xFF3498DB));
        QCOMPARE(ThemeHelper::themePrimaryColor(), QColor(0xFF3498DB));
        // Created after the record is set, so it counts just the changes caused by the end of
        // loading.
        QSignalSpy changed(&root, &AppMainPage::changed);
        settings.setLoading(false);
        QVERIFY(changed.count() > 0);
        QCOMPARE(root.title(), u"Egypt Bus"_s);
        QCOMPARE(root.primaryColor(), primary);
        // The styles the screens build follow the same colour.
        QCOMPARE(ThemeHelper::themePrimaryColor(), primary);
        // The helper's styles have to be built from the current colour at each call; a style kept
        // from the loading phase would still carry the default.
        QCOMPARE(ThemeHelper::instance().modernButtonStyle().value(u"background"_s).value<QColor>(), primary);
        QCOMPARE(ThemeHelper::instance().buttonBoxDecoration().value(u"color1"_s).value<QColor>(), primary);
        QCOMPARE(ThemeHelper::instance()
                     .modernTextInputDecoration(u"Name"_s, QString())
                     .value(u"focusedBorderColor"_s)
                     .value<QColor>(),
                 primary);
        // Loading again (a language switch) shows the default until the settings return.
        settings.setLoading(true);
        // The record is still in the controller here, so the loading flag alone decides which
        // colour is shown.
        QCOMPARE(ThemeHelper::themePrimaryColor(), QColor(0xFF3498DB));
        settings.setLoading(false);
        // The colour returns without the record being set again.
        QCOMPARE(ThemeHelper::themePrimaryColor(), primary);
        // The root is not told directly: its direction and locale have to follow the global
        // language code. The region part of the locale name is left open.
        AppGlobals::setCurrentLanguageCode(u"ar"_s);
        QVERIFY(root.rightToLeft());
        QCOMPARE(root.localeName().left(2), u"ar"_s);
    }

private:
    // Applies English again for the whole process, including layout direction and toolkit
    // translations, so a following test does not start in Arabic.
    static void AppLocaleReset() { AppLocale::apply(u"en"_s); }
};

// Needs a GUI application, unlike the settings tests, because layout direction and toolkit
// translations are checked.
QTEST_MAIN(TestAppCoreControllers)
#include "tst_app_core_controllers.moc"
