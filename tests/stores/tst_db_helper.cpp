/*
 * Follows the session token through its life: stored, read back after the box is closed, inspected
 * on disk, then removed by logout and by sign-out. Before each test init() points the process-wide
 * box folder, preferences and secure store at fresh backings, and tests reach the two in-memory
 * stores through raw pointers to seed values or force failures. A log sink stays attached for the
 * whole run, and cleanup() searches what it caught for the token. The last test builds the loading
 * dialog and follows it through the message host.
 */
#include "StoreTestSupport.h"
#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "common/UserPreferences.h"
#include "local_store/DBHelper.h"
#include "models/LanguageModel.h"
#include "platform/DebugLog.h"
#include "platform/KeyValueBox.h"
#include "platform/MessageHost.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/SecureStore.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using StoreTestSupport::await;

namespace {

// Serves both as the stored value and as the text searched for in logs and file bytes, so it must
// stay too distinctive to turn up there by chance.
const QString secretToken = u"eyJhbGciOi.secret-session-token"_s;

} // namespace

class TestDBHelper : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    // Non-owning: init() moves the store into Platform and keeps this pointer, which each init()
    // replaces.
    MemoryPreferencesStore *prefs = nullptr;
    MemorySecureStore *secure = nullptr;
    QStringList log;
    // Handle from addSink(), needed to detach the sink again; -1 until initTestCase() has run.
    int sink = -1;

private slots:
    void initTestCase()
    {
        // Test mode redirects the standard folders, so the default-folder test does not write
        // among the user's real data.
        QStandardPaths::setTestModeEnabled(true);
        // The lambda captures this, so cleanupTestCase() has to remove the sink before the test
        // object goes away.
        sink = DebugLog::addSink([this](const QString &line) { log.append(line); });
    }
    void cleanupTestCase() { DebugLog::removeSink(sink); }

    void init()
    {
        // Assigning a new folder deletes the previous one; cleanup() has already closed the boxes
        // that had files in it.
        dir = std::make_unique<QTemporaryDir>();
        KeyValueBox::setDirectory(dir->path());
        auto p = std::make_unique<MemoryPreferencesStore>();
        // Taken before the move, which leaves p null.
        prefs = p.get();
        Platform::setPreferences(std::move(p));
        auto s = std::make_unique<MemorySecureStore>();
        secure = s.get();
        Platform::setSecureStore(std::move(s));
        log.clear();
    }
    void cleanup()
    {
        // Closing comes before the scan so that lines logged while closing are searched too.
        KeyValueBox::closeAll();
        // Nothing the session box does may put the token in a log line.
        for (const QString &line : std::as_const(log))
            QVERIFY2(!line.contains(secretToken), qPrintable(line));
    }

    void tokenIsReadableAtOnceAndAfterARestart()
    {
        QVERIFY(!DBHelper::getToken());
        DBHelper::setStore(secretToken);
        QCOMPARE(DBHelper::getToken(), std::optional<QString>(secretToken));
        // Closing stands in for the restart: the next read has to find the token in the file, not
        // in the open box.
        KeyValueBox::closeAll();
        QCOMPARE(DBHelper::getToken(), std::optional<QString>(secretToken));
    }

    void boxFileIsPrivateAndWholeOnDisk()
    {
        DBHelper::setStore(secretToken);
        auto *box = KeyValueBox::find(u"local_save"_s);
        QVERIFY(box);
        // The file is examined directly below, so the pending write has to be on disk first.
        QVERIFY(box->flush());
        const QFileInfo info(box->filePath());
        QCOMPARE(info.absolutePath(), QDir(dir->path()).absolutePath());
        QCOMPARE(info.fileName(), u"local_save.json"_s);
        // The mask drops the owner bits and keeps read and write for group and others. Mode 0600
        // leaves nothing and passes; 0640 leaves ReadGroup and fails.
        QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFileDevice::Permissions());
        // Replaced as a whole: no temporary copy beside it, and the content is
        // one complete JSON object.
        QCOMPARE(QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{u"local_save.json"_s});
        QFile file(box->filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // With exceptions turned off, malformed text gives a discarded value, which fails
        // is_object() instead of throwing.
        const auto json = nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
        QVERIFY(json.is_object());
        QCOMPARE(QString::fromStdString(json.value("user_token", std::string())), secretToken);
    }

    void boxLivesInThePrivateDataFolderByDefault()
    {
        KeyValueBox::setDirectory(QString());
        const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(!appData.isEmpty());
        QVERIFY2(KeyValueBox::directory().startsWith(appData), qPrintable(KeyValueBox::directory()));
        QVERIFY(DBHelper::openBox());
        const QString path = KeyValueBox::find(u"local_save"_s)->filePath();
        // Closed before the file is deleted, so no open box is left to write it again. The file
        // lies outside the temporary folder and must be removed by hand.
        KeyValueBox::closeAll();
        QFile::remove(path);
    }

    void logoutRemovesTheToken()
    {
        DBHelper::setStore(secretToken);
        // An optional holding an empty string means the callback arrived and reported no error.
        QCOMPARE(await([](auto done) { DBHelper::object.logout(done); }), std::optional<QString>(QString()));
        QVERIFY(!DBHelper::getToken());
        KeyValueBox::closeAll();
        QVERIFY(!DBHelper::getToken());
        // Searching the raw bytes would also catch a token left under another key. The open must
        // succeed, so logout has to leave the file in place.
        QFile file(QDir(dir->path()).filePath(u"local_save.json"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(secretToken.toUtf8()));
    }

    void logoutReportsABoxThatCannotBeWritten()
    {
        QVERIFY(DBHelper::openBox());
        // A folder where the box file belongs: the file can be neither
        // replaced nor deleted.
        const QString path = KeyValueBox::find(u"local_save"_s)->filePath();
        // This works only while no file exists at that path, which is why it comes before
        // setStore().
        QVERIFY(QDir().mkpath(path + u"/blocked"_s));
        DBHelper::setStore(secretToken);
        const auto error = await([](auto done) { DBHelper::object.logout(done); });
        QVERIFY(error.has_value());
        QVERIFY2(!error->isEmpty(), "a failed logout was reported as success");
        QVERIFY(!DBHelper::getToken()); // the session ends in memory regardless
        // The failure has to leave a trace, and cleanup() then checks that same trace for the
        // token.
        QVERIFY(!log.isEmpty());
    }

    void signOut_data()
    {
        QTest::addColumn<QString>("secureStoreFailure");
        QTest::newRow("secure store works") << QString();
        QTest::newRow("secure store fails") << u"secret service locked"_s;
    }
    void signOut()
    {
        QFETCH(QString, secureStoreFailure);
        DBHelper::setStore(secretToken);
        secure->values = {{u"user_id"_s, u"mona@example.com"_s}, {u"user_password"_s, u"pw"_s}};
        // Only the biometric opt-in may disappear; the other three entries must survive a
        // sign-out.
        prefs->values = {{u"uId"_s, u"42"_s},
                         {u"language_code"_s, u"ar"_s},
                         {u"keyStoreRoundTripDetails"_s, u"{}"_s},
                         {u"bioMetrics_available"_s, u"true"_s}};
        // Set after seeding, which fills the map directly and so is not affected by the failure.
        secure->failWith = secureStoreFailure;

        const auto error = await([](auto done) { DBHelper::signOut(done); });
        QVERIFY(error.has_value());
        QVERIFY(!DBHelper::getToken());
        QVERIFY(!prefs->values.contains(u"bioMetrics_available"_s));
        QCOMPARE(prefs->values.value(u"uId"_s), u"42"_s);
        QCOMPARE(prefs->values.value(u"language_code"_s), u"ar"_s);
        QCOMPARE(prefs->values.value(u"keyStoreRoundTripDetails"_s), u"{}"_s);
        if (secureStoreFailure.isEmpty()) {
            QCOMPARE(*error, QString());
            QVERIFY(secure->values.isEmpty());
        } else {
            // The store's own text must appear in the message, but other words may surround it.
            QVERIFY2(error->contains(secureStoreFailure), qPrintable(*error));
        }
    }

    // The keyring is asked only where biometric sign-in was on: a store that
    // would fail every operation shows whether it was touched.
    void clearUserLeavesTheSession_data()
    {
        QTest::addColumn<QString>("optIn");
        QTest::addColumn<bool>("touchesKeyring");
        QTest::newRow("biometric sign-in on") << u"true"_s << true;
        QTest::newRow("declined") << u"false"_s << false;
        QTest::newRow("never asked") << QString() << false;
    }
    void clearUserLeavesTheSession()
    {
        QFETCH(QString, optIn);
        QFETCH(bool, touchesKeyring);
        DBHelper::setStore(secretToken);
        prefs->values = {{u"uId"_s, u"42"_s}};
        // A null string means the key is left out altogether, which is how "never asked" differs
        // from a stored "false".
        if (!optIn.isNull())
            prefs->values.insert(u"bioMetrics_available"_s, optIn);
        secure->values = {{u"user_id"_s, u"mona"_s}, {u"user_password"_s, u"pw"_s}};
        secure->failWith = u"keyring asked"_s;
        const auto error = await([](auto done) { UserPreferences::clearUser(done); });
        QVERIFY(error.has_value());
        QCOMPARE(*error, touchesKeyring ? u"keyring asked"_s : QString());
        // Unlike signOut(), clearUser() leaves the token alone.
        QCOMPARE(DBHelper::getToken(), std::optional<QString>(secretToken));
        QCOMPARE(prefs->values.value(u"uId"_s), u"42"_s);
        QVERIFY(!prefs->values.contains(u"bioMetrics_available"_s));

        secure->failWith.clear();
        // The first call removed the opt-in. Without putting it back, this call would skip the
        // keyring and the seeded credentials would remain.
        prefs->values.insert(u"bioMetrics_available"_s, u"true"_s);
        QCOMPARE(await([](auto done) { UserPreferences::clearUser(done); }), std::optional<QString>(QString()));
        QVERIFY(secure->values.isEmpty());
    }

    void loadingDialogShowsTheWaitText()
    {
        AppGlobals::reset();
        // An empty language model makes the built-in English text appear, whatever was set
        // earlier.
        CtmStrings::setLanguageObject(LanguageModel());
        auto &host = MessageHost::instance();
        const auto dialog = DBHelper::loadingDialog();
        QCOMPARE(dialog.message, u"Wait for a few seconds ..."_s);
        QVERIFY(!host.isLoadingVisible()); // built, not shown
        dialog.show();
        QVERIFY(host.isLoadingVisible());
        QCOMPARE(host.loadingMessage(), dialog.message);
        dialog.hide();
        QVERIFY(!host.isLoadingVisible());

        CtmStrings::setLanguageObject(LanguageModel::fromJson({{"wait_for_a_few_seconds", "Un momento"}}));
        QCOMPARE(DBHelper::loadingDialog().message, u"Un momento"_s);
        // The language object is shared by the process, so the Spanish text is taken out again.
        CtmStrings::setLanguageObject(LanguageModel());
    }
};

QTEST_GUILESS_MAIN(TestDBHelper)
#include "tst_db_helper.moc"
