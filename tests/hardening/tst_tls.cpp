// The request road over real TLS: the local booking service serves HTTPS
// with certificates made for this run, and the app trusts it only through
// the deployment setting "ca_certificates". A certificate from an authority
// the app does not trust, or one for another host, fails the request with
// the passenger's connection message before anything is sent, and no part
// of the app switches certificate checks off.

#include "TestCertificates.h"

#include "DemoBookingService.h"

#include "common/CtmStrings.h"
#include "common/RestApiStatus.h"
#include "platform/Connectivity.h"
#include "platform/DeploymentSettings.h"
#include "platform/KeyValueBox.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "repository/HttpClient.h"
#include "repository/Repository.h"
#include "repository/TransportException.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

using Op = std::function<void(QObject *, Repository::Callback)>;

std::optional<HttpResult> await(const Op &op)
{
    QObject context;
    std::optional<HttpResult> got;
    op(&context, [&got](HttpResult r) { got = std::move(r); });
    (void)QTest::qWaitFor([&got] { return got.has_value(); }, 15000);
    return got;
}

QString sourceRoot()
{
    return QDir(QStringLiteral(BUS_TEST_DATA_DIR "/../..")).canonicalPath();
}

} // namespace

class TestTls : public QObject
{
    Q_OBJECT

    TestCertificates certificates;
    QTemporaryDir boxes;

    // The service on TLS with the certificate made for `server`, recording
    // the requests it is sent.
    bool listenTls(DemoBookingService &service, const QString &server)
    {
        service.setRecordingRequests(true);
        const auto files = certificates.server(server);
        return service.listenTls(files.certificate, files.key);
    }

private slots:
    void initTestCase()
    {
        const QString error = certificates.create();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(boxes.isValid());
        KeyValueBox::setDirectory(boxes.path());
        Platform::setPreferences(std::make_unique<MemoryPreferencesStore>());
        Platform::setConnectivity(std::make_unique<FakeConnectivity>());
    }

    void cleanup() { DeploymentSettings::instance().reset(); }

    void trustFollowsTheConfiguredAuthority_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("authorityConfigured");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("reachable");

        QTest::newRow("trusted authority, 127.0.0.1") << u"loopback"_s << true << u"127.0.0.1"_s << true;
        QTest::newRow("trusted authority, localhost") << u"loopback"_s << true << u"localhost"_s << true;
        QTest::newRow("no authority configured") << u"loopback"_s << false << u"127.0.0.1"_s << false;
        QTest::newRow("certificate for another host") << u"other-host"_s << true << u"127.0.0.1"_s << false;
        QTest::newRow("certificate of another authority") << u"other-authority"_s << true << u"127.0.0.1"_s << false;
    }

    // Each row has a server of its own, so no connection verified by an
    // earlier row is reused.
    void trustFollowsTheConfiguredAuthority()
    {
        QFETCH(QString, server);
        QFETCH(bool, authorityConfigured);
        QFETCH(QString, host);
        QFETCH(bool, reachable);

        DemoBookingService service;
        QVERIFY(listenTls(service, server));
        QVERIFY(service.isTls());
        QVERIFY(service.origin().startsWith(u"https://127.0.0.1:"_s));
        auto &settings = DeploymentSettings::instance();
        settings.set(u"service_origin"_s, u"https://%1:%2/"_s.arg(host).arg(service.port()));
        settings.set(u"ca_certificates"_s, authorityConfigured ? certificates.authority() : QString());

        const auto reply = await(&Repository::initSettings);
        QVERIFY(reply.has_value());
        if (reachable) {
            QVERIFY2(reply->ok(), qPrintable(reply->errorDescription()));
            QCOMPARE((*reply)->statusCode, 200);
            QVERIFY(RestApiStatus::isSuccessEnvelope(RestApiStatus::decodeBody(**reply, u"settings"_s)));
            QCOMPARE(service.requestsTo(u"website/seetings"_s).size(), 1);
            // The connection stays usable for the next call.
            const auto countries = await(&Repository::countryNameRep);
            QVERIFY(countries && countries->ok());
            QVERIFY(RestApiStatus::isSuccessEnvelope(RestApiStatus::decodeBody(**countries, u"countries"_s)));
            return;
        }
        QVERIFY2(!reply->ok(), "a certificate the app must not trust was accepted");
        const auto failure = reply->errorAs<TransportException>();
        QVERIFY(failure.has_value());
        QCOMPARE(failure->kind(), TransportException::Kind::Tls);
        const QString shown = RestApiStatus::friendlyError(reply->error());
        QVERIFY(shown == CtmStrings::keyCheckInternet()
                || shown == CtmStrings::keyNoInternet() + u". "_s + CtmStrings::keyCheckInternet());
        QVERIFY(!shown.isEmpty());
        // The handshake failed before any request left the app: neither
        // address of the settings was asked for, not even the fallback.
        QVERIFY(service.requests().isEmpty());
    }

    // Setting the authority back to none takes effect on the next request,
    // also towards a server the app reached before.
    void clearingTheAuthorityEndsTheTrust()
    {
        DemoBookingService service;
        QVERIFY(listenTls(service, u"loopback"_s));
        auto &settings = DeploymentSettings::instance();
        settings.set(u"service_origin"_s, service.origin());
        settings.set(u"ca_certificates"_s, certificates.authority());
        const auto first = await(&Repository::countryNameRep);
        QVERIFY(first && first->ok());

        settings.set(u"ca_certificates"_s, QString());
        const auto second = await(&Repository::countryNameRep);
        QVERIFY(second && !second->ok());
        QCOMPARE(service.requestsTo(u"countries"_s).size(), 1);
    }

    void anUnreadableAuthorityFileTrustsNothingExtra()
    {
        DemoBookingService service;
        QVERIFY(listenTls(service, u"loopback"_s));
        auto &settings = DeploymentSettings::instance();
        settings.set(u"service_origin"_s, service.origin());
        settings.set(u"ca_certificates"_s, boxes.filePath(u"missing.pem"_s));
        const auto reply = await(&Repository::countryNameRep);
        QVERIFY(reply && !reply->ok());
        QVERIFY(service.requests().isEmpty());
    }

    void theServiceRefusesFilesThatAreNotACertificateAndKey()
    {
        const auto files = certificates.server(u"loopback"_s);
        DemoBookingService swapped;
        QVERIFY(!swapped.listenTls(files.key, files.certificate));
        QVERIFY(!swapped.isListening());
        DemoBookingService missing;
        QVERIFY(!missing.listenTls(boxes.filePath(u"none.pem"_s), files.key));
        DemoBookingService plain;
        QVERIFY(plain.listen());
        QVERIFY(!plain.isTls());
        QVERIFY(plain.origin().startsWith(u"http://"_s));
    }

    // No part of the app, nor the local service, turns certificate or host
    // checks off.
    void noCodeTurnsCertificateChecksOff()
    {
        const QString root = sourceRoot();
        QVERIFY(QFile::exists(root + u"/src/repository/HttpClient.cpp"_s));
        // On a client, VerifyNone and QueryPeer accept any certificate.
        const QList<QByteArray> forbidden = {"ignoreSslErrors", "VerifyNone", "QueryPeer"};
        QStringList offenders;
        int scanned = 0;
        for (const QString &folder : {u"src"_s, u"qml"_s, u"demo_service"_s}) {
            QDirIterator files(root + u'/' + folder, {u"*.cpp"_s, u"*.h"_s, u"*.qml"_s, u"*.js"_s}, QDir::Files,
                               QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QByteArray text = file.readAll();
                ++scanned;
                for (const QByteArray &word : forbidden) {
                    if (text.contains(word))
                        offenders << file.fileName() + u": "_s + QString::fromLatin1(word);
                }
            }
        }
        QVERIFY(scanned > 50);
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestTls)
#include "tst_tls.moc"
