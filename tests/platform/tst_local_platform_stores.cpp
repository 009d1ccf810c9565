#include "platform/DeploymentSettings.h"
#include "platform/KeyValueBox.h"
#include "platform/PreferencesStore.h"
#include "platform/SecureStore.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
QByteArray allFilesUnder(const QString &dir)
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
} // namespace

class TestPlatformStores : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        KeyValueBox::setDirectory(dir->path());
    }
    void cleanup() { KeyValueBox::closeAll(); }

    void boxSurvivesRestart()
    {
        auto *box = KeyValueBox::open(u"local_save"_s);
        QVERIFY(box);
        box->put(u"user_token"_s, "tok-123");
        QCOMPARE(box->getString(u"user_token"_s), std::optional<QString>(u"tok-123"_s)); // seen before any flush
        box->put(u"booking_members"_s, nlohmann::ordered_json::array({{{"name", "Mona"}, {"age", "31"}}}));
        KeyValueBox::closeAll(); // flushes, as leaving the app does

        auto *reopened = KeyValueBox::open(u"local_save"_s);
        QVERIFY(reopened != nullptr);
        QCOMPARE(reopened->getString(u"user_token"_s), std::optional<QString>(u"tok-123"_s));
        QCOMPARE(reopened->get(u"booking_members"_s)->at(0).at("name").get<std::string>(), std::string("Mona"));
    }

    void boxFileIsOwnerOnlyAndReplacedAtomically()
    {
        auto *box = KeyValueBox::open(u"local_save"_s);
        box->put(u"user_token"_s, "secret-token");
        QVERIFY(box->flush());
        const QFileInfo info(box->filePath());
        QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFileDevice::Permissions());
        const QFileInfo folder(info.absolutePath());
        QCOMPARE(folder.permissions() & (QFile::ReadOther | QFile::ExeOther), QFileDevice::Permissions());
        // Only the box file itself: no temporary copies left beside it.
        QCOMPARE(QDir(info.absolutePath()).entryList(QDir::Files), QStringList{u"local_save.json"_s});
    }

    void removeIsOnDiskWhenItReturns()
    {
        auto *box = KeyValueBox::open(u"local_save"_s);
        box->put(u"user_token"_s, "tok");
        QVERIFY(box->flush());
        QVERIFY(box->remove(u"user_token"_s));
        QFile f(box->filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("tok"));
    }

    void damagedBoxIsSetAsideNotLost()
    {
        QFile f(dir->path() + u"/local_save.json"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
        f.close();
        auto *box = KeyValueBox::open(u"local_save"_s);
        QVERIFY(box);
        QVERIFY(!box->get(u"user_token"_s));
        QVERIFY(QFile::exists(dir->path() + u"/local_save.json.damaged"_s));
    }

    void boxNamesCannotLeaveTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << u"../escape"_s;
        QTest::newRow("absolute") << u"/tmp/x"_s;
        QTest::newRow("dotdot") << u".."_s;
        QTest::newRow("empty") << QString();
    }
    void boxNamesCannotLeaveTheFolder()
    {
        QFETCH(QString, name);
        QString error;
        QVERIFY(!KeyValueBox::open(name, &error));
        QVERIFY(!error.isEmpty());
    }

    void preferencesPersistInTheirFile()
    {
        const QString path = dir->path() + u"/prefs.ini"_s;
        {
            SettingsPreferencesStore prefs(path);
            prefs.setString(u"language_code"_s, u"ar"_s);
            prefs.setString(u"uId"_s, u"42"_s);
            prefs.remove(u"uId"_s);
        }
        SettingsPreferencesStore again(path);
        QCOMPARE(again.getString(u"language_code"_s), std::optional<QString>(u"ar"_s));
        QVERIFY(!again.getString(u"uId"_s));
        QVERIFY(!again.getString(u"never_written"_s));
    }

    // With no secret service to talk to, the store fails; nothing is written
    // in the clear anywhere instead.
    void secureStoreNeverFallsBackToPlainText()
    {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        KeychainSecureStore store(u"bus-booking-test"_s);
        QString error = u"unset"_s;
        bool done = false;
        store.write(u"user_password"_s, u"P@ssw0rd-plain"_s, [&](const QString &e) {
            error = e;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QVERIFY2(!error.isEmpty(), "a store without a secret service must fail, not store in the clear");
        for (const auto &folder : {QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
                                   QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                                   QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                                   dir->path()}) {
            QVERIFY2(!allFilesUnder(folder).contains("P@ssw0rd-plain"), qPrintable(folder));
        }
    }

    void memorySecureStoreReportsFailures()
    {
        MemorySecureStore store;
        store.failWith = u"locked"_s;
        QString error;
        bool done = false;
        store.write(u"user_id"_s, u"a@b.c"_s, [&](const QString &e) {
            error = e;
            done = true;
        });
        QTRY_VERIFY(done);
        QCOMPARE(error, u"locked"_s);
        QVERIFY(store.values.isEmpty());
    }

    void originRule_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https host") << u"https://booking.example.com/"_s << true;
        QTest::newRow("http loopback v4") << u"http://127.0.0.1:8478/"_s << true;
        QTest::newRow("http loopback range") << u"http://127.0.0.5:8478/"_s << true;
        QTest::newRow("http localhost") << u"http://localhost:8478/"_s << true;
        QTest::newRow("http loopback v6") << u"http://[::1]:8478/"_s << true;
        QTest::newRow("http remote") << u"http://booking.example.com/"_s << false;
        QTest::newRow("http private range") << u"http://192.168.1.10/"_s << false;
        QTest::newRow("ftp") << u"ftp://booking.example.com/"_s << false;
        QTest::newRow("garbage") << u"not a url"_s << false;
    }
    void originRule()
    {
        QFETCH(QString, origin);
        QFETCH(bool, accepted);
        QCOMPARE(DeploymentSettings::acceptableOrigin(QUrl(origin)), accepted);
    }

    void refusedOriginKeepsThePreviousOne()
    {
        auto &settings = DeploymentSettings::instance();
        settings.reset();
        const QString before = settings.serviceOrigin();
        settings.set(u"service_origin"_s, u"http://booking.example.com"_s);
        QCOMPARE(settings.serviceOrigin(), before);
        settings.set(u"service_origin"_s, u"https://booking.example.com"_s);
        QCOMPARE(settings.serviceOrigin(), u"https://booking.example.com/"_s); // closing "/" added
        settings.reset();
    }

    void localAddressesFollowTheOrigin_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("path");
        QTest::newRow("card gateway") << u"gateway_merchant_api_url"_s << u"gateway/"_s;
        QTest::newRow("gateway return") << u"gateway_return_url"_s << u"payment-return"_s;
        QTest::newRow("gateway callback") << u"gateway_callback_url"_s
                                          << u"booking_service/modules/api/v1/tickets/geidea-callback"_s;
        QTest::newRow("PayPal") << u"paypal_api_url"_s << u"paypal"_s;
        QTest::newRow("PayPal return") << u"paypal_return_url"_s << u"paypal/return"_s;
        QTest::newRow("PayPal cancel") << u"paypal_cancel_url"_s << u"paypal/cancel"_s;
        QTest::newRow("card processor") << u"stripe_payment_intents_url"_s << u"stripe/v1/payment_intents"_s;
        QTest::newRow("operator logos") << u"operator_logo_host"_s << u""_s;
        QTest::newRow("offer placeholder") << u"offers_placeholder_image"_s << u"images/offer_placeholder.png"_s;
        QTest::newRow("public IP") << u"public_ip_url"_s << u"ip"_s;
    }
    void localAddressesFollowTheOrigin()
    {
        QFETCH(QString, key);
        QFETCH(QString, path);
        auto &settings = DeploymentSettings::instance();
        settings.reset();
        QCOMPARE(settings.value(key), u"http://127.0.0.1:8478/"_s + path);
        settings.set(u"service_origin"_s, u"http://127.0.0.1:9123"_s);
        QCOMPARE(settings.value(key), u"http://127.0.0.1:9123/"_s + path);

        // An address a setting names stays as named, wherever the service is.
        const QByteArray variable = "BUS_" + key.toUpper().toLatin1();
        qputenv(variable.constData(), "https://pay.example.com/x");
        qputenv("BUS_SERVICE_ORIGIN", "http://127.0.0.1:9555/");
        settings.load();
        QCOMPARE(settings.value(key), u"https://pay.example.com/x"_s);
        qunsetenv(variable.constData());
        settings.load();
        QCOMPARE(settings.value(key), u"http://127.0.0.1:9555/"_s + path);
        qunsetenv("BUS_SERVICE_ORIGIN");
        settings.reset();
    }

    void environmentOverridesTheFile()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("service_origin=https://file.example.com/\nsupport_phone=+20 100 000 0000\n");
        file.close();
        qputenv("BUS_BOOKING_SETTINGS", file.fileName().toLocal8Bit());
        qputenv("BUS_SERVICE_ORIGIN", "https://env.example.com/");
        auto &settings = DeploymentSettings::instance();
        settings.load();
        QCOMPARE(settings.serviceOrigin(), u"https://env.example.com/"_s);
        QCOMPARE(settings.value(u"support_phone"_s), u"+20 100 000 0000"_s);
        qunsetenv("BUS_SERVICE_ORIGIN");
        qunsetenv("BUS_BOOKING_SETTINGS");
        settings.reset();
    }
};

QTEST_GUILESS_MAIN(TestPlatformStores)
#include "tst_local_platform_stores.moc"
