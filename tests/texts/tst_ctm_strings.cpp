/*
 * Checks the texts the app shows: built-in defaults, texts loaded from a JSON table, the signal
 * sent when a table changes something, and the opening of links. A test loads a table through
 * install(), picks a language in AppGlobals and reads a getter, either directly or by name through
 * the catalogue. The loaded record and the language are process-wide, so init() puts both back
 * before each test function and each data row; without it the results would depend on the order of
 * the tests.
 */
#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "Strings.h"
#include "models/LanguageModel.h"
#include "platform/Platform.h"
#include "platform/UrlLauncher.h"

#include <QFile>
#include <QtTest>
#include <stdexcept>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// The table is parsed before the record is replaced, so a table that fromJson() refuses throws
// from here with the old record still in place. refusedTableLeavesTheRecordInPlace() relies on
// this.
void install(const Json &table)
{
    CtmStrings::setLanguageObject(LanguageModel::fromJson(table));
}

// Reads a getter by its catalogue name, so that data rows can name it as a text. The name has to
// exist in the catalogue.
QString getText(const QString &getter)
{
    const auto *entry = CtmStrings::findEntry(getter);
    Q_ASSERT(entry);
    return entry->get();
}

// Writes the text as a JSON string, which turns tabs and line breaks into escapes. A getter
// therefore stays on one line with three tab-separated columns, whatever its text holds, and
// blanks at the ends stay visible between the quotes.
QString quoted(const QString &text)
{
    return QString::fromStdString(Json(text.toStdString()).dump());
}

// Stands for a launcher that fails by throwing instead of returning false;
// launcherErrorPassesThrough() installs it.
class ThrowingLauncher : public UrlLauncher
{
public:
    bool launch(const QUrl &) override { throw std::runtime_error("no handler for links"); }
};

} // namespace

class TestCtmStrings : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        AppGlobals::reset();
        CtmStrings::setLanguageObject(LanguageModel());
    }

    // Every getter with nothing loaded, in English and in Arabic. The reference
    // holds the texts exactly, blanks and line breaks included, so a default
    // that an edit changes by accident shows here.
    void defaultsMatchTheReference()
    {
        // The table is built in catalogue order and compared as one text, so moving an entry in
        // the catalogue fails the test just as a changed default does.
        QString actual = u"getter\ten\tar\n"_s;
        for (const auto &entry : CtmStrings::catalogue()) {
            AppGlobals::setCurrentLanguageCode(u"en"_s);
            const QString en = entry.get();
            AppGlobals::setCurrentLanguageCode(u"ar"_s);
            const QString ar = entry.get();
            actual += entry.getter.toString() + u'\t' + quoted(en) + u'\t' + quoted(ar) + u'\n';
        }
        const QString path = QStringLiteral(BUS_TEST_DATA_DIR "/texts/default_texts.tsv");
        QFile reference(path);
        QVERIFY(reference.open(QIODevice::ReadOnly));
        const QString expected = QString::fromUtf8(reference.readAll());
        // On a difference the current texts are written beside the reference, for a diff of the
        // two files. The test fails whether or not that file can be written.
        if (actual != expected) {
            QFile out(QStringLiteral(BUS_TEST_DATA_DIR "/texts/default_texts.actual.tsv"));
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                out.write(actual.toUtf8());
            QFAIL(qPrintable(u"defaults differ: compare "_s + path + u" with "_s + out.fileName()));
        }
        // The catalogue must hold as many entries as the constant says, and the constant is pinned
        // as well: a getter added or removed needs a new number here and a new reference file.
        QCOMPARE(CtmStrings::catalogue().size(), std::size_t(CtmStrings::getterCount));
        QCOMPARE(CtmStrings::getterCount, 418);
    }

    // Some defaults are empty on purpose of the catalogue's data, and the tests hold them to that.
    // The language is read at each call, so switching it to Arabic changes the next text without
    // loading anything.
    void defaultsBeforeAnyTable()
    {
        QCOMPARE(CtmStrings::keyNoInternet(), u"No Internet Connection"_s);
        QCOMPARE(CtmStrings::forgetPassword(), QString());
        QCOMPARE(CtmStrings::loginHaveAccount(), QString());
        AppGlobals::setCurrentLanguageCode(u"ar"_s);
        QCOMPARE(CtmStrings::accountDeleteMenuItem(), u"حذف الحساب"_s);
        QCOMPARE(CtmStrings::keyNoInternet(), u"No Internet Connection"_s);
    }

    // What a getter shows for a loaded value, by form and language. A JSON
    // null stands for "no text".
    void formsTreatBlankAndMissingTexts_data()
    {
        // Plain getters fall back to their default for a missing text alone, and show empty or
        // blank texts as they are. Two-language getters also fall back when the text is empty or
        // all whitespace, and the language then picks which default is shown.
        QTest::addColumn<QString>("getter");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain, none") << u"keyNoInternet"_s << u"key_no_internet"_s << QByteArray("null") << u"en"_s
                                     << u"No Internet Connection"_s;
        QTest::newRow("plain, empty shown") << u"keyNoInternet"_s << u"key_no_internet"_s << QByteArray("\"\"")
                                            << u"en"_s << QString();
        QTest::newRow("plain, blanks shown") << u"keyNoInternet"_s << u"key_no_internet"_s << QByteArray("\"   \"")
                                             << u"en"_s << u"   "_s;
        QTest::newRow("plain, none in arabic") << u"keyNoInternet"_s << u"key_no_internet"_s << QByteArray("null")
                                               << u"ar"_s << u"No Internet Connection"_s;
        QTest::newRow("plain, text") << u"keyNoInternet"_s << u"key_no_internet"_s << QByteArray("\"Offline\"")
                                     << u"ar"_s << u"Offline"_s;
        QTest::newRow("two, none, en") << u"keyPaid"_s << u"key_paid"_s << QByteArray("null") << u"en"_s << u"PAID"_s;
        QTest::newRow("two, none, ar") << u"keyPaid"_s << u"key_paid"_s << QByteArray("null") << u"ar"_s
                                       << u"مدفوع"_s;
        QTest::newRow("two, blanks, en") << u"keyPaid"_s << u"key_paid"_s << QByteArray("\"   \"") << u"en"_s
                                         << u"PAID"_s;
        QTest::newRow("two, blanks, ar") << u"keyPaid"_s << u"key_paid"_s << QByteArray("\"   \"") << u"ar"_s
                                         << u"مدفوع"_s;
        QTest::newRow("two, empty, ar") << u"keyPaid"_s << u"key_paid"_s << QByteArray("\"\"") << u"ar"_s
                                        << u"مدفوع"_s;
        // The value is JSON source: the escapes are decoded by Json::parse(), so the getter sees a
        // real line break and a real tab.
        QTest::newRow("two, line break only") << u"keyPaid"_s << u"key_paid"_s << QByteArray("\"\\n\\t\"")
                                              << u"en"_s << u"PAID"_s;
        // Trimming serves to decide whether a text is blank; the text shown keeps its blanks.
        QTest::newRow("two, text kept untrimmed")
            << u"keyPaid"_s << u"key_paid"_s << QByteArray("\"  Paid \"") << u"en"_s << u"  Paid "_s;
        QTest::newRow("two, none, other language")
            << u"keyPaid"_s << u"key_paid"_s << QByteArray("null") << u"fr"_s << u"PAID"_s;
        // The Arabic default needs the exact code "ar". Upper case, a region suffix or another
        // language gets the English one.
        QTest::newRow("two, none, upper-case AR")
            << u"keyPaid"_s << u"key_paid"_s << QByteArray("null") << u"AR"_s << u"PAID"_s;
        QTest::newRow("two, none, ar-EG") << u"keyPaid"_s << u"key_paid"_s << QByteArray("null") << u"ar-EG"_s
                                          << u"PAID"_s;
    }
    void formsTreatBlankAndMissingTexts()
    {
        QFETCH(QString, getter);
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        // The value goes through the parser so that a row can tell a JSON null from an empty
        // string, which a QString column could not.
        install(Json{{key.toStdString(), Json::parse(value.toStdString())}});
        AppGlobals::setCurrentLanguageCode(language);
        QCOMPARE(getText(getter), expected);
    }

    // Arabic defaults belong to the two-language getters only.
    void arabicDefaultsOnlyForTwoLanguageGetters()
    {
        int twoLanguage = 0;
        for (const auto &entry : CtmStrings::catalogue()) {
            AppGlobals::setCurrentLanguageCode(u"ar"_s);
            const QString ar = entry.get();
            AppGlobals::setCurrentLanguageCode(u"en"_s);
            const QString en = entry.get();
            // The catalogue's own columns must agree with what the getter returns, as both are
            // used to describe the same default.
            QCOMPARE(en, entry.english.toString());
            QCOMPARE(ar, entry.twoLanguage ? entry.arabic.toString() : entry.english.toString());
            // Tests for null, not for empty: a two-language entry needs a non-null Arabic text
            // even where that text is empty, and a plain entry must have none.
            QCOMPARE(entry.arabic.isNull(), !entry.twoLanguage);
            twoLanguage += entry.twoLanguage;
        }
        // With 418 getters in the catalogue, this leaves 249 plain ones. A getter that changes its
        // form changes this number.
        QCOMPARE(twoLanguage, 169);
    }

    // Getters that read one field: a loaded text shows in both, otherwise
    // each keeps its own default.
    void pairsShareTheirField_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("key");
        QTest::newRow("home") << u"homeMenuItem"_s << u"dashboard"_s << u"dashboard"_s;
        QTest::newRow("ok") << u"keyOk"_s << u"ok"_s << u"ok"_s;
        QTest::newRow("login") << u"login"_s << u"signIn"_s << u"navigation_login_button"_s;
        QTest::newRow("mail") << u"loginMail"_s << u"regEmailAddressMust"_s << u"sign_up_page_input_email"_s;
        QTest::newRow("phone") << u"loginPhone"_s << u"regMobileNumberMust"_s << u"sign_up_page_input_phone"_s;
        QTest::newRow("password") << u"loginPass"_s << u"regPassMust"_s << u"sign_up_page_input_password"_s;
        QTest::newRow("change password") << u"changePassMust"_s << u"recoveryPassMust"_s << u"change_password"_s;
        QTest::newRow("privacy") << u"policyMenuItem"_s << u"privacy"_s << u"privacy"_s;
        QTest::newRow("mobile number") << u"enterYMobileNumber"_s << u"enterYourMobileNumber"_s
                                       << u"enter_your_mobile_number"_s;
        QTest::newRow("policy key") << u"policy"_s << u"keyPolicy"_s << u"policy"_s;
        QTest::newRow("reviews key") << u"reviews"_s << u"keyReviews"_s << u"reviews"_s;
    }
    void pairsShareTheirField()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, key);
        const auto *a = CtmStrings::findEntry(first);
        const auto *b = CtmStrings::findEntry(second);
        // Checked before the entries are used, since findEntry() gives null for an unknown name.
        QVERIFY(a && b);
        QCOMPARE(a->key, b->key);
        QCOMPARE(a->key.toString(), key);
        // Nothing is loaded yet, so each getter of the pair shows its own English default, even
        // though both read the same key.
        QCOMPARE(getText(first), a->english.toString());
        QCOMPARE(getText(second), b->english.toString());

        install(Json{{key.toStdString(), "From the service"}});
        QCOMPARE(getText(first), u"From the service"_s);
        QCOMPARE(getText(second), u"From the service"_s);
    }

    // The same rule as for the pairs, through the getters themselves: "Login" and "Sign In" differ
    // until navigation_login_button is loaded, then both read "Enter".
    void loginAndSignInBeforeAndAfterATable()
    {
        QCOMPARE(CtmStrings::login(), u"Login"_s);
        QCOMPARE(CtmStrings::signIn(), u"Sign In"_s);
        install(Json{{"navigation_login_button", "Enter"}});
        QCOMPARE(CtmStrings::login(), u"Enter"_s);
        QCOMPARE(CtmStrings::signIn(), u"Enter"_s);
    }

    void replacingTheRecordKeepsTheOldOneForItsHolders()
    {
        install(Json{{"key_no_internet", "first"}});
        // Taken before the second table, so it shows whether a replacement builds a new record or
        // writes into the one already handed out.
        const auto held = CtmStrings::languageObject();
        install(Json{{"key_no_internet", "second"}});
        QCOMPARE(held->keyNoInternet, std::optional<QString>(u"first"_s));
        QCOMPARE(CtmStrings::keyNoInternet(), u"second"_s);
        // A replacement drops every text of the old record, not only those it sets.
        install(Json{{"key_paid", "paid"}});
        QCOMPARE(CtmStrings::keyNoInternet(), u"No Internet Connection"_s);
    }

    // The start applies the saved table and then the fetched one, nearly
    // always the same: only a table that changes a text may tell the screens,
    // which rebuild every text binding and the trip results' cards.
    void onlyATableThatChangesATextTellsTheScreens()
    {
        // The spy is made after init() has reset the texts, so it counts the installs below and
        // nothing earlier.
        QSignalSpy told(&Strings::instance(), &Strings::changed);
        install(Json{{"key_no_internet", "first"}, {"key_paid", "paid"}});
        QCOMPARE(told.count(), 1);
        const auto held = CtmStrings::languageObject();
        // The same two texts in the other order. Json keeps the order of its keys, so comparing
        // the tables themselves would see a change here; the records are equal.
        install(Json{{"key_paid", "paid"}, {"key_no_internet", "first"}});
        QCOMPARE(told.count(), 1);
        QCOMPARE(CtmStrings::languageObject(), held);
        // A key sent as null reads as one left out.
        install(Json{{"key_no_internet", "first"}, {"key_paid", "paid"}, {"navigation_login_button", nullptr}});
        QCOMPARE(told.count(), 1);
        // A difference in case alone, "paid" to "Paid", is a change.
        install(Json{{"key_no_internet", "first"}, {"key_paid", "Paid"}});
        QCOMPARE(told.count(), 2);
        QCOMPARE(CtmStrings::keyPaid(), u"Paid"_s);
        // Leaving key_paid out takes its text away, which counts as a change even though no new
        // text arrives.
        install(Json{{"key_no_internet", "first"}});
        QCOMPARE(told.count(), 3);
        // An empty text is a text, not a missing one.
        install(Json{{"key_no_internet", "first"}, {"key_paid", ""}});
        // keyPaid() falls back to its default for an empty text as it does for a missing one, yet
        // the signal is sent: the stored texts are compared, not the ones shown.
        QCOMPARE(told.count(), 4);
    }

    void refusedTableLeavesTheRecordInPlace()
    {
        install(Json{{"key_no_internet", "kept"}});
        // The valid text comes first and the wrong-typed value second. Had the table been applied
        // key by key, "new" would already be in place when the number is met.
        QVERIFY_THROWS_EXCEPTION(Json::type_error, install(Json{{"key_no_internet", "new"}, {"account_chart", 7}}));
        QCOMPARE(CtmStrings::keyNoInternet(), u"kept"_s);
    }

    void launchInBrowser_data()
    {
        // launcherAnswers is what the launcher returns when it is called; launcherAsked says
        // whether the link should get that far.
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("launcherAnswers");
        QTest::addColumn<bool>("launcherAsked");
        QTest::addColumn<QString>("error");
        QTest::newRow("web link") << u"https://example.com/terms"_s << true << true << QString();
        QTest::newRow("mail") << u"mailto:help@example.com"_s << true << true << QString();
        QTest::newRow("phone") << u"tel:+20123456"_s << true << true << QString();
        QTest::newRow("launcher declines") << u"https://example.com/x"_s << false << true
                                           << u"Could not launch https://example.com/x"_s;
        // In this row and the three after it the launcher would accept, but the link is turned
        // down before the launcher is asked. The message is the same as when the launcher
        // declines.
        QTest::newRow("script") << u"javascript:alert(1)"_s << true << false << u"Could not launch javascript:alert(1)"_s;
        QTest::newRow("local file") << u"file:///etc/passwd"_s << true << false << u"Could not launch file:///etc/passwd"_s;
        QTest::newRow("no scheme") << u"example.com"_s << true << false << u"Could not launch example.com"_s;
        QTest::newRow("empty") << QString() << true << false << u"Could not launch "_s;
    }
    void launchInBrowser()
    {
        QFETCH(QString, link);
        QFETCH(bool, launcherAnswers);
        QFETCH(bool, launcherAsked);
        QFETCH(QString, error);
        auto launcher = std::make_unique<RecordingUrlLauncher>();
        launcher->succeed = launcherAnswers;
        // The plain pointer is taken before the move, which empties the unique_ptr. Platform then
        // owns the launcher and must keep it until the checks below are done.
        auto *recording = launcher.get();
        Platform::setUrlLauncher(std::move(launcher));

        // An optional tells a callback that was not called from one called with an empty text,
        // which is how success is reported. It is checked right after the call, so the answer has
        // to come before launchInBrowser() returns.
        std::optional<QString> reported;
        CtmStrings::launchInBrowser(link, [&](const QString &e) { reported = e; });
        QVERIFY(reported.has_value());
        QCOMPARE(*reported, error);
        QCOMPARE(recording->launched.size(), launcherAsked ? 1 : 0);
        if (launcherAsked)
            QCOMPARE(recording->launched.first().toString(), link);
    }

    // An exception from the launcher must not leave launchInBrowser(): its own message reaches the
    // callback, without the "Could not launch" wording.
    void launcherErrorPassesThrough()
    {
        Platform::setUrlLauncher(std::make_unique<ThrowingLauncher>());
        std::optional<QString> reported;
        CtmStrings::launchInBrowser(u"https://example.com"_s, [&](const QString &e) { reported = e; });
        QCOMPARE(reported, std::optional<QString>(u"no handler for links"_s));
    }
};

QTEST_GUILESS_MAIN(TestCtmStrings)
#include "tst_ctm_strings.moc"
