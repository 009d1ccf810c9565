/*
 * Downloads the booking service's English and Arabic text tables and its settings record over
 * HTTP, and hands them to the code that reads them in the app. get() does the transport and strips
 * the reply envelope; the tests load the result into CtmStrings or a SettingController and compare
 * what comes out. CtmStrings, AppGlobals and Platform hold state shared by the whole process, so
 * init() resets them before each test and data row. The service must be listening before the first
 * get(), since the address is taken from it for each request.
 */
#include "DemoBookingService.h"
#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "common/HexColor.h"
#include "controllers/settings/SettingController.h"
#include "models/LanguageModel.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// The real text tables and settings of the local booking service, fetched
// over HTTP as the app fetches them.
class TestServiceTextTables : public QObject
{
    Q_OBJECT
    DemoBookingService service;
    QNetworkAccessManager network;

    // Returns the envelope's data, or a null Json on a timeout, a network error, a body that is
    // not JSON, or a status other than success and 200. Callers test is_object() or contains(),
    // both false for null, so a failed download shows up as a failed check.
    Json get(const QString &path, const QByteArray &language)
    {
        QNetworkRequest request(QUrl(service.apiBase() + path));
        request.setRawHeader("Accept-Language", language);
        request.setRawHeader("Language", language);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!finished.wait(10000) || reply->error() != QNetworkReply::NoError)
            return Json();
        const QByteArray body = reply->readAll();
        // The last argument turns exceptions off: a malformed body gives a discarded value, tested
        // on the next line.
        Json envelope = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
        if (envelope.is_discarded() || envelope.value("status", "") != "success" || envelope.value("response", 0) != 200)
            return Json();
        return envelope["data"];
    }

private slots:
    void initTestCase()
    {
        // tableFillsTheGetters reads back the request the service received, so recording starts
        // before any request is sent.
        service.setRecordingRequests(true);
        QVERIFY(service.listen(0));
    }

    void init()
    {
        AppGlobals::reset();
        CtmStrings::setLanguageObject(LanguageModel());
        Platform::setPreferences(std::make_unique<MemoryPreferencesStore>());
    }

    void tableFillsTheGetters_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::newRow("en") << QByteArray("en");
        QTest::newRow("ar") << QByteArray("ar");
    }
    void tableFillsTheGetters()
    {
        QFETCH(QByteArray, language);
        const Json table = get(u"localize/strings?app=true"_s, language);
        QVERIFY(table.is_object());
        QVERIFY(table.contains(language.toStdString()));
        const auto request = service.lastRequest(u"localize/strings?app=true"_s, u"GET"_s);
        QVERIFY(request);
        QCOMPARE(request->header("Language"), language);

        const Json &entries = table[language.toStdString()];
        CtmStrings::setLanguageObject(LanguageModel::fromJson(entries));
        AppGlobals::setCurrentLanguageCode(QString::fromLatin1(language));

        // The expected text is worked out from the table by the fallback rule. A string from the
        // service wins, but a two-language entry treats a blank one as missing. With " " in the
        // Arabic table, a two-language entry shows its Arabic default, while a one-language entry
        // shows the " " itself.
        int fromService = 0;
        for (const auto &entry : CtmStrings::catalogue()) {
            const auto it = entries.find(entry.key.toString().toStdString());
            const bool hasText = it != entries.end() && it->is_string();
            const QString text = hasText ? QString::fromStdString(it->get<std::string>()) : QString();
            QString expected;
            if (hasText && (!entry.twoLanguage || !text.trimmed().isEmpty()))
                expected = text;
            else if (entry.twoLanguage && language == "ar")
                expected = entry.arabic.toString();
            else
                expected = entry.english.toString();
            QCOMPARE(entry.get(), expected);
            fromService += hasText;
        }
        // With an empty table every getter would return its default and the loop above would still
        // pass; this count rules that out.
        QVERIFY2(fromService > 200, "the service table should carry most texts");
        if (language == "ar")
            QVERIFY(CtmStrings::keyNoInternet() != u"No Internet Connection"_s);
    }

    // Every key the app reads into its text record, getters' and screens'
    // alike, is in both tables with a text of its own language: a missing key
    // shows the English default in the Arabic screens.
    void bothTablesCarryEveryKeyTheAppReads()
    {
        static const QRegularExpression arabicLetter(u"[\u0621-\u064A]"_s);
        const Json english = get(u"localize/strings?app=true"_s, "en");
        const Json arabic = get(u"localize/strings?app=true"_s, "ar");
        // The tables are const, and operator[] on a const Json is undefined for an absent key, so
        // both languages must be present before the lookups below.
        QVERIFY(english.contains("en") && arabic.contains("ar"));
        const auto text = [](const Json &table, const char *key) {
            const auto it = table.find(key);
            return it != table.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed()
                                                        : QString();
        };
        QStringList missing;
        // Gaps are gathered instead of failing at the first, so one run lists them all. An English
        // text must be non-empty; an Arabic one needs at least one Arabic letter, so an English
        // text copied into that table is reported too.
        for (const auto &field : LanguageModel::fieldTable()) {
            const QString inEnglish = text(english["en"], field.key);
            const QString inArabic = text(arabic["ar"], field.key);
            if (inEnglish.isEmpty())
                missing << u"en: "_s + QLatin1StringView(field.key);
            if (!inArabic.contains(arabicLetter))
                missing << u"ar: "_s + QLatin1StringView(field.key) + u" \""_s + inArabic + u'"';
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
    }

    void settingsRecordIsAccepted()
    {
        const Json data = get(u"website/seetings"_s, "en");
        QVERIFY(data.is_object());
        SettingController controller;
        bool done = false;
        QVERIFY(controller.acceptFreshSettings(data, [&] { done = true; }));
        // The callback may run during the call or later from the event loop; QTRY_VERIFY covers
        // both.
        QTRY_VERIFY(done);
        QVERIFY(AppGlobals::settingsApplied());
        QVERIFY(HexColor::fromSettingsText(AppGlobals::settingsButtonColor()).has_value());
        QVERIFY(HexColor::fromSettingsText(controller.settings().bottomfootercolor.value_or(QString())).has_value());
        QVERIFY(controller.maxSeatsPerBooking() > 0);
        // ordered_json keeps the keys in the order received, so dumping the same record again
        // gives the same text to compare with the stored one.
        QCOMPARE(Platform::preferences().getString(u"app_settings"_s), std::optional(QString::fromStdString(data.dump())));
    }
};

QTEST_GUILESS_MAIN(TestServiceTextTables)
#include "tst_service_text_tables.moc"
