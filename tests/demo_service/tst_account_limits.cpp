// The local service's limits on guessing, over real HTTP: a password
// recovery code lasts 15 minutes, allows 5 tries and is kept only as a
// digest keyed with the service's secret; an account is sent 3 codes an
// hour and takes 10 wrong codes a day; a completed reset signs the account
// out everywhere. Wrong passwords slow down their client address (1 s
// doubling to 30 s) before any digest is worked out, never another
// address: the owner signs in while someone else guesses.

#include "AccountStore.h"
#include "DemoBookingService.h"
#include "RequestRoadEndpoints.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTcpSocket>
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

    // The sign-in sent by hand from a loopback address of its own (the
    // service sees it as the client's address).
    Answer signInFrom(const QHostAddress &from, const QString &email, const QString &password,
                      const QString &deviceId = {})
    {
        Json fields = {{"userid", email.toStdString()}, {"type", "email"}, {"password", password.toStdString()}};
        if (!deviceId.isEmpty())
            fields["device_id"] = deviceId.toStdString();
        const QByteArray body = QByteArray::fromStdString(fields.dump());
        QTcpSocket socket;
        if (!socket.bind(from))
            return {};
        socket.connectToHost(QHostAddress::LocalHost, service->port());
        if (!socket.waitForConnected(5000))
            return {};
        socket.write("POST " + QUrl(service->apiBase()).path().toLatin1() + "passangers/login HTTP/1.1\r\n"
                     "Host: 127.0.0.1\r\nContent-Type: application/json\r\nConnection: close\r\n"
                     "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QByteArray received;
        // The service answers on the event loop of this thread: wait on it.
        const bool answered = QTest::qWaitFor([&] {
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState
                || (received.contains("\r\n\r\n{") && received.endsWith('}'));
        }, 15000);
        if (!answered)
            return {};
        const qsizetype split = received.indexOf("\r\n\r\n");
        if (!received.startsWith("HTTP/1.1 ") || split < 0)
            return {};
        return {received.mid(9, 3).toInt(), Json::parse(received.mid(split + 4).toStdString(), nullptr, false)};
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

    // The file holds the code's digest only, keyed with the service's secret
    // kept beside it (owner-only, and not in the file): hashing the 10,000
    // codes does not find the code, and the code still works once the
    // service has read it back.
    void aRecoveryCodeIsKeptAsADigest()
    {
        const auto [slug, code] = askForCode(demoEmail);
        QVERIFY(!code.isEmpty());
        service.reset();
        QFile file(databaseFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray kept = file.readAll();
        file.close();
        static const QRegularExpression digestPattern(u"\"code_digest\":\"hmac-sha256\\$([0-9a-f]{64})\""_s);
        const auto match = digestPattern.match(QString::fromLatin1(kept));
        QVERIFY2(match.hasMatch(), "no keyed digest of the code in the file");
        const QByteArray digest = QByteArray::fromHex(match.captured(1).toLatin1());

        QFile secretFile(DemoBookingService::secretFile(databaseFile()));
        QVERIFY(secretFile.open(QIODevice::ReadOnly));
        const QByteArray key = QByteArray::fromHex(secretFile.readAll().trimmed());
        secretFile.close();
        QCOMPARE(key.size(), 32);
        QCOMPARE(secretFile.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(!kept.contains(key.toHex()) && !kept.contains(key));

        const auto hmac = [](const QByteArray &text, const QByteArray &withKey) {
            return QMessageAuthenticationCode::hash(text, withKey, QCryptographicHash::Sha256);
        };
        const auto sha = [](const QByteArray &text) { return QCryptographicHash::hash(text, QCryptographicHash::Sha256); };
        int found = -1;
        for (int n = 0; n < 10000; ++n) {
            const QByteArray guess = u"%1"_s.arg(n, 4, 10, QChar(u'0')).toLatin1();
            const QByteArray salted = slug.toLatin1() + ':' + guess;
            for (const QByteArray &tried : {sha(salted), sha(guess), sha(slug.toLatin1() + guess), hmac(salted, {}),
                                            hmac(salted, slug.toLatin1()), hmac(guess, slug.toLatin1())})
                QVERIFY2(tried != digest, guess.constData());
            if (hmac(salted, key) == digest)
                found = n;
        }
        // With the service's key, and with it only, the digest is the mailed code's.
        QCOMPARE(found, code.toInt());

        start();
        QCOMPARE(reset(slug, code, u"after reset"_s).status, 200);
        QCOMPARE(signIn(demoEmail, u"after reset"_s).status, 200);
    }

    // "Ask for a code, try five" over and over: the account's day of wrong
    // codes runs out after two rounds, and then neither a new code nor the
    // right one of the last is taken, until the day is over.
    void theGuessingLoopEndsRefused()
    {
        int rounds = 0;
        int requests = 0;
        QString lastSlug;
        QString lastCode;
        bool refused = false;
        while (!refused && rounds < 50) {
            ++rounds;
            ++requests;
            const auto [slug, code] = askForCode(secondEmail);
            if (slug.isEmpty()) {
                refused = true;
                break;
            }
            lastSlug = slug;
            lastCode = code;
            for (int i = 0; i < AccountStore::recoveryTries; ++i) {
                ++requests;
                const Answer tried = reset(slug, wrongCode(code, i), u"taken over"_s);
                QVERIFY(tried.status == 422 || tried.status == 429);
                if (tried.status == 429) {
                    QCOMPARE(messageOf(tried), "Too many wrong recovery codes for this account. Please try again tomorrow.");
                    refused = true;
                    break;
                }
            }
        }
        QVERIFY(refused);
        QCOMPARE(rounds, 2);
        QCOMPARE(requests, 2 + AccountStore::recoveryWrongCodesPerDay);
        // The right code of the last recovery is no longer taken, and no new one is sent.
        QCOMPARE(reset(lastSlug, lastCode, u"taken over"_s).status, 422);
        const Answer asked = send("POST", u"website/emails/check/email/pass"_s, formBody({{u"email"_s, secondEmail}}),
                                  {}, "application/x-www-form-urlencoded");
        QCOMPARE(asked.status, 429);
        QCOMPARE(asked.body.value("status", std::string()), "fail");
        QCOMPARE(messageOf(asked), "Too many wrong recovery codes for this account. Please try again tomorrow.");
        QCOMPARE(signIn(secondEmail, u"taken over"_s).status, 401);
        QCOMPARE(signIn(secondEmail, secondPassword).status, 200);
        // Another account is not touched.
        const auto [otherSlug, otherCode] = askForCode(demoEmail);
        QVERIFY(!otherSlug.isEmpty());

        now = now.addSecs(24 * 3600);
        const auto [slug, code] = askForCode(secondEmail);
        QVERIFY(!slug.isEmpty());
        QCOMPARE(reset(slug, code, u"the owner's"_s).status, 200);
        QCOMPARE(signIn(secondEmail, u"the owner's"_s).status, 200);
    }

    // Three codes an hour; each new one voids the one before.
    void codesAskedForAreLimited()
    {
        QList<std::pair<QString, QString>> sent;
        for (int i = 0; i < AccountStore::recoveryCodesPerHour; ++i) {
            sent.append(askForCode(demoEmail));
            QVERIFY(!sent.constLast().first.isEmpty());
            now = now.addSecs(10 * 60);
        }
        const Answer fourth = send("POST", u"website/emails/check/email/pass"_s, formBody({{u"email"_s, demoEmail}}),
                                   {}, "application/x-www-form-urlencoded");
        QCOMPARE(fourth.status, 429);
        QCOMPARE(messageOf(fourth), "Too many recovery codes were asked for. Please try again in 30 minutes.");
        QCOMPARE(fourth.body.value("retry_after", 0), 30 * 60);
        for (int i = 0; i < sent.size() - 1; ++i)
            QCOMPARE(messageOf(reset(sent.at(i).first, sent.at(i).second, u"after reset"_s)),
                     "This recovery request is no longer valid.");
        now = now.addSecs(30 * 60);
        const auto [slug, code] = askForCode(demoEmail);
        QVERIFY(!slug.isEmpty());
        QCOMPARE(reset(sent.constLast().first, sent.constLast().second, u"after reset"_s).status, 422);
        QCOMPARE(reset(slug, code, u"after reset"_s).status, 200);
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

    // Wrong passwords in a row from one address: the first few are free (a
    // typo), then each makes the next attempt from that address wait 1 s,
    // doubling up to 30 s, before any password digest is worked out. The
    // wait is the address's, for that account and any other.
    void wrongPasswordsSlowTheirAddressDown_data()
    {
        QTest::addColumn<int>("wrongInARow");
        QTest::addColumn<int>("wait");
        QTest::newRow("three wrong") << 3 << 0;
        QTest::newRow("four wrong") << 4 << 1;
        QTest::newRow("five wrong") << 5 << 2;
        QTest::newRow("six wrong") << 6 << 4;
        QTest::newRow("eight wrong") << 8 << 16;
        QTest::newRow("nine wrong, at the cap") << 9 << 30;
        // Past the account's own free ones, its wait (from any address) is the longer.
        QTest::newRow("fifteen wrong, the account's wait") << 15 << AccountStore::accountDelaySeconds(15);
    }
    void wrongPasswordsSlowTheirAddressDown()
    {
        QFETCH(int, wrongInARow);
        QFETCH(int, wait);
        for (int i = 0; i < wrongInARow; ++i) {
            // Each wrong one waits out the one before: the delays grow.
            now = now.addSecs(AccountStore::signInDelaySeconds(i));
            QCOMPARE(signIn(demoEmail, u"guess %1"_s.arg(i)).status, 401);
        }
        const int checks = service->accounts().passwordChecks();
        const Answer right = signIn(demoEmail, demoPassword);
        if (wait == 0) {
            QCOMPARE(right.status, 200);
            QCOMPARE(service->accounts().passwordChecks(), checks + 1);
            return;
        }
        QCOMPARE(right.status, 429);
        QCOMPARE(right.body.value("status", std::string()), "error");
        QCOMPARE(messageOf(right), u"Too many wrong passwords. Please try again in %1 seconds."_s.arg(wait).toStdString());
        QCOMPARE(right.body["data"].value("retry_after", 0), wait);
        // Refused before the slow digest: the refusals cost none.
        QCOMPARE(service->accounts().passwordChecks(), checks);
        QCOMPARE(signIn(demoEmail, u"guess"_s).status, 429);
        const Json byMobile = {{"userid", RequestRoadEndpoints::demoMobile}, {"type", "mobile"},
                               {"password", demoPassword.toStdString()}};
        QCOMPARE(send("POST", u"passangers/login"_s, QByteArray::fromStdString(byMobile.dump())).status, 429);
        // The address waits for any account it tries.
        QCOMPARE(signIn(secondEmail, secondPassword).status, 429);
        QCOMPARE(service->accounts().passwordChecks(), checks);

        now = now.addSecs(wait - 1);
        QCOMPARE(signIn(demoEmail, demoPassword).body["data"].value("retry_after", 0), 1);
        now = now.addSecs(1);
        QCOMPARE(signIn(demoEmail, demoPassword).status, 200);
        QCOMPARE(service->accounts().passwordChecks(), checks + 1);
        // An hour without a wrong password forgets them.
        now = now.addSecs(AccountStore::signInForgetSeconds);
        QCOMPARE(signIn(demoEmail, u"typo"_s).status, 401);
        QCOMPARE(signIn(demoEmail, demoPassword).status, 200);
    }

    // Someone sends wrong passwords for the account from one address as
    // fast as it can: the owner, from another address, signs in with the
    // right one at once, every time.
    void theOwnerSignsInWhileAnotherAddressGuesses()
    {
        const QHostAddress attacker(u"127.0.0.2"_s);
        const QHostAddress owner(u"127.0.0.3"_s);
        int refused = 0;
        for (int round = 0; round < 12; ++round) {
            for (int i = 0; i < 5; ++i) {
                const Answer guess = signInFrom(attacker, demoEmail, u"guess %1-%2"_s.arg(round).arg(i));
                QVERIFY2(guess.status == 401 || guess.status == 429, QByteArray::number(guess.status).constData());
                refused += guess.status == 429 ? 1 : 0;
            }
            const Answer right = signInFrom(owner, demoEmail, demoPassword);
            QCOMPARE(right.status, 200);
            QVERIFY(!right.body.value("data", std::string()).empty());
            now = now.addSecs(7);
        }
        // The guesses were slowed to the cap: most were refused unread.
        QVERIFY2(refused > 40, QByteArray::number(refused).constData());
        QCOMPARE(signInFrom(attacker, demoEmail, demoPassword).body["data"].value("retry_after", 0) > 0, true);
        // The app's own address signs in too.
        QCOMPARE(signIn(demoEmail, demoPassword).status, 200);
    }

    // One guesser, a new loopback address each try and the account's
    // e-mail spelt otherwise now and then: the account's own budget bounds
    // the passwords checked. The owner, from the very address the guesser
    // also uses, signs in on the device they signed in from before; a new
    // device waits as long as the account does.
    void guessesFromEveryAddressAreBoundedAndTheOwnerGetsIn()
    {
        const QString phone = u"3f9c2a7e-owner-phone-5b1d"_s;
        const QHostAddress home(u"127.0.0.1"_s);
        QCOMPARE(signInFrom(home, demoEmail, demoPassword, phone).status, 200);

        const int checks = service->accounts().passwordChecks();
        int refused = 0;
        for (int i = 0; i < 400; ++i) {
            const QHostAddress from(u"127.0.%1.%2"_s.arg(1 + i / 250).arg(2 + i % 250));
            const QString spelling = i % 3 == 0 ? demoEmail.toUpper() : i % 3 == 1 ? u" "_s + demoEmail : demoEmail;
            const Answer guess = signInFrom(from, spelling, u"guess %1"_s.arg(i));
            QVERIFY2(guess.status == 401 || guess.status == 429, QByteArray::number(guess.status).constData());
            refused += guess.status == 429 ? 1 : 0;
            now = now.addMSecs(250);
            if (i % 40 == 39) {
                // The owner, on their phone at home, every so often.
                QCOMPARE(signInFrom(home, demoEmail, demoPassword, phone).status, 200);
                // The guesser from that same address, without the phone.
                QVERIFY(signInFrom(home, demoEmail, u"guess at home %1"_s.arg(i)).status != 200);
            }
        }
        const int checked = service->accounts().passwordChecks() - checks;
        // 100 seconds of guessing: the free ones and a few past them, not 400.
        QVERIFY2(checked < 40, QByteArray::number(checked).constData());
        QVERIFY2(refused > 350, QByteArray::number(refused).constData());
        // A new device (or none) waits while the account does, at most its longest wait.
        const Answer fresh = signInFrom(home, demoEmail, demoPassword, u"a-brand-new-phone-0001"_s);
        QCOMPARE(fresh.status, 429);
        QVERIFY(fresh.body["data"].value("retry_after", 0) <= AccountStore::accountMaxDelaySeconds);
        // A made-up device id is no device.
        QCOMPARE(signInFrom(home, demoEmail, u"guess"_s, u"x"_s).status, 429);
        // The phone's own typos are its own budget, and its owner gets in after them.
        for (int i = 0; i < AccountStore::signInFreeFailures; ++i)
            QCOMPARE(signInFrom(home, demoEmail, u"typo %1"_s.arg(i), phone).status, 401);
        QCOMPARE(signInFrom(home, demoEmail, demoPassword, phone).status, 200);
    }
};

QTEST_GUILESS_MAIN(TestAccountLimits)
#include "tst_account_limits.moc"
