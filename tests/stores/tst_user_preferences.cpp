/*
 * Checks which store each user setting goes to: ids, language, trip details and the biometric
 * opt-in to a settings file, credentials to the secure store alone. Each test gets a real settings
 * file in a temporary folder, so its bytes can be searched, and an in-memory secure store that can
 * be told to fail. Calls answer through callbacks on a later event-loop turn, so await() and
 * awaitText() run the loop until the answer arrives. Results are then compared with the stores
 * directly, not just with what the getters return.
 */
#include "StoreTestSupport.h"
#include "common/UserPreferences.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/SecureStore.h"

#include <QDirIterator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;
using StoreTestSupport::await;

namespace {

const QString identifier = u"mona.adel@example.com"_s;
// Searched for in file bytes and error texts, so it must not resemble anything the app would write
// by itself.
const QString password = u"Pa55-word-never-in-prefs"_s;

// Keeps the arrival apart from the value, because an absent value is a valid answer and must not
// look like a timeout.
struct Result
{
    bool arrived = false;
    std::optional<QString> value;
    QString error;
};

template<typename Start>
Result awaitText(Start start)
{
    // Shared with the callback, so an answer that comes after the five-second wait still writes to
    // live memory. The caller gets a copy.
    auto result = std::make_shared<Result>();
    start([result](std::optional<QString> value, QString error) {
        result->arrived = true;
        result->value = std::move(value);
        result->error = std::move(error);
    });
    (void)QTest::qWaitFor([&] { return result->arrived; }, 5000);
    return *result;
}

// Accepts the identifier and then refuses the password: a store that breaks
// half-way through saving the pair.
class FailingSecondWriteStore : public MemorySecureStore
{
public:
    void write(const QString &key, const QString &value, Done done) override
    {
        // Answers on a later turn, as a real store would. Passing this as context cancels the
        // timer if the store is destroyed first.
        if (key == u"user_password"_s)
            return QTimer::singleShot(0, this, [done] { done(u"store locked"_s); });
        MemorySecureStore::write(key, value, std::move(done));
    }
};

// Joins the bytes of the files in the folder and its subfolders, hidden ones included, so one
// contains() covers them. A folder that does not exist gives an empty array.
QByteArray everyFileUnder(const QString &dir)
{
    QByteArray all;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

using Setter = void (*)(const QString &, UserPreferences::Done);
using Getter = void (*)(UserPreferences::TextDone);

} // namespace

// Lets function pointers travel as test-data columns. The macro has to stand at global scope,
// ahead of the addColumn() and QFETCH uses.
Q_DECLARE_METATYPE(Setter)
Q_DECLARE_METATYPE(Getter)

class TestUserPreferences : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    // Non-owning; Platform holds the store. Change it through useSecureStore(), which keeps this
    // pointer and the installed store in step.
    MemorySecureStore *secure = nullptr;

    void useSecureStore(std::unique_ptr<MemorySecureStore> store)
    {
        secure = store.get();
        Platform::setSecureStore(std::move(store));
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        // A file-backed store, unlike the in-memory one for credentials, because tests look for
        // leaked text in what reaches the disk.
        Platform::setPreferences(std::make_unique<SettingsPreferencesStore>(dir->filePath(u"prefs.ini"_s)));
        useSecureStore(std::make_unique<MemorySecureStore>());
    }

    void preferenceKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Setter>("set");
        QTest::addColumn<Getter>("get");
        // The explicit cast gives the cell exactly the column's declared type, which QTest checks
        // when the row is filled.
        QTest::newRow("user id") << u"uId"_s << Setter(&UserPreferences::saveUserID)
                                 << Getter(&UserPreferences::getUserId);
        QTest::newRow("biometrics") << u"bioMetrics_available"_s << Setter(&UserPreferences::setBioMetricsAvailable)
                                    << Getter(&UserPreferences::getBioMetricsAvailable);
        QTest::newRow("round trip") << u"keyStoreRoundTripDetails"_s
                                    << Setter(&UserPreferences::saveRoundTripDetails)
                                    << Getter(&UserPreferences::getRoundTripDetails);
    }
    void preferenceKeys()
    {
        QFETCH(QString, key);
        QFETCH(Setter, set);
        QFETCH(Getter, get);
        const auto absent = awaitText(get);
        QVERIFY(absent.arrived);
        QVERIFY(!absent.value);

        // Quotes and braces test the settings file's escaping, and the key makes each row's text
        // differ: the first row stores {"leg":"1"} for uId.
        const QString value = u"{\"leg\":\"1\"} for "_s + key;
        QCOMPARE(await([&](auto done) { set(value, done); }), std::optional<QString>(QString()));
        // Reading by literal key pins the stored name. A setter and getter sharing a wrong key
        // would still pass the round trip on the next line.
        QCOMPARE(Platform::preferences().getString(key), std::optional<QString>(value));
        QCOMPARE(awaitText(get).value, std::optional<QString>(value));
    }

    void languageCodeIsReadOnAnInstance()
    {
        const UserPreferences preferences;
        // The language calls are made on an instance, and a const one, so both the getter and the
        // setter have to be const.
        QVERIFY(!awaitText([&](auto done) { preferences.getLanguageCode(done); }).value);
        QCOMPARE(await([&](auto done) { preferences.setLanguageCode(u"ar"_s, done); }),
                 std::optional<QString>(QString()));
        QCOMPARE(Platform::preferences().getString(u"language_code"_s), std::optional<QString>(u"ar"_s));
        QCOMPARE(awaitText([&](auto done) { preferences.getLanguageCode(done); }).value,
                 std::optional<QString>(u"ar"_s));
    }

    void answersComeOnALaterTurn()
    {
        bool answered = false;
        UserPreferences::saveUserID(u"7"_s, [&](QString) { answered = true; });
        // Fails if the callback runs inside the call itself; callers may rely on their own code
        // after the call running first.
        QVERIFY(!answered);
        QTRY_VERIFY(answered);
        // The write itself is done by then.
        QCOMPARE(Platform::preferences().getString(u"uId"_s), std::optional<QString>(u"7"_s));
    }

    void neverAskedDiffersFromDeclined()
    {
        // No value means the user was never asked, while a refusal is stored as the text "false".
        // Turning absence into "false" would lose that difference.
        QVERIFY(!awaitText(&UserPreferences::getBioMetricsAvailable).value);
        await([](auto done) { UserPreferences::setBioMetricsAvailable(u"false"_s, done); });
        QCOMPARE(awaitText(&UserPreferences::getBioMetricsAvailable).value, std::optional<QString>(u"false"_s));
    }

    void roundTripDetailsCanBeCleared()
    {
        await([](auto done) { UserPreferences::saveRoundTripDetails(u"{}"_s, done); });
        QCOMPARE(await([](auto done) { UserPreferences::clearRoundTripDetails(done); }),
                 std::optional<QString>(QString()));
        // Clearing removes the key; an empty string left behind would still count as a value here.
        QVERIFY(!Platform::preferences().getString(u"keyStoreRoundTripDetails"_s));
    }

    void credentialsGoOnlyToTheSecureStore()
    {
        QCOMPARE(await([](auto done) { UserPreferences::saveUser(identifier, password, done); }),
                 std::optional<QString>(QString()));
        // These two ordinary settings give the disk search below something to find.
        await([](auto done) { UserPreferences::saveUserID(u"42"_s, done); });
        await([](auto done) { UserPreferences::setBioMetricsAvailable(u"true"_s, done); });
        QCOMPARE(secure->values.value(u"user_id"_s), identifier);
        QCOMPARE(secure->values.value(u"user_password"_s), password);
        QCOMPARE(awaitText(&UserPreferences::getUserEmailOrPhone).value, std::optional<QString>(identifier));
        QCOMPARE(awaitText(&UserPreferences::getUserPassword).value, std::optional<QString>(password));

        // Every preferences file of the app, wherever the platform keeps them.
        QByteArray files = everyFileUnder(dir->path());
        for (const auto location : {QStandardPaths::AppConfigLocation, QStandardPaths::GenericConfigLocation,
                                    QStandardPaths::AppDataLocation, QStandardPaths::AppLocalDataLocation})
            files += everyFileUnder(QStandardPaths::writableLocation(location));
        // Guards the two checks that follow: if nothing had been written or read, the absence of
        // the credentials would prove nothing.
        QVERIFY(files.contains("42")); // the preferences did reach the disk
        QVERIFY(!files.contains(identifier.toUtf8()));
        QVERIFY(!files.contains(password.toUtf8()));
        // Looks up the secure store's key names as well, which would reveal the credentials even
        // if they were stored in another encoding.
        QVERIFY(!Platform::preferences().getString(u"user_id"_s));
        QVERIFY(!Platform::preferences().getString(u"user_password"_s));
    }

    void noSecureStoreMeansNoBiometricRelogin_data()
    {
        QTest::addColumn<bool>("failsHalfWay");
        QTest::newRow("store refuses everything") << false;
        QTest::newRow("store refuses the password") << true;
    }
    void noSecureStoreMeansNoBiometricRelogin()
    {
        QFETCH(bool, failsHalfWay);
        // One row replaces the store with one that takes the identifier and refuses the password;
        // the other makes the existing store fail outright.
        if (failsHalfWay) {
            useSecureStore(std::make_unique<FailingSecondWriteStore>());
        } else {
            secure->failWith = u"no secret service"_s;
        }
        const auto error = await([](auto done) { UserPreferences::saveUser(identifier, password, done); });
        QVERIFY(error.has_value());
        // Both rows must give the same kind of message, whatever the store itself said, and it
        // must not quote the password.
        QVERIFY2(error->contains(u"not available"_s), qPrintable(*error));
        QVERIFY(!error->contains(password));
        // In the half-way row the identifier may already have been accepted, so saveUser() has to
        // take it back after the password is refused.
        QVERIFY(secure->values.isEmpty()); // nothing half-saved
        QVERIFY(!everyFileUnder(dir->path()).contains(password.toUtf8()));
        QVERIFY(!Platform::preferences().getString(u"user_password"_s));
    }

    void clearUser_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("store works") << QString();
        QTest::newRow("store fails") << u"store locked"_s;
    }
    void clearUser()
    {
        QFETCH(QString, failure);
        secure->values = {{u"user_id"_s, identifier}, {u"user_password"_s, password}};
        // Without this opt-in clearUser() would not touch the secure store, and the failure row
        // would have no failure to report.
        Platform::preferences().setString(u"bioMetrics_available"_s, u"true"_s);
        Platform::preferences().setString(u"uId"_s, u"42"_s);
        secure->failWith = failure;
        const auto error = await([](auto done) { UserPreferences::clearUser(done); });
        QVERIFY(error.has_value());
        // The store's text comes through unchanged: empty when it works, "store locked" when it
        // fails.
        QCOMPARE(*error, failure);
        // Without the opt-in, credentials a broken store kept are never used.
        QVERIFY(!Platform::preferences().getString(u"bioMetrics_available"_s));
        QCOMPARE(Platform::preferences().getString(u"uId"_s), std::optional<QString>(u"42"_s));
        // Compares two conditions: a working store must end up empty, and a failing one must still
        // hold both entries.
        QCOMPARE(secure->values.isEmpty(), failure.isEmpty());
    }

    void secureStoreReadFailureReachesTheCaller()
    {
        // An absent value alone would look like no password saved, so the error text has to arrive
        // with it.
        secure->failWith = u"store locked"_s;
        const auto result = awaitText(&UserPreferences::getUserPassword);
        QVERIFY(result.arrived);
        QVERIFY(!result.value);
        QCOMPARE(result.error, u"store locked"_s);
    }
};

// Supplies a core application without a GUI, whose event loop delivers the delayed callbacks.
QTEST_GUILESS_MAIN(TestUserPreferences)
#include "tst_user_preferences.moc"
