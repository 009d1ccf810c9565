// The deployment addresses that carry card data, merchant credentials or
// tokens follow the service origin's rule: https, or plain http to a
// loopback host only. A refused address is logged without its secrets and
// the previous value stays; an address that only names a place, and the
// credentials themselves, are not held to it.

#include "platform/DebugLog.h"
#include "platform/DeploymentSettings.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestDeploymentAddresses : public QObject
{
    Q_OBJECT

    QStringList log;
    int sink = -1;

private slots:
    void init()
    {
        DeploymentSettings::instance().reset();
        log.clear();
        sink = DebugLog::addSink([this](const QString &line) { log.append(line); });
    }
    void cleanup()
    {
        DebugLog::removeSink(sink);
        DeploymentSettings::instance().reset();
    }

    void guardedAddresses_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");

        const QStringList guarded = {u"gateway_merchant_api_url"_s, u"paypal_api_url"_s,
                                     u"stripe_payment_intents_url"_s, u"gateway_callback_url"_s,
                                     u"gateway_return_url"_s, u"paypal_return_url"_s, u"paypal_cancel_url"_s,
                                     u"notification_list_url"_s};
        for (const QString &key : guarded) {
            const QByteArray k = key.toLatin1();
            QTest::newRow(k + ", https") << key << u"https://pay.example.eg/api/"_s << true;
            QTest::newRow(k + ", http to 127.0.0.1") << key << u"http://127.0.0.1:9000/api/"_s << true;
            QTest::newRow(k + ", http to localhost") << key << u"http://localhost:9000/api/"_s << true;
            QTest::newRow(k + ", http to [::1]") << key << u"http://[::1]:9000/api/"_s << true;
            QTest::newRow(k + ", under the origin") << key << u"{origin}elsewhere/"_s << true;
            QTest::newRow(k + ", http to a remote host") << key << u"http://pay.example.eg/api/"_s << false;
            QTest::newRow(k + ", http to a private address") << key << u"http://192.168.1.20/api/"_s << false;
            QTest::newRow(k + ", another scheme") << key << u"ftp://pay.example.eg/api/"_s << false;
            QTest::newRow(k + ", no host") << key << u"https:///api/"_s << false;
            QTest::newRow(k + ", not an address") << key << u"pay.example.eg"_s << false;
        }
        // The built-in road for the notification list.
        QTest::newRow("notification_list_url, empty") << u"notification_list_url"_s << QString() << true;
        // Addresses that carry nothing of the passenger's or the merchant's.
        QTest::newRow("paypal_currencies_url, http") << u"paypal_currencies_url"_s
                                                     << u"http://paypal.example/currencies"_s << true;
        QTest::newRow("fallback_image_url, http") << u"fallback_image_url"_s << u"http://cdn.example/p.png"_s
                                                  << true;
    }
    void guardedAddresses()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        auto &settings = DeploymentSettings::instance();
        // A good earlier value, which a refused one must not replace.
        const QString earlier = u"https://earlier.example.eg/road/"_s;
        settings.set(key, earlier);
        QCOMPARE(settings.value(key), earlier);
        log.clear();

        settings.set(key, value);
        if (accepted) {
            const QString expected = value.startsWith(u"{origin}"_s)
                                         ? settings.serviceOrigin() + value.mid(QStringLiteral("{origin}").size())
                                         : value;
            QCOMPARE(settings.value(key), expected);
            QVERIFY2(log.filter(u"refused"_s).isEmpty(), qPrintable(log.join(u'\n')));
            return;
        }
        QCOMPARE(settings.value(key), earlier);
        const QStringList refusals = log.filter(key + u" from code refused"_s);
        QVERIFY2(refusals.size() == 1, qPrintable(log.join(u'\n')));
        QVERIFY(refusals.first().contains(u"previous value is kept"_s));
    }

    // The log names the key, the source and the host, never a user, a
    // password, a path or a query that may carry a credential.
    void refusalLogsNoSecret_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown"); // what the log names of the address
        QTest::newRow("credentials in the user part")
            << u"http://merchant:pw_live_8f3k@pay.example.eg/api/"_s << u"http://pay.example.eg"_s;
        QTest::newRow("a key in the query") << u"http://pay.example.eg:8080/api?key=sk_live_77aa"_s
                                            << u"http://pay.example.eg:8080"_s;
        QTest::newRow("a token in the path") << u"http://pay.example.eg/tok_live_55cc/pay"_s
                                             << u"http://pay.example.eg"_s;
    }
    void refusalLogsNoSecret()
    {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        DeploymentSettings::instance().set(u"paypal_api_url"_s, value);
        QCOMPARE(DeploymentSettings::instance().value(u"paypal_api_url"_s),
                 DeploymentSettings::instance().serviceOrigin() + u"paypal"_s);
        const QString all = log.join(u'\n');
        QVERIFY2(all.contains(u"paypal_api_url from code refused ("_s + shown + u")"_s), qPrintable(all));
        for (const QString &secret : {u"pw_live_8f3k"_s, u"merchant"_s, u"sk_live_77aa"_s, u"tok_live_55cc"_s})
            QVERIFY2(!all.contains(secret), qPrintable(all));
    }

    // The same rule holds for the settings file and the environment, which
    // name the source they came from.
    void refusedFromTheEnvironment()
    {
        qputenv("BUS_GATEWAY_MERCHANT_API_URL", "http://gateway.example.eg/");
        qputenv("BUS_PAYPAL_API_URL", "https://api-m.paypal.example/");
        qputenv("BUS_BOOKING_SETTINGS", QByteArray(QDir::tempPath().toLocal8Bit() + "/no-such-deployment.ini"));
        DeploymentSettings::instance().load();
        qunsetenv("BUS_GATEWAY_MERCHANT_API_URL");
        qunsetenv("BUS_PAYPAL_API_URL");
        qunsetenv("BUS_BOOKING_SETTINGS");
        auto &settings = DeploymentSettings::instance();
        QCOMPARE(settings.value(u"gateway_merchant_api_url"_s), settings.serviceOrigin() + u"gateway/"_s);
        QCOMPARE(settings.value(u"paypal_api_url"_s), u"https://api-m.paypal.example/"_s);
        QVERIFY2(!log.filter(u"gateway_merchant_api_url from BUS_GATEWAY_MERCHANT_API_URL refused"_s).isEmpty(),
                 qPrintable(log.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestDeploymentAddresses)
#include "tst_deployment_addresses.moc"
