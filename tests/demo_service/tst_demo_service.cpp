// The local booking service over real HTTP: its built-in endpoints and
// sample data, the not-found envelope, scripted replies and the record of
// what a client sent.

#include "BookingEndpoints.h"
#include "DemoBookingService.h"
#include "EndpointTable.h"
#include "RecordedRequest.h"
#include "PaymentEndpoints.h"
#include "RequestRoadEndpoints.h"
#include "SampleData.h"
#include "ScriptedReply.h"
#include "ServiceEnvelope.h"
#include "AccountStore.h"
#include "controllers/booking/TripCardModel.h"

#include <QElapsedTimer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <functional>
#include <QSet>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using Headers = QList<QPair<QByteArray, QByteArray>>;

namespace {

// Upper bound on a wait, not a pause: an answer that comes sooner ends the wait at once. It has to
// stay well above the delays the rows script (up to 3000 ms) and the client time-outs they set
// (200 and 300 ms), or a slow but correct answer would count as missing.
constexpr int waitMs = 10000;

// What a client got back; status 0 when no HTTP answer arrived.
struct Answer
{
    // Tells a wait that ran out from a request that failed. A dropped connection gives finished
    // true with status 0 and an error; a wait that hit waitMs gives finished false. Tests check it
    // first so that a hang is reported as such.
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray contentType;
    QByteArray body;

    // Parses with exceptions off, so a body that is not JSON gives a discarded value instead of
    // throwing here. The result is a new value on each call: take "data" from it by copy, or keep
    // the whole document in a local before binding a reference into it, because a reference into
    // the temporary would dangle.
    Json json() const { return Json::parse(body.constBegin(), body.constEnd(), nullptr, false); }
};

// The service every answer is checked against: each change a request made
// is in its file by the time the answer arrives.
const DemoBookingService *checkedService = nullptr;
// Filled by waitForAnswer, emptied by init and checked by cleanup. The detour is needed because
// QVERIFY leaves its function with a bare return, which a function returning an Answer cannot do;
// the finding is kept here and fails the row once the test body has ended.
QStringList unwrittenAfterAnswers;

// Takes ownership of the reply and copies out what the tests look at, so the caller's pointer is
// dead once this returns. A test that still holds the reply in a smart pointer has to release it
// into the call.
Answer waitForAnswer(QNetworkReply *reply)
{
    std::unique_ptr<QNetworkReply> owner(reply);
    // A reply that has already finished will not emit the signal again; without this check the spy
    // would sit out the whole of waitMs for nothing.
    if (!reply->isFinished()) {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // The wait runs this thread's event loop, which is also what lets the service in this
        // process accept the connection and answer. Blocking here without an event loop would stop
        // both sides.
        finished.wait(waitMs);
    }
    // Looked at right after the wait and before anything else runs the event loop, so a row the
    // service writes only later still shows up as unwritten. It is the shared service that is
    // asked, even when the answer came from a service local to one test.
    if (checkedService) {
        if (const QStringList rows = checkedService->unwrittenRows(); !rows.isEmpty()) {
            // Requests are made through sendCustomRequest, which leaves the verb in this
            // attribute, so the message can name the request, as in "POST tickets/laterpay left
            // unwritten: ...", with the full URL path in place of the short one.
            unwrittenAfterAnswers << reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toString()
                    + u' ' + reply->url().path() + u" left unwritten: "_s + rows.join(u", "_s);
        }
    }
    Answer answer;
    answer.finished = reply->isFinished();
    answer.error = reply->error();
    // Without an HTTP answer the attribute is an invalid QVariant, whose toInt() is 0. That is
    // where the status 0 of a dropped, silent or timed-out request comes from.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.contentType = reply->rawHeader("Content-Type");
    // An aborted reply is closed, and reading a closed device prints a warning and gives nothing.
    // The body then stays empty, which the rows for timed-out requests allow for.
    if (reply->isOpen())
        answer.body = reply->readAll();
    return answer;
}

// Sends the language under both header names, so a request made with it leaves the service no
// choice between them. The spelling and order of the names count: recordsWhatTheClientSent looks
// for exactly these pairs, in this order, in the recorded request.
Headers languageHeaders(const QByteArray &code)
{
    return {{"content-type", "application/json"},
            {"accept", "application/json"},
            {"Accept-Language", code},
            {"Language", code}};
}

// Gives the keys in document order, since Json is the ordered variant. Comparing the list with an
// expected one therefore checks the order of the fields as well as their presence. Null gives an
// empty list, and an array gives its indexes as "0", "1" and so on.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (const auto &item : object.items())
        keys.append(QString::fromStdString(item.key()));
    return keys;
}

// Anything that is not a string becomes an empty one, so a comparison checks the type too: a
// max_ticket sent as the number 6 reads as "" and fails against "6". The price is that null, a
// number and "" look alike here, which is why some tests check is_string() separately.
QString text(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// -1 unless the value is a JSON integer.
int integer(const Json &value)
{
    return value.is_number_integer() ? value.get<int>() : -1;
}

// Comparing dumps is stricter than comparing values: 12 and 12.0 are equal as JSON numbers but
// dump as "12" and "12.0", and key order shows in the text.
QString dumped(const Json &value)
{
    return QString::fromStdString(value.dump());
}

// One character of the Arabic block is enough, so a mixed text such as a name with a Latin code
// counts as Arabic, while its negation means that not a single one is present. The block also
// holds the Arabic-Indic digits and Arabic punctuation.
bool hasArabic(const QString &value)
{
    return std::any_of(value.cbegin(), value.cend(),
                       [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; });
}

// Returns the first entry with that id, or null. The id is compared as a JSON string, so an entry
// with the number 64 does not match "64". The pointer leads into the list passed in: it must be a
// named value that outlives the use, not a temporary.
const Json *findById(const Json &list, const char *id)
{
    for (const auto &entry : list) {
        if (entry.value("id", Json()) == id)
            return &entry;
    }
    return nullptr;
}

// The order is part of the check, because keysOf returns keys as they stand in the reply.
const QStringList envelopeKeys = {u"status"_s, u"response"_s, u"message"_s, u"data"_s};

// Spelling and order are what the service must send, "fontfamely" included. Putting a name right
// here without changing the service and its clients would break the settings tests.
const QStringList settingsKeys = {
    u"language"_s,      u"headerlogo"_s,      u"favicon"_s,         u"footerlogo"_s,    u"logotext"_s,
    u"apptitle"_s,      u"copyright"_s,       u"headercolor"_s,     u"footercolor"_s,   u"bottomfootercolor"_s,
    u"buttoncolor"_s,   u"buttoncolorhover"_s, u"buttontextcolor"_s, u"fontfamely"_s,    u"tax_type"_s,
    u"max_ticket"_s,    u"country"_s,         u"timezone"_s,        u"currency_country"_s, u"currency_code"_s,
    u"currency_symbol"_s,
};

// Compared byte for byte, and in both directions: an unknown request must get exactly this body,
// while a built-in endpoint must not. A handler that answers 404 itself therefore needs a message
// of its own.
const QByteArray notFoundBody = R"({"status":"error","response":404,"message":"Not found","data":null})";

} // namespace

// One service and one network manager serve nearly all tests, on one thread: send starts a
// request, waitForAnswer runs the event loop until it is answered, and the test then compares the
// answer or what the service recorded. Qt Test runs each slot once per row of its "_data" partner.
// Between rows init clears scripts, records and notes, and nothing else, so a test that changes
// the service's data must undo it. Tests that need other time-outs, or must destroy the service,
// make their own.
class TestDemoService : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test; when it fails Qt Test skips the tests, which would have no
    // service to talk to.
    void initTestCase();
    // Runs before each data row, not just before each slot, so rows do not see each other's
    // scripts or requests.
    void init();
    // Qt Test calls this after each row, even a failed one, so a change left unwritten is reported
    // for a test that looks at nothing but the answer. One line per request is printed.
    void cleanup() { QVERIFY2(unwrittenAfterAnswers.isEmpty(), qPrintable(unwrittenAfterAnswers.join(u'\n'))); }

    void listensOnLoopbackOnly_data();
    void listensOnLoopbackOnly();

    void appSettings_data();
    void appSettings();
    void bothSettingsSpellingsServeOneRecord();
    void settingsNamesAreInTheRequestLanguage();
    void settingsLogoIsServed();
    void defaultOperatorLogoIsServed();
    void textTable_data();
    void textTable();
    void textTablesAgree();
    void knownTexts_data();
    void knownTexts();
    void locations_data();
    void locations();
    void countries_data();
    void countries();
    void everyBuiltInEndpointAnswersWithTheEnvelope_data();
    void everyBuiltInEndpointAnswersWithTheEnvelope();
    void unknownRequestsAnswerNotFound_data();
    void unknownRequestsAnswerNotFound();
    void everyTripAgreesWithItsBus_data();
    void everyTripAgreesWithItsBus();
    void offersAndOperatorsHaveArabicNames();
    void sampleBookingsAgreeWithTheirTrips_data();
    void arabicSampleTextsWriteArabicDigits_data();
    void arabicSampleTextsWriteArabicDigits();
    void sampleBookingsAgreeWithTheirTrips();
    void badRequestsAreRefusedAndTheServiceGoesOn_data();
    void badRequestsAreRefusedAndTheServiceGoesOn();

    void pathMatching_data();
    void pathMatching();
    void scriptedReplyConstructors_data();
    void scriptedReplyConstructors();
    void htmlReplyIsAnErrorPage_data();
    void htmlReplyIsAnErrorPage();
    void scriptedReplies_data();
    void scriptedReplies();
    void scriptsKeepToTheirMethodAndPath_data();
    void scriptsKeepToTheirMethodAndPath();
    void scriptRunsOutAfterItsTimes_data();
    void scriptRunsOutAfterItsTimes();
    void scriptsAnswerInTheOrderAdded();
    void silentRequestEndsWithTheService();

    void recordsWhatTheClientSent_data();
    void recordsWhatTheClientSent();
    void requestsAreKeptInArrivalOrder();
    void requestsAreKeptOnlyWhenAskedFor();
    void theConsoleShowsNoSecret_data();
    void theConsoleShowsNoSecret();
    void idleConnectionsAreClosed();
    void aBadRequestLineIsAnswered_data();
    void aBadRequestLineIsAnswered();
    void aBadLineAfterARequestIsAnswered();
    void aBodyOverTheLimitIsRefusedUnread_data();
    void aBodyOverTheLimitIsRefusedUnread();
    void aHeadSentByteByByteEndsInTime();

private:
    // The base ends in a slash, so the path must come without one. A query may be part of the
    // path: QUrl splits it off when it parses the text.
    QUrl api(const QString &path) const { return QUrl(m_service.apiBase() + path); }
    // Starts the request and returns at once; nothing is sent until the event loop runs. The reply
    // belongs to the caller, normally waitForAnswer. With a time-out of 0 the client waits without
    // limit of its own and waitMs is the bound.
    QNetworkReply *send(const QString &method, const QUrl &url, const Headers &headers = {},
                        const QByteArray &body = {}, int transferTimeoutMs = 0);
    Answer fetch(const QString &path, const Headers &headers = languageHeaders("en"))
    {
        return waitForAnswer(send(u"GET"_s, api(path), headers));
    }

    // Declared before the network manager so that it is destroyed after it: the client side goes
    // first, while the service it is connected to still exists.
    DemoBookingService m_service;
    QNetworkAccessManager m_network;
};

QNetworkReply *TestDemoService::send(const QString &method, const QUrl &url, const Headers &headers,
                                     const QByteArray &body, int transferTimeoutMs)
{
    QNetworkRequest request(url);
    // Headers are set in list order, which the recording test relies on. Setting the same name
    // twice would replace the first value rather than send both.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    if (transferTimeoutMs > 0)
        request.setTransferTimeout(transferTimeoutMs);
    // One call for all verbs keeps the path through the client the same for GET and POST, and it
    // is what sets the verb attribute that waitForAnswer prints. A GET is passed an empty body.
    return m_network.sendCustomRequest(request, method.toLatin1(), body);
}

void TestDemoService::initTestCase()
{
    // Set before any request goes out, so that no answer escapes the check for unwritten rows.
    checkedService = &m_service;
    // A new service does not record, as requestsAreKeptOnlyWhenAskedFor checks. Without this, each
    // lookup through requests(), requestsTo() or lastRequest() would come back empty.
    m_service.setRecordingRequests(true);
    QVERIFY(m_service.listen());
}

void TestDemoService::init()
{
    unwrittenAfterAnswers.clear();
    // A script without a count answers for good. Left over from an earlier row, it would stand in
    // front of the built-in endpoint that the next test means to ask.
    m_service.clearScripts();
    // Several tests count from zero, such as the one that expects exactly one recorded request.
    m_service.clearRequests();
}

// --- Listening ---------------------------------------------------------------

void TestDemoService::listensOnLoopbackOnly_data()
{
    // Each address is tried on a service of its own. Only the first row may listen; the wildcard
    // addresses are refused as well, since they would take in loopback and every other interface
    // together.
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("IPv4 loopback") << u"127.0.0.1"_s << true;
    QTest::newRow("every IPv4 address") << u"0.0.0.0"_s << false;
    QTest::newRow("every IPv6 address") << u"::"_s << false;
    QTest::newRow("a LAN address") << u"192.168.1.20"_s << false;
    QTest::newRow("a public address") << u"198.51.100.7"_s << false;
}

void TestDemoService::listensOnLoopbackOnly()
{
    QFETCH(QString, address);
    QFETCH(bool, accepted);

    // A local service, because the shared one is already listening and would refuse any address
    // for that reason alone.
    DemoBookingService service;
    // Has to be registered before the call that warns. It works as a check too: Qt Test fails the
    // row when an announced message does not come, so a silent refusal is not enough.
    if (!accepted)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"loopback addresses only"_s));
    QCOMPARE(service.listen(0, QHostAddress(address)), accepted);
    QCOMPARE(service.isListening(), accepted);
    if (!accepted) {
        // A refused listen must leave nothing behind that looks usable: port 0 and empty
        // addresses, rather than a URL with port 0 in it.
        QCOMPARE(service.port(), quint16(0));
        QVERIFY(service.origin().isEmpty());
        QVERIFY(service.apiBase().isEmpty());
        return;
    }
    QVERIFY(service.port() != 0);
    // The origin ends in a slash. Code that joins an absolute path to it has to drop the path's
    // own slash first, as the tests do with mid(1).
    QCOMPARE(service.origin(), u"http://127.0.0.1:%1/"_s.arg(service.port()));
    QCOMPARE(service.apiBase(), service.origin() + u"booking_service/modules/api/v1/"_s);
    // A second listen on a running service is refused with a warning and does not move it to
    // another port.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"already listening"_s));
    QVERIFY(!service.listen());
}

// --- Built-in endpoints --------------------------------------------------------

void TestDemoService::appSettings_data()
{
    // Both spellings are live endpoints with the same record behind them, so each has to pass the
    // whole check.
    QTest::addColumn<QString>("path");
    QTest::newRow("first spelling") << u"website/seetings"_s;
    QTest::newRow("second spelling") << u"website/settings"_s;
}

void TestDemoService::appSettings()
{
    QFETCH(QString, path);

    const Answer answer = fetch(path);
    QVERIFY(answer.finished);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.contentType, "application/json");
    const Json body = answer.json();
    // The envelope is checked first: the lookups below on the const document need the key to be
    // there.
    QCOMPARE(keysOf(body), envelopeKeys);
    QCOMPARE(text(body["status"]), u"success"_s);
    QCOMPARE(integer(body["response"]), 200);
    QVERIFY(!text(body["message"]).isEmpty());

    const Json &data = body["data"];
    QCOMPARE(keysOf(data), settingsKeys);
    // Every setting is text, numbers and flags too. A number or null would fail here under its
    // key's name, where text() would just turn it into an empty string.
    for (const auto &item : data.items())
        QVERIFY2(item.value().is_string(), item.key().c_str());
    QCOMPARE(text(data["language"]), u"en"_s);
    // The space at the end belongs to the value. Trimming it in the sample data would fail here.
    QCOMPARE(text(data["logotext"]), u"Bus "_s);
    QCOMPARE(text(data["max_ticket"]), u"6"_s);
    QCOMPARE(text(data["currency_code"]), u"EGP"_s);
    QCOMPARE(text(data["timezone"]), u"Africa/Cairo"_s);
    QVERIFY(!text(data["apptitle"]).isEmpty());

    // The anchored pattern has to match the whole text, with upper-case digits: "#1A2B3C" passes,
    // while "#1a2b3c", "#FFF" and "#1A2B3C80" do not.
    const QRegularExpression hexColour(QRegularExpression::anchoredPattern(u"#[0-9A-F]{6}"_s));
    for (const char *key : {"headercolor", "footercolor", "bottomfootercolor", "buttoncolor", "buttoncolorhover",
                            "buttontextcolor"})
        QVERIFY2(hexColour.match(text(data[key])).hasMatch(), key);
    // The images must be full URLs on this very service. Its port is known only once it listens,
    // so the service has to fill in the origin at run time and a fixed address in the sample data
    // would fail.
    for (const char *key : {"favicon", "headerlogo", "footerlogo"})
        QVERIFY2(text(data[key]).startsWith(m_service.origin()), key);
}

// The name, title and copyright are shown as they come: an Arabic request
// gets them in Arabic, with the record's keys as an English one has them.
void TestDemoService::settingsNamesAreInTheRequestLanguage()
{
    // The assignment copies "data" out of the parsed document, which is gone at the end of this
    // line.
    const Json arabic = fetch(u"website/settings"_s, languageHeaders("ar")).json()["data"];
    const Json english = fetch(u"website/settings"_s, languageHeaders("en")).json()["data"];
    QCOMPARE(keysOf(arabic), settingsKeys);
    QCOMPARE(text(arabic["logotext"]), u"باص "_s);
    QCOMPARE(text(english["logotext"]), u"Bus "_s);
    for (const char *key : {"apptitle", "copyright"}) {
        QVERIFY2(hasArabic(text(arabic[key])), key);
        QVERIFY2(!hasArabic(text(english[key])), key);
    }
    // Codes stay the same in both languages; only the texts meant for reading are translated.
    QCOMPARE(text(arabic["currency_code"]), text(english["currency_code"]));
}

void TestDemoService::bothSettingsSpellingsServeOneRecord()
{
    const Answer first = fetch(u"website/seetings"_s);
    const Answer second = fetch(u"website/settings"_s);
    QCOMPARE(first.status, 200);
    QCOMPARE(second.status, 200);
    // Needed before comparing: if both replies lacked "data", both would dump as "null" and the
    // comparison would pass.
    QVERIFY(first.json()["data"].is_object());
    QCOMPARE(dumped(first.json()["data"]), dumped(second.json()["data"]));
}

void TestDemoService::settingsLogoIsServed()
{
    // Follows the address exactly as the settings give it, so the test fails when the record
    // points to a file the service does not have.
    const QString favicon = text(fetch(u"website/settings"_s).json()["data"]["favicon"]);
    QVERIFY(!favicon.isEmpty());

    // Asked without any headers, as an image loader would: a static file must not depend on a
    // language or a session.
    const Answer logo = waitForAnswer(send(u"GET"_s, QUrl(favicon)));
    QCOMPARE(logo.status, 200);
    QCOMPARE(logo.contentType, "image/svg+xml");
    QVERIFY(logo.body.startsWith("<svg"));
}

// Every trip card without a company logo asks for this address.
void TestDemoService::defaultOperatorLogoIsServed()
{
    // Built from the constant of the trip card model, so a change of the address there is followed
    // here and the service has to keep up with it.
    const QUrl address(m_service.origin() + QString::fromLatin1(TripCardModel::defaultOperatorLogoPath));
    const Answer logo = waitForAnswer(send(u"GET"_s, address));
    QCOMPARE(logo.status, 200);
    QCOMPARE(logo.contentType, "image/png");
    // Decoding the bytes, rather than trusting the content type, catches a file that is cut short
    // or not a PNG at all.
    const QImage image = QImage::fromData(logo.body, "PNG");
    QVERIFY(!image.isNull());
    QVERIFY(image.width() >= 48 && image.height() == image.width());
}

// The rows set the rules for choosing a language: Language beats Accept-Language, a region is
// dropped ("ar-EG" counts as "ar"), and with no known language the answer is in English.
void TestDemoService::textTable_data()
{
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<QString>("requested");

    QTest::newRow("English headers") << languageHeaders("en") << u"en"_s;
    QTest::newRow("Arabic headers") << languageHeaders("ar") << u"ar"_s;
    QTest::newRow("Accept-Language alone, with a region") << Headers{{"Accept-Language", "ar-EG,ar;q=0.9,en;q=0.5"}}
                                                          << u"ar"_s;
    QTest::newRow("Language wins over Accept-Language")
        << Headers{{"Accept-Language", "ar"}, {"Language", "en"}} << u"en"_s;
    QTest::newRow("no language asked for") << Headers{} << u"en"_s;
    QTest::newRow("a language there are no texts for") << languageHeaders("fr") << u"en"_s;
}

// The app keeps the whole table and switches language from it, so every
// language comes in every reply; the one asked for comes first.
void TestDemoService::textTable()
{
    QFETCH(Headers, headers);
    QFETCH(QString, requested);

    // The query is part of the endpoint's name: without "?app=true" the same path is answered with
    // 404.
    const Answer answer = fetch(u"localize/strings?app=true"_s, headers);
    QCOMPARE(answer.status, 200);
    const Json body = answer.json();
    QCOMPARE(keysOf(body), envelopeKeys);
    QCOMPARE(text(body["status"]), u"success"_s);
    QCOMPARE(integer(body["response"]), 200);
    // The envelope's own message follows the requested language, although the data carries both.
    // The comparison works both ways: Arabic must have it, the others must not.
    QCOMPARE(hasArabic(text(body["message"])), requested == u"ar");

    const QStringList languages = keysOf(body["data"]);
    QCOMPARE(languages.size(), 2);
    // The ordered document keeps the sequence the service wrote, so the first key is the first
    // language in the reply.
    QCOMPARE(languages.constFirst(), requested);
    QVERIFY(languages.contains(u"en"_s));
    QVERIFY(languages.contains(u"ar"_s));
}

void TestDemoService::textTablesAgree()
{
    const Json table = fetch(u"localize/strings?app=true"_s).json()["data"];
    const Json &english = table["en"];
    const Json &arabic = table["ar"];
    QVERIFY(english.is_object());
    QVERIFY(arabic.is_object());
    // Same keys in the same order. The loop below depends on it: it looks up each English key in
    // the const Arabic table, where a missing key is not allowed.
    QCOMPARE(keysOf(arabic), keysOf(english));
    // A floor, not the exact count: it catches a table that was loaded in part while texts can
    // still be added.
    QVERIFY(english.size() >= 200);

    for (const auto &item : english.items()) {
        const char *key = item.key().c_str();
        QVERIFY2(item.value().is_string(), key);
        QVERIFY2(arabic[item.key()].is_string(), key);
        const QString en = text(item.value());
        const QString ar = text(arabic[item.key()]);
        // Trimmed first, so a text of nothing but spaces counts as missing.
        QVERIFY2(!en.trimmed().isEmpty() && !ar.trimmed().isEmpty(), key);
        // Catches texts placed in the wrong table, in either direction. An Arabic text may still
        // hold Latin words; an English one may hold no Arabic at all.
        QVERIFY2(!hasArabic(en), key);
        QVERIFY2(hasArabic(ar), key);
        // Screens fill in "%s" and break lines at "\n"; a translation must keep both.
        QVERIFY2(en.count(u"%s"_s) == ar.count(u"%s"_s), key);
        QVERIFY2(en.count(u'\n') == ar.count(u'\n'), key);
        // A space at the end is there for texts that are joined to something after them, and the
        // two languages must agree on it.
        QVERIFY2(en.endsWith(u' ') == ar.endsWith(u' '), key);
    }
}

// Exact texts for a few keys, so that a shift between keys and texts is noticed, which the
// comparison of the two tables cannot see. Trailing spaces and full stops are part of the expected
// values.
void TestDemoService::knownTexts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("arabic");

    QTest::newRow("no internet") << u"key_no_internet"_s << u"No Internet Connection"_s
                                 << u"لا يوجد اتصال بالإنترنت"_s;
    QTest::newRow("check internet") << u"key_check_internet"_s << u"Please check your internet connection"_s
                                    << u"يرجى التحقق من اتصالك بالإنترنت"_s;
    QTest::newRow("cancel") << u"key_cancel"_s << u"Cancel"_s << u"إلغاء"_s;
    QTest::newRow("search location") << u"key_search_location"_s << u"Search location"_s << u"البحث عن موقع"_s;
    QTest::newRow("paid status label") << u"key_paid"_s << u"PAID"_s << u"مدفوع"_s;
    QTest::newRow("login required, compared with service errors")
        << u"tickets_cancel_login_required"_s << u"Please log in to continue."_s << u"يرجى تسجيل الدخول للمتابعة."_s;
    QTest::newRow("key with a mark in it") << u"if_you_did_not_receive_a_code!"_s
                                           << u"If you didn't receive a code! "_s << u"إذا لم يصلك الرمز! "_s;
    QTest::newRow("camel-case key") << u"addMember"_s << u"Add Passenger"_s << u"إضافة راكب"_s;
}

void TestDemoService::knownTexts()
{
    QFETCH(QString, key);
    QFETCH(QString, english);
    QFETCH(QString, arabic);

    const Json table = fetch(u"localize/strings?app=true"_s).json()["data"];
    QCOMPARE(text(table["en"][key.toStdString()]), english);
    QCOMPARE(text(table["ar"][key.toStdString()]), arabic);
}

// Names that must be among the results, not the whole list, so places can be added without
// touching the test. The two rows name the same cities in the same order.
void TestDemoService::locations_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QStringList>("someNames");

    QTest::newRow("English") << "en"_ba
                             << QStringList{u"Cairo"_s,     u"Alexandria"_s,      u"Luxor"_s,     u"Aswan"_s,
                                            u"Hurghada"_s,  u"Sharm El Sheikh"_s, u"Port Said"_s, u"Mansoura"_s,
                                            u"Tanta"_s,     u"Assiut"_s,          u"Marsa Matrouh"_s};
    QTest::newRow("Arabic") << "ar"_ba
                            << QStringList{u"القاهرة"_s, u"الإسكندرية"_s, u"الأقصر"_s, u"أسوان"_s, u"الغردقة"_s,
                                           u"شرم الشيخ"_s, u"بورسعيد"_s, u"المنصورة"_s, u"طنطا"_s, u"أسيوط"_s,
                                           u"مرسى مطروح"_s};
}

void TestDemoService::locations()
{
    QFETCH(QByteArray, language);
    QFETCH(QStringList, someNames);

    const Answer answer = fetch(u"locations"_s, languageHeaders(language));
    QCOMPARE(answer.status, 200);
    const Json body = answer.json();
    QCOMPARE(text(body["status"]), u"success"_s);
    const Json &list = body["data"];
    QVERIFY(list.is_array());
    // The service may know more places than the row names, but not fewer.
    QVERIFY(list.size() >= size_t(someNames.size()));

    const QStringList recordKeys = {u"id"_s,         u"name"_s,       u"created_at"_s,
                                    u"updated_at"_s, u"deleted_at"_s, u"uniqueid"_s};
    QStringList names;
    QSet<QString> ids;
    for (const auto &entry : list) {
        QCOMPARE(keysOf(entry), recordKeys);
        QVERIFY(entry["id"].is_string());
        QVERIFY(entry["name"].is_string());
        // Dates may be null, as for a record that was not deleted, but the key itself must be
        // there: the key list above has already been compared.
        for (const char *date : {"created_at", "updated_at", "deleted_at"})
            QVERIFY(entry[date].is_string() || entry[date].is_null());
        ids.insert(text(entry["id"]));
        names.append(text(entry["name"]));
        // Checked for each entry in both directions, so one untranslated name in the Arabic list
        // fails, and so does one Arabic name in the English list.
        QCOMPARE(hasArabic(names.constLast()), language == "ar");
    }
    // The set drops repeated ids while the list keeps every entry, so equal sizes mean that the
    // ids are unique. With 30 places and one id used twice it would be 29 against 30.
    QCOMPARE(ids.size(), names.size());
    for (const auto &name : std::as_const(someNames))
        QVERIFY2(names.contains(name), qPrintable(name));
}

void TestDemoService::countries_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("egypt");

    QTest::newRow("English") << "en"_ba << u"Egypt"_s;
    QTest::newRow("Arabic") << "ar"_ba << u"مصر"_s;
}

void TestDemoService::countries()
{
    QFETCH(QByteArray, language);
    QFETCH(QString, egypt);

    const Answer answer = fetch(u"countries"_s, languageHeaders(language));
    QCOMPARE(answer.status, 200);
    const Json list = answer.json()["data"];
    QVERIFY(list.is_array());
    QVERIFY(!list.empty());

    const QStringList recordKeys = {u"id"_s,   u"iso"_s,     u"name"_s,     u"nicename"_s,
                                    u"iso3"_s, u"numcode"_s, u"phonecode"_s};
    for (const auto &entry : list) {
        QCOMPARE(keysOf(entry), recordKeys);
        // Each field is text, the numeric codes included; a numcode sent as a number fails here
        // with the field's name.
        for (const auto &item : entry.items())
            QVERIFY2(item.value().is_string(), item.key().c_str());
    }
    // The pointer leads into the local copy of the list, which lives until the end of the test.
    // The id is the string "64"; as a number it would not be found.
    const Json *egyptEntry = findById(list, "64");
    QVERIFY(egyptEntry);
    QCOMPARE(text((*egyptEntry)["iso"]), u"EG"_s);
    // "name" stays in English capitals whatever the language. Only "nicename" is translated, which
    // is why it alone is compared with the row's value.
    QCOMPARE(text((*egyptEntry)["name"]), u"EGYPT"_s);
    QCOMPARE(text((*egyptEntry)["phonecode"]), u"20"_s);
    QCOMPARE(text((*egyptEntry)["nicename"]), egypt);
}

void TestDemoService::everyBuiltInEndpointAnswersWithTheEnvelope_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");

    // The rows come from the service's own table, so an endpoint added there is tested without a
    // change here. If its reply has a form of its own, it needs a branch in the test below.
    for (const auto &row : EndpointTable::rows()) {
        // Rows outside the API base stand in for other services, with replies of their own.
        if (row.path.startsWith(u'/'))
            continue;
        // A prefix row is asked with an id after it.
        const QString path = row.path.endsWith(u'/') ? row.path + u"1"_s : row.path;
        QTest::newRow(qPrintable(row.method + u' ' + row.path)) << row.method << path;
    }
}

void TestDemoService::everyBuiltInEndpointAnswersWithTheEnvelope()
{
    QFETCH(QString, method);
    QFETCH(QString, path);

    // An empty object is the smallest body that parses. Most handlers will refuse it, which is
    // fine: the test is about the form of the answer, not about success.
    const QByteArray body = method == u"GET" ? QByteArray() : "{}"_ba;
    const Answer answer = waitForAnswer(send(method, api(path), languageHeaders("en"), body));
    QVERIFY(answer.finished);
    QVERIFY(answer.status != 0);
    // A handler that finds nothing names what it did not find.
    QVERIFY(answer.body != notFoundBody);
    const Json envelope = answer.json();
    // The endpoints with a form of their own are dealt with first and return, so the envelope
    // check at the end can be strict for the rest.
    if (path == u"offers"_s) {
        // The offers reply has a shape of its own: "success" and "data".
        QVERIFY(envelope.value("success", Json()) == Json("true"));
        QVERIFY(envelope.contains("data"));
        return;
    }
    if (path == u"company"_s) {
        // So does the company list: "status" and "companyList".
        QVERIFY(envelope.value("status", Json()) == Json("success"));
        QVERIFY(envelope.value("companyList", Json()).is_array());
        return;
    }
    if (path == u"passangers/signup"_s) {
        // An empty sign-up form is refused field by field: the "fail" shape
        // carries "error" with the refused field's text.
        QCOMPARE(answer.status, 422);
        QVERIFY(envelope.value("status", Json()) == Json("fail"));
        QCOMPARE(integer(envelope["response"]), answer.status);
        QVERIFY(envelope.value("error", Json()).is_object());
        QVERIFY(envelope["error"].contains("login_email"));
        return;
    }
    // Not const, because the terms page has its extra key taken out before the comparison. The
    // remaining four must still be in their usual order.
    auto keys = keysOf(envelope);
    if (path == u"pages/termspage"_s) {
        // The terms page also carries its text beside the envelope.
        QVERIFY(envelope.value("terms", Json()).is_string());
        keys.removeAll(u"terms"_s);
    }
    QCOMPARE(keys, envelopeKeys);
    QCOMPARE(integer(envelope["response"]), answer.status);
    // Both sides must agree: "success" with 200 and anything else with another status. A 404 that
    // says "success", or a 200 that says "error", fails.
    QCOMPARE(envelope["status"] == "success", answer.status == 200);
    QVERIFY(envelope["message"].is_string());
}

void TestDemoService::unknownRequestsAnswerNotFound_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("address"); // relative to the origin
    // Paths under the API base are recorded relative to it, without a leading slash; all others
    // keep the full path with the slash. The expected key therefore differs between "favicon.ico"
    // and "no/such/endpoint".
    QTest::addColumn<QString>("recordedPath");

    // Even an empty path is recorded, as "/".
    QTest::newRow("origin itself") << u"GET"_s << QString() << u"/"_s;
    QTest::newRow("outside the API base") << u"GET"_s << u"favicon.ico"_s << u"/favicon.ico"_s;
    QTest::newRow("another API version") << u"GET"_s << u"booking_service/modules/api/v2/countries"_s
                                         << u"/booking_service/modules/api/v2/countries"_s;
    QTest::newRow("unknown endpoint") << u"GET"_s << u"booking_service/modules/api/v1/no/such/endpoint"_s
                                      << u"no/such/endpoint"_s;
    // A known path asked with the wrong method is unknown as a whole: 404, not 405.
    QTest::newRow("known path, other method") << u"POST"_s << u"booking_service/modules/api/v1/website/settings"_s
                                              << u"website/settings"_s;
    // This row and the next show that a query in an endpoint's name has to match exactly; leaving
    // it out is as wrong as changing it.
    QTest::newRow("query left out") << u"GET"_s << u"booking_service/modules/api/v1/localize/strings"_s
                                    << u"localize/strings"_s;
    QTest::newRow("query changed") << u"GET"_s << u"booking_service/modules/api/v1/localize/strings?app=false"_s
                                   << u"localize/strings?app=false"_s;
    QTest::newRow("path differs in case") << u"GET"_s << u"booking_service/modules/api/v1/Countries"_s
                                          << u"Countries"_s;
    QTest::newRow("missing upload") << u"GET"_s << u"uploads/settings/missing.svg"_s
                                    << u"/uploads/settings/missing.svg"_s;
    QTest::newRow("missing public image") << u"GET"_s << u"booking_service/public/image/websetting/missing.png"_s
                                          << u"/booking_service/public/image/websetting/missing.png"_s;
    QTest::newRow("public image, other method") << u"POST"_s
                                                << u"booking_service/public/image/websetting/default_operator_logo.png"_s
                                                << u"/booking_service/public/image/websetting/default_operator_logo.png"_s;
}

void TestDemoService::unknownRequestsAnswerNotFound()
{
    QFETCH(QString, method);
    QFETCH(QString, address);
    QFETCH(QString, recordedPath);

    const QByteArray body = method == u"GET" ? QByteArray() : "{}"_ba;
    const Answer answer =
        waitForAnswer(send(method, QUrl(m_service.origin() + address), languageHeaders("en"), body));
    QVERIFY(answer.finished);
    QCOMPARE(answer.status, 404);
    QCOMPARE(answer.contentType, "application/json");
    QCOMPARE(answer.body, notFoundBody);
    // Requests nobody handles are recorded as well, so a test of the app can see that it asked for
    // something that does not exist.
    QVERIFY(m_service.lastRequest(recordedPath, method).has_value());
}

// --- Sample data -----------------------------------------------------------------

void TestDemoService::everyTripAgreesWithItsBus_data()
{
    QTest::addColumn<QString>("subtrip");
    // One row for each trip in the sample file, so a new trip is checked as soon as it is added.
    for (const Json &trip : SampleData::json(u"trips.json"_s)) {
        // A trip is looked up by its subtrip id, and by its own id when it has none. The choice is
        // made here so that the row carries the key that sampleTrip and the seat endpoints
        // understand.
        const QString key = text(trip.value("subtrip_id", Json())).isEmpty() ? text(trip["id"])
                                                                             : text(trip["subtrip_id"]);
        QTest::newRow(qPrintable(text(trip["id"]) + u' ' + text(trip["companyName"]))) << key;
    }
}

// What a trip card says of a bus (its seats, the seats left, its fares, its
// reviews) is what its seat plan, its seat check and its operator's reviews say.
void TestDemoService::everyTripAgreesWithItsBus()
{
    QFETCH(QString, subtrip);
    const Json trip = BookingEndpoints::sampleTrip(subtrip);
    QVERIFY(trip.is_object());
    // Starts with tomorrow and moves on to the first day the trip runs, because the seat plan
    // needs such a date. A sample trip must run on at least one day, or this loop would not end.
    QDate day = QDate::currentDate().addDays(1);
    while (!BookingEndpoints::runsOn(trip, day))
        day = day.addDays(1);
    const QString date = day.toString(u"yyyy-MM-dd"_s);

    // The id after the prefix has two parts, the trip and the day, as in
    // "tickets/seatnew/17/2025-03-14". The plan is read at the top level of the reply, not under
    // "data".
    const Json plan = fetch(u"tickets/seatnew/"_s + subtrip + u'/' + date).json();
    QVERIFY(plan.is_object());
    // Seat counts are text in the trip. A value that is no number becomes 0 and fails the next
    // line.
    const int seats = text(trip["total_seat"]).toInt();
    QVERIFY(seats > 0);
    QCOMPARE(text(plan.value("totalseat", Json())), QString::number(seats));
    QStringList numbers;
    // Two tallies with different rules: "free" is compared with the seats the card offers, while
    // "lastFree" is the highest seat number that can be held.
    int free = 0;
    int lastFree = 0;
    for (const Json &row : plan.value("seatlayout", Json::array())) {
        for (const Json &cell : row) {
            const QString number = text(cell.value("seatNumber", Json()));
            QVERIFY2(!number.isEmpty() && !text(cell.value("seatName", Json())).isEmpty(), cell.dump().c_str());
            numbers.append(number);
            // Every seat has a fare, of its class or the trip's.
            const auto fare = PaymentEndpoints::seatFare(trip, number);
            QVERIFY2(fare && *fare > 0, qPrintable(u"seat "_s + number));
            // A flag may be written as 1 or as true. JSON values of the two types are not equal to
            // each other, so both have to be tested; a missing flag counts as not set.
            const auto flag = [&cell](const char *key) {
                const Json value = cell.value(key, Json());
                return value == Json(1) || value == Json(true);
            };
            const bool taken = flag("isBooked") || flag("isHold") || flag("isBlocked");
            // A reserved seat is left out of the count but may still become lastFree. Take four
            // seats, one booked, one reserved and two plain: free ends at 2, while the reserved
            // seat, if it has the highest number of the three not taken, is the one held below.
            free += !(taken || flag("isReserved"));
            if (!taken)
                lastFree = std::max(lastFree, number.toInt());
        }
    }
    QCOMPARE(numbers.size(), seats);
    // Together with the line above: as many cells as the trip has seats, and no seat number twice.
    QCOMPARE(QSet<QString>(numbers.cbegin(), numbers.cend()).size(), seats);
    QCOMPARE(text(trip["available_seat"]).toInt(), free);
    QVERIFY(!trip.value("seatclass_price", Json::array()).empty());

    // The operator is under "companyId", with "company" as the fallback for a trip that lacks it.
    const QString company = text(trip.value("companyId", trip.value("company", Json())));
    const Json reviews = fetch(u"ratings/getall/review/"_s + company).json();
    QVERIFY(reviews.value("data", Json()).is_array());
    // The count on the card is a real JSON number, unlike the seat counts. As text it would read
    // as -1 here and match no list.
    QCOMPARE(integer(trip["totalreview"]), int(reviews["data"].size()));

    // The last seat of the bus can be held; the one after it does not exist.
    const Headers session = {{"Content-Type", "application/json"},
                             {"Authorization", "Bearer "_ba + RequestRoadEndpoints::demoToken}};
    // Asks for one seat on the day found above and returns the whole answer. The seat goes in as
    // text, which is the form the endpoint accepts; a JSON list is refused, as a later test shows.
    const auto hold = [&](int seat) {
        const Json body = {{"subtrip_id", subtrip.toStdString()},
                           {"journey_date", date.toStdString()},
                           {"seat_names", std::to_string(seat)}};
        return waitForAnswer(send(u"POST"_s, api(u"tickets/checkseats/client"_s), session,
                                  QByteArray::fromStdString(body.dump())));
    };
    QVERIFY(lastFree > 0);
    QCOMPARE(hold(lastFree).status, 200);
    QCOMPARE(hold(seats + 1).status, 422);
    // Gives the seat back. The service is shared by all tests, and a hold left over would change
    // what later ones find free on this bus.
    const Answer release = waitForAnswer(send(u"POST"_s, api(u"tickets/deleteHoldSeat/"_s + subtrip), session));
    QCOMPARE(release.status, 200);
}

void TestDemoService::offersAndOperatorsHaveArabicNames()
{
    const Json offers = fetch(u"offers"_s, languageHeaders("ar")).json();
    // A reference into the named document above, which therefore has to stay in scope for the
    // whole loop.
    const Json &list = offers["data"]["offers"];
    // Without this an empty list would skip the loop and pass.
    QVERIFY(!list.empty());
    for (const Json &offer : list) {
        for (const char *key : {"title", "description", "terms_conditions"})
            QVERIFY2(hasArabic(text(offer.value(key, Json()))), key);
        for (const Json &company : offer["companies"])
            QVERIFY2(hasArabic(text(company.value("company_name", Json()))), company.dump().c_str());
        // An offer may lack either group; the default empty array then skips it. A route that is
        // present must have all three texts in Arabic.
        for (const char *group : {"trips", "subtrips"}) {
            for (const Json &route : offer.value(group, Json::array())) {
                for (const char *key : {"name", "from_location", "to_location"})
                    QVERIFY2(hasArabic(text(route.value(key, Json()))), route.dump().c_str());
            }
        }
    }
    const Json operators = fetch(u"company"_s, languageHeaders("ar")).json();
    QVERIFY(!operators.value("companyList", Json::array()).empty());
    for (const Json &company : operators["companyList"])
        QVERIFY2(hasArabic(text(company.value("name", Json()))), company.dump().c_str());
}

void TestDemoService::arabicSampleTextsWriteArabicDigits_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("notifications") << u"notifications.json"_s;
    QTest::newRow("company pages") << u"company_info.json"_s;
    QTest::newRow("offers") << u"offers.json"_s;
}

// The Arabic UI writes its figures in Arabic-Indic digits; an Arabic text
// of the sample data shown as it stands must too. Codes and ids ("BK-1001",
// "SUMMER10") and markup keep theirs.
void TestDemoService::arabicSampleTextsWriteArabicDigits()
{
    QFETCH(QString, file);
    // What may keep Latin digits: a word that starts with a Latin letter or "#", with its digits,
    // dashes and underscores, and anything inside a tag. "BK-1001" goes as a whole, but in "20
    // EGP" just "EGP" goes and the 20 remains to be found.
    const QRegularExpression latinToken(u"[A-Za-z#][A-Za-z0-9_-]*|<[^>]*>"_s);
    QStringList western;
    // A std::function rather than a plain lambda, because the walk has to call itself by name at
    // each level of nesting.
    std::function<void(const Json &)> walk = [&](const Json &value) {
        if (value.is_structured()) {
            // Visits the values of objects and arrays alike; the keys of an object are not looked
            // at.
            for (const Json &member : value)
                walk(member);
            return;
        }
        const QString shown = text(value);
        // Only texts with Arabic in them are held to the rule. English texts, dates and plain
        // numbers are passed over.
        if (!hasArabic(shown))
            return;
        // The tokens are removed from a copy, so the failure message still shows the text as it
        // stands in the file.
        if (QString(shown).remove(latinToken).contains(QRegularExpression(u"[0-9]"_s)))
            western << shown;
    };
    walk(SampleData::json(file));
    // All offending texts are collected first, so one run lists everything to correct in the file.
    QVERIFY2(western.isEmpty(), qPrintable(western.join(u'\n')));
}

void TestDemoService::sampleBookingsAgreeWithTheirTrips_data()
{
    // Each id is looked for among the bookings of the sample passenger, so those records must stay
    // in the sample data under these ids.
    QTest::addColumn<QString>("bookingId");
    QTest::newRow("Cairo to Hurghada") << u"BK-1002"_s;
    QTest::newRow("Cairo to Sharm El Sheikh") << u"BK-1007"_s;
    QTest::newRow("Cairo to Alexandria, early bus") << u"BK-1001"_s;
    QTest::newRow("Cairo to Alexandria, unpaid") << u"BK-1003"_s;
    QTest::newRow("Alexandria to Cairo, past") << u"BK-1004"_s;
    QTest::newRow("Cairo to Port Said, past") << u"BK-1005"_s;
    QTest::newRow("Cairo to Alexandria, refunded") << u"BK-1006"_s;
    QTest::newRow("Cairo to Alexandria, cancelled") << u"BK-1008"_s;
}

// A sample booking's places, stands, times and operator are those of its
// trip: the Arabic UI names a place by its id, so an id of another place
// leaves the English name on screen, and the details would name a bus that
// never runs that road.
void TestDemoService::sampleBookingsAgreeWithTheirTrips()
{
    QFETCH(QString, bookingId);
    const Headers english = {{"Authorization", "Bearer "_ba + RequestRoadEndpoints::demoToken}};
    // The token header is added to both language headers, since the list of bookings belongs to a
    // signed-in passenger. The English request sends the token alone and relies on English being
    // the default.
    Headers arabic = languageHeaders("ar");
    arabic.append(english.first());
    // Finds the booking in a reply and returns a copy. A copy is needed because both the reply and
    // the array taken from it are temporaries. Null comes back when the booking is not there,
    // which the callers check with is_object().
    const auto bookingIn = [&bookingId](const Json &list) {
        for (const Json &booking : list.value("data", Json::array())) {
            if (text(booking.value("booking_id", Json())) == bookingId)
                return booking;
        }
        return Json();
    };
    const Json booking = bookingIn(fetch(u"passangers/tickets"_s, english).json());
    QVERIFY2(booking.is_object(), "the sample passenger has the booking");

    const Json trip = BookingEndpoints::sampleTrip(text(booking["subtrip_id"]));
    QVERIFY2(trip.is_object(), booking["subtrip_id"].dump().c_str());
    // Ids are compared as well as names: a right name with a wrong id would look correct in
    // English and go wrong in Arabic.
    QCOMPARE(text(booking["pick_location_id"]), text(trip["pick_location_id"]));
    QCOMPARE(text(booking["drop_location_id"]), text(trip["drop_location_id"]));
    QCOMPARE(text(booking["company_name"]), text(trip["company_name"]));
    QCOMPARE(text(booking["startime"]), text(trip["start_time"]));
    QCOMPARE(text(booking["endtime"]), text(trip["end_time"]));
    const Json &places = SampleData::json(u"locations.json"_s);
    const Json &stands = SampleData::json(u"stands.json"_s);
    // The two ends of the journey have the same fields with a different prefix, so the keys are
    // put together: "pick" gives "pick_location_id", "pick_stand_name" and so on.
    for (const char *end : {"pick", "drop"}) {
        const std::string side(end);
        const Json *place = findById(places, text(booking[side + "_location_id"]).toStdString().c_str());
        QVERIFY2(place, end);
        QCOMPARE(text(booking[side + "_location_name"]), text((*place)["name"]));
        const QString standId = text(booking[side + "_stand_id"]);
        const Json *stand = findById(stands, standId.toStdString().c_str());
        QVERIFY2(stand, end);
        QCOMPARE(text(booking[side + "_stand_name"]), text((*stand)["name"]));
        // Stops are kept per subtrip in two lists. Boarding points belong to the "pick" end and
        // dropping points to the "drop" end; a stand in the wrong list is not found, and the time
        // below stays empty.
        const Json &points = SampleData::json(u"stand_points.json"_s)[text(booking["subtrip_id"]).toStdString()]
                                                                     [side == "pick" ? "boardings" : "droppings"];
        QString time;
        for (const Json &point : points) {
            if (text(point["stand_id"]) == standId)
                time = text(point["time"]);
        }
        QVERIFY2(!time.isEmpty(), "the trip stops at the stand");
        // The booking repeats the time at which the bus calls at that stand, so changing a stop's
        // time in one sample file means changing it in the other.
        QCOMPARE(text(booking[side + "_stand_time"]), time);
    }

    // In Arabic every one of those names is the Arabic one, and so are the
    // bus's facilities.
    const Json inArabic = bookingIn(fetch(u"passangers/tickets"_s, arabic).json());
    QVERIFY(inArabic.is_object());
    for (const char *key : {"pick_location_name", "drop_location_name", "pick_stand_name", "drop_stand_name",
                            "company_name", "facility"})
        QVERIFY2(hasArabic(text(inArabic[key])), (std::string(key) + ": " + inArabic[key].dump()).c_str());
}

// --- Bad requests --------------------------------------------------------------

namespace {

// The first sample trip and the first day from today it runs on.
QPair<QString, QString> sampleTripAndDay()
{
    const Json &trips = SampleData::json(u"trips.json"_s);
    const Json &trip = trips.at(0);
    const QString subtrip = QString::fromStdString(trip.value("subtrip_id", std::string()));
    // Worked out at run time, because a fixed date would sooner or later lie in the past. The
    // search begins with tomorrow, and the first sample trip must have a day it runs on.
    QDate day = QDate::currentDate().addDays(1);
    while (!BookingEndpoints::runsOn(trip, day))
        day = day.addDays(1);
    return {subtrip, day.toString(u"yyyy-MM-dd"_s)};
}

// For example, nested(3) is "[[[]]]". The text is valid JSON, so what gets it refused is its depth
// or its being a list, not its syntax.
QByteArray nested(int levels)
{
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

// Builds a form with a single field. The boundary has to be the same as in the Content-Type
// header; each part starts with "--" and the boundary, and the last one is closed with "--" after
// it.
QByteArray multipart(const QByteArray &boundary, const QByteArray &name, const QByteArray &value)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value
        + "\r\n--" + boundary + "--\r\n";
}

} // namespace

// Each row is one bad request and the status it must get. As a rule of the rows, 422 is for input
// that is malformed or contradicts itself, 404 for a well-formed id that is not known, 413 for a
// body over the limit, and 415 for JSON where a form is required.
void TestDemoService::badRequestsAreRefusedAndTheServiceGoesOn_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // The booking service's own envelope; the stand-ins for other services answer in their own form.
    QTest::addColumn<bool>("envelope");

    const auto sample = sampleTripAndDay();
    const QString subtrip = sample.first;
    const QString day = sample.second;
    const QByteArray json = "application/json";
    const QByteArray form = "application/x-www-form-urlencoded";
    // 100000 levels make 200000 bytes. That has to stay below maxBodyBytes, or the rows that use
    // it would get 413 for the size instead of 422 for the content.
    const QByteArray deep = nested(100000);
    // Breaks off after a comma, like a body cut short on the way.
    const QByteArray notJson = "{\"pick_location_id\": 1,";
    // Puts the argument into the JSON as it is, so the caller brings its own quotes:
    // seats(R"("999")") sends the text "999", and seats(R"(["1","2"])") sends a list. Trip and day
    // are valid, which leaves the seats as the reason for the refusal.
    const auto seats = [&](const char *names) {
        return QByteArray(R"({"subtrip_id":")") + subtrip.toUtf8() + R"(","journey_date":")" + day.toUtf8()
            + R"(","seat_names":)" + names + "}";
    };
    // A payment for seat 1 that is complete in itself; "extra" is added before the closing brace
    // and must begin with a comma or be empty. The added field is what makes the request bad.
    const auto payment = [&](const char *extra) {
        return QByteArray(R"({"subtrip_id":")") + subtrip.toUtf8() + R"(","trip_id":"1","journeyDate":")"
            + day.toUtf8() + R"(","seatnumbers":"1")" + extra + "}";
    };

    // Trip search.
    QTest::newRow("search: not JSON") << u"POST"_s << u"triplist"_s << json << notJson << 422 << true;
    QTest::newRow("search: a list") << u"POST"_s << u"triplist"_s << json << "[1,2]"_ba << 422 << true;
    QTest::newRow("search: wrong types") << u"POST"_s << u"triplist"_s << json
                                         << R"({"pick_location_id":{},"drop_location_id":[1],"journeydate":7})"_ba
                                         << 422 << true;
    QTest::newRow("search: no date") << u"POST"_s << u"triplist"_s << json
                                     << R"({"pick_location_id":"1","drop_location_id":"2"})"_ba << 422 << true;
    QTest::newRow("search: nested") << u"POST"_s << u"triplist"_s << json << deep << 422 << true;
    // One byte above the limit, the smallest body that has to be refused for its size.
    QTest::newRow("search: huge") << u"POST"_s << u"triplist"_s << json
                                  << QByteArray(DemoBookingService::maxBodyBytes + 1, ' ') << 413 << true;
    // Seat plans and points.
    QTest::newRow("seat plan: no date") << u"GET"_s << u"tickets/seatnew/"_s + subtrip << json << QByteArray()
                                        << 422 << true;
    // Has the shape of a date but no such month or day, so checking the pattern alone would let it
    // through.
    QTest::newRow("seat plan: bad date") << u"GET"_s << u"tickets/seatnew/"_s + subtrip + u"/2030-13-45"_s << json
                                         << QByteArray() << 422 << true;
    QTest::newRow("seat plan: unknown trip") << u"GET"_s << u"tickets/seatnew/999999/"_s + day << json
                                             << QByteArray() << 404 << true;
    QTest::newRow("boardings: unknown trip") << u"GET"_s << u"triplist/boardings/999999"_s << json << QByteArray()
                                             << 404 << true;
    // Seat check and payment sessions.
    QTest::newRow("seats: not JSON") << u"POST"_s << u"tickets/checkseats/client"_s << json << notJson << 422
                                     << true;
    QTest::newRow("seats: nested") << u"POST"_s << u"tickets/checkseats/client"_s << json << deep << 422 << true;
    QTest::newRow("seats: no trip") << u"POST"_s << u"tickets/checkseats/client"_s << json
                                    << R"({"seat_names":"1","journey_date":"2030-01-01"})"_ba << 422 << true;
    QTest::newRow("seats: unknown seat") << u"POST"_s << u"tickets/checkseats/client"_s << json << seats(R"("999")")
                                         << 422 << true;
    // Seats beyond the plan spoil the whole request: it is not cut down to the seats that exist.
    QTest::newRow("seats: seat beyond the plan") << u"POST"_s << u"tickets/checkseats/client"_s << json
                                                 << seats(R"("1,41,42")") << 422 << true;
    QTest::newRow("seats: seat zero") << u"POST"_s << u"tickets/checkseats/client"_s << json << seats(R"("0")")
                                      << 422 << true;
    QTest::newRow("seats: a list of seats") << u"POST"_s << u"tickets/checkseats/client"_s << json
                                            << seats(R"(["1","2"])") << 422 << true;
    QTest::newRow("seats: no seat") << u"POST"_s << u"tickets/checkseats/client"_s << json << seats(R"("")") << 422
                                    << true;
    QTest::newRow("seats: unknown trip") << u"POST"_s << u"tickets/checkseats/client"_s << json
                                         << R"({"subtrip_id":"999999","journey_date":"2030-01-01","seat_names":"1"})"_ba
                                         << 404 << true;
    QTest::newRow("payment: amount of a wrong type") << u"POST"_s << u"tickets/payment-process"_s << json
                                                     << payment(R"(,"grandtotal":{"a":1})") << 422 << true;
    // The body names one seat and claims five; the two must agree.
    QTest::newRow("payment: count beside the seats") << u"POST"_s << u"tickets/payment-process"_s << json
                                                     << payment(R"(,"totalseat":"5")") << 422 << true;
    QTest::newRow("payment: negative discount") << u"POST"_s << u"tickets/payment-process"_s << json
                                                << payment(R"(,"discount":"-50")") << 422 << true;
    // The same body is enough for a one-way payment. Here it is refused because it says nothing of
    // a journey back.
    QTest::newRow("return payment: no way back") << u"POST"_s << u"tickets/round-trip-payment-process"_s << json
                                                 << payment("") << 422 << true;
    QTest::newRow("confirmation: unknown session") << u"POST"_s << u"tickets/payment-sucess-static"_s << json
                                                   << R"({"session_id":"nope","order_id":7})"_ba << 404 << true;
    QTest::newRow("confirmation: a list") << u"POST"_s << u"tickets/payment-sucess-static"_s << json << "[]"_ba
                                          << 422 << true;
    QTest::newRow("pay later: no booking") << u"POST"_s << u"tickets/laterpay"_s << json << "{}"_ba << 422 << true;
    QTest::newRow("pay later: not JSON") << u"POST"_s << u"tickets/laterpay"_s << json << notJson << 422 << true;
    // Accounts.
    QTest::newRow("sign-in: not JSON") << u"POST"_s << u"passangers/login"_s << json << notJson << 422 << true;
    QTest::newRow("sign-in: wrong types") << u"POST"_s << u"passangers/login"_s << json
                                          << R"({"userid":5,"password":["x"],"type":{}})"_ba << 422 << true;
    QTest::newRow("sign-in: nested") << u"POST"_s << u"passangers/login"_s << json << deep << 422 << true;
    QTest::newRow("sign-up: no fields") << u"POST"_s << u"passangers/signup"_s << json << "{}"_ba << 422 << true;
    QTest::newRow("sign-up: wrong types") << u"POST"_s << u"passangers/signup"_s << json
                                          << R"({"login_email":[],"login_mobile":1,"password":null})"_ba << 422
                                          << true;
    QTest::newRow("profile: not JSON") << u"POST"_s << u"passangers/profileinfo"_s << json << notJson << 422
                                       << true;
    QTest::newRow("device: wrong type") << u"POST"_s << u"passangers/devices/register"_s << json
                                        << R"({"device_token":{"a":1}})"_ba << 422 << true;
    QTest::newRow("deletion: no reason") << u"POST"_s << u"passangers/delete/"_s + QLatin1StringView(AccountStore::demoUserId)
                                         << json << R"({"reason_id":"x"})"_ba << 422 << true;
    QTest::newRow("password: not a form") << u"POST"_s << u"passangers/password"_s << json << "{}"_ba << 422 << true;
    QTest::newRow("photo: not a form") << u"POST"_s << u"passangers/picupload"_s << json << "{}"_ba << 422 << true;
    // The form itself is correct, with a matching boundary and an "image" field, so the refusal
    // has to come from looking at the content.
    QTest::newRow("photo: not an image") << u"POST"_s << u"passangers/picupload"_s
                                         << "multipart/form-data; boundary=XyZ"_ba << multipart("XyZ", "image", "text")
                                         << 422 << true;
    QTest::newRow("recovery: JSON for a form") << u"POST"_s << u"website/emails/check/email/pass"_s << json
                                               << R"({"email":"a@b.c"})"_ba << 415 << true;
    QTest::newRow("recovery: no e-mail") << u"POST"_s << u"website/emails/check/email/pass"_s << form << "x=1"_ba
                                         << 422 << true;
    QTest::newRow("inquiry: JSON for a form") << u"POST"_s << u"inquiries/create"_s << json << "{}"_ba << 415
                                              << true;
    QTest::newRow("cancellation: not a form") << u"POST"_s << u"passangers/tickets/cancel"_s << json << "{}"_ba
                                              << 422 << true;
    // The card gateway's own API.
    QTest::newRow("gateway: not JSON") << u"POST"_s << u"/gateway/checkout/session"_s << json << notJson << 422
                                       << false;
    QTest::newRow("gateway: nested") << u"POST"_s << u"/gateway/checkout/session"_s << json << deep << 422 << false;
    QTest::newRow("gateway: amount as text") << u"POST"_s << u"/gateway/checkout/session"_s << json
                                             << R"({"amount":"100","currency":"EGP"})"_ba << 422 << false;
    // A session id of the wrong type is treated like an unknown one: 404 rather than 422.
    QTest::newRow("gateway: unknown session") << u"POST"_s << u"/gateway/card/pay"_s << json
                                              << R"({"sessionId":["x"]})"_ba << 404 << false;
}

void TestDemoService::badRequestsAreRefusedAndTheServiceGoesOn()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(bool, envelope);

    Headers headers = {{"Content-Type", contentType}, {"Accept", "application/json"}};
    // The gateway expects Basic authentication, key and password joined by a colon and encoded in
    // Base64. The other endpoints take the sample passenger's token, so that a request is judged
    // by its content instead of being turned away for lack of a session.
    if (path.startsWith(u'/'))
        headers.append({"Authorization", "Basic " + (QByteArray(FakeCardGateway::samplePublicKey) + ':' + FakeCardGateway::samplePassword).toBase64()});
    else
        headers.append({"Authorization", "Bearer "_ba + RequestRoadEndpoints::demoToken});
    // The origin ends in a slash, so the path's own is dropped to avoid a double one.
    const QUrl url = path.startsWith(u'/') ? QUrl(m_service.origin() + path.mid(1)) : api(path);
    // From here to the end of the test a warning with this text fails the row. The refusal has to
    // come from a proper check of the input, not from a read that went wrong and was reported on
    // the side.
    QTest::failOnWarning(QRegularExpression(u"could not read"_s));
    const Answer answer = waitForAnswer(send(method, url, headers, body));

    QVERIFY(answer.finished);
    QCOMPARE(answer.status, status);
    QVERIFY2(answer.contentType.startsWith("application/json"), answer.contentType.constData());
    const Json reply = answer.json();
    // The message shows just the first 200 bytes, enough to recognise the reply without flooding
    // the log.
    QVERIFY2(reply.is_object(), answer.body.left(200).constData());
    if (envelope) {
        QVERIFY(reply.value("status", Json()) != Json("success"));
        // The status in the envelope must repeat the HTTP status, as clients may look at either.
        QVERIFY2(reply.value("response", Json()) == Json(status), answer.body.left(200).constData());
        QVERIFY(!text(reply.value("message", Json())).trimmed().isEmpty());
    }

    // The next request is served as ever.
    const Answer next = fetch(u"website/settings"_s);
    QCOMPARE(next.status, 200);
    QVERIFY(next.json().value("status", Json()) == Json("success"));
}

// --- Scripted replies ----------------------------------------------------------

void TestDemoService::pathMatching_data()
{
    // The patterns follow two rules. One without a slash at the end has to equal the whole path,
    // query included. One with a slash takes any path that goes on after it, and what follows, up
    // to the query, is the id.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QString>("id");

    QTest::newRow("exact") << u"countries"_s << u"countries"_s << true << QString();
    QTest::newRow("exact, extra query") << u"countries"_s << u"countries?page=2"_s << false << QString();
    QTest::newRow("exact, longer path") << u"countries"_s << u"countries/1"_s << false << QString();
    QTest::newRow("exact with its query") << u"localize/strings?app=true"_s << u"localize/strings?app=true"_s
                                          << true << QString();
    QTest::newRow("query missing") << u"localize/strings?app=true"_s << u"localize/strings"_s << false
                                   << QString();
    QTest::newRow("one letter apart") << u"website/settings"_s << u"website/seetings"_s << false << QString();
    QTest::newRow("prefix with id") << u"triplist/boardings/"_s << u"triplist/boardings/17"_s << true << u"17"_s;
    // For a prefix the query does not count and is not part of the id: "42?limit=50&offset=0"
    // gives "42". An exact pattern would not match with a query it does not name.
    QTest::newRow("prefix with id and query") << u"notifications/user/"_s
                                              << u"notifications/user/42?limit=50&offset=0"_s << true << u"42"_s;
    // The id runs on across further slashes, which is how a trip and a date fit into one id.
    QTest::newRow("prefix with a two-part id") << u"tickets/seatnew/"_s << u"tickets/seatnew/17/2025-03-14"_s
                                               << true << u"17/2025-03-14"_s;
    // A prefix needs something after it; an empty id is no match.
    QTest::newRow("prefix without id") << u"triplist/boardings/"_s << u"triplist/boardings/"_s << false
                                       << QString();
    QTest::newRow("prefix without its slash") << u"triplist/boardings/"_s << u"triplist/boardings"_s << false
                                              << QString();
    QTest::newRow("other prefix") << u"triplist/droppings/"_s << u"triplist/boardings/17"_s << false << QString();
}

void TestDemoService::pathMatching()
{
    QFETCH(QString, pattern);
    QFETCH(QString, path);
    QFETCH(bool, matches);
    QFETCH(QString, id);

    // The marker shows whether the function wrote to the id at all. An exact match has to set it
    // to empty: were it left alone, "untouched" would be compared with "" and fail. After a
    // mismatch the id is not looked at.
    QString foundId = u"untouched"_s;
    QCOMPARE(EndpointTable::matches(pattern, path, &foundId), matches);
    if (matches)
        QCOMPARE(foundId, id);
}

void TestDemoService::scriptedReplyConstructors_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<ScriptedReply::Kind>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");

    const Json envelope = ServiceEnvelope::failure(422, u"The seat is no longer available"_s);
    const QByteArray envelopeText = QByteArray::fromStdString(envelope.dump());

    QTest::newRow("json") << ScriptedReply::json(422, envelope) << ScriptedReply::Kind::Reply << 422
                          << "application/json"_ba << envelopeText;
    // The reply must keep "12.0" as it is and "b" before "a". Parsing into a sorted document or
    // writing the number as 12 would change what the client gets.
    QTest::newRow("json keeps reals and key order")
        << ScriptedReply::json(200, Json{{"b", 12.0}, {"a", 12}}) << ScriptedReply::Kind::Reply << 200
        << "application/json"_ba << R"({"b":12.0,"a":12})"_ba;
    QTest::newRow("raw") << ScriptedReply::raw(201, "203.0.113.9", "text/plain") << ScriptedReply::Kind::Reply
                         << 201 << "text/plain"_ba << "203.0.113.9"_ba;
    QTest::newRow("empty") << ScriptedReply::empty(200) << ScriptedReply::Kind::Reply << 200
                           << "application/json"_ba << QByteArray();
    // Half the bytes, rounded down: 81 bytes leave 40. An object cut there has lost its closing
    // brace and cannot be parsed.
    QTest::newRow("truncated") << ScriptedReply::truncated(200, envelope) << ScriptedReply::Kind::Reply << 200
                               << "application/json"_ba << envelopeText.left(envelopeText.size() / 2);
    // Nothing is sent for this kind or the next; the status and content type are just the defaults
    // of the type.
    QTest::newRow("dropped") << ScriptedReply::dropped() << ScriptedReply::Kind::DropConnection << 200
                             << "application/json"_ba << QByteArray();
    QTest::newRow("silent") << ScriptedReply::silent() << ScriptedReply::Kind::NoAnswer << 200
                            << "application/json"_ba << QByteArray();
}

void TestDemoService::scriptedReplyConstructors()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(ScriptedReply::Kind, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);

    QCOMPARE(reply.kind, kind);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.contentType, contentType);
    QCOMPARE(reply.body, body);
    QCOMPARE(reply.delayMs, 0);
    // -1 means no limit: the script answers until it is cleared.
    QCOMPARE(reply.times, -1);

    // The two calls return changed copies, so they can be chained. The last comparison below makes
    // sure that the original reply keeps its own values.
    const ScriptedReply changed = reply.withDelay(250).withTimes(2);
    QCOMPARE(changed.delayMs, 250);
    QCOMPARE(changed.times, 2);
    QCOMPARE(changed.kind, kind);
    QCOMPARE(changed.status, status);
    QCOMPARE(changed.body, body);
    QCOMPARE(reply.delayMs, 0);
}

void TestDemoService::htmlReplyIsAnErrorPage_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("bad gateway") << 502;
    QTest::newRow("service unavailable") << 503;
    QTest::newRow("not found") << 404;
}

void TestDemoService::htmlReplyIsAnErrorPage()
{
    QFETCH(int, status);

    const ScriptedReply reply = ScriptedReply::html(status);
    QCOMPARE(reply.kind, ScriptedReply::Kind::Reply);
    QCOMPARE(reply.status, status);
    QVERIFY(reply.contentType.startsWith("text/html"));
    QVERIFY(reply.body.startsWith("<!DOCTYPE html>"));
    // The title starts with the status number, so the page can be told apart from that of another
    // status.
    QVERIFY(reply.body.contains("<title>" + QByteArray::number(status)));
    QVERIFY(reply.body.trimmed().endsWith("</html>"));
}

void TestDemoService::scriptedReplies_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("scriptPath");
    QTest::addColumn<QString>("requestPath");
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<int>("transferTimeoutMs");
    QTest::addColumn<int>("status"); // 0: no HTTP answer, transportError instead
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QNetworkReply::NetworkError>("transportError");

    // The bodies are built once and used for both the scripted reply and the expected bytes, so
    // each row checks that the service passes a body on unchanged.
    const auto failure = ServiceEnvelope::failure(500, u"Internal server error"_s);
    const auto noCountries = ServiceEnvelope::success(Json::array(), u"No countries"_s);
    const auto texts = ServiceEnvelope::success(Json{{"en", {{"key_no_internet", "Offline"}}}}, u"ok"_s);
    const auto locations = ServiceEnvelope::success(Json::array({{{"id", "1"}, {"name", "Cairo"}}}), u"ok"_s);
    const auto dump = [](const Json &json) { return QByteArray::fromStdString(json.dump()); };
    const auto none = QNetworkReply::NoError;
    const auto json = "application/json"_ba;

    // In each row the two numbers after the reply are the client's time-out in ms and the expected
    // status: "0" and "500" here mean no time-out and a 500.
    QTest::newRow("error envelope in place of the settings")
        << u"GET"_s << u"website/seetings"_s << u"website/seetings"_s << ScriptedReply::json(500, failure) << 0
        << 500 << json << dump(failure) << none;
    QTest::newRow("success envelope in place of the countries")
        << u"GET"_s << u"countries"_s << u"countries"_s << ScriptedReply::json(200, noCountries) << 0 << 200
        << json << dump(noCountries) << none;
    QTest::newRow("query belongs to the path")
        << u"GET"_s << u"localize/strings?app=true"_s << u"localize/strings?app=true"_s
        << ScriptedReply::json(200, texts) << 0 << 200 << json << dump(texts) << none;
    QTest::newRow("endpoint without a built-in handler")
        << u"POST"_s << u"passangers/login"_s << u"passangers/login"_s
        << ScriptedReply::raw(201, "created", "text/plain; charset=utf-8") << 0 << 201
        << "text/plain; charset=utf-8"_ba << "created"_ba << none;
    // The script is for the prefix, the request has an id after it, and the record is later looked
    // up by the path that was requested, not by the script's.
    QTest::newRow("prefix takes any id")
        << u"POST"_s << u"tickets/deleteHoldSeat/"_s << u"tickets/deleteHoldSeat/BK-20250314-7"_s
        << ScriptedReply::json(200, noCountries) << 0 << 200 << json << dump(noCountries) << none;
    QTest::newRow("html error page") << u"GET"_s << u"website/seetings"_s << u"website/seetings"_s
                                     << ScriptedReply::html(502) << 0 << 502 << "text/html; charset=utf-8"_ba
                                     << ScriptedReply::html(502).body << none;
    QTest::newRow("empty body") << u"GET"_s << u"countries"_s << u"countries"_s << ScriptedReply::empty(200) << 0
                                << 200 << json << QByteArray() << none;
    // An error status with an empty body still counts as an HTTP answer: status and content type
    // arrive, and no transport error is expected.
    QTest::newRow("empty body, error status") << u"GET"_s << u"locations"_s << u"locations"_s
                                              << ScriptedReply::empty(503) << 0 << 503 << json << QByteArray()
                                              << none;
    QTest::newRow("truncated JSON") << u"GET"_s << u"locations"_s << u"locations"_s
                                    << ScriptedReply::truncated(200, locations) << 0 << 200 << json
                                    << dump(locations).left(dump(locations).size() / 2) << none;
    // No client time-out is set, so the 150 ms only put the answer off and do not change it.
    QTest::newRow("delayed") << u"GET"_s << u"countries"_s << u"countries"_s
                             << ScriptedReply::json(200, noCountries).withDelay(150) << 0 << 200 << json
                             << dump(noCountries) << none;
    // Both time-outs run on this thread, so the client's shorter one always fires first.
    QTest::newRow("delayed beyond the client's time-out")
        << u"GET"_s << u"countries"_s << u"countries"_s << ScriptedReply::json(200, noCountries).withDelay(3000)
        << 200 << 0 << QByteArray() << QByteArray() << QNetworkReply::OperationCanceledError;
    // Dropped for both POST and GET, because a network client may treat the two differently when
    // the connection ends without an answer.
    QTest::newRow("dropped POST") << u"POST"_s << u"passangers/login"_s << u"passangers/login"_s
                                  << ScriptedReply::dropped() << 0 << 0 << QByteArray() << QByteArray()
                                  << QNetworkReply::RemoteHostClosedError;
    QTest::newRow("dropped GET") << u"GET"_s << u"countries"_s << u"countries"_s << ScriptedReply::dropped() << 0
                                 << 0 << QByteArray() << QByteArray() << QNetworkReply::RemoteHostClosedError;
    QTest::newRow("dropped after a delay")
        << u"GET"_s << u"locations"_s << u"locations"_s << ScriptedReply::dropped().withDelay(100) << 0 << 0
        << QByteArray() << QByteArray() << QNetworkReply::RemoteHostClosedError;
    // The client gives up at its transfer time-out; no answer comes before it.
    QTest::newRow("silent") << u"GET"_s << u"countries"_s << u"countries"_s << ScriptedReply::silent() << 300 << 0
                            << QByteArray() << QByteArray() << QNetworkReply::OperationCanceledError;
}

void TestDemoService::scriptedReplies()
{
    QFETCH(QString, method);
    QFETCH(QString, scriptPath);
    QFETCH(QString, requestPath);
    QFETCH(ScriptedReply, reply);
    QFETCH(int, transferTimeoutMs);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QNetworkReply::NetworkError, transportError);

    // Added before the request is sent. The script is removed by init ahead of the next row.
    m_service.script(method, scriptPath, reply);
    const QByteArray sent = method == u"GET" ? QByteArray() : R"({"email":"mona@example.com"})"_ba;
    const Answer answer =
        waitForAnswer(send(method, api(requestPath), languageHeaders("en"), sent, transferTimeoutMs));

    QVERIFY(answer.finished);
    QCOMPARE(answer.status, status);
    // Without an HTTP answer there is no content to compare, and the kind of failure is what
    // counts. With one, the error is left alone, since QNetworkReply also reports one for a 4xx or
    // 5xx status.
    if (status == 0) {
        QCOMPARE(answer.error, transportError);
    } else {
        QCOMPARE(answer.contentType, contentType);
        QCOMPARE(answer.body, body);
    }
    // A request is recorded even when its answer is dropped or never comes, so a test can still
    // see what the client sent.
    const auto recorded = m_service.lastRequest(requestPath, method);
    QVERIFY(recorded.has_value());
    QCOMPARE(recorded->body, sent);
}

// Each request comes close to the script without matching it: another method, another spelling, a
// longer query, or a prefix with nothing after it.
void TestDemoService::scriptsKeepToTheirMethodAndPath_data()
{
    QTest::addColumn<QString>("scriptMethod");
    QTest::addColumn<QString>("scriptPath");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");

    QTest::newRow("other method") << u"POST"_s << u"countries"_s << u"GET"_s << u"countries"_s;
    QTest::newRow("other spelling") << u"GET"_s << u"website/seetings"_s << u"GET"_s << u"website/settings"_s;
    QTest::newRow("other query") << u"GET"_s << u"localize/strings?app=true"_s << u"GET"_s
                                 << u"localize/strings?app=true&v=2"_s;
    QTest::newRow("prefix without an id") << u"GET"_s << u"triplist/boardings/"_s << u"GET"_s
                                          << u"triplist/boardings/"_s;
}

void TestDemoService::scriptsKeepToTheirMethodAndPath()
{
    QFETCH(QString, scriptMethod);
    QFETCH(QString, scriptPath);
    QFETCH(QString, method);
    QFETCH(QString, path);

    // Status and text are unlike what the built-in endpoints give, so either of them in the answer
    // shows that the script was used by mistake.
    m_service.script(scriptMethod, scriptPath, ScriptedReply::raw(418, "scripted", "text/plain"));
    const Answer answer = waitForAnswer(send(method, api(path), languageHeaders("en")));
    QVERIFY(answer.finished);
    // What the service answers instead is not this test's concern, but it has to answer.
    QVERIFY(answer.status != 0);
    QVERIFY(answer.status != 418);
    QVERIFY(answer.body != "scripted");
}

void TestDemoService::scriptRunsOutAfterItsTimes_data()
{
    QTest::addColumn<int>("times");
    QTest::newRow("once") << 1;
    QTest::newRow("twice") << 2;
    QTest::newRow("three times") << 3;
}

void TestDemoService::scriptRunsOutAfterItsTimes()
{
    QFETCH(int, times);

    m_service.script(u"GET"_s, u"countries"_s,
                     ScriptedReply::json(503, ServiceEnvelope::failure(503, u"Maintenance"_s)).withTimes(times));
    // The first requests, as many as the script's count, get the scripted reply.
    for (int i = 0; i < times; ++i) {
        const Answer answer = fetch(u"countries"_s);
        QCOMPARE(answer.status, 503);
        QCOMPARE(text(answer.json()["message"]), u"Maintenance"_s);
    }
    // Asked twice more, to see that the built-in endpoint is back to stay.
    for (int i = 0; i < 2; ++i) {
        const Answer answer = fetch(u"countries"_s);
        QCOMPARE(answer.status, 200);
        QCOMPARE(text(answer.json()["status"]), u"success"_s);
        QVERIFY(!answer.json()["data"].empty());
    }
    // Scripted and built-in answers are recorded alike: a script for 3 times gives 3 + 2 = 5
    // requests.
    QCOMPARE(m_service.requestsTo(u"countries"_s).size(), times + 2);
}

void TestDemoService::scriptsAnswerInTheOrderAdded()
{
    // The oldest script with turns left answers. The first two have one turn each and are used up
    // by the first two requests; the third has no count and takes all that follow.
    m_service.script(u"GET"_s, u"locations"_s, ScriptedReply::raw(200, "first", "text/plain").withTimes(1));
    m_service.script(u"GET"_s, u"locations"_s, ScriptedReply::raw(200, "second", "text/plain").withTimes(1));
    m_service.script(u"GET"_s, u"locations"_s, ScriptedReply::raw(200, "from now on", "text/plain"));

    QCOMPARE(fetch(u"locations"_s).body, "first");
    QCOMPARE(fetch(u"locations"_s).body, "second");
    QCOMPARE(fetch(u"locations"_s).body, "from now on");
    QCOMPARE(fetch(u"locations"_s).body, "from now on");

    m_service.clearScripts();
    const Answer builtIn = fetch(u"locations"_s);
    QCOMPARE(builtIn.status, 200);
    QCOMPARE(text(builtIn.json()["status"]), u"success"_s);
}

void TestDemoService::silentRequestEndsWithTheService()
{
    // On the heap, because the test destroys it while a request is still open. The shared service
    // could not be used for that.
    auto service = std::make_unique<DemoBookingService>();
    QVERIFY(service->listen());
    service->script(u"POST"_s, u"tickets/payment-process"_s, ScriptedReply::silent());
    QSignalSpy recorded(service.get(), &DemoBookingService::requestRecorded);

    std::unique_ptr<QNetworkReply> reply(send(u"POST"_s, QUrl(service->apiBase() + u"tickets/payment-process"_s),
                                              languageHeaders("en"), R"({"booking_id":"BK-1001"})"_ba));
    // The request has to have arrived before the service goes. Otherwise the client would find no
    // one to connect to, and the test would say nothing about a request left waiting.
    QVERIFY(recorded.wait(waitMs));
    QVERIFY(!reply->isFinished());

    service.reset();
    // Hands the reply over with release(), because waitForAnswer deletes it; keeping it here as
    // well would delete it twice.
    const Answer answer = waitForAnswer(reply.release());
    QVERIFY(answer.finished);
    QCOMPARE(answer.status, 0);
    // The connection closes under the client; whether it then tries a new
    // one, which is refused, is the client's affair.
    QVERIFY2(answer.error == QNetworkReply::RemoteHostClosedError
                 || answer.error == QNetworkReply::ConnectionRefusedError,
             QTest::toString(answer.error));
}

// --- Recording -----------------------------------------------------------------

void TestDemoService::recordsWhatTheClientSent_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<QByteArray>("body");

    // This token is made for the test and need not be accepted: the test asks for some answer and
    // looks at the record, whatever the status.
    Headers withToken = {{"content-type", "application/json"},
                         {"accept", "application/json"},
                         {"Authorization", "Bearer 41|q8ZkT2mV"},
                         {"Accept-Language", "ar"},
                         {"Language", "ar"}};

    QTest::newRow("GET with the plain header set")
        << u"GET"_s << u"localize/strings?app=true"_s << languageHeaders("ar") << QByteArray();
    QTest::newRow("JSON POST with the session token")
        << u"POST"_s << u"tickets/checkseats/client"_s << withToken
        << R"({"trip_id":"311","seat_numbers":"A1,A2","total":"450.0"})"_ba;
    QTest::newRow("JSON POST with Arabic text")
        << u"POST"_s << u"passangers/user/language"_s << languageHeaders("ar")
        << R"({"user_id":"42","language":"ar","note":"رحلة سعيدة"})"_ba;
    // The percent signs in the body must arrive as they are; the record holds the bytes sent, not
    // the decoded form.
    QTest::newRow("form POST without the app's headers")
        << u"POST"_s << u"inquiries/create"_s
        << Headers{{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}}
        << "name=Mona%20Adel&email=mona%40example.com&message=%D8%B4%D9%83%D8%B1%D8%A7"_ba;
    QTest::newRow("id and query in the path")
        << u"GET"_s << u"notifications/user/42?limit=50&offset=0"_s << withToken << QByteArray();
    QTest::newRow("POST without a body")
        << u"POST"_s << u"tickets/deleteHoldSeat/BK-1001"_s << withToken << QByteArray();
}

void TestDemoService::recordsWhatTheClientSent()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(Headers, headers);
    QFETCH(QByteArray, body);

    const Answer answer = waitForAnswer(send(method, api(path), headers, body));
    QVERIFY(answer.finished);
    QVERIFY(answer.status != 0);

    const auto requests = m_service.requests();
    // Exactly one, which also shows that the client did not send the request a second time.
    QCOMPARE(requests.size(), 1);
    const RecordedRequest &recorded = requests.constFirst();
    QCOMPARE(recorded.method, method);
    QCOMPARE(recorded.path, path);
    QCOMPARE(recorded.body, body);

    // Starts at -1 so that index 0 counts as after it.
    qsizetype previous = -1;
    for (const auto &sentHeader : std::as_const(headers)) {
        // Looks for the exact pair, so the record must keep the spelling of the name and not put
        // it in lower case. The client adds headers of its own in between, which is why the
        // positions need only rise and not follow directly on each other.
        const qsizetype at = recorded.headers.indexOf(sentHeader);
        QVERIFY2(at >= 0, sentHeader.first.constData());
        QVERIFY2(at > previous, "headers are recorded in the order sent");
        previous = at;
        // Looking a header up ignores case, although the record keeps it: the same header is found
        // in lower case here and in upper case on the next line.
        QCOMPARE(recorded.header(sentHeader.first.toLower()), sentHeader.second);
        QVERIFY(recorded.hasHeader(sentHeader.first.toUpper()));
    }
    // A header that was not sent has an empty value; hasHeader is what tells it from one sent
    // empty.
    QVERIFY(!recorded.hasHeader("X-Not-Sent"));
    QVERIFY(recorded.header("X-Not-Sent").isEmpty());

    // Dumps are compared so that key order and the form of numbers count. A body that is no JSON
    // must come back as a discarded value instead of an exception, and an empty body is not
    // judged.
    if (recorded.header("content-type").startsWith("application/json") && !body.isEmpty())
        QCOMPARE(dumped(recorded.json()), dumped(Json::parse(body.toStdString())));
    else if (!body.isEmpty())
        QVERIFY(recorded.json().is_discarded());
}

void TestDemoService::requestsAreKeptInArrivalOrder()
{
    // The signal carries the method first and the path second, which is read by position below.
    QSignalSpy recorded(&m_service, &DemoBookingService::requestRecorded);
    fetch(u"countries"_s);
    fetch(u"locations"_s);
    // There is no such POST endpoint, so this gets a 404, yet it is recorded in its turn.
    waitForAnswer(send(u"POST"_s, api(u"countries"_s), languageHeaders("en"), "{}"_ba));

    QCOMPARE(recorded.size(), 3);
    QCOMPARE(recorded.at(2).at(0).toString(), u"POST"_s);
    QCOMPARE(recorded.at(2).at(1).toString(), u"countries"_s);

    const auto all = m_service.requests();
    QCOMPARE(all.size(), 3);
    QCOMPARE(all.at(0).path, u"countries"_s);
    QCOMPARE(all.at(1).path, u"locations"_s);
    QCOMPARE(all.at(2).path, u"countries"_s);

    QCOMPARE(m_service.requestsTo(u"countries"_s).size(), 2);
    // The method may be given in any case here. Without a method, the line above counts GET and
    // POST together.
    QCOMPARE(m_service.requestsTo(u"countries"_s, u"post"_s).size(), 1);
    // Without a method the latest request to the path wins, here the POST; naming GET finds the
    // older one behind it.
    QCOMPARE(m_service.lastRequest(u"countries"_s)->method, u"POST"_s);
    QCOMPARE(m_service.lastRequest(u"countries"_s, u"GET"_s)->method, u"GET"_s);
    QVERIFY(!m_service.lastRequest(u"triplist"_s).has_value());

    m_service.clearRequests();
    QVERIFY(m_service.requests().isEmpty());
    QVERIFY(!m_service.lastRequest(u"countries"_s).has_value());
}

// A service that is not asked to record keeps no request, however many it
// answers; one that is keeps no body it refused as too large.
void TestDemoService::requestsAreKeptOnlyWhenAskedFor()
{
    DemoBookingService quiet;
    QVERIFY(!quiet.isRecordingRequests());
    QVERIFY(quiet.listen());
    QSignalSpy told(&quiet, &DemoBookingService::requestRecorded);
    // One byte more than is allowed.
    const QByteArray tooLarge(DemoBookingService::maxBodyBytes + 1, 'x');
    for (const QByteArray &body : {QByteArray("{}"), tooLarge}) {
        const Answer answer = waitForAnswer(send(u"POST"_s, QUrl(quiet.apiBase() + u"countries"_s),
                                                 languageHeaders("en"), body));
        QVERIFY(answer.finished);
        QVERIFY(answer.status != 0);
    }
    // The too large one is refused from its headers: no handler saw it.
    QCOMPARE(told.size(), 1);
    QVERIFY(quiet.requests().isEmpty());

    // The same large body to the service that does record: it is refused too and leaves no entry.
    const Answer refused = waitForAnswer(send(u"POST"_s, api(u"countries"_s), languageHeaders("en"), tooLarge));
    QCOMPARE(refused.status, 413);
    QVERIFY(!m_service.lastRequest(u"countries"_s, u"POST"_s).has_value());
}

// Each row gives a path and how it must look in the log. A value is hidden by its name, whatever
// the case or the marks between the words, while the rest of the path stays readable. A name
// without a value has nothing to hide and stays as it is.
void TestDemoService::theConsoleShowsNoSecret_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("logged");

    QTest::newRow("no query") << u"tickets/seatnew/502/2026-01-02"_s << u"tickets/seatnew/502/2026-01-02"_s;
    QTest::newRow("nothing secret") << u"localize/strings?app=true"_s << u"localize/strings?app=true"_s;
    QTest::newRow("processor's client secret")
        << u"/stripe/v1/payment_intents/pi_12/confirm?client_secret=pi_12_secret_abc&return=1"_s
        << u"/stripe/v1/payment_intents/pi_12/confirm?client_secret=<hidden>&return=1"_s;
    QTest::newRow("approval token and payer")
        << u"/paypal/return?paymentId=PAY-1&token=EC-77XY&PayerID=QX9"_s
        << u"/paypal/return?paymentId=PAY-1&token=<hidden>&PayerID=<hidden>"_s;
    QTest::newRow("names spelt otherwise")
        << u"x?Access-Token=acc9f3&NEW_PASSWORD=pw7c1x&apiSecret=api5d2&reset_token=rst8e4"_s
        << u"x?Access-Token=<hidden>&NEW_PASSWORD=<hidden>&apiSecret=<hidden>&reset_token=<hidden>"_s;
    // The name is recognised after decoding, but the log keeps it as it was sent.
    QTest::newRow("percent-encoded name") << u"x?client%5Fsecret=cs6b9q&page=2"_s << u"x?client%5Fsecret=<hidden>&page=2"_s;
    QTest::newRow("a secret twice, a name alone") << u"x?token=tk41aa&token=tk42bb&token"_s
                                                  << u"x?token=<hidden>&token=<hidden>&token"_s;
    QTest::newRow("card fields and codes") << u"x?card_number=4242424242424242&cvc=913&otp=558812&recovery_code=4417&page=1"_s
                                           << u"x?card_number=<hidden>&cvc=<hidden>&otp=<hidden>&recovery_code=<hidden>&page=1"_s;
    QTest::newRow("pairs parted by semicolons") << u"x?page=2;token=tk77sc;Card-Number=5555444433332222"_s
                                                << u"x?page=2;token=<hidden>;Card-Number=<hidden>"_s;
}

// What the service's own binary prints for each request: its path with the
// secrets' values hidden, and none of those values anywhere on its console.
void TestDemoService::theConsoleShowsNoSecret()
{
    QFETCH(QString, path);
    QFETCH(QString, logged);
    // The function is tried on its own first; the rest of the test then checks that the running
    // program really uses it.
    QCOMPARE(DemoBookingService::loggedPath(path), logged);

    // Gives the program a database of its own, in a folder that is removed afterwards. It is
    // declared before the process, so the process object is destroyed first.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess binary;
    // Puts error output together with normal output, so that a value printed on either one is
    // found.
    binary.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray console;
    connect(&binary, &QProcess::readyRead, &binary, [&] { console += binary.readAll(); });
    // Port 0 lets the system pick a free one; the real port is then read from the line the program
    // prints at its start.
    binary.start(QString::fromUtf8(BUS_SERVICE_BINARY),
                 {u"--port"_s, u"0"_s, u"--database"_s, folder.filePath(u"service.sqlite"_s)});
    QVERIFY(binary.waitForStarted());
    static const QRegularExpression banner(u"Booking demo service at (\\S+)"_s);
    // The output may come in pieces, so the pattern is tried on all that has been gathered so far,
    // again and again, until the line is complete.
    QTRY_VERIFY_WITH_TIMEOUT(banner.match(QString::fromUtf8(console)).hasMatch(), waitMs);
    const QString origin = banner.match(QString::fromUtf8(console)).captured(1);
    // The origin ends in a slash and the base path begins with one, so one of them is dropped. A
    // row with a leading slash goes straight below the origin.
    const QUrl url(path.startsWith(u'/') ? origin + path.mid(1) : origin + DemoBookingService::apiBasePath().mid(1) + path);
    const Answer answer = waitForAnswer(send(u"GET"_s, url));
    QVERIFY(answer.status > 0);
    // The line of this request (the client may send a percent-encoded name decoded).
    QTRY_VERIFY_WITH_TIMEOUT(console.contains((u"GET "_s + logged.section(u'?', 0, 0)).toUtf8()), waitMs);
    // The marker has to show up exactly when the row expects something hidden, so a service that
    // hides too much is noticed too.
    QCOMPARE(console.contains("<hidden>"), logged.contains(u"<hidden>"_s));
    // The program is ended and its last output read before the search below, or a line still on
    // its way would be missed.
    binary.terminate();
    binary.waitForFinished();
    console += binary.readAll();

    // Each value the logged path hides is nowhere on the console.
    const QStringList sent = path.section(u'?', 1).split(u'&');
    const QStringList shown = logged.section(u'?', 1).split(u'&');
    QCOMPARE(sent.size(), shown.size());
    for (qsizetype i = 0; i < sent.size(); ++i) {
        if (!shown.at(i).endsWith(u"=<hidden>"_s))
            continue;
        const QByteArray value = sent.at(i).section(u'=', 1).toUtf8();
        // An empty value is contained in any text, so the check below could not succeed with one.
        QVERIFY(!value.isEmpty());
        QVERIFY2(!console.contains(value), console.constData());
    }
}

// A half-sent request and a connection that sends nothing are closed once
// idle for the time-out; one waiting for an answer held back is not.
void TestDemoService::idleConnectionsAreClosed()
{
    DemoBookingService service;
    // Set before listening, and short enough that the test can wait for it to pass.
    service.setIdleTimeoutMs(300);
    service.setRecordingRequests(true);
    QVERIFY(service.listen());
    service.script(u"GET"_s, u"countries"_s, ScriptedReply::silent());

    const auto connected = [&service](QTcpSocket &socket) {
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), service.port());
        // The connection is made by the system once the service listens, so this blocking wait
        // succeeds although the service itself gets no turn of the event loop meanwhile.
        return socket.waitForConnected(5000);
    };
    QTcpSocket waiting;
    QVERIFY(connected(waiting));
    waiting.write("GET " + service.apiBasePath().toLatin1() + "countries HTTP/1.1\r\nHost: localhost\r\n\r\n");
    // Waits until the whole request has been taken in. From then on the connection counts as
    // waiting for its answer, which the scripted silence never gives.
    QTRY_VERIFY_WITH_TIMEOUT(!service.requestsTo(u"countries"_s).isEmpty(), 5000);

    QTcpSocket halfSent;
    QVERIFY(connected(halfSent));
    // Breaks off inside a header's name, so the service has the start of a request but cannot
    // answer it.
    halfSent.write("POST " + service.apiBasePath().toLatin1() + "triplist HTTP/1.1\r\nHost: localhost\r\nContent-Len");
    QTcpSocket silent;
    QVERIFY(connected(silent));

    QElapsedTimer open;
    open.start();
    QTRY_COMPARE_WITH_TIMEOUT(halfSent.state(), QAbstractSocket::UnconnectedState, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, 5000);
    // Guards against closing too early. The bound is 50 ms below the time-out to leave room for
    // inexact timers.
    QVERIFY2(open.elapsed() >= 250, qPrintable(QString::number(open.elapsed())));
    // Checked last on purpose: this connection was opened before the other two, so it has been
    // quiet for longer than the time-out that closed them.
    QCOMPARE(waiting.state(), QAbstractSocket::ConnectedState);
}

void TestDemoService::aBadRequestLineIsAnswered_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("status");

    QTest::newRow("garbage") << QByteArray("GARBAGE\r\n\r\n") << 400;
    QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << 400;
    QTest::newRow("unknown method") << QByteArray("FETCH / HTTP/1.1\r\nHost: a\r\n\r\n") << 400;
    // The length is given because the data holds zero bytes; without it the text would end at the
    // first of them.
    QTest::newRow("binary") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\n", 13) << 400;
    // Has no line end at all, so the service must give up on it by its length instead of waiting
    // for more.
    QTest::newRow("a line without end") << QByteArray(9000, 'A') << 400;
    // Empty lines ahead of a request are passed over, so this one row gets a normal answer.
    QTest::newRow("a request after blank lines")
        << "\r\nGET " + DemoBookingService::apiBasePath().toLatin1() + "countries HTTP/1.1\r\nHost: a\r\n\r\n" << 200;
}

// QtHttpServer closes a connection whose first line it cannot read without
// a word; the service answers it in its envelope first.
void TestDemoService::aBadRequestLineIsAnswered()
{
    QFETCH(QByteArray, sent);
    QFETCH(int, status);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), m_service.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(sent);
    QByteArray answer;
    // Each try adds what has arrived and then looks at the whole, since the answer may come in
    // pieces. The text searched for is the end of the headers followed directly by the opening
    // brace of the body.
    QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("\r\n\r\n{"), 5000);
    QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '), answer.left(60).constData());
    const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
    if (status == 400) {
        // The comma reads what is left and then tests the state. After a 400 the service must
        // close the connection; after the good request it may stay open, so that row does not wait
        // for it.
        QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll(), socket.state() == QAbstractSocket::UnconnectedState), 5000);
        const Json envelope = Json::parse(body.toStdString(), nullptr, false);
        QCOMPARE(envelope.value("response", 0), 400);
        QCOMPARE(envelope.value("status", std::string()), std::string("error"));
    }
    // The service goes on serving.
    QCOMPARE(fetch(u"countries"_s).status, 200);
}

namespace {

// What came back on the socket until the service closed it (or 5 s passed).
QByteArray answerUntilClosed(QTcpSocket &socket)
{
    QByteArray answer;
    // Runs the event loop between tries, which both the socket and the service need. Callers check
    // the socket's state themselves, because a wait that ran out returns what had come by then.
    const bool closed = QTest::qWaitFor([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, 5000);
    // Reads once more after the close, for bytes that came in between the last read and the change
    // of state.
    return closed ? answer + socket.readAll() : answer;
}

} // namespace

// A connection's later request is looked at as its first: a line that is
// no request line gets its 400 in the envelope rather than a silent close.
void TestDemoService::aBadLineAfterARequestIsAnswered()
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), m_service.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write("GET " + DemoBookingService::apiBasePath().toLatin1() + "countries HTTP/1.1\r\nHost: a\r\n\r\n");
    QByteArray first;
    // The first answer has to be read to its last brace before going on. Anything left over would
    // stand in front of the second answer, which is expected to begin with its own status line.
    QTRY_VERIFY_WITH_TIMEOUT((first += socket.readAll()).startsWith("HTTP/1.1 200 ") && first.endsWith('}'), 5000);
    socket.write("GARBAGE\r\n\r\n");
    const QByteArray answer = answerUntilClosed(socket);
    QVERIFY2(answer.startsWith("HTTP/1.1 400 "), answer.left(60).constData());
    const Json envelope = Json::parse(answer.mid(answer.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false);
    QCOMPARE(envelope.value("response", 0), 400);
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
}

void TestDemoService::aBodyOverTheLimitIsRefusedUnread_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("sendsBody"); // 1 MiB pieces until refused
    QTest::addColumn<bool>("scripted");
    // Ends after the Host line without the empty line that closes a head, so each row can add the
    // header it is about and then close it.
    const QByteArray post = "POST " + DemoBookingService::apiBasePath().toLatin1() + "triplist HTTP/1.1\r\nHost: a\r\n";
    QTest::newRow("256 MiB announced") << post + "Content-Length: 268435456\r\n\r\n" << false << false;
    // The smallest length that is too large, to catch a limit that is off by one.
    QTest::newRow("a byte over, announced") << post + "Content-Length: "
            + QByteArray::number(DemoBookingService::maxBodyBytes + 1) + "\r\n\r\n" << false << false;
    // A script must not get round the limit: the refusal comes before the scripts are consulted.
    QTest::newRow("announced, to a scripted endpoint") << post + "Content-Length: 268435456\r\n\r\n" << false << true;
    QTest::newRow("chunked, running past the limit") << post + "Transfer-Encoding: chunked\r\n\r\n" << true << false;
    // A length that is no number is a malformed request, so 400 is expected rather than 413.
    QTest::newRow("a length it cannot read") << post + "Content-Length: lots\r\n\r\n" << false << false;
}

// A body above the limit is refused from the request's head, before a byte
// of it is read; one that runs past the limit is cut off. Either way the
// connection is closed and no handler, scripted or built in, sees it.
void TestDemoService::aBodyOverTheLimitIsRefusedUnread()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, sendsBody);
    QFETCH(bool, scripted);
    DemoBookingService service;
    service.setRecordingRequests(true);
    QVERIFY(service.listen());
    if (scripted)
        service.script(u"POST"_s, u"triplist"_s, ScriptedReply::json(200, {{"status", "success"}}));
    QSignalSpy handled(&service, &DemoBookingService::requestRecorded);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), service.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(head);
    qint64 bodySent = 0;
    if (sendsBody) {
        // One chunk: its size in hexadecimal, a line end, the data and another line end. For
        // 1048576 bytes the size is written "100000", so a piece is 6 + 2 + 1048576 + 2 = 1048586
        // bytes long.
        const QByteArray piece = QByteArray::number(1024 * 1024, 16) + "\r\n" + QByteArray(1024 * 1024, 'x') + "\r\n";
        // Four times the limit is offered; the service cuts it off first (past
        // the limit, then after draining at most twice the limit more, so that
        // the client reads the 413 rather than a reset).
        while (socket.state() == QAbstractSocket::ConnectedState && bodySent < 4 * DemoBookingService::maxBodyBytes) {
            socket.write(piece);
            bodySent += piece.size();
            // Waits until the piece is on its way or an answer has come. Without this pause the
            // pieces would pile up in the socket's buffer and the count would say nothing about
            // what the service took.
            const bool moved = QTest::qWaitFor(
                [&socket] { return socket.bytesToWrite() == 0 || socket.bytesAvailable() > 0; }, 2000);
            // Stops when nothing has moved for 2 s, or as soon as there is something to read,
            // which is the refusal.
            if (!moved || socket.bytesAvailable() > 0)
                break;
        }
    }
    const QByteArray answer = answerUntilClosed(socket);
    // Only the row with the unreadable length holds this word, so the expected status follows from
    // the head itself.
    const bool readable = !head.contains("lots");
    QVERIFY2(answer.startsWith(readable ? "HTTP/1.1 413 " : "HTTP/1.1 400 "), answer.left(60).constData());
    const Json envelope = Json::parse(answer.mid(answer.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false);
    QCOMPARE(envelope.value("response", 0), readable ? 413 : 400);
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    // Stopping short of the full amount shows that the service ended the transfer and did not wait
    // for the client to run out.
    if (sendsBody)
        QVERIFY2(bodySent < 4 * DemoBookingService::maxBodyBytes, QByteArray::number(bodySent).constData());
    // No handler may have been reached: neither the signal nor the record shows a request.
    QCOMPARE(handled.size(), 0);
    QVERIFY(service.requests().isEmpty());
}

// Bytes sent now and then keep a connection from going idle, not a request
// from arriving: its head must be in within the time it is given.
void TestDemoService::aHeadSentByteByByteEndsInTime()
{
    DemoBookingService service;
    // Far longer than the head's own time-out, so a close within this test cannot be put down to
    // idleness.
    service.setIdleTimeoutMs(5000);
    service.setHeadTimeoutMs(600);
    QVERIFY(service.listen());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), service.port());
    QVERIFY(socket.waitForConnected(5000));
    // The long header makes the head over 200 bytes. At one byte every 20 ms that takes more than
    // 4 s, while the 600 ms allowed are over after about 30 bytes.
    const QByteArray head = "GET " + DemoBookingService::apiBasePath().toLatin1()
        + "countries HTTP/1.1\r\nHost: localhost\r\nX-Slow: " + QByteArray(200, 'z') + "\r\n\r\n";
    QByteArray answer;
    // Stops as soon as the service closes the connection. Reading in each turn keeps an answer
    // that arrives while bytes are still being sent.
    for (qsizetype i = 0; i < head.size() && socket.state() == QAbstractSocket::ConnectedState; ++i) {
        socket.write(head.mid(i, 1));
        QTest::qWait(20);
        answer += socket.readAll();
    }
    answer += answerUntilClosed(socket);
    QVERIFY2(answer.startsWith("HTTP/1.1 408 "), answer.left(60).constData());
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);

    // A head sent whole, even in pieces, is answered.
    QTcpSocket prompt;
    prompt.connectToHost(QHostAddress(QHostAddress::LocalHost), service.port());
    QVERIFY(prompt.waitForConnected(5000));
    // The cut falls inside the request line. The rest follows after 50 ms, well within the time
    // for the head, so the same head that failed above is now answered.
    prompt.write(head.left(30));
    QTest::qWait(50);
    prompt.write(head.mid(30));
    QByteArray good;
    QTRY_VERIFY_WITH_TIMEOUT((good += prompt.readAll()).contains("\r\n\r\n{") && good.endsWith('}'), 5000);
    QVERIFY2(good.startsWith("HTTP/1.1 200 "), good.left(60).constData());
}

// Runs with a QCoreApplication: the tests need an event loop for the network and timers, but no
// display, and decoding the PNG into a QImage works without one. The include after it is needed
// because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestDemoService)
#include "tst_demo_service.moc"
