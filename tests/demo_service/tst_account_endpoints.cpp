// The local booking service's accounts over real HTTP: sign-in by e-mail or
// mobile number, the tokens it issues and checks, the profile of the token's
// own passenger with its update and photo, the password change, the
// deletion, the device registration, and sign-up and password recovery on
// the same accounts that sign-in reads.

#include "AccountStore.h"
#include "BookingStore.h"
#include "DemoBookingService.h"
#include "MultipartForm.h"
#include "RequestRoadEndpoints.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// What a call came back with. The status stays 0 when no HTTP reply arrived, and the body is a
// discarded value when the reply was not JSON, so a test compares the status before it reads
// fields.
struct Answer
{
    int status = 0;
    Json body;
};

const QString demoEmail = QString::fromLatin1(RequestRoadEndpoints::demoEmail);
const QString demoMobile = QString::fromLatin1(RequestRoadEndpoints::demoMobile);
const QString demoPassword = QString::fromLatin1(RequestRoadEndpoints::demoPassword);

// Builds a form of one file part with the fixed boundary B, which the caller must name in the
// content type. The part is declared as plain bytes whatever it holds, so the service has only the
// bytes themselves and the file name to tell a photo by. The text around the bytes has the same
// length for the same names, and photoUpload() counts on that.
QByteArray imageForm(const QByteArray &bytes, const QByteArray &name = "image", const QByteArray &file = "me.jpg")
{
    return "--B\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + file
           + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--B--\r\n";
}

// Put in front of filler letters, these starts are enough for the service to take a body for a
// photo.
const QByteArray jpegStart("\xFF\xD8\xFF\xE0", 4);
const QByteArray pngStart("\x89PNG\r\n\x1A\n", 8);

// Each value is percent-encoded before it goes into the query, because QUrlQuery leaves a plus
// sign as it is and a form reader takes that for a blank. "a+b" is sent as a%2Bb and "after reset"
// as after%20reset, so both arrive unchanged.
QByteArray formBody(const QList<QPair<QString, QString>> &fields)
{
    QUrlQuery query;
    for (const auto &[key, value] : fields)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return query.query(QUrl::FullyEncoded).toLatin1();
}

// The values go in as raw UTF-8 with nothing trimmed or escaped, so blanks at either end of a
// password reach the service. The boundary is B here too.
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

// Every test row gets a service of its own from init(), running in this same process. Requests go
// over HTTP through send(), login() and fetch(), which let the event loop run while they wait, and
// the outcome is then also read straight from the service's stores. Ids 58 and 61 in the rows are
// two passengers: tokens are mostly issued for the first, and the second serves as somebody else.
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
    void profileUpdate_data();
    void profileUpdate();
    void photoUpload_data();
    void photoUpload();
    void deletion_data();
    void deletion();
    void deletedAccountIsGoneForGood();
    void signUpThenSignIn();
    void signUpKnowsAnAccountInAnySpelling_data();
    void signUpKnowsAnAccountInAnySpelling();
    void signUpsAreLimitedPerAddress();
    void resetThenSignIn();

private:
    // A null token, the default, sends no Authorization header; an empty one that is not null
    // sends the header with nothing after "Bearer ".
    Answer send(const QString &method, const QString &path, const QByteArray &body = {}, const QString &token = {},
                const QByteArray &contentType = "application/json");
    // Sends all three fields even when they are empty, so a row without a password tests an empty
    // value and not a missing key.
    Answer login(const QString &identifier, const QString &password, const QString &type)
    {
        const Json body{{"userid", identifier.toStdString()},
                        {"password", password.toStdString()},
                        {"type", type.toStdString()}};
        return send(u"POST"_s, u"passangers/login"_s, QByteArray::fromStdString(body.dump()));
    }

    // Goes to the store directly, so tests about other calls do not depend on sign-in working. It
    // may be called more than once in a test; the tokens stand for the same passenger.
    QString demoToken() { return m_service->accounts().issueToken(QString::fromLatin1(AccountStore::demoUserId)); }
    // GET of an address under the service's origin (not the API base).
    QPair<int, QByteArray> fetch(const QString &address, QByteArray *contentType = nullptr);

    // Declared before the network manager, so it is destroyed after it and the client side goes
    // first.
    std::unique_ptr<DemoBookingService> m_service;
    QNetworkAccessManager m_network;
};

// Takes a complete address and sends no token, as a photo is served to anyone who has its address.
// Without a reply the result is status 0 and no bytes.
QPair<int, QByteArray> TestAccountEndpoints::fetch(const QString &address, QByteArray *contentType)
{
    QNetworkRequest request{QUrl(address)};
    // Shorter than the ten-second wait below, so a stalled request is aborted and reports
    // finished() before the wait gives up.
    request.setTransferTimeout(5000);
    QNetworkReply *reply = m_network.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // The signal is emitted only once, so waiting for it after the reply had already finished
    // would use up the whole ten seconds.
    if (!reply->isFinished())
        finished.wait(10000);
    if (contentType)
        *contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    const QPair<int, QByteArray> answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                        reply->readAll()};
    reply->deleteLater();
    return answer;
}

Answer TestAccountEndpoints::send(const QString &method, const QString &path, const QByteArray &body,
                                  const QString &token, const QByteArray &contentType)
{
    // The path is appended as it is written, and QUrl keeps an encoded slash encoded. That is how
    // deletion_data() can send 58%2F61 as one path segment.
    QNetworkRequest request(QUrl(m_service->apiBase() + path));
    request.setRawHeader("Content-Type", contentType);
    // Tested with isNull() and not isEmpty(), so that the "empty token" rows send a header and
    // differ from the "no token" rows.
    if (!token.isNull())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setTransferTimeout(5000);
    // One call serves every method. A GET goes out with whatever body was given, usually none.
    QNetworkReply *reply = m_network.sendCustomRequest(request, method.toLatin1(), body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(10000);
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // With exceptions switched off, text that is not JSON gives a discarded value instead of
    // throwing, so the status can still be compared.
    answer.body = Json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    return answer;
}

// Runs before every data row too. Deleted accounts, changed passwords and used-up sign-up
// allowances therefore never reach the next row.
void TestAccountEndpoints::init()
{
    // Assigning destroys the service of the row before, and listen() is called only after that, so
    // two of them never listen at the same time.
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
    // E-mail addresses are matched without regard to case.
    QTest::newRow("e-mail in capitals") << u"Passenger@Example.COM"_s << demoPassword << u"email"_s << 200 << demoId;
    QTest::newRow("mobile") << demoMobile << demoPassword << u"mobile"_s << 200 << demoId;
    QTest::newRow("second passenger") << QString::fromLatin1(AccountStore::secondMobile)
                                      << QString::fromLatin1(AccountStore::secondPassword) << u"mobile"_s << 200
                                      << QString::fromLatin1(AccountStore::secondUserId);
    QTest::newRow("wrong password") << demoEmail << u"secret124"_s << u"email"_s << 401 << QString();
    // Passwords are compared exactly: a blank at the end makes it another password, it is not
    // trimmed away.
    QTest::newRow("password with a blank added") << demoEmail << demoPassword + u' ' << u"email"_s << 401
                                                 << QString();
    QTest::newRow("another's password") << demoEmail << QString::fromLatin1(AccountStore::secondPassword)
                                        << u"email"_s << 401 << QString();
    // The type decides which field is searched. A valid mobile number sent as an e-mail finds no
    // account and is refused like an unknown one.
    QTest::newRow("mobile sent as e-mail") << demoMobile << demoPassword << u"email"_s << 401 << QString();
    QTest::newRow("unknown account") << u"nobody@example.com"_s << demoPassword << u"email"_s << 401 << QString();
    // A missing value or an unknown type is a malformed request and gets 422, while well-formed
    // but wrong credentials get 401. passwordChange() has to allow for this difference.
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
    // A refusal has a fixed shape: a null in data, no user_id key at all and a message to show.
    if (userId.isEmpty()) {
        QCOMPARE(answer.body.value("status", ""), "error");
        QVERIFY(answer.body.at("data").is_null());
        QVERIFY(!answer.body.contains("user_id"));
        QVERIFY(answer.body.at("message").is_string());
        // The test has to stop here: data is null in a refusal, and reading it as a text further
        // down would throw.
        return;
    }
    QCOMPARE(answer.body.value("status", ""), "success");
    QCOMPARE(answer.body.value("response", 0), 200);
    QCOMPARE(answer.body.value("user_id", ""), userId.toStdString());
    const QString token = QString::fromStdString(answer.body.value("data", ""));
    // A lower bound only, which rules out an empty or trivially short token without fixing its
    // form.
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
    // The two sign-ins reach the same account by different identifiers and must still get separate
    // tokens, so that ending one session leaves the other alone.
    QVERIFY(first.body.at("data") != second.body.at("data"));
    // Nor may sign-in simply hand out the fixed token of the sample session.
    QVERIFY(first.body.at("data") != Json(RequestRoadEndpoints::demoToken));
}

void TestAccountEndpoints::tokenOnlyCallsRefuseWithoutIssuedToken_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("token"); // null: no header

    // Method and path are kept in one text and split at the first blank: "GET passangers/info"
    // gives "GET" and "passangers/info". The five calls with three tokens each make fifteen rows.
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

    // The body is valid JSON but lacks the fields that, for example, the device registration
    // needs. A 401 instead of a 403 or 422 shows that the token is checked before the body.
    const Answer answer = send(method, path, "{}", token);
    QCOMPARE(answer.status, 401);
    QCOMPARE(answer.body.value("response", 0), 401);
    QVERIFY(answer.body.at("data").is_null());
}

void TestAccountEndpoints::profileIsTheTokensOwn()
{
    // The second passenger is used on purpose: a service that always answered with the sample
    // passenger would pass with the first.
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
    // Json is the ordered variant, so the items come in the order of the reply. The plain nlohmann
    // type would sort the keys by name, and the order could not be checked.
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
    // The blanks belong to the password: it is stored as " padded " and must be typed with them at
    // the next sign-in.
    QTest::newRow("blanks kept at both ends") << demoPassword << u" padded "_s << u" padded "_s << 200;
    QTest::newRow("wrong old password") << u"secret12"_s << u"new secret"_s << u"new secret"_s << 422;
    // The old password is compared just as strictly, so the right one with a blank after it is
    // refused.
    QTest::newRow("old password trimmed is wrong") << demoPassword + u' ' << u"x"_s << u"x"_s << 422;
    // The repeat differs only by a blank at its end, which must not be trimmed before the two are
    // compared.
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
    // An empty password would be answered with 422 for the missing field, not 401, so a dash
    // stands in for it in that row. After a refused change the new password gets 401 and the old
    // one 200; after an accepted one it is the other way round.
    QCOMPARE(login(demoEmail, password.isEmpty() ? u"-"_s : password, u"email"_s).status, changed ? 200 : 401);
    QCOMPARE(login(demoEmail, demoPassword, u"email"_s).status, changed ? 401 : 200);
}

void TestAccountEndpoints::deviceRegistration_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    QTest::newRow("own user id") << R"({"user_id":"58","device_token":"push-1","device_type":"android"})"_ba << 200;
    // A passenger may register a device only under the id the token belongs to, here 58. Another
    // id gets 403, and so does a missing one, since it does not match either.
    QTest::newRow("another passenger's user id")
        << R"({"user_id":"61","device_token":"push-1","device_type":"android"})"_ba << 403;
    QTest::newRow("no user id") << R"({"device_token":"push-1","device_type":"android"})"_ba << 403;
    // The id is right in this row, so the refusal changes to 422 for the incomplete request.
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
    // A refused registration must leave nothing behind. The size is also what makes it possible to
    // read the first entry below.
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
    // Shows that the token worked before it was revoked; without this, the 401 after it would
    // prove little.
    QCOMPARE(send(u"GET"_s, u"passangers/info"_s, {}, token).status, 200);
    m_service->accounts().revokeToken(token);
    QCOMPARE(send(u"GET"_s, u"passangers/info"_s, {}, token).status, 401);
    // The standing sample session is untouched by another token's end.
    QCOMPARE(send(u"GET"_s, u"passangers/info"_s, {}, QString::fromLatin1(RequestRoadEndpoints::demoToken)).status,
             200);
}

void TestAccountEndpoints::profileUpdate_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("held"); // first, last, mobile, address, city, zip after the call

    // What the sample account holds at the start. The refused rows expect exactly this list, so
    // they also show that a refused update writes none of its fields.
    const QStringList before{u"Demo"_s, u"Passenger"_s, demoMobile, u"12 Tahrir Square, Cairo"_s, u"Cairo"_s, QString()};
    QTest::newRow("every field")
        << R"({"first_name":"Mona","last_name":"Ali","login_mobile":"01012345678","mobile":"01012345678",)"
           R"("address":"3 Nile St","city":"Giza","zip_code":"12511"})"_ba
        << 200 << QString() << QStringList{u"Mona"_s, u"Ali"_s, u"01012345678"_s, u"3 Nile St"_s, u"Giza"_s, u"12511"_s};
    // Two rules in one row: a passenger's own number does not count as taken, and fields that are
    // not sent keep their values. Only the first name changes, from "Demo" to "Mona".
    QTest::newRow("own mobile kept") << R"({"first_name":"Mona","login_mobile":"01000000001"})"_ba << 200 << QString()
                                     << QStringList{u"Mona"_s, u"Passenger"_s, demoMobile, before[3], before[4], QString()};
    // The first name in this request is valid, yet it must stay "Demo": one bad field stops the
    // whole update.
    QTest::newRow("another passenger's mobile")
        << R"({"first_name":"Mona","login_mobile":"01000000002","mobile":"01000000002"})"_ba << 422
        << u"The login mobile has already been taken."_s << before;
    QTest::newRow("ten-digit mobile") << R"({"login_mobile":"0101234567"})"_ba << 422
                                      << u"The login mobile must be 11 digits."_s << before;
    // A name made of blanks counts as missing.
    QTest::newRow("blank first name") << R"({"first_name":"  "})"_ba << 422 << u"The first name field is required."_s
                                      << before;
    QTest::newRow("not JSON") << "first_name=Mona"_ba << 422 << u"The request needs a JSON body."_s << before;
}

void TestAccountEndpoints::profileUpdate()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QStringList, held);

    const Answer answer = send(u"POST"_s, u"passangers/profileinfo"_s, body, demoToken());
    QCOMPARE(answer.status, status);
    if (!message.isEmpty())
        QCOMPARE(QString::fromStdString(answer.body.value("message", "")), message);
    // Looked up after the call, so the checks see what the store holds now and not only what the
    // reply claims.
    const DemoAccount *account = m_service->accounts().findById(QString::fromLatin1(AccountStore::demoUserId));
    QVERIFY(account);
    QCOMPARE((QStringList{account->firstName, account->lastName, account->mobile, account->address, account->city,
                          account->zipCode}),
             held);
    // The mobile number doubles as a sign-in name, so an accepted update has to reach sign-in as
    // well as the profile.
    if (status == 200) {
        QCOMPARE(QString::fromStdString(answer.body["data"].value("first_name", "")), held[0]);
        // The new mobile number is the one that signs in.
        QCOMPARE(login(held[2], demoPassword, u"mobile"_s).status, 200);
    }
}

void TestAccountEndpoints::photoUpload_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("type");

    QTest::newRow("jpeg") << imageForm(jpegStart + QByteArray(3000, 'j')) << 200 << "image/jpeg"_ba;
    // The content decides the type: the file is called me.jpg and is still served as image/png.
    QTest::newRow("png with a jpg name") << imageForm(pngStart + QByteArray(100, 'p')) << 200 << "image/png"_ba;
    // The start bytes count towards the limit, so the filler is shortened by their length and the
    // photo is exactly maxPhotoBytes long. The next row adds one byte and is refused, which fixes
    // the limit from both sides.
    QTest::newRow("largest allowed")
        << imageForm(jpegStart + QByteArray(AccountStore::maxPhotoBytes - jpegStart.size(), 'j')) << 200
        << "image/jpeg"_ba;
    QTest::newRow("one byte too large")
        << imageForm(jpegStart + QByteArray(AccountStore::maxPhotoBytes - jpegStart.size() + 1, 'j')) << 422
        << QByteArray();
    QTest::newRow("text named as a photo") << imageForm("hello, not a photo") << 422 << QByteArray();
    QTest::newRow("empty file") << imageForm(QByteArray()) << 422 << QByteArray();
    // The bytes would be accepted, but the part is called "photo" and the service looks for
    // "image".
    QTest::newRow("another field name") << imageForm(jpegStart + "x", "photo") << 422 << QByteArray();
}

void TestAccountEndpoints::photoUpload()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, type);

    const Answer answer = send(u"POST"_s, u"passangers/picupload"_s, body, demoToken(), "multipart/form-data; boundary=B");
    QCOMPARE(answer.status, status);
    const DemoAccount *account = m_service->accounts().findById(QString::fromLatin1(AccountStore::demoUserId));
    if (status != 200) {
        // The account had no photo at the start, so an empty address shows that the refused upload
        // was not recorded.
        QVERIFY(account->image.isEmpty());
        QVERIFY(!QString::fromStdString(answer.body.value("message", "")).isEmpty());
        return;
    }
    // The profile now names the photo, and the service serves those very bytes.
    const QString address = QString::fromStdString(answer.body["data"].value("profile_picture", ""));
    QCOMPARE(account->image, address);
    // Photos lie under the service's origin, in a folder named after the passenger's id, and not
    // under the API base. That is why fetch() is used below and not send().
    QVERIFY(address.startsWith(m_service->origin() + u"uploads/passengers/58/"_s));
    const Answer profile = send(u"GET"_s, u"passangers/info"_s, {}, demoToken());
    QCOMPARE(QString::fromStdString(profile.body["data"].value("image", "")), address);
    QByteArray servedType;
    const auto served = fetch(address, &servedType);
    QCOMPARE(served.first, 200);
    // Subtracting a form with an empty file leaves the length of the photo alone. In the jpeg row
    // that is 4 start bytes and 3000 filler bytes, so 3004 must be served. This works only while
    // the rows that succeed use the default field and file names.
    QCOMPARE(served.second.size(), body.size() - imageForm({}).size());
    // Only the beginning is compared, so parameters after the type would not matter.
    QVERIFY(servedType.startsWith(type));
}

void TestAccountEndpoints::deletion_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    QTest::newRow("own account") << u"passangers/delete/58"_s << R"({"reason_id":6})"_ba << 200;
    // The token is always the sample passenger's, so an id other than 58 is refused even when that
    // account exists.
    QTest::newRow("another passenger's account") << u"passangers/delete/61"_s << R"({"reason_id":1})"_ba << 403;
    // Decoded, the id reads "58/61". It must be compared as a whole: a check that stopped at the
    // slash would take it for the passenger's own.
    QTest::newRow("own id with more after it") << u"passangers/delete/58%2F61"_s << R"({"reason_id":1})"_ba << 403;
    // Reasons run from 1 to 6: the first row shows 6 accepted, and this one and the next show the
    // numbers just outside refused. A reason sent as a text is refused even when its number is in
    // range.
    QTest::newRow("reason 0") << u"passangers/delete/58"_s << R"({"reason_id":0})"_ba << 422;
    QTest::newRow("reason 7") << u"passangers/delete/58"_s << R"({"reason_id":7})"_ba << 422;
    QTest::newRow("reason as a text") << u"passangers/delete/58"_s << R"({"reason_id":"3"})"_ba << 422;
    QTest::newRow("no reason") << u"passangers/delete/58"_s << "{}"_ba << 422;
}

void TestAccountEndpoints::deletion()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    // Signs in over HTTP, so that the token tested below is a real session which the deletion has
    // to end.
    const QString token = QString::fromStdString(login(demoEmail, demoPassword, u"email"_s).body.value("data", ""));
    QVERIFY(!token.isEmpty());
    const Answer answer = send(u"POST"_s, path, body, token);
    QCOMPARE(answer.status, status);
    const bool gone = status == 200;
    QCOMPARE(m_service->accounts().findById(u"58"_s) == nullptr, gone);
    // Holds in every row: neither an accepted nor a refused deletion may touch the other
    // passenger.
    QVERIFY(m_service->accounts().findById(QString::fromLatin1(AccountStore::secondUserId)));
    // The session, the standing sample session and the password all stop
    // working with the account, and its bookings go with it.
    QCOMPARE(send(u"GET"_s, u"passangers/info"_s, {}, token).status, gone ? 401 : 200);
    QCOMPARE(send(u"GET"_s, u"passangers/info"_s, {}, QString::fromLatin1(RequestRoadEndpoints::demoToken)).status,
             gone ? 401 : 200);
    QCOMPARE(login(demoEmail, demoPassword, u"email"_s).status, gone ? 401 : 200);
    // Comparing with the flag works both ways. Bookings are gone after a deletion, and they are
    // there after a refusal, which also shows that there were some to remove.
    QCOMPARE(m_service->bookings().forPassenger(u"58"_s).isEmpty(), gone);
    // A deleted account leaves a record of its deletion with the reason given, 6 in the one row
    // that succeeds.
    QCOMPARE(m_service->accounts().deleted().size(), gone ? 1 : 0);
    if (gone)
        QCOMPARE(m_service->accounts().deleted().first().reasonId, 6);
}

void TestAccountEndpoints::deletedAccountIsGoneForGood()
{
    QCOMPARE(send(u"POST"_s, u"passangers/delete/58"_s, R"({"reason_id":2})", demoToken()).status, 200);
    // The address and mobile number are free again, for a new account with
    // a new id and nothing of the old one.
    const Json signup{{"login_email", demoEmail.toStdString()}, {"login_mobile", demoMobile.toStdString()},
                      {"password", "fresh pass"}, {"repassword", "fresh pass"}, {"first_name", "New"},
                      {"last_name", "Comer"}};
    const Answer registered = send(u"POST"_s, u"passangers/signup"_s, QByteArray::fromStdString(signup.dump()));
    QCOMPARE(registered.status, 200);
    const QString newId = QString::fromStdString(registered.body["data"].value("user_id", ""));
    // Bookings and photos are kept by id, so reusing 58 would hand the new passenger what belonged
    // to the old one.
    QVERIFY(!newId.isEmpty() && newId != u"58"_s);
    const Answer signedIn = login(demoEmail, u"fresh pass"_s, u"email"_s);
    QCOMPARE(signedIn.status, 200);
    const QString token = QString::fromStdString(signedIn.body.value("data", ""));
    const Answer profile = send(u"GET"_s, u"passangers/info"_s, {}, token);
    QCOMPARE(profile.body["data"].value("user_id", ""), newId.toStdString());
    // The old account had an address and the sign-up sends none, so a null shows that the record
    // was made afresh.
    QVERIFY(profile.body["data"]["address"].is_null());
    const Answer tickets = send(u"GET"_s, u"passangers/tickets"_s, {}, token);
    QCOMPARE(tickets.status, 200);
    // The mobile number and e-mail address are the same as before, so an empty list shows that
    // tickets are not found through them. The reply is printed on failure to show which ones came
    // back.
    QVERIFY2(tickets.body["data"].empty(), tickets.body.dump().c_str());
}

void TestAccountEndpoints::signUpThenSignIn()
{
    // The password ends in a blank on purpose; the sign-ins below work with it and fail without
    // it. The empty id_number is accepted, so that field is optional.
    const Json signup{{"login_email", "mona@example.com"}, {"login_mobile", "01012345678"},
                      {"password", "mona pass "}, {"repassword", "mona pass "}, {"first_name", "Mona"},
                      {"last_name", "Ali"}, {"id_type", "2"}, {"id_number", ""}, {"country_id", "63"}};
    const Answer registered = send(u"POST"_s, u"passangers/signup"_s, QByteArray::fromStdString(signup.dump()));
    QCOMPARE(registered.status, 200);
    const QString userId = QString::fromStdString(registered.body["data"].value("user_id", ""));

    const Answer byEmail = login(u"mona@example.com"_s, u"mona pass "_s, u"email"_s);
    QCOMPARE(byEmail.status, 200);
    // The id given at sign-up and the one given at sign-in have to be the same account's.
    QCOMPARE(QString::fromStdString(byEmail.body.value("user_id", "")), userId);
    QCOMPARE(login(u"01012345678"_s, u"mona pass "_s, u"mobile"_s).status, 200);
    QCOMPARE(login(u"mona@example.com"_s, u"mona pass"_s, u"email"_s).status, 401);
    const Answer profile = send(u"GET"_s, u"passangers/info"_s, {}, QString::fromStdString(byEmail.body.value("data", "")));
    QCOMPARE(profile.body["data"].value("first_name", ""), "Mona");
    QCOMPARE(profile.body["data"].value("login_mobile", ""), "01012345678");
    // Taken now, for sign-up as for a profile update.
    QCOMPARE(send(u"POST"_s, u"passangers/signup"_s, QByteArray::fromStdString(signup.dump())).status, 422);
}

void TestAccountEndpoints::signUpKnowsAnAccountInAnySpelling_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("field"); // the one refused as taken, empty when it is new
    // The first six rows each spell the second passenger's address or number in another way and
    // pair it with a new value in the other field, so only the named field can be the cause of the
    // refusal.
    QTest::newRow("e-mail with a blank before") << u" second@example.com"_s << u"01055555555"_s << u"login_email"_s;
    QTest::newRow("e-mail in capitals") << u"SECOND@Example.COM "_s << u"01055555555"_s << u"login_email"_s;
    // The country code stands for the leading zero: +201000000002 and 01000000002 are the same
    // number. The 0020 prefix further down is treated in the same way.
    QTest::newRow("mobile with the country code") << u"new1@example.com"_s << u"+201000000002"_s << u"login_mobile"_s;
    QTest::newRow("mobile with a blank before") << u"new2@example.com"_s << u" 01000000002"_s << u"login_mobile"_s;
    // Without the dash and the blank this is 01000000002 again.
    QTest::newRow("mobile spaced and dashed") << u"new3@example.com"_s << u"0100-000 0002"_s << u"login_mobile"_s;
    QTest::newRow("mobile with 0020") << u"new4@example.com"_s << u"00201000000002"_s << u"login_mobile"_s;
    // Both values are new but untidy, so the row shows what is stored: the address in small
    // letters without the blank, and the number as 01055555555.
    QTest::newRow("none taken") << u" New5@Example.com"_s << u"+20 105 555 5555"_s << QString();
}

void TestAccountEndpoints::signUpKnowsAnAccountInAnySpelling()
{
    QFETCH(QString, email);
    QFETCH(QString, mobile);
    QFETCH(QString, field);
    const Json signup{{"login_email", email.toStdString()}, {"login_mobile", mobile.toStdString()},
                      {"password", "pass 1"}, {"repassword", "pass 1"}, {"first_name", "N"}};
    const Answer answer = send(u"POST"_s, u"passangers/signup"_s, QByteArray::fromStdString(signup.dump()));
    if (!field.isEmpty()) {
        QCOMPARE(answer.status, 422);
        // The errors are keyed by field name, which tells a taken e-mail address from a taken
        // mobile number although both answer 422.
        QVERIFY2(answer.body["error"].contains(field.toStdString()), answer.body.dump().c_str());
        return;
    }
    QCOMPARE(answer.status, 200);
    // Kept in the one spelling, and found by any.
    const QString userId = QString::fromStdString(answer.body["data"].value("user_id", ""));
    const DemoAccount *account = m_service->accounts().findById(userId);
    QVERIFY(account);
    QCOMPARE(account->email, u"new5@example.com"_s);
    QCOMPARE(account->mobile, u"01055555555"_s);
    // The spellings used here differ both from the one signed up with and from the one stored, so
    // sign-in has to bring its input into the same form.
    QCOMPARE(login(u"NEW5@example.com"_s, u"pass 1"_s, u"email"_s).status, 200);
    QCOMPARE(login(u"+201055555555"_s, u"pass 1"_s, u"mobile"_s).status, 200);
}

// One address makes only so many accounts an hour; another is not held back by it.
void TestAccountEndpoints::signUpsAreLimitedPerAddress()
{
    // Every n gives an address and a number of its own, so no sign-up can fail as already taken.
    // The number is padded to seven digits after 0109, which makes the required eleven: n = 3
    // gives 01090000003.
    const auto signUp = [this](int n) {
        const Json signup{{"login_email", u"many%1@example.com"_s.arg(n).toStdString()},
                          {"login_mobile", u"0109%1"_s.arg(n, 7, 10, QChar(u'0')).toStdString()},
                          {"password", "pass 1"}, {"repassword", "pass 1"}};
        return send(u"POST"_s, u"passangers/signup"_s, QByteArray::fromStdString(signup.dump()));
    };
    // The numbers 0 up to one below the limit use up the allowance exactly, and the next call uses
    // the limit itself as n, so it is the first one over.
    for (int n = 0; n < AccountStore::signUpsPerAddress; ++n)
        QCOMPARE(signUp(n).status, 200);
    const Answer refused = signUp(AccountStore::signUpsPerAddress);
    QCOMPARE(refused.status, 429);
    // A refused client is told how long to wait, and a wait of zero would invite it to try again
    // at once.
    QVERIFY(refused.body.value("retry_after", 0) > 0);
    // The refusal has to come before the account is made; an account created in spite of the 429
    // would be found here.
    QVERIFY(!m_service->accounts().findByIdentifier(u"many%1@example.com"_s.arg(AccountStore::signUpsPerAddress)));
}

void TestAccountEndpoints::resetThenSignIn()
{
    const QByteArray form = "application/x-www-form-urlencoded";
    // The code comes as the passenger reads it: in the mail the service's console shows.
    QSignalSpy mails(m_service.get(), &DemoBookingService::recoveryMailSent);
    const Answer asked = send(u"POST"_s, u"website/emails/check/email/pass"_s,
                              formBody({{u"email"_s, demoEmail}}), {}, form);
    QCOMPARE(asked.status, 200);
    // The reset needs two halves that travel separately: the slug comes in the reply to whoever
    // asked, the code only in the mail.
    const QString slug = QString::fromStdString(asked.body.value("slug", ""));
    // One request sends one mail. The check also comes before the reads of the first entry below.
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails.first().at(0).toString(), demoEmail);
    const std::optional<QString> code = mails.first().at(1).toString();
    QVERIFY(m_service->accounts().hasPendingRecovery(demoEmail));
    QVERIFY(!code->isEmpty() && !slug.isEmpty());
    // No token is sent, as somebody who has forgotten the password cannot have signed in.
    const Answer reset = send(u"POST"_s, u"website/emails/reset/pass"_s,
                              formBody({{u"recovery_code"_s, *code}, {u"slug"_s, slug},
                                        {u"repassword"_s, u"after reset"_s}, {u"password"_s, u"after reset"_s}}),
                              {}, form);
    QCOMPARE(reset.status, 200);
    QCOMPARE(login(demoEmail, u"after reset"_s, u"email"_s).status, 200);
    // The password belongs to the account, not to the address the recovery was asked for, so the
    // mobile number takes it too.
    QCOMPARE(login(demoMobile, u"after reset"_s, u"mobile"_s).status, 200);
    QCOMPARE(login(demoEmail, demoPassword, u"email"_s).status, 401);
    // The code is used up.
    QVERIFY(!m_service->accounts().hasPendingRecovery(demoEmail));
    // The same code and slug once more, with another password. The request is complete, so the 422
    // is due to the spent code, and the sign-in after it shows that "x" was not taken over.
    QCOMPARE(send(u"POST"_s, u"website/emails/reset/pass"_s,
                  formBody({{u"recovery_code"_s, *code}, {u"slug"_s, slug}, {u"repassword"_s, u"x"_s},
                            {u"password"_s, u"x"_s}}),
                  {}, form)
                 .status,
             422);
    QCOMPARE(login(demoEmail, u"after reset"_s, u"email"_s).status, 200);
}

// Without a GUI application the test runs where there is no display; the core application still
// has the event loop that the sockets and the waits need.
QTEST_GUILESS_MAIN(TestAccountEndpoints)
#include "tst_account_endpoints.moc"
