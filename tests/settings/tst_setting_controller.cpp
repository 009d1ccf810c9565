/*
 * Drives the settings controller against a local service and checks what it applies, what it
 * stores and what it keeps when a reply is unusable. A test creates its environment first, then
 * seeds preferences or scripts replies, and only then builds the controller. The load's callback
 * marks the end of the settings part; texts, countries and locations arrive through requests of
 * their own, so those results are polled. The preferences keys "language" and "app_settings" hold
 * the cached replies, while CtmStrings and AppGlobals hold the process-wide state the checks read.
 */
#include "ServiceTestEnvironment.h"
#include "ServiceEnvelope.h"
#include "ScriptedReply.h"

#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "controllers/settings/SettingController.h"
#include "models/LanguageModel.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// The settings load of the start, against the local booking service.
class TestSettingController : public QObject
{
    Q_OBJECT

    static Json locations(std::initializer_list<Json> items) { return Json(items); }

    // Spins the event loop until the controller reports the end of its settings load, whether that
    // load succeeded or failed. Lists and texts may still be on their way when this returns, so
    // callers poll for them.
    static void runLoad(SettingController &controller)
    {
        bool done = false;
        controller._initController([&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    }

    static QStringList areaNames(const SettingController &c)
    {
        QStringList names;
        for (const auto &a : c.areas())
            names << a.name.value_or(u"<none>"_s);
        return names;
    }

private slots:
    void loadsSettingsTextsCountriesAndLocations()
    {
        ServiceTestEnvironment env;
        SettingController controller;
        QSignalSpy loading(&controller, &SettingController::isLoadingChanged);
        runLoad(controller);
        QVERIFY(!controller.isLoading());
        // One change for the whole load: the flag may not flip back and forth while the background
        // requests run.
        QCOMPARE(loading.count(), 1);
        QVERIFY(AppGlobals::settingsApplied());
        QVERIFY(controller.settings().apptitle.has_value());

        // The background fetches: texts cached and in use, the lists filled.
        QTRY_VERIFY(Platform::preferences().getString(u"language"_s).has_value());
        QTRY_VERIFY(controller.areaCount() > 10);
        QTRY_VERIFY(controller.countryCount() > 5);
        QVERIFY(Platform::preferences().getString(u"app_settings"_s).has_value());
        // The logged number has to agree with the controller's own count, so the expected line is
        // built from it again on each poll.
        QTRY_VERIFY(env.logContains(u"[API] Locations loaded: "_s + QString::number(controller.areaCount()) + u" areas"_s));
        QStringList names = areaNames(controller);
        // std::sort compares QStrings by code unit, not by locale, and the controller's list has
        // to be in that same order.
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(names, sorted);

        // What was sent: the plain header set with the language.
        const auto settings = env.service().lastRequest(u"website/seetings"_s);
        QVERIFY(settings.has_value());
        QCOMPARE(settings->header("Language"), QByteArray("en"));
    }

    // The texts, countries and locations do not wait for the settings: with
    // the settings' answer held back they all land, and the start counts as
    // loaded only once the settings are in as well.
    void startRequestsGoOutTogether()
    {
        ServiceTestEnvironment env;
        // The settings answer is held for 15 s while the lists below get 12 s. If they were
        // requested only after the settings, that wait would run out.
        env.service().script(u"GET"_s, u"website/seetings"_s, ScriptedReply::handled().withDelay(15000));
        SettingController controller;
        QSignalSpy loaded(&controller, &SettingController::startLoadedChanged);
        bool done = false;
        controller._initController([&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(controller.areaCount() > 10 && controller.countryCount() > 5, 12000);
        QVERIFY(Platform::preferences().getString(u"language"_s).has_value());
        QVERIFY(controller.isLoading());
        QVERIFY(!controller.startLoaded());
        // The signal must stay silent while one part is missing, even though the other three have
        // landed; after the settings arrive it fires exactly once.
        QVERIFY(loaded.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QTRY_VERIFY(controller.startLoaded());
        QCOMPARE(loaded.count(), 1);
        // One request for each address also rules out retries and a second round once the late
        // settings arrive. The texts' query string is part of the path to match.
        for (const QString &path : {u"website/seetings"_s, u"localize/strings?app=true"_s, u"countries"_s,
                                    u"locations"_s})
            QVERIFY2(env.service().requestsTo(path, u"GET"_s).size() == 1, qPrintable(path));
    }

    void offlineFirstStartStillFinishes()
    {
        ServiceTestEnvironment env;
        env.goOffline();
        SettingController controller;
        // The callback has to run after a failed load too, otherwise this would time out.
        runLoad(controller);
        QVERIFY(!controller.isLoading());
        QVERIFY(!AppGlobals::settingsApplied());
        // With nothing cached and nothing received, the text getter falls back to its built-in
        // English wording.
        QCOMPARE(CtmStrings::keyNoInternet(), u"No Internet Connection"_s);
        QCOMPARE(controller.areaCount(), 0);
        // The locations request can fail after the settings load has finished, so its log line is
        // polled. The settings failure comes before the callback, so a plain check is enough for
        // it.
        QTRY_VERIFY(env.logContains(u"Locations request failed: "_s));
        QVERIFY(env.logContains(u"Settings load error (optional endpoint): "_s));
    }

    void cachedTextsLackingTheLanguageKeepDefaults()
    {
        ServiceTestEnvironment env;
        env.goOffline();
        Platform::preferences().setString(u"language"_s, u"{\"ar\":{\"key_no_internet\":\"لا يوجد اتصال\"}}"_s);
        SettingController controller;
        // A non-empty result means the stored table could not be used: it holds "ar" alone while
        // the current language is "en". A usable table gives an empty result.
        QVERIFY(!controller.getLocalData().isEmpty());
        QCOMPARE(CtmStrings::keyNoInternet(), u"No Internet Connection"_s);
        runLoad(controller);
        QVERIFY(!controller.isLoading());
    }

    void cachedTextsOfTheLanguageAreUsed_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << u"{\"en\":{\"key_no_internet\":\"Offline!\"}}"_s << u"Offline!"_s;
        // This is the JSON literal null, which parses but is no table. The next two rows fail at
        // other stages: one cannot be parsed, the other has a number where a text belongs.
        QTest::newRow("stored null") << u"null"_s << u"No Internet Connection"_s;
        QTest::newRow("not json") << u"{broken"_s << u"No Internet Connection"_s;
        QTest::newRow("wrong type") << u"{\"en\":{\"key_no_internet\":12}}"_s << u"No Internet Connection"_s;
    }
    void cachedTextsOfTheLanguageAreUsed()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        ServiceTestEnvironment env;
        Platform::preferences().setString(u"language"_s, stored);
        SettingController controller;
        controller.getLocalData();
        QCOMPARE(CtmStrings::keyNoInternet(), expected);
    }

    // A fresh text table that the app refuses leaves the good cached one,
    // which the next start (and a language switch) still reads.
    void refusedFreshTextsKeepTheCachedOnes_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("not an object") << QByteArray(R"(["en"])");
        QTest::newRow("no entry for the language") << QByteArray(R"({"ar":{"key_no_internet":"x"}})");
        QTest::newRow("entry not an object") << QByteArray(R"({"en":"texts"})");
        QTest::newRow("a text of the wrong type") << QByteArray(R"({"en":{"key_no_internet":12}})");
        // The English entry is fine here, yet the whole table is refused because of the Arabic
        // one. Storing it would lose the good Arabic texts a later switch needs.
        QTest::newRow("other language unreadable")
            << QByteArray(R"({"en":{"key_no_internet":"Fresh"},"ar":{"key_no_internet":[1]}})");
    }
    void refusedFreshTextsKeepTheCachedOnes()
    {
        QFETCH(QByteArray, data);
        ServiceTestEnvironment env;
        // The wording differs from both the built-in default and the scripted replies, so the
        // checks can tell which source the text came from.
        const QString cached = uR"({"en":{"key_no_internet":"Cached offline"},"ar":{"key_no_internet":"غير متصل"}})"_s;
        Platform::preferences().setString(u"language"_s, cached);
        env.service().script(u"GET"_s, u"localize/strings?app=true"_s,
                             ScriptedReply::json(200, ServiceEnvelope::success(Json::parse(data), u"ok"_s)));
        SettingController controller;
        runLoad(controller);
        // Waiting for the refusal proves that the reply was handled. Without it the checks below
        // could pass simply because nothing had arrived yet.
        QTRY_VERIFY(env.logContains(u"Language strings refused, the cached ones stay: "_s));
        QCOMPARE(Platform::preferences().getString(u"language"_s), std::optional<QString>(cached));
        QCOMPARE(CtmStrings::keyNoInternet(), u"Cached offline"_s);

        // The next start reads the same cached table.
        CtmStrings::setLanguageObject(LanguageModel());
        SettingController next;
        QVERIFY(next.getLocalData().isEmpty());
        QCOMPARE(CtmStrings::keyNoInternet(), u"Cached offline"_s);
    }

    void acceptedFreshTextsReplaceTheCache()
    {
        ServiceTestEnvironment env;
        Platform::preferences().setString(u"language"_s, uR"({"en":{"key_no_internet":"Cached offline"}})"_s);
        // A null text is accepted, unlike the number in the refused rows: it counts as a missing
        // text, not as a wrong type.
        const Json data = {{"en", {{"key_no_internet", "Fresh offline"}}}, {"ar", {{"key_no_internet", nullptr}}}};
        env.service().script(u"GET"_s, u"localize/strings?app=true"_s,
                             ScriptedReply::json(200, ServiceEnvelope::success(data, u"ok"_s)));
        SettingController controller;
        runLoad(controller);
        QTRY_COMPARE(CtmStrings::keyNoInternet(), u"Fresh offline"_s);
        // The stored string must equal the dump character for character. This relies on
        // ordered_json keeping "en" before "ar"; a key-sorting type would swap them.
        QCOMPARE(Platform::preferences().getString(u"language"_s), std::optional<QString>(QString::fromStdString(data.dump())));
    }

    // A record of the wrong shape is neither applied nor cached.
    void wrongTypedSettingsKeepTheCache()
    {
        ServiceTestEnvironment env;
        const QString cached = u"{\"logotext\":\"Cached Bus\",\"max_ticket\":\"4\"}"_s;
        Platform::preferences().setString(u"app_settings"_s, cached);
        // Seats are expected as a string, as in the cached "4", so the number 5 spoils the record.
        // The valid "logotext" beside it must not be applied either.
        Json data = {{"logotext", "Fresh Bus"}, {"max_ticket", 5}};
        env.service().script(u"GET"_s, u"website/seetings"_s, ScriptedReply::json(200, ServiceEnvelope::success(data, u"ok"_s)));
        SettingController controller;
        runLoad(controller);
        QCOMPARE(AppGlobals::appDisplayName(), u"Cached Bus"_s);
        QCOMPARE(controller.maxSeatsPerBooking(), 4);
        QCOMPARE(Platform::preferences().getString(u"app_settings"_s), std::optional<QString>(cached));
    }

    void legacySettingsAddressIsTriedSecond()
    {
        ServiceTestEnvironment env;
        // A 404 at the first address makes the controller ask website/settings, and that answer
        // has to be applied as usual.
        env.service().script(u"GET"_s, u"website/seetings"_s, ScriptedReply::json(404, ServiceEnvelope::failure(404, u"Not found"_s)));
        SettingController controller;
        runLoad(controller);
        QVERIFY(AppGlobals::settingsApplied());
        QVERIFY(env.service().lastRequest(u"website/settings"_s).has_value());
    }

    void locationsAreSortedAndOneBadEntryIsSkipped()
    {
        ServiceTestEnvironment env;
        // Five entries go in and four come out: the numeric id 3 has the wrong type and is
        // dropped, while the entry without a name is kept.
        const Json list = Json::array({Json{{"id", "1"}, {"name", "b"}}, Json{{"id", "2"}, {"name", "B"}},
                                       Json{{"id", 3}, {"name", "broken"}}, Json{{"id", "4"}, {"name", "a"}},
                                       Json{{"id", "5"}}});
        env.service().script(u"GET"_s, u"locations"_s, ScriptedReply::json(200, ServiceEnvelope::success(list, u"ok"_s)));
        SettingController controller;
        controller.countryWiseAreaLocationCTR();
        QTRY_COMPARE(controller.areaCount(), 4);
        // The nameless area sorts first, and "B" (0x42) precedes "a" (0x61) and "b" (0x62) because
        // the order is case-sensitive. The placeholder is filled in after sorting and plays no
        // part in it.
        QCOMPARE(areaNames(controller), (QStringList{u"<none>"_s, u"B"_s, u"a"_s, u"b"_s}));
        QVERIFY(env.logContains(u"skipped"_s));
    }

    void failedListReplyKeepsTheList_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::newRow("html") << ScriptedReply::html(502);
        QTest::newRow("empty") << ScriptedReply::empty(200);
        QTest::newRow("envelope error") << ScriptedReply::json(500, ServiceEnvelope::failure(500, u"Server"_s));
        QTest::newRow("data not a list") << ScriptedReply::json(200, ServiceEnvelope::success(Json{{"a", 1}}, u"ok"_s));
    }
    void failedListReplyKeepsTheList()
    {
        QFETCH(ScriptedReply, reply);
        ServiceTestEnvironment env;
        SettingController controller;
        controller.countryWiseAreaLocationCTR();
        QTRY_VERIFY(controller.areaCount() > 0);
        const int before = controller.areaCount();
        // Scripted only after the first load, which needs the regular answer to fill the list that
        // must survive.
        env.service().script(u"GET"_s, u"locations"_s, reply);
        // The signal is emitted for a failed reply as well. Waiting for it matters, since the
        // count would also be unchanged before the reply came in.
        QSignalSpy handled(&controller, &SettingController::locationsHandled);
        controller.countryWiseAreaLocationCTR();
        QVERIFY(handled.wait(10000));
        QCOMPARE(controller.areaCount(), before);
    }
};

QTEST_GUILESS_MAIN(TestSettingController)
#include "tst_setting_controller.moc"
