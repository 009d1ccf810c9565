// The local booking service's accounts over real HTTP: sign-in by e-mail or
// mobile number, the tokens it issues and checks, the profile of the token's
// own passenger, the password change and the device registration.

#include "AccountStore.h"
#include "DemoBookingService.h"
#include "MultipartForm.h"
#include "RequestRoadEndpoints.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

struct Answer
{
    int status = 0;
    Json body;
};

const QString demoEmail = QString::fromLatin1(RequestRoadEndpoints::demoEmail);
const QString demoMobile = QString::fromLatin1(RequestRoadEndpoints::demoMobile);
const QString demoPassword = QString::fromLatin1(RequestRoadEndpoints::demoPassword);

QByteArray passwordForm(const QString &old, const QString &password, const QString &repeated)
{
    QByteArray body;
    const auto field = [&body](const char *name, const QString &value) {
        body += "--B\r\nContent-Disposition: form-data; name=\"" + QByteArray(name) + "\"\r\n\r\n" + value.toUtf8()
                + "\r\n";
    };
    field("oldpassword", old);
    field("password", password);
    field("repassword", repeated);
    return body + "--B--\r\n";
}

} // namespace

class TestAccountEndpoints : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void signIn_data();
    void signIn();
    void eachSignInIssuesItsOwnToken();
    void tokenOnlyCallsRefuseWithoutIssuedToken_data();
    void tokenOnlyCallsRefuseWithoutIssuedToken();
    void profileIsTheTokensOwn();
    void passwordChange_data();
    void passwordChange();
    void deviceRegistration_data();
    void deviceRegistration();
    void revokedTokenIsRefused();

private:
    Answer send(const QString &method, const QString &path, const QByteArray &body = {}, const QString &token = {},
                const QByteArray &contentType = "application/json");
    Answer login(const QString &identifier, const QString &password, const QString &type)
    {
        const Json body{{"userid", identifier.toStdString()},
                        {"password", password.toStdString()},
                        {"type", type.toStdString()}};
        return send(u"POST"_s, u"passangers/login"_s, QByteArray::fromStdString(body.dump()));
    }

    std::unique_ptr<DemoBookingService> m_service;
    QNetworkAccessManager m_network;
};

Answer TestAccountEndpoints::send(const QString &method, const QString &path, const QByteArray &body,
                                  const QString &token, const QByteArray &contentType)
{
    QNetworkRequest request(QUrl(m_service->apiBase() + path));
    request.setRawHeader("Content-Type", contentType);
    if (!token.isNull())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setTransferTimeout(5000);
    QNetworkReply *reply = m_network.sendCustomRequest(request, method.toLatin1(), body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(10000);
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = Json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    return answer;
}

void TestAccountEndpoints::init()
{
    m_service = std::make_unique<DemoBookingService>();
    QVERIFY(m_service->listen());
}

void TestAccountEndpoints::signIn_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("userId"); // empty: refused

    const QString demoId = QString::fromLatin1(AccountStore::demoUserId);
    QTest::newRow("e-mail") << demoEmail << demoPassword << u"email"_s << 200 << demoId;
    QTest::newRow("e-mail in capitals") << u"Passenger@Example.COM"_s << demoPassword << u"email"_s << 200 << demoId;
    QTest::newRow("mobile") << demoMobile << demoPassword << u"mobile"_s << 200 << demoId;
    QTest::newRow("second passenger") << QString::fromLatin1(AccountStore::secondMobile)
                                      << QString::fromLatin1(AccountStore::secondPassword) << u"mobile"_s << 200
                                      << QString::fromLatin1(AccountStore::secondUserId);
    QTest::newRow("wrong password") << demoEmail << u"secret124"_s << u"email"_s << 401 << QString();
    QTest::newRow("password with a blank added") << demoEmail << demoPassword + u' ' << u"email"_s << 401
                                                 << QString();
    QTest::newRow("another's password") << demoEmail << QString::fromLatin1(AccountStore::secondPassword)
                                        << u"email"_s << 401 << QString();
    QTest::newRow("mobile sent as e-mail") << demoMobile << demoPassword << u"email"_s << 401 << QString();
    QTest::newRow("unknown account") << u"nobody@example.com"_s << demoPassword << u"email"_s << 401 << QString();
    QTest::newRow("no password") << demoEmail << QString() << u"email"_s << 422 << QString();
    QTest::newRow("no identifier") << QString() << demoPassword << u"mobile"_s << 422 << QString();
    QTest::newRow("unknown type") << demoEmail << demoPassword << u"phone"_s << 422 << QString();
}

void TestAccountEndpoints::signIn()
{
    QFETCH(QString, identifier);
    QFETCH(QString, password);
    QFETCH(QString, type);
    QFETCH(int, status);
    QFETCH(QString, userId);

    const Answer answer = login(identifier, password, type);
    QCOMPARE(answer.status, status);
    QVERIFY(answer.body.is_object());
    if (userId.isEmpty()) {
        QCOMPARE(answer.body.value("status", ""), "error");
        QVERIFY(answer.body.at("data").is_null());
        QVERIFY(!answer.body.contains("user_id"));
        QVERIFY(answer.body.at("message").is_string());
        return;
    }
    QCOMPARE(answer.body.value("status", ""), "success");
    QCOMPARE(answer.body.value("response", 0), 200);
    QCOMPARE(answer.body.value("user_id", ""), userId.toStdString());
    const QString token = QString::fromStdString(answer.body.value("data", ""));
    QVERIFY(token.size() >= 24);
    // The token it issued is the one its own calls take.
    const Answer profile = send(u"GET"_s, u"passangers/info"_s, {}, token);
    QCOMPARE(profile.status, 200);
    QCOMPARE(profile.body.at("data").value("user_id", ""), userId.toStdString());
}

void TestAccountEndpoints::eachSignInIssuesItsOwnToken()
{
    const Answer first = login(demoEmail, demoPassword, u"email"_s);
    const Answer second = login(demoMobile, demoPassword, u"mobile"_s);
    QCOMPARE(first.status, 200);
    QCOMPARE(second.status, 200);
    QVERIFY(first.body.at("data") != second.body.at("data"));
    QVERIFY(first.body.at("data") != Json(RequestRoadEndpoints::demoToken));
}

void TestAccountEndpoints::tokenOnlyCallsRefuseWithoutIssuedToken_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("token"); // null: no header

    const QStringList calls{u"GET passangers/info"_s, u"POST passangers/password"_s,
                            u"POST passangers/devices/register"_s, u"GET passangers/tickets"_s,
                            u"POST tickets/laterpay"_s};
    for (const QString &call : calls) {
        const QString method = call.section(u' ', 0, 0);
        const QString path = call.section(u' ', 1);
        QTest::addRow("%s, no token", qPrintable(path)) << method << path << QString();
        QTest::addRow("%s, empty token", qPrintable(path)) << method << path << u""_s;
        QTest::addRow("%s, made-up token", qPrintable(path)) << method << path << u"demo-session-token-7f3b"_s;
    }
}

void TestAccountEndpoints::tokenOnlyCallsRefuseWithoutIssuedToken()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, token);

    const Answer answer = send(method, path, "{}", token);
    QCOMPARE(answer.status, 401);
    QCOMPARE(answer.body.value("response", 0), 401);
    QVERIFY(answer.body.at("data").is_null());
}

void TestAccountEndpoints::profileIsTheTokensOwn()
{
    const QString second = m_service->accounts().issueToken(QString::fromLatin1(AccountStore::secondUserId));
    const Answer answer = send(u"GET"_s, u"passangers/info"_s, {}, second);
    QCOMPARE(answer.status, 200);
    const Json &data = answer.body.at("data");
    QCOMPARE(data.value("login_email", ""), AccountStore::secondEmail);
    QCOMPARE(data.value("first_name", ""), "Salma");
    // The profile record's fourteen keys, in order, each a text or null.
    const std::vector<std::string> keys{"user_id", "login_email", "login_mobile", "slug", "status",
                                        "first_name", "last_name", "id_number", "id_type", "address",
                                        "country_id", "city", "zip_code", "image"};
    std::vector<std::string> found;
    for (const auto &[key, value] : data.items()) {
        found.push_back(key);
        QVERIFY2(value.is_string() || value.is_null(), key.c_str());
    }
    QCOMPARE(found, keys);
}

void TestAccountEndpoints::passwordChange_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeated");
    QTest::addColumn<int>("status");

    QTest::newRow("changed") << demoPassword << u"new secret"_s << u"new secret"_s << 200;
    QTest::newRow("blanks kept at both ends") << demoPassword << u" padded "_s << u" padded "_s << 200;
    QTest::newRow("wrong old password") << u"secret12"_s << u"new secret"_s << u"new secret"_s << 422;
    QTest::newRow("old password trimmed is wrong") << demoPassword + u' ' << u"x"_s << u"x"_s << 422;
    QTest::newRow("repeat differs") << demoPassword << u"new secret"_s << u"new secret "_s << 422;
    QTest::newRow("empty new password") << demoPassword << QString() << QString() << 422;
}

void TestAccountEndpoints::passwordChange()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, password);
    QFETCH(QString, repeated);
    QFETCH(int, status);

    const QString token = m_service->accounts().issueToken(QString::fromLatin1(AccountStore::demoUserId));
    const Answer answer = send(u"POST"_s, u"passangers/password"_s, passwordForm(oldPassword, password, repeated),
                               token, "multipart/form-data; boundary=B");
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.body.value("status", ""), status == 200 ? "success" : "error");

    // Only a change lets the new password in, and then the old one no longer.
    const bool changed = status == 200;
    QCOMPARE(login(demoEmail, password.isEmpty() ? u"-"_s : password, u"email"_s).status, changed ? 200 : 401);
    QCOMPARE(login(demoEmail, demoPassword, u"email"_s).status, changed ? 401 : 200);
}

void TestAccountEndpoints::deviceRegistration_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    QTest::newRow("own user id") << R"({"user_id":"58","device_token":"push-1","device_type":"android"})"_ba << 200;
    QTest::newRow("another passenger's user id")
        << R"({"user_id":"61","device_token":"push-1","device_type":"android"})"_ba << 403;
    QTest::newRow("no user id") << R"({"device_token":"push-1","device_type":"android"})"_ba << 403;
    QTest::newRow("no device token") << R"({"user_id":"58","device_type":"android"})"_ba << 422;
    QTest::newRow("not JSON") << "user_id=58"_ba << 422;
}

void TestAccountEndpoints::deviceRegistration()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    const QString token = m_service->accounts().issueToken(QString::fromLatin1(AccountStore::demoUserId));
    const Answer answer = send(u"POST"_s, u"passangers/devices/register"_s, body, token);
    QCOMPARE(answer.status, status);
    const auto &devices = m_service->accounts().devices();
    QCOMPARE(devices.size(), status == 200 ? 1 : 0);
    if (status == 200) {
        QCOMPARE(devices.first().userId, u"58"_s);
        QCOMPARE(devices.first().deviceToken, u"push-1"_s);
        QCOMPARE(devices.first().deviceType, u"android"_s);
    }
}

void TestAccountEndpoints::revokedTokenIsRefused()
{
    const Answer signedIn = login(demoEmail, demoPassword, u"email"_s);
    const QString token = QString::fromStdString(signedIn.body.value("data", ""));
    QCOMPARE(send(u"GET"_s, u"passangers/info"_s, {}, token).status, 200);
    m_service->accounts().revokeToken(token);
    QCOMPARE(send(u"GET"_s, u"passangers/info"_s, {}, token).status, 401);
    // The standing sample session is untouched by another token's end.
    QCOMPARE(send(u"GET"_s, u"passangers/info"_s, {}, QString::fromLatin1(RequestRoadEndpoints::demoToken)).status,
             200);
}

QTEST_GUILESS_MAIN(TestAccountEndpoints)
#include "tst_account_endpoints.moc"
