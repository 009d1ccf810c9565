// The local service's limits on guessing, over real HTTP: a password
// recovery code lasts 15 minutes, allows 5 tries and is kept only as a
// digest; a completed reset signs the account out everywhere; 5 wrong
// passwords in a row refuse the account's sign-in for a minute, before any
// password digest is worked out.

#include "AccountStore.h"
#include "DemoBookingService.h"
#include "RequestRoadEndpoints.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

struct Answer
{
    int status = 0;
    Json body;
};

const QString demoEmail = QString::fromLatin1(RequestRoadEndpoints::demoEmail);
const QString demoPassword = QString::fromLatin1(RequestRoadEndpoints::demoPassword);
const QString secondEmail = QString::fromLatin1(AccountStore::secondEmail);
const QString secondPassword = QString::fromLatin1(AccountStore::secondPassword);

QByteArray formBody(const QList<QPair<QString, QString>> &fields)
{
    QUrlQuery query;
    for (const auto &[key, value] : fields)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return query.query(QUrl::FullyEncoded).toLatin1();
}

// A code other than `code`.
QString wrongCode(const QString &code, int n)
{
    QString wrong = u"%1"_s.arg((code.toInt() + 1 + n) % 10000, 4, 10, QChar(u'0'));
    return wrong == code ? u"%1"_s.arg((code.toInt() + 5000) % 10000, 4, 10, QChar(u'0')) : wrong;
}

} // namespace

class TestAccountLimits : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    std::unique_ptr<DemoBookingService> service;
    QDateTime now;
    QNetworkAccessManager network;

    QString databaseFile() const { return folder.filePath(u"service.sqlite"_s); }

    void start()
    {
        service = std::make_unique<DemoBookingService>(databaseFile());
        service->accounts().setClock([this] { return now; });
        QVERIFY(service->listen());
    }

    Answer send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                const QString &bearer = {}, const QByteArray &contentType = "application/json")
    {
        QNetworkRequest request(QUrl(service->apiBase() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        if (!bearer.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        QNetworkReply *reply = network.sendCustomRequest(request, method, body);
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 15000))
            return {};
        Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      Json::parse(reply->readAll().toStdString(), nullptr, false)};
        reply->deleteLater();
        return answer;
    }

    Answer signIn(const QString &email, const QString &password)
    {
        const Json body = {{"userid", email.toStdString()}, {"type", "email"}, {"password", password.toStdString()}};
        return send("POST", u"passangers/login"_s, QByteArray::fromStdString(body.dump()));
    }

    // Asks for a recovery code of the address: {slug, code as mailed}.
    std::pair<QString, QString> askForCode(const QString &email)
    {
        QSignalSpy mails(service.get(), &DemoBookingService::recoveryMailSent);
        const Answer asked = send("POST", u"website/emails/check/email/pass"_s, formBody({{u"email"_s, email}}), {},
                                  "application/x-www-form-urlencoded");
        if (asked.status != 200 || mails.size() != 1)
            return {};
        return {QString::fromStdString(asked.body.value("slug", std::string())), mails.first().at(1).toString()};
    }

    Answer reset(const QString &slug, const QString &code, const QString &password)
    {
        return send("POST", u"website/emails/reset/pass"_s,
                    formBody({{u"recovery_code"_s, code}, {u"slug"_s, slug}, {u"repassword"_s, password},
                              {u"password"_s, password}}),
                    {}, "application/x-www-form-urlencoded");
    }

    static std::string messageOf(const Answer &answer) { return answer.body.value("message", std::string()); }

private slots:
    void init()
    {
        QVERIFY(folder.isValid());
        QFile::remove(databaseFile());
        now = QDateTime::currentDateTimeUtc();
        start();
    }

    void cleanup() { service.reset(); }

    void aRecoveryCodeLastsFifteenMinutes_data()
    {
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<int>("status");
        QTest::newRow("at once") << 0 << 200;
        QTest::newRow("a minute before it ends") << 14 * 60 << 200;
        QTest::newRow("as it ends") << 15 * 60 << 422;
        QTest::newRow("an hour later") << 3600 << 422;
    }
    void aRecoveryCodeLastsFifteenMinutes()
    {
        QFETCH(int, secondsLater);
        QFETCH(int, status);
        const auto [slug, code] = askForCode(demoEmail);
        QVERIFY(!slug.isEmpty() && !code.isEmpty());
        now = now.addSecs(secondsLater);
        const Answer answer = reset(slug, code, u"after reset"_s);
        QCOMPARE(answer.status, status);
        // The recovery's own refusals come in its form of the envelope.
        QCOMPARE(answer.body.value("status", std::string()), status == 200 ? "success" : "fail");
        QCOMPARE(signIn(demoEmail, u"after reset"_s).status, status == 200 ? 200 : 401);
        if (status != 200) {
            QCOMPARE(messageOf(answer), "The recovery code has expired. Please ask for a new code.");
            // Used up by the attempt: asked again, it is no longer known.
            QCOMPARE(messageOf(reset(slug, code, u"after reset"_s)), "This recovery request is no longer valid.");
            QCOMPARE(signIn(demoEmail, demoPassword).status, 200);
        }
    }

    void aRecoveryCodeAllowsFiveTries_data()
    {
        QTest::addColumn<int>("wrongTries");
        QTest::addColumn<bool>("restartBetween");
        QTest::addColumn<int>("status");
        QTest::newRow("right at once") << 0 << false << 200;
        QTest::newRow("right at the fifth try") << 4 << false << 200;
        QTest::newRow("five wrong, then right") << 5 << false << 422;
        QTest::newRow("eight wrong, then right") << 8 << false << 422;
        QTest::newRow("five wrong across a restart, then right") << 5 << true << 422;
        QTest::newRow("four wrong across a restart, then right") << 4 << true << 200;
    }
    void aRecoveryCodeAllowsFiveTries()
    {
        QFETCH(int, wrongTries);
        QFETCH(bool, restartBetween);
        QFETCH(int, status);
        const auto [slug, code] = askForCode(demoEmail);
        QVERIFY(!slug.isEmpty() && !code.isEmpty());
        for (int i = 0; i < wrongTries; ++i) {
            if (restartBetween && i == 2) {
                service.reset();
                start();
            }
            const Answer wrong = reset(slug, wrongCode(code, i), u"guessed"_s);
            QCOMPARE(wrong.status, 422);
            const char *expected = i < AccountStore::recoveryTries - 1
                                       ? "The recovery code is wrong."
                                       : i == AccountStore::recoveryTries - 1
                                             ? "The recovery code is wrong too many times. Please ask for a new code."
                                             : "This recovery request is no longer valid.";
            QCOMPARE(messageOf(wrong), expected);
        }
        QCOMPARE(reset(slug, code, u"after reset"_s).status, status);
        QCOMPARE(signIn(demoEmail, u"after reset"_s).status, status == 200 ? 200 : 401);
        QCOMPARE(signIn(demoEmail, u"guessed"_s).status, 401);
        // A new code starts with its own tries.
        if (status != 200) {
            const auto [newSlug, newCode] = askForCode(demoEmail);
            QCOMPARE(reset(newSlug, wrongCode(newCode, 0), u"guessed"_s).status, 422);
            QCOMPARE(reset(newSlug, newCode, u"after reset"_s).status, 200);
        }
    }

    // The file holds the code's digest only, and the code still works once
    // the service has read it back.
    void aRecoveryCodeIsKeptAsADigest()
    {
        service.reset();
        QFile file(databaseFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        start();
        const auto [slug, code] = askForCode(demoEmail);
        QVERIFY(!code.isEmpty());
        service.reset();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        file.close();
        QVERIFY(after.contains(slug.toLatin1()));
        const QByteArray quoted = '"' + code.toLatin1() + '"';
        QCOMPARE(after.count(quoted), before.count(quoted));
        QVERIFY(!after.contains("\"code\":"));

        start();
        QCOMPARE(reset(slug, code, u"after reset"_s).status, 200);
        QCOMPARE(signIn(demoEmail, u"after reset"_s).status, 200);
    }

    void aResetSignsTheAccountOutEverywhere()
    {
        const QString first = QString::fromStdString(signIn(demoEmail, demoPassword).body.value("data", ""));
        const QString second = QString::fromStdString(signIn(demoEmail, demoPassword).body.value("data", ""));
        const QString other = QString::fromStdString(signIn(secondEmail, secondPassword).body.value("data", ""));
        const QString standing = QString::fromLatin1(RequestRoadEndpoints::demoToken);
        for (const QString &token : {first, second, standing, other})
            QCOMPARE(send("GET", u"passangers/info"_s, {}, token).status, 200);

        const auto [slug, code] = askForCode(demoEmail);
        // Asking for a code signs nobody out.
        QCOMPARE(send("GET", u"passangers/info"_s, {}, first).status, 200);
        QCOMPARE(reset(slug, code, u"after reset"_s).status, 200);
        for (const QString &token : {first, second, standing})
            QCOMPARE(send("GET", u"passangers/info"_s, {}, token).status, 401);
        // Another passenger's session is not touched.
        QCOMPARE(send("GET", u"passangers/info"_s, {}, other).status, 200);
        const QString fresh = QString::fromStdString(signIn(demoEmail, u"after reset"_s).body.value("data", ""));
        QCOMPARE(send("GET", u"passangers/info"_s, {}, fresh).status, 200);
    }

    void wrongPasswordsRefuseSignInForAMinute_data()
    {
        QTest::addColumn<int>("wrongInARow");
        QTest::addColumn<int>("status");
        QTest::newRow("four wrong") << 4 << 200;
        QTest::newRow("five wrong") << 5 << 429;
        QTest::newRow("seven wrong") << 7 << 429;
    }
    void wrongPasswordsRefuseSignInForAMinute()
    {
        QFETCH(int, wrongInARow);
        QFETCH(int, status);
        for (int i = 0; i < wrongInARow; ++i) {
            const Answer wrong = signIn(demoEmail, u"guess %1"_s.arg(i));
            QCOMPARE(wrong.status, i < AccountStore::signInTries ? 401 : 429);
        }
        const int checks = service->accounts().passwordChecks();
        const Answer right = signIn(demoEmail, demoPassword);
        QCOMPARE(right.status, status);
        if (status == 200) {
            QCOMPARE(service->accounts().passwordChecks(), checks + 1);
            return;
        }
        QCOMPARE(right.body.value("status", std::string()), "error");
        QCOMPARE(right.body.value("response", 0), 429);
        QCOMPARE(messageOf(right), "Too many wrong passwords. Please try again in 60 seconds.");
        QCOMPARE(right.body["data"].value("retry_after", 0), 60);
        // Refused before the slow digest: the refusals cost none.
        QCOMPARE(service->accounts().passwordChecks(), checks);
        QCOMPARE(signIn(demoEmail, u"guess"_s).status, 429);
        QCOMPARE(service->accounts().passwordChecks(), checks);
        // The lock is the account's, by e-mail or mobile alike, and no one else's.
        const Json byMobile = {{"userid", RequestRoadEndpoints::demoMobile}, {"type", "mobile"},
                               {"password", demoPassword.toStdString()}};
        QCOMPARE(send("POST", u"passangers/login"_s, QByteArray::fromStdString(byMobile.dump())).status, 429);
        QCOMPARE(signIn(secondEmail, secondPassword).status, 200);

        now = now.addSecs(30);
        const Answer later = signIn(demoEmail, demoPassword);
        QCOMPARE(later.status, 429);
        QCOMPARE(later.body["data"].value("retry_after", 0), 30);
        now = now.addSecs(30);
        QCOMPARE(signIn(demoEmail, demoPassword).status, 200);
    }

    // Only wrong passwords in a row count: a right one starts the count again.
    void aRightPasswordStartsTheCountAgain()
    {
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < AccountStore::signInTries - 1; ++i)
                QCOMPARE(signIn(demoEmail, u"guess"_s).status, 401);
            QCOMPARE(signIn(demoEmail, demoPassword).status, 200);
        }
    }
};

QTEST_GUILESS_MAIN(TestAccountLimits)
#include "tst_account_limits.moc"
