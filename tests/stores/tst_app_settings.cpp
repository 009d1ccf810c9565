/*
 * Checks how a settings record travels from JSON through SettingModel into AppGlobals and the
 * preferences store, and how bad values are handled on the way. SettingController does the work:
 * setupStaticValues() applies a record, acceptFreshSettings() caches it under "app_settings" and
 * applies it, and _loadCachedSettings() applies the cached copy. These calls report back through
 * callbacks, so the tests wait for the answer before they compare. The globals, the store and the
 * log sink are shared by the process, and init() resets them before each test.
 */
#include "common/AppGlobals.h"
#include "common/HexColor.h"
#include "controllers/settings/SettingController.h"
#include "models/SettingModel.h"
#include "platform/DebugLog.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QtTest>
#include <stdexcept>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// A preferences store whose reads fail, as a broken platform store would.
class UnreadablePreferences : public MemoryPreferencesStore
{
public:
    // Throws for whatever key is asked; the other operations are inherited unchanged, so writes
    // still work as in the memory store.
    std::optional<QString> getString(const QString &) const override
    {
        throw std::runtime_error("preferences unavailable");
    }
};

// The ordered JSON type keeps members in the order of the text, so comparing two dumps compares
// key order as well as values. Malformed text throws.
Json parse(const char *text)
{
    return Json::parse(text);
}

// The raw texts spell "#" and "//" as JSON escapes: moc reads them as
// directives and comments even inside raw string literals.
const char *const fullRecord = R"({
    "language": "ar", "headerlogo": "h.png", "favicon": "https:\/\/cdn.example.com/fav.png",
    "footerlogo": "f.png", "logotext": "Nile Bus", "apptitle": "Nile Bus Booking", "copyright": "2024",
    "headercolor": "\u0023fff", "footercolor": "\u0023000", "bottomfootercolor": "\u00233498DB", "buttoncolor": "\u0023E74C3C",
    "buttoncolorhover": "\u0023C0392B", "buttontextcolor": "\u0023FFFFFF", "fontfamely": "Cairo", "tax_type": "inclusive",
    "max_ticket": "4", "country": "EG", "timezone": "Africa/Cairo", "currency_country": "Egypt",
    "currency_code": "EGP", "currency_symbol": "E£"})";

// Runs an operation that signals completion without an error value and gives false when five
// seconds pass without an answer. The flag is shared with the callback, so an answer after the
// timeout still writes to live memory.
template<typename Start>
bool awaitDone(Start start)
{
    auto done = std::make_shared<bool>(false);
    start([done] { *done = true; });
    return QTest::qWaitFor([&] { return *done; }, 5000);
}

} // namespace

class TestAppSettings : public QObject
{
    Q_OBJECT
    MemoryPreferencesStore *prefs = nullptr;
    // Lines caught from DebugLog since the last clear; tests count them to tell a logged refusal
    // from a silent one.
    QStringList log;
    // The handle from addSink(), needed to remove the sink again at the end.
    int sink = -1;

private slots:
    void initTestCase()
    {
        // The sink captures this object, so cleanupTestCase() takes it out before the object goes
        // away.
        sink = DebugLog::addSink([this](const QString &line) { log.append(line); });
    }
    void cleanupTestCase() { DebugLog::removeSink(sink); }

    // Gives each test default globals, an empty store and no date locale step. The store belongs
    // to Platform and prefs only borrows it. The log is cleared last so that lines written by the
    // reset itself do not count.
    void init()
    {
        AppGlobals::reset();
        auto p = std::make_unique<MemoryPreferencesStore>();
        prefs = p.get();
        Platform::setPreferences(std::move(p));
        SettingController::setDateFormatLocaleStep({});
        log.clear();
    }

    // Three, four, six or eight hex digits are a colour, after optional outer blanks and a "#" or
    // "0x" mark. Anything else gives no value.
    void hexColour_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isColour");
        QTest::addColumn<uint>("argb");
        // Six digits carry no alpha, so FF is put in front: 3498DB becomes FF3498DB.
        QTest::newRow("#RRGGBB") << u"#3498DB"_s << true << 0xFF3498DBu;
        QTest::newRow("lower case") << u"#3498db"_s << true << 0xFF3498DBu;
        QTest::newRow("AARRGGBB") << u"#803498DB"_s << true << 0x803498DBu;
        // Each short digit is doubled: F, 0, A become FF, 00, AA, and the opaque alpha FF goes in
        // front.
        QTest::newRow("RGB doubled") << u"#F0A"_s << true << 0xFFFF00AAu;
        // With four digits the first is the alpha: 8, F, 0, A become 88, FF, 00, AA. The "#" is
        // optional.
        QTest::newRow("ARGB doubled") << u"8F0A"_s << true << 0x88FF00AAu;
        QTest::newRow("0x prefix") << u"0x3498DB"_s << true << 0xFF3498DBu;
        QTest::newRow("0X prefix") << u"0X3498DB"_s << true << 0xFF3498DBu;
        QTest::newRow("blanks around") << u"  #3498DB "_s << true << 0xFF3498DBu;
        QTest::newRow("two marks") << u"##3498DB"_s << true << 0xFF3498DBu;
        QTest::newRow("empty") << QString() << false << 0u;
        QTest::newRow("mark only") << u"#"_s << false << 0u;
        // Five digits match no accepted length, and neither do the seven of the next row; they are
        // refused rather than padded or cut.
        QTest::newRow("five digits") << u"#12345"_s << false << 0u;
        QTest::newRow("seven digits") << u"#1234567"_s << false << 0u;
        QTest::newRow("not hex") << u"#GGGGGG"_s << false << 0u;
        QTest::newRow("colour name") << u"red"_s << false << 0u;
        QTest::newRow("blank inside") << u"#34 98DB"_s << false << 0u;
        // A sign is not a hex digit, so text that a number parser might take is still no colour.
        QTest::newRow("sign") << u"-3498DB"_s << false << 0u;
    }
    void hexColour()
    {
        QFETCH(QString, text);
        QFETCH(bool, isColour);
        QFETCH(uint, argb);
        const auto colour = HexColor::fromSettingsText(text);
        QCOMPARE(colour.has_value(), isColour);
        // The value is read only when one is expected; the check above has already stopped the
        // test if the two disagree.
        if (isColour)
            QCOMPARE(colour->rgba(), argb);
    }

    // Decimal text with an optional sign, or hex with a lower-case "0x", gives a signed 64-bit
    // number. Text that does not fit whole gives no value instead of a partial one.
    void parseInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<qint64>("value");
        QTest::newRow("digits") << u"4"_s << true << qint64(4);
        QTest::newRow("leading zero") << u"04"_s << true << qint64(4);
        QTest::newRow("plus") << u"+7"_s << true << qint64(7);
        QTest::newRow("minus") << u"-2"_s << true << qint64(-2);
        QTest::newRow("zero") << u"0"_s << true << qint64(0);
        // 1A is 1 × 16 + 10 = 26; in the next row the minus applies to the whole hex number,
        // giving -16.
        QTest::newRow("hex") << u"0x1A"_s << true << qint64(26);
        QTest::newRow("negative hex") << u"-0x10"_s << true << qint64(-16);
        QTest::newRow("largest") << u"9223372036854775807"_s << true << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest") << u"-9223372036854775808"_s << true << std::numeric_limits<qint64>::min();
        // One more than the largest value above: overflow gives no value and does not wrap or
        // clamp.
        QTest::newRow("too large") << u"9223372036854775808"_s << false << qint64(0);
        QTest::newRow("empty") << QString() << false << qint64(0);
        QTest::newRow("letters") << u"abc"_s << false << qint64(0);
        QTest::newRow("real") << u"4.0"_s << false << qint64(0);
        // Blanks are refused here, and so is the upper-case "0X" below, although the colour parser
        // accepts both.
        QTest::newRow("blank around") << u" 4"_s << false << qint64(0);
        QTest::newRow("upper-case 0X") << u"0X1A"_s << false << qint64(0);
        QTest::newRow("bare 0x") << u"0x"_s << false << qint64(0);
        // Digits of other scripts are refused; the accepted rows all use ASCII digits.
        QTest::newRow("arabic-indic digits") << u"٤"_s << false << qint64(0);
        QTest::newRow("sign alone") << u"-"_s << false << qint64(0);
    }
    void parseInteger()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(qint64, value);
        const auto parsed = SettingController::parseInteger(text);
        QCOMPARE(parsed.has_value(), isNumber);
        if (isNumber)
            QCOMPARE(*parsed, value);
    }

    // toJson() writes its members in a fixed order, whatever order they came in. Absent members
    // come back as null and unknown ones such as "extra" are dropped.
    void recordKeepsTheServiceOrder()
    {
        // Shuffled, partly null, with members the record does not read.
        const auto model = SettingModel::fromJson(
            parse(R"({"max_ticket": "5", "extra": 1, "language": "en", "logotext": null, "favicon": "x"})"));
        const Json expected = parse(R"({
            "language": "en", "headerlogo": null, "favicon": "x", "footerlogo": null, "logotext": null,
            "apptitle": null, "copyright": null, "headercolor": null, "footercolor": null,
            "bottomfootercolor": null, "buttoncolor": null, "buttoncolorhover": null, "buttontextcolor": null,
            "fontfamely": null, "tax_type": null, "max_ticket": "5", "country": null, "timezone": null,
            "currency_country": null, "currency_code": null, "currency_symbol": null})");
        // Dumps are compared as text because the order of the keys is part of what is checked.
        QCOMPARE(model.toJson().dump(), expected.dump());

        // The full record is already in that fixed order, so it must come through unchanged. It is
        // compared with its parsed form, since parsing drops the line breaks and turns the escapes
        // into plain characters.
        const auto full = SettingModel::fromJson(parse(fullRecord));
        QCOMPARE(full.toJson().dump(), parse(fullRecord).dump());
        QCOMPARE(SettingModel::fromJson(full.toJson()), full);
    }

    // Each member must be a string or null; a number, boolean, object or list is refused even
    // where it could be converted, such as a seat limit of 4.
    void recordRefusesWrongTypes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("number seat limit") << QByteArray(R"({"max_ticket": 4})");
        QTest::newRow("true colour") << QByteArray(R"({"buttoncolor": true})");
        QTest::newRow("object language") << QByteArray(R"({"language": {}})");
        QTest::newRow("list font") << QByteArray(R"({"fontfamely": ["Roboto"]})");
        QTest::newRow("not an object") << QByteArray(R"(["language"])");
        // Null is accepted for a member but not for the record as a whole.
        QTest::newRow("null record") << QByteArray("null");
    }
    void recordRefusesWrongTypes()
    {
        QFETCH(QByteArray, json);
        // The inputs are all valid JSON, so the parse succeeds and the type error has to come from
        // fromJson().
        QVERIFY_THROWS_EXCEPTION(Json::type_error, SettingModel::fromJson(Json::parse(json.toStdString())));
    }

    // Each row applies one record, sometimes on top of an earlier one, and lists the globals
    // expected afterwards. With nothing valid given, the language is "en", the seat limit "6" and
    // the button colour and logo are empty.
    void apply_data()
    {
        QTest::addColumn<QByteArray>("earlier"); // applied first, when not empty
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("savedLanguage"); // null: none saved
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("buttonColor");
        QTest::addColumn<QString>("maxTicket");
        QTest::addColumn<QString>("logo");

        // The logo comes from "favicon", not from "headerlogo" or "footerlogo".
        QTest::newRow("full record") << QByteArray() << QByteArray(fullRecord) << QString() << u"ar"_s
                                     << u"#E74C3C"_s << u"4"_s << u"https://cdn.example.com/fav.png"_s;
        QTest::newRow("saved language wins") << QByteArray() << QByteArray(R"({"language": "ar"})") << u"en"_s
                                             << u"en"_s << QString() << u"6"_s << QString();
        QTest::newRow("no colour keeps the earlier one")
            << QByteArray(R"({"buttoncolor": "\u0023111111"})") << QByteArray(R"({"language": "en"})") << QString()
            << u"en"_s << u"#111111"_s << u"6"_s << QString();
        // The limit is stored as the parsed number and not as the text received, so "04" becomes
        // "4", and "0x0A" further down becomes "10".
        QTest::newRow("leading zero seat limit") << QByteArray() << QByteArray(R"({"max_ticket": "04"})")
                                                 << QString() << u"en"_s << QString() << u"4"_s << QString();
        // Zero parses but is no usable limit, so the 9 applied earlier stays.
        QTest::newRow("zero seat limit kept out") << QByteArray(R"({"max_ticket": "9"})")
                                                  << QByteArray(R"({"max_ticket": "0"})") << QString() << u"en"_s
                                                  << QString() << u"9"_s << QString();
        QTest::newRow("letters seat limit") << QByteArray() << QByteArray(R"({"max_ticket": "abc"})") << QString()
                                            << u"en"_s << QString() << u"6"_s << QString();
        QTest::newRow("hex seat limit") << QByteArray() << QByteArray(R"({"max_ticket": "0x0A"})") << QString()
                                        << u"en"_s << QString() << u"10"_s << QString();
        // Unlike the button colour and the seat limit, a missing favicon does not keep the earlier
        // value: the logo is emptied.
        QTest::newRow("no favicon empties the logo")
            << QByteArray(R"({"favicon": "https:\/\/cdn.example.com/a.png"})") << QByteArray("{}") << QString()
            << u"en"_s << QString() << u"6"_s << QString();
    }
    void apply()
    {
        QFETCH(QByteArray, earlier);
        QFETCH(QByteArray, record);
        QFETCH(QString, savedLanguage);
        QFETCH(QString, language);
        QFETCH(QString, buttonColor);
        QFETCH(QString, maxTicket);
        QFETCH(QString, logo);

        const auto applyJson = [](const QByteArray &json) {
            const auto model = SettingModel::fromJson(Json::parse(json.toStdString()));
            // The optional tells "no answer yet" from an empty error text, which means success.
            auto finished = std::make_shared<std::optional<QString>>();
            SettingController::setupStaticValues(model, [finished](QString error) { *finished = error; });
            QTRY_VERIFY(finished->has_value());
            QCOMPARE(**finished, QString());
        };
        // The earlier record goes in before the language is saved, so the saved language is
        // present only for the record under test.
        if (!earlier.isEmpty())
            applyJson(earlier);
        // A null text means no language was saved, which differs from saving an empty one.
        if (!savedLanguage.isNull())
            prefs->setString(u"language_code"_s, savedLanguage);
        applyJson(record);

        QCOMPARE(AppGlobals::currentLanguageCode(), language);
        QCOMPARE(AppGlobals::settingsButtonColor(), buttonColor);
        QCOMPARE(AppGlobals::settingsMaxTicket(), maxTicket);
        QCOMPARE(AppGlobals::loginLogoUrl(), logo);
        QVERIFY(AppGlobals::settingsApplied());
    }

    // With a saved language, setupStaticValues() holds back its callback until the date locale
    // step reports ready.
    void applyWaitsForTheDateLocale()
    {
        prefs->setString(u"language_code"_s, u"ar"_s);
        QStringList asked;
        std::function<void()> ready;
        // Keeps the continuation instead of calling it, so the test decides when the step ends.
        // The step refers to this test's locals; init() removes it before the next test.
        SettingController::setDateFormatLocaleStep([&](const QString &code, std::function<void()> r) {
            asked.append(code);
            ready = std::move(r);
        });
        bool finished = false;
        SettingController::setupStaticValues(SettingModel::fromJson(parse(R"({"language": "en"})")),
                                              [&](QString) { finished = true; });
        // The step is asked for the saved "ar", not for the record's "en".
        QTRY_COMPARE(asked, QStringList{u"ar"_s});
        QVERIFY(!finished);
        // The language is already set while the step is pending; only the finish waits for it.
        QCOMPARE(AppGlobals::currentLanguageCode(), u"ar"_s);
        // The finish must come within this call, as the next check does not wait for the event
        // loop.
        ready();
        QVERIFY(finished);

        // No saved language: the date formats are left as they are.
        prefs->remove(u"language_code"_s);
        finished = false;
        SettingController::setupStaticValues(SettingModel::fromJson(parse(R"({"language": "en"})")),
                                             [&](QString) { finished = true; });
        QTRY_VERIFY(finished);
        // The count is still the one from the first run, so the step was not asked again.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(AppGlobals::currentLanguageCode(), u"en"_s);
    }

    // A failed read of the saved language must not stop the rest: the other values are applied
    // first, and then the error reaches the callback.
    void unreadableSavedLanguageFailsAfterTheOtherSteps()
    {
        // From here prefs no longer points at the store in use, so this test leaves it alone.
        Platform::setPreferences(std::make_unique<UnreadablePreferences>());
        std::optional<QString> error;
        SettingController::setupStaticValues(SettingModel::fromJson(parse(fullRecord)),
                                             [&](QString e) { error = e; });
        QTRY_VERIFY(error.has_value());
        QVERIFY2(error->contains(u"preferences unavailable"_s), qPrintable(*error));
        QCOMPARE(AppGlobals::settingsButtonColor(), u"#E74C3C"_s);
        // With no readable saved language, the record's own "ar" is used.
        QCOMPARE(AppGlobals::currentLanguageCode(), u"ar"_s);
        QVERIFY(AppGlobals::settingsApplied());
    }

    // The cache holds the data as received, not the model's version of it, so members the model
    // drops are still there on the next load.
    void freshRecordIsCachedWholeThenApplied()
    {
        SettingController controller;
        // Members the record does not read, a real that must stay "12.0", and
        // the service's key order.
        const Json data = parse(R"({"zeta": 12.0, "logotext": "Nile Bus", "buttoncolor": "\u0023E74C3C",
                                    "nested": {"b": 1, "a": [true, null]}, "max_ticket": "3"})");
        QVERIFY(awaitDone([&](auto done) { QVERIFY(controller.acceptFreshSettings(data, done)); }));
        const auto cached = prefs->getString(u"app_settings"_s);
        QVERIFY(cached.has_value());
        // Equal text shows that the unknown members, their nesting and the key order were all
        // kept.
        QCOMPARE(*cached, QString::fromStdString(data.dump()));
        QVERIFY(cached->contains(u"12.0"_s));
        QCOMPARE(controller.settings().logotext, std::optional<QString>(u"Nile Bus"_s));
        QCOMPARE(AppGlobals::appDisplayName(), u"Nile Bus"_s);
        QCOMPARE(AppGlobals::settingsButtonColor(), u"#E74C3C"_s);
        // The text "3" from the record comes out as a number here.
        QCOMPARE(controller.maxSeatsPerBooking(), 3);
        QCOMPARE(controller.settingsMap().value(u"buttoncolor"_s).toString(), u"#E74C3C"_s);
    }

    // A record is checked as a whole before anything is stored: one member of the wrong type
    // refuses all of it, even the valid new name.
    void wrongShapedFreshRecordKeepsTheCache()
    {
        SettingController controller;
        // Puts a good record in the cache, the globals and the controller, so there is something
        // to lose.
        QVERIFY(awaitDone([&](auto done) {
            controller.acceptFreshSettings(parse(R"({"logotext": "Cached Bus", "max_ticket": "5"})"), done);
        }));
        const auto before = prefs->getString(u"app_settings"_s);
        // Drops lines from the first load so that the count below covers the refusal alone.
        log.clear();

        // Starts as true, so the false checked below can only come from the call. The callback
        // must still run when the record is refused, or the wait would fail.
        bool accepted = true;
        QVERIFY(awaitDone([&](auto done) {
            accepted = controller.acceptFreshSettings(parse(R"({"logotext": "New Bus", "max_ticket": 4})"), done);
        }));
        QVERIFY(!accepted);
        QCOMPARE(prefs->getString(u"app_settings"_s), before);
        QCOMPARE(controller.settings().logotext, std::optional<QString>(u"Cached Bus"_s));
        QCOMPARE(AppGlobals::appDisplayName(), u"Cached Bus"_s);
        QCOMPARE(controller.maxSeatsPerBooking(), 5);
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.first().startsWith(u"Settings load error (optional endpoint): "_s), qPrintable(log.first()));
        // The log line has to name the member at fault, so the cause can be found.
        QVERIFY(log.first().contains(u"max_ticket"_s));
    }

    void cachedRecord_data()
    {
        QTest::addColumn<QString>("cache"); // null: nothing cached
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("logged");
        QTest::newRow("none") << QString() << false << false;
        // A cached "null" counts as no cache, so nothing is logged; other unusable text logs an
        // error.
        QTest::newRow("the text null") << u"null"_s << false << false;
        QTest::newRow("valid") << u"{\"logotext\": \"Cached Bus\", \"language\": \"ar\"}"_s << true << false;
        // The text breaks off after the key, so parsing fails before the record's shape is looked
        // at.
        QTest::newRow("not JSON") << u"{\"logotext\": "_s << false << true;
        QTest::newRow("not an object") << u"[1, 2]"_s << false << true;
        QTest::newRow("wrong type") << u"{\"language\": 1}"_s << false << true;
    }
    // Whatever the cache holds, loading must finish and call back. An unusable cache leaves the
    // globals at their defaults.
    void cachedRecord()
    {
        QFETCH(QString, cache);
        QFETCH(bool, applied);
        QFETCH(bool, logged);
        if (!cache.isNull())
            prefs->setString(u"app_settings"_s, cache);
        SettingController controller;
        QVERIFY(awaitDone([&](auto done) { controller._loadCachedSettings(done); }));

        QCOMPARE(AppGlobals::settingsApplied(), applied);
        // "Bus " with its trailing blank is the default display name after the reset.
        QCOMPARE(AppGlobals::appDisplayName(), applied ? u"Cached Bus"_s : u"Bus "_s);
        QCOMPARE(AppGlobals::currentLanguageCode(), applied ? u"ar"_s : u"en"_s);
        QCOMPARE(controller.settings().logotext.has_value(), applied);
        QCOMPARE(!log.isEmpty(), logged);
        if (logged)
            QVERIFY2(log.first().startsWith(u"Error loading cached settings: "_s), qPrintable(log.first()));
        // A cache that cannot be read is left as it was, never removed.
        QCOMPARE(prefs->getString(u"app_settings"_s), cache.isNull() ? std::nullopt : std::optional(cache));
    }

    // Only "logotext" feeds the display name; a record with just "apptitle" leaves the current one
    // in place.
    void recordWithoutNameKeepsTheDisplayName()
    {
        AppGlobals::setAppDisplayName(u"Nile Bus"_s);
        SettingController controller;
        QVERIFY(awaitDone([&](auto done) { controller.acceptFreshSettings(parse(R"({"apptitle": "T"})"), done); }));
        QCOMPARE(AppGlobals::appDisplayName(), u"Nile Bus"_s);
    }

    // The limit is the first positive number among the controller's record and the applied
    // setting, and 6 when neither gives one.
    void seatLimit_data()
    {
        QTest::addColumn<QString>("maxTicket"); // the record's; null: absent
        QTest::addColumn<QString>("applied");   // settingsMaxTicket
        QTest::addColumn<int>("limit");
        QTest::newRow("record") << u"4"_s << u"6"_s << 4;
        // Zero parses but is not positive, so the applied 8 is used.
        QTest::newRow("zero") << u"0"_s << u"8"_s << 8;
        QTest::newRow("negative") << u"-2"_s << u"8"_s << 8;
        QTest::newRow("letters") << u"x"_s << u"6"_s << 6;
        QTest::newRow("absent") << QString() << u"5"_s << 5;
        // "x" is no number and "0" is not positive, so both sources fail and the built-in 6
        // remains.
        QTest::newRow("nothing valid") << u"x"_s << u"0"_s << 6;
        // 99999999999 fits in 64 bits but is beyond a 32-bit int, whose largest value is
        // 2147483647, so the applied 7 is used instead of a cut-off number.
        QTest::newRow("too large for a seat count") << u"99999999999"_s << u"7"_s << 7;
    }
    void seatLimit()
    {
        QFETCH(QString, maxTicket);
        QFETCH(QString, applied);
        QFETCH(int, limit);
        AppGlobals::setSettingsMaxTicket(applied);
        SettingController controller;
        SettingModel model;
        if (!maxTicket.isNull())
            model.maxTicket = maxTicket;
        // setSettings() is used without applying the record, so the record and the applied setting
        // can hold different limits.
        controller.setSettings(model);
        QCOMPARE(controller.maxSeatsPerBooking(), limit);
    }

    // A new controller counts as loading and holds an empty record until told otherwise.
    void controllerStartsLoading()
    {
        SettingController controller;
        QVERIFY(controller.isLoading());
        QCOMPARE(controller.settings(), SettingModel());
        QSignalSpy spy(&controller, &SettingController::isLoadingChanged);
        controller.setLoading(false);
        // One change of state sends one signal.
        QCOMPARE(spy.count(), 1);
        QVERIFY(!controller.isLoading());
    }
};

// Runs on a core application without a GUI, so these tests need no display.
QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_app_settings.moc"
