// The local service's file holds no secret a client was given or showed: the
// card processor's client secrets are kept as digests (and still work after
// a restart), the gateway's merchant password is not kept at all.

#include "DemoBookingService.h"
#include "FakeCardGateway.h"
#include "FakeCardProcessor.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// A status of 0 means that no HTTP answer came in time, since send then returns a default Answer.
// The tests check the status before they read the body, because value() throws on JSON that is not
// an object.
struct Answer
{
    int status = 0;
    Json body;
};

// The two keys stand for two kinds of caller. The secret key creates and reads an intent by its id
// alone; the publishable key must bring the intent's client secret with each request.
const QByteArray secretKey = "Bearer sk_test_local";
const QByteArray publishableKey = "Bearer pk_test_local";

} // namespace

class TestServiceSecretsAtRest : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    // Members go in reverse order of declaration, so the service is gone before the temporary
    // folder that holds its file is removed.
    std::unique_ptr<DemoBookingService> service;
    QNetworkAccessManager network;

    QString databaseFile() const { return folder.filePath(u"service.sqlite"_s); }

    void start()
    {
        // The new service is built before the pointer drops an old one. A test that restarts
        // therefore resets the pointer first, or two services would be on one file.
        service = std::make_unique<DemoBookingService>(databaseFile());
        QVERIFY(service->listen());
    }

    QByteArray fileBytes()
    {
        QFile file(databaseFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    Answer send(const QByteArray &method, const QString &path, const QByteArray &authorization,
                const QByteArray &body = {}, const QByteArray &contentType = "application/x-www-form-urlencoded")
    {
        QNetworkRequest request(QUrl(service->origin() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        request.setRawHeader("Authorization", authorization);
        QNetworkReply *reply = network.sendCustomRequest(request, method, body);
        // The wait runs the event loop, without which the reply could not finish.
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 15000))
            return {};
        // The last argument turns parse exceptions off: a body that is not JSON becomes a
        // discarded value instead of ending the test with a throw.
        Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      Json::parse(reply->readAll().toStdString(), nullptr, false)};
        reply->deleteLater();
        return answer;
    }

private slots:
    void init()
    {
        QVERIFY(folder.isValid());
        // The folder lasts for the whole run, so the file of the test before must go or its
        // records would be found again. The service is not running yet at this point.
        QFile::remove(databaseFile());
        start();
    }

    void cleanup() { service.reset(); }

    void aClientSecretIsKeptAsADigest()
    {
        const Answer created = send("POST", u"stripe/v1/payment_intents"_s, secretKey, "amount=30000&currency=egp");
        QCOMPARE(created.status, 200);
        const QString id = QString::fromStdString(created.body.value("id", std::string()));
        const QString secret = QString::fromStdString(created.body.value("client_secret", std::string()));
        QVERIFY(!id.isEmpty());
        // With the eight characters of "_secret_" between id and random part, more than 20 extra
        // characters leave at least 13 that cannot be told from the id.
        QVERIFY(secret.size() > id.size() + 20);
        QCOMPARE(service->cardProcessor().intent(id)->clientSecretDigest, FakeCardProcessor::secretDigest(secret));

        // The service is ended before its file is read, so the bytes are what the next run will
        // find.
        service.reset();
        const QByteArray kept = fileBytes();
        // fileBytes gives an empty array when the file cannot be opened, and an empty array holds
        // no secret either. Finding the id first proves that the searches below look at real
        // content.
        QVERIFY(kept.contains(id.toUtf8()));
        QVERIFY(!kept.contains(secret.toUtf8()));
        // Nor the random part alone.
        QVERIFY(!kept.contains(secret.section(u'_', -1).toUtf8()));

        // Read back, the digest still tells the secret from any other.
        start();
        const QString byId = u"stripe/v1/payment_intents/"_s + id;
        const Answer shown = send("GET", byId + u"?client_secret="_s + secret, publishableKey);
        QCOMPARE(shown.status, 200);
        // Only the digest was read back, so the secret in this answer can only be the one the
        // request brought.
        QCOMPARE(QString::fromStdString(shown.body.value("client_secret", std::string())), secret);
        // Three near misses get the same 404: one character too many, the fixed beginning without
        // the random part, and no secret at all.
        QCOMPARE(send("GET", byId + u"?client_secret="_s + secret + u"x"_s, publishableKey).status, 404);
        QCOMPARE(send("GET", byId + u"?client_secret="_s + id + u"_secret_"_s, publishableKey).status, 404);
        QCOMPARE(send("GET", byId, publishableKey).status, 404);
        // The secret key reads it, without a secret to echo.
        const Answer bySecretKey = send("GET", byId, secretKey);
        QCOMPARE(bySecretKey.status, 200);
        QVERIFY(bySecretKey.body["client_secret"].is_null());

        QUrlQuery card{{u"card[number]"_s, QString::fromLatin1(FakeCardProcessor::payingCard)},
                       {u"card[exp]"_s, u"12/34"_s},
                       {u"card[cvc]"_s, u"123"_s}};
        // The copy is taken before any secret is added, so each form carries exactly one
        // client_secret. The wrong one is a single character short, and its refusal must leave the
        // intent open for the payment that follows.
        QUrlQuery wrong = card;
        wrong.addQueryItem(u"client_secret"_s, secret.left(secret.size() - 1));
        QCOMPARE(send("POST", byId + u"/confirm"_s, publishableKey, wrong.query(QUrl::FullyEncoded).toLatin1()).status,
                 404);
        card.addQueryItem(u"client_secret"_s, secret);
        const Answer paid = send("POST", byId + u"/confirm"_s, publishableKey, card.query(QUrl::FullyEncoded).toLatin1());
        QCOMPARE(paid.status, 200);
        QCOMPARE(paid.body.value("status", std::string()), "succeeded");
        service.reset();
        // Confirming handed the secret to the service once more and changed the intent, so the
        // file is searched again after that write.
        QVERIFY(!fileBytes().contains(secret.toUtf8()));
    }

    void theMerchantPasswordIsNotKept()
    {
        service->gateway().setMerchant(u"shop-9"_s, u"a long merchant password 9"_s);
        // Basic credentials are the name and password joined by a colon, in base64; they must
        // match what setMerchant was given.
        const QByteArray merchant = "Basic " + QByteArray("shop-9:a long merchant password 9").toBase64();
        const Json body = {{"amount", 100}, {"currency", "EGP"}, {"merchantReferenceId", "QNx9"},
                           {"callbackUrl", (service->apiBase() + u"tickets/payment-sucess"_s).toStdString()}};
        const Answer created = send("POST", u"gateway/checkout/session"_s, merchant,
                                    QByteArray::fromStdString(body.dump()), "application/json");
        QCOMPARE(created.status, 200);
        service.reset();
        const QByteArray kept = fileBytes();
        QVERIFY(kept.contains("shop-9")); // the order's merchant
        QVERIFY(!kept.contains("a long merchant password 9"));
        // An encoded copy would not match the plain text, so the password is searched for in both
        // forms.
        QVERIFY(!kept.contains(QByteArray("a long merchant password 9").toBase64()));
    }
};

QTEST_GUILESS_MAIN(TestServiceSecretsAtRest)
#include "tst_service_secrets_at_rest.moc"
