// The local service's password digests (sign-in, sign-up, password change
// and reset) are worked out off its request thread, over real HTTP: while
// several of them are under way a plain read is answered at once, and the
// requests that raced for one account, address or code end as one after
// another would (one change, one account, one reset).

#include "AccountStore.h"
#include "DemoBookingService.h"
#include "RequestRoadEndpoints.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QThread>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const QString demoEmail = QString::fromLatin1(RequestRoadEndpoints::demoEmail);
const QString demoPassword = QString::fromLatin1(RequestRoadEndpoints::demoPassword);

// Enough digests at once to keep every thread the service has for them
// busy for a few digests' time, however many cores the machine has.
int racingRequests()
{
    return 2 * QThread::idealThreadCount() + 2;
}

QByteArray formBody(const QList<QPair<QString, QString>> &fields)
{
    QUrlQuery query;
    for (const auto &[key, value] : fields)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return query.query(QUrl::FullyEncoded).toLatin1();
}

QByteArray passwordForm(const QString &old, const QString &password)
{
    QByteArray body;
    const auto field = [&body](const char *name, const QString &value) {
        body += "--B\r\nContent-Disposition: form-data; name=\"" + QByteArray(name) + "\"\r\n\r\n" + value.toUtf8()
                + "\r\n";
    };
    field("oldpassword", old);
    field("password", password);
    field("repassword", password);
    return body + "--B--\r\n";
}

// One request on a connection of its own, its answer read as it comes.
struct Exchange
{
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    QByteArray received;
    qint64 answeredAtMs = -1;

    int status() const { return received.startsWith("HTTP/1.1 ") ? received.mid(9, 3).toInt() : 0; }
    bool answered() const { return answeredAtMs >= 0; }
};

} // namespace

class TestPasswordDigests : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    std::unique_ptr<DemoBookingService> service;
    QElapsedTimer clock;
    int runs = 0;

    // Sends without waiting; poll() reads what came back.
    std::unique_ptr<Exchange> post(const QString &path, const QByteArray &body, const QByteArray &contentType,
                                   const QByteArray &bearer = {}, const QByteArray &method = "POST")
    {
        auto exchange = std::make_unique<Exchange>();
        exchange->socket->connectToHost(QHostAddress::LocalHost, service->port());
        QByteArray head = method + ' ' + QUrl(service->apiBase()).path().toLatin1() + path.toLatin1()
            + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " + contentType
            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        if (!bearer.isEmpty())
            head += "Authorization: Bearer " + bearer + "\r\n";
        exchange->socket->write(head + "\r\n" + body);
        return exchange;
    }

    void poll(Exchange &exchange)
    {
        if (exchange.answered())
            return;
        exchange.received += exchange.socket->readAll();
        if (exchange.socket->state() == QAbstractSocket::UnconnectedState || exchange.received.endsWith('}'))
            exchange.answeredAtMs = clock.elapsed();
    }

    std::pair<QString, QString> askForCode()
    {
        QSignalSpy mails(service.get(), &DemoBookingService::recoveryMailSent);
        auto asked = post(u"website/emails/check/email/pass"_s, formBody({{u"email"_s, demoEmail}}),
                          "application/x-www-form-urlencoded");
        if (!QTest::qWaitFor([&] { poll(*asked); return asked->answered(); }, 15000) || mails.size() != 1)
            return {};
        const qsizetype split = asked->received.indexOf("\r\n\r\n");
        const Json body = Json::parse(asked->received.mid(split + 4).toStdString(), nullptr, false);
        return {QString::fromStdString(body.value("slug", std::string())), mails.first().at(1).toString()};
    }

private slots:
    void init()
    {
        QVERIFY(folder.isValid());
        service = std::make_unique<DemoBookingService>(folder.filePath(u"service-%1.sqlite"_s.arg(++runs)));
        QVERIFY(service->listen());
        clock.start();
    }

    void cleanup() { service.reset(); }

    void aReadIsAnsweredWhileDigestsAreUnderWay_data()
    {
        QTest::addColumn<QString>("kind");
        // How many of the racing requests succeed (0: some): those on one
        // account or code end as one after another would.
        QTest::addColumn<int>("succeeding");
        // Sign-ins under way count as wrong until known right, so the later ones wait (429).
        QTest::newRow("sign-in") << u"sign-in"_s << 0;
        QTest::newRow("sign-up, one address") << u"sign-up"_s << 1;
        QTest::newRow("password change") << u"change"_s << 1;
        QTest::newRow("password reset, one code") << u"reset"_s << 1;
    }

    void aReadIsAnsweredWhileDigestsAreUnderWay()
    {
        QFETCH(QString, kind);
        QFETCH(int, succeeding);

        const QByteArray token = service->accounts().issueToken(QString::fromLatin1(AccountStore::demoUserId)).toLatin1();
        std::pair<QString, QString> recovery;
        if (kind == u"reset") {
            recovery = askForCode();
            QVERIFY(!recovery.first.isEmpty());
        }
        const int racing = racingRequests();
        QSignalSpy received(service.get(), &DemoBookingService::requestRecorded);
        std::vector<std::unique_ptr<Exchange>> digesting;
        for (int i = 0; i < racing; ++i) {
            const QString password = u"new password %1"_s.arg(i);
            if (kind == u"sign-in") {
                const Json body = {{"userid", demoEmail.toStdString()}, {"type", "email"},
                                   {"password", demoPassword.toStdString()}};
                digesting.push_back(post(u"passangers/login"_s, QByteArray::fromStdString(body.dump()), "application/json"));
            } else if (kind == u"sign-up") {
                const Json body = {{"login_email", "racer@example.com"}, {"login_mobile", "01000000077"},
                                   {"password", password.toStdString()}, {"repassword", password.toStdString()},
                                   {"first_name", "Racer"}, {"last_name", "One"}};
                digesting.push_back(post(u"passangers/signup"_s, QByteArray::fromStdString(body.dump()), "application/json"));
            } else if (kind == u"change") {
                digesting.push_back(post(u"passangers/password"_s, passwordForm(demoPassword, password),
                                         "multipart/form-data; boundary=B", token));
            } else {
                digesting.push_back(post(u"website/emails/reset/pass"_s,
                                         formBody({{u"slug"_s, recovery.first}, {u"recovery_code"_s, recovery.second},
                                                   {u"password"_s, password}, {u"repassword"_s, password}}),
                                         "application/x-www-form-urlencoded"));
            }
        }
        // Sent once the service has taken every one of them in: a service
        // that digests on its request thread has answered them all by then.
        QVERIFY(QTest::qWaitFor([&] { return received.size() >= racing; }, 30000));
        auto read = post(u"website/settings"_s, {}, "application/json", {}, "GET");
        const auto all = [&] {
            poll(*read);
            for (auto &exchange : digesting)
                poll(*exchange);
            return read->answered()
                && std::all_of(digesting.cbegin(), digesting.cend(), [](const auto &e) { return e->answered(); });
        };
        QVERIFY(QTest::qWaitFor(all, 60000));

        QCOMPARE(read->status(), 200);
        qint64 lastDigestMs = 0;
        int succeeded = 0;
        for (const auto &exchange : digesting) {
            lastDigestMs = std::max(lastDigestMs, exchange->answeredAtMs);
            const int status = exchange->status();
            // 422: the account, address or code was taken or used meanwhile;
            // 429: sign-ins under way, or sign-ups, from one address.
            QVERIFY2(status == 200 || status == 422 || (kind.startsWith(u"sign-") && status == 429),
                     exchange->received.constData());
            succeeded += status == 200;
        }
        // On the request thread the read would wait for every digest before it.
        QVERIFY2(read->answeredAtMs < lastDigestMs,
                 qPrintable(u"read at %1 ms, the last digest at %2 ms"_s.arg(read->answeredAtMs).arg(lastDigestMs)));
        if (succeeding > 0)
            QCOMPARE(succeeded, succeeding);
        else
            QVERIFY(succeeded > 0);

        // What the one that got through set is what the account now has.
        const auto accounts = service->accounts().accounts();
        if (kind == u"sign-up") {
            QCOMPARE(std::count_if(accounts.cbegin(), accounts.cend(),
                                   [](const DemoAccount &a) { return a.email == u"racer@example.com"_s; }),
                     1);
        }
        if (kind == u"change" || kind == u"reset") {
            const DemoAccount *account = service->accounts().findByIdentifier(demoEmail);
            QVERIFY(account);
            QVERIFY(!account->hasPassword(demoPassword));
            int matching = 0;
            for (int i = 0; i < racing; ++i)
                matching += account->hasPassword(u"new password %1"_s.arg(i));
            QCOMPARE(matching, 1);
        }
        QVERIFY(service->unwrittenRows().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPasswordDigests)
#include "tst_password_digests.moc"
