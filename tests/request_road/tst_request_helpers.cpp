// The pure parts of the request road: the endpoint table, the header sets,
// reply decoding, the passenger's error texts, charsets, transport failure
// descriptions, and the date, amount and form encodings of the repository.

#include "common/ApiResponseException.h"
#include "common/ApiURL.h"
#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "common/RestApiStatus.h"
#include "local_store/DBHelper.h"
#include "platform/DeploymentSettings.h"
#include "platform/KeyValueBox.h"
#include "repository/FormatException.h"
#include "repository/GenericException.h"
#include "repository/HttpClient.h"
#include "repository/HttpResponse.h"
#include "repository/Repository.h"
#include "repository/TransportException.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using HeaderList = RestApiStatus::HeaderList;

// QTest::addColumn accepts only types declared to Qt's meta-object system, and friendlyError_data
// has a column of exception pointers. The macro specialises a Qt template, so it must stay at
// global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {
// Ends in a slash, and base is joined straight onto it. It must stay above base, because constants
// in one source file are initialised from top to bottom.
const QString origin = u"https://buses.example.eg/"_s;
const QString base = origin + u"booking_service/modules/api/v1/"_s;

// The passenger's text for a lost connection: two strings joined by a full stop and a blank. Being
// a function, it reads them when a table is built and not during static initialisation.
QString noInternet()
{
    return CtmStrings::keyNoInternet() + u". "_s + CtmStrings::keyCheckInternet();
}

// What decodeBody gives, as text: the JSON dumped, or the error's message.
QString decoded(const HttpResponse &response, const QString &label)
{
    // The prefixes keep the two outcomes apart, so a JSON string that happens to hold an error
    // text cannot pass for an error. Only ApiResponseException is caught; another exception type
    // escapes and fails the test.
    try {
        return u"json "_s + QString::fromStdString(RestApiStatus::decodeBody(response, label).dump());
    } catch (const ApiResponseException &e) {
        return u"error "_s + e.message();
    }
}
} // namespace

// Calls the helpers directly with hand-made replies, errors and texts, and compares the exact
// results. Qt Test runs the private slots in the order they are declared; a slot with a _data
// partner runs once for each row the partner adds. The settings, the language and the sign-in
// state are process-wide, so a test can see what an earlier one left behind. initTestCase sets
// what the whole run needs, and init puts back the values that the tests change and others depend
// on.
class TestRequestHelpers : public QObject
{
    Q_OBJECT

    QTemporaryDir boxes;

private slots:
    // Runs once before the tests; if it fails, Qt Test runs none of them. The temporary directory
    // is a member, so it lasts as long as the test object and is removed with it.
    void initTestCase()
    {
        QVERIFY(boxes.isValid());
        // Set before any test stores a token or signs out, so that boxes opened during the run do
        // not land in a real data directory.
        KeyValueBox::setDirectory(boxes.path());
        DeploymentSettings::instance().set(u"service_origin"_s, origin);
    }

    // Runs before each row of a data-driven test, but after the _data function has built the
    // table. A table therefore cannot count on what is reset here.
    void init()
    {
        AppGlobals::setCurrentLanguageCode(u"en"_s);
        // addressesOutsideTheTable points this setting at another host, and settings outlive the
        // test. Clearing it lets notificationListUrl fall back to the address under base again.
        DeploymentSettings::instance().set(u"notification_list_url"_s, QString());
    }

    void endpointEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("path");

        // Plain C strings, because newRow takes the row name as const char *, and the entry name
        // serves as that too. The paths are compared character by character, so spellings such as
        // "seetings" and "passangers" must match the ApiURL table exactly. Paths that end in a
        // slash expect an id to be appended.
        const std::pair<const char *, const char *> rows[] = {
            {"busDynamicAppSettingsGetUrl", "website/seetings"},
            {"busDynamicAppSettingsGetUrlLegacy", "website/settings"},
            {"busLanguageSettingGetUrl", "localize/strings?app=true"},
            {"countryListGetUrl", "countries"},
            {"countryWiseAreaLocationGetUrl", "locations"},
            {"companyList", "company"},
            {"bookingFindTicketsTripListPostUrl", "triplist"},
            {"getOffers", "offers"},
            {"standLocationUrl", "stands"},
            {"boardingStandByTripIdGetUrl", "triplist/boardings/"},
            {"droppingStandByTripIdGetUrl", "triplist/droppings/"},
            {"ticketBookingLaterPayPostUrl", "tickets/laterpay"},
            {"bookingProceed", "tickets/checkseats/client"},
            {"proceedToSoldBooking", "tickets/payment-process"},
            {"roundTripPaymentProcessPostUrl", "tickets/round-trip-payment-process"},
            {"paymentSuccess", "tickets/payment-sucess-static"},
            {"bookingSessionEnd", "tickets/deleteHoldSeat/"},
            {"onlinePaymentOptionsGetUrl", "paymethods"},
            {"onlinePaymentPayStripeGetUrl", "paymethods/stripe"},
            {"onlinePaymentPaypalGetUrl", "paymethods/paypal"},
            {"onlinePaymentPayStackGetUrl", "paymethods/paystack"},
            {"onlinePaymentRazorGetUrl", "paymethods/razor"},
            {"onlinePaymentFlutterWaveGetUrl", "paymethods/flutterwave"},
            {"bookingTicketsHistoryGetUrl", "passangers/tickets"},
            {"loginPostUrl", "passangers/login"},
            {"registerPostUrl", "passangers/signup"},
            {"registerTokenUpdate", "passangers/devices/register"},
            {"updateLang", "passangers/user/language"},
            {"userProfileInfoGetUrl", "passangers/info"},
            {"userProfileUpdateUrl", "passangers/profileinfo"},
            {"userProfilePicUploadPostUrl", "passangers/picupload"},
            {"userChangePassPostUrl", "passangers/password"},
            {"deleteAccountUrl", "passangers/delete/"},
            {"forgetPassPostUrl", "website/emails/check/email/pass"},
            {"forgetPassRestPostUrl", "website/emails/reset/pass"},
            {"sendMessageToSupport", "inquiries/create"},
            {"reviewGetUrlById", "ratings/getall/review/"},
            {"companyAboutUsGetUrl", "pages/aboutpage"},
            {"companyPrivacyTypeGetUrl", "pages/privacypage"},
            {"companyCookeGetUrl", "pages/cookepage"},
            {"companyTermsGetUrl", "pages/termspage"},
            {"companyFAQGetUrl", "pages/faqpage"},
            {"companyQuestionGetUrl", "pages/question"},
        };
        for (const auto &[entry, path] : rows)
            QTest::newRow(entry) << QString::fromLatin1(entry) << QString::fromLatin1(path);
    }

    void endpointEntries()
    {
        QFETCH(QString, entry);
        QFETCH(QString, path);

        const auto &all = ApiURL::entries();
        // Checked on every row. The rows hold 43 distinct names and each must be found, so a table
        // of exactly 43 can hold no extra or repeated entry. A new endpoint needs both a row above
        // and a higher number here.
        QCOMPARE(all.size(), 43);
        const auto it = std::find_if(all.cbegin(), all.cend(), [&](const ApiURL::Entry &e) { return e.name == entry; });
        // Must come before the next line, which dereferences the iterator; a missing name then
        // fails the row instead of reading past the end.
        QVERIFY(it != all.cend());
        QCOMPARE(it->address(), base + path);
    }

    // Covers addresses that take arguments or come from settings of their own. The public IP and
    // Stripe settings made here are not reset by init and stay in place for the rest of the run.
    void addressesOutsideTheTable()
    {
        QCOMPARE(ApiURL::baseApiUrl(), base);
        // Origin and base path both end in a slash, so an entry path that began with one would
        // show up as a doubled slash after v1.
        QVERIFY(!ApiURL::companyList().contains(u"v1//"_s));
        QCOMPARE(ApiURL::seatPlanUrl(u"501"_s, u"2025-03-09"_s), base + u"tickets/seatnew/501/2025-03-09"_s);
        QCOMPARE(ApiURL::ticketDetailsUrl(u"BK-1"_s), base + u"tickets/bookingid/BK-1"_s);
        QCOMPARE(ApiURL::markAllNotificationsReadUrl(), base + u"notifications/mark-all-read"_s);
        // The default has to be read before the override is set two lines down. The override
        // replaces the whole address, host included, and not just the part after base.
        QCOMPARE(ApiURL::notificationListUrl(), base + u"notifications/user/"_s);
        DeploymentSettings::instance().set(u"notification_list_url"_s, u"https://push.example.eg/list/"_s);
        QCOMPARE(ApiURL::notificationListUrl(), u"https://push.example.eg/list/"_s);
        DeploymentSettings::instance().set(u"public_ip_url"_s, u"https://ip.example.net/"_s);
        QCOMPARE(ApiURL::publicIpUrl(), u"https://ip.example.net/"_s);
        DeploymentSettings::instance().set(u"stripe_payment_intents_url"_s, u"https://api.stripe.com/v1/payment_intents"_s);
        QCOMPARE(ApiURL::stripePaymentIntentsUrl(), u"https://api.stripe.com/v1/payment_intents"_s);
    }

    // An id is one path segment: it cannot climb into another endpoint.
    void idsAreOnePathSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("appended");

        QTest::newRow("plain id") << u"42"_s << u"42"_s;
        // Letters, digits, hyphen, underscore, dot and tilde are unreserved in URLs and pass
        // through unchanged.
        QTest::newRow("booking code") << u"BK-1001_a.b~"_s << u"BK-1001_a.b~"_s;
        // Each slash turns into %2F, so the text stays one segment. The dots are left alone here
        // because they are only part of a longer segment.
        QTest::newRow("climbing") << u"../../passangers/delete/5"_s << u"..%2F..%2Fpassangers%2Fdelete%2F5"_s;
        QTest::newRow("query") << u"5?admin=1"_s << u"5%3Fadmin%3D1"_s;
        QTest::newRow("fragment and blank") << u"5 #x"_s << u"5%20%23x"_s;
        // Dots are unreserved, so ordinary percent-encoding would leave this id as it is, and a
        // segment of just two dots means "one level up". It therefore needs a case of its own that
        // encodes both dots.
        QTest::newRow("dot dot") << u".."_s << u"%2E%2E"_s;
        // Non-ASCII text is encoded byte by byte from its UTF-8 form: each of these two digits
        // takes two bytes, which gives four escapes.
        QTest::newRow("arabic") << u"٤٢"_s << u"%D9%A4%D9%A2"_s;
    }

    void idsAreOnePathSegment()
    {
        QFETCH(QString, id);
        QFETCH(QString, appended);
        // withId adds no separator; the slash before the id comes from the end of the endpoint's
        // own path.
        QCOMPARE(ApiURL::withId(ApiURL::bookingSessionEnd(), id), ApiURL::bookingSessionEnd() + appended);
    }

    // Changes the language and the token between calls and expects the next header set to follow,
    // which a set built once and kept would not do.
    void headerSetsAreReadAtEachCall()
    {
        DBHelper::setStore(u"tok-1"_s);
        AppGlobals::setCurrentLanguageCode(u"ar"_s);
        // The comparison is on whole lists, so it fixes the order and the letter case of the names
        // as well as the values. The token variant below puts Authorization between accept and
        // Accept-Language.
        QCOMPARE(RestApiStatus::headerMap(), (HeaderList{{u"content-type"_s, u"application/json"_s},
                                                         {u"accept"_s, u"application/json"_s},
                                                         {u"Accept-Language"_s, u"ar"_s},
                                                         {u"Language"_s, u"ar"_s}}));
        QCOMPARE(RestApiStatus::headerMapWithToken(), (HeaderList{{u"content-type"_s, u"application/json"_s},
                                                                  {u"accept"_s, u"application/json"_s},
                                                                  {u"Authorization"_s, u"Bearer tok-1"_s},
                                                                  {u"Accept-Language"_s, u"ar"_s},
                                                                  {u"Language"_s, u"ar"_s}}));
        AppGlobals::setCurrentLanguageCode(u"en"_s);
        DBHelper::setStore(u"tok-2"_s);
        const auto next = RestApiStatus::headerMapWithToken();
        // Looked up in lower case here and in upper case on the next line, although the set spells
        // the names "Authorization" and "Language": headerValue must ignore case.
        QCOMPARE(RestApiStatus::headerValue(next, u"authorization"_s), u"Bearer tok-2"_s);
        QCOMPARE(RestApiStatus::headerValue(next, u"LANGUAGE"_s), u"en"_s);

        DBHelper::object.logout();
        // Polls while running the event loop, so a sign-out that finishes a little later than the
        // call still passes. The checks below need the token to be gone.
        QTRY_VERIFY(!DBHelper::getToken().has_value());
        const QString signedOut = RestApiStatus::headerValue(RestApiStatus::headerMapWithToken(), u"Authorization"_s);
        // Signed out, the header is still sent, with the scheme and its trailing blank but no
        // token. Repository::token gives an empty string in the same state, not a missing value.
        QCOMPARE(signedOut, u"Bearer "_s);
        QCOMPARE(signedOut.trimmed(), u"Bearer"_s);
        QCOMPARE(Repository::token(), QString());
    }

    // The expected column uses the prefixes of decoded(). The rows cover the three error texts
    // (empty body, HTML page, unreadable text) and then bodies that decode.
    void decodeBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");

        // Both templates carry the HTTP status as %1, which each row fills with arg; a 502 page
        // thus reads "(HTTP 502)".
        const QString page = u"error Server returned an unexpected page (HTTP %1). Please check your connection and try again."_s;
        const QString unreadable = u"error Could not read server response (HTTP %1). Please try again."_s;
        // A body of nothing but white space counts as empty even with status 200, and the label
        // names the request in the message.
        QTest::newRow("blanks only") << 200 << QByteArray(" \n\t ") << QByteArray("application/json") << u"countries"_s
                                     << u"error Empty response from server (countries)."_s;
        QTest::newRow("empty, other label") << 204 << QByteArray() << QByteArray() << u"locations"_s
                                            << u"error Empty response from server (locations)."_s;
        // HTML is recognised from the body, after skipping leading blanks and ignoring case. The
        // next row has no content type and status 200 and still gets the page text.
        QTest::newRow("upper-case doctype 502") << 502 << QByteArray("   \n<!DOCTYPE HTML><html><body>Bad gateway")
                                                << QByteArray("text/html") << u"x"_s << page.arg(502);
        QTest::newRow("html tag 200") << 200 << QByteArray("<HTML><head></head></HTML>") << QByteArray() << u"x"_s
                                      << page.arg(200);
        // JSON cut off in the middle gives the unreadable text and not the parser's own message.
        QTest::newRow("not json 200") << 200 << QByteArray("{\"status\": \"success\",") << QByteArray() << u"x"_s
                                      << unreadable.arg(200);
        QTest::newRow("plain text 404") << 404 << QByteArray("Not Found") << QByteArray("text/plain") << u"x"_s
                                        << unreadable.arg(404);
        QTest::newRow("empty list") << 200 << QByteArray("[]") << QByteArray() << u"x"_s << u"json []"_s;
        // A literal null is a valid document and is returned as such; it must not be mistaken for
        // an empty body.
        QTest::newRow("null") << 200 << QByteArray("null") << QByteArray() << u"x"_s << u"json null"_s;
        // The number stays floating point: an integer conversion would dump 12 instead of 12.0.
        QTest::newRow("bare number keeps its kind") << 200 << QByteArray(" 12.0 ") << QByteArray() << u"x"_s
                                                    << u"json 12.0"_s;
        // The status alone does not make decodeBody fail. A readable error reply is handed back,
        // so callers must look at the envelope themselves.
        QTest::newRow("500 with json decodes")
            << 500 << QByteArray("{\"status\":\"error\",\"response\":500,\"message\":\"Down\"}") << QByteArray()
            << u"x"_s << u"json {\"status\":\"error\",\"response\":500,\"message\":\"Down\"}"_s;
        QTest::newRow("key order kept") << 200 << QByteArray("{\"z\":1,\"a\":2}") << QByteArray() << u"x"_s
                                        << u"json {\"z\":1,\"a\":2}"_s;
        QTest::newRow("utf-8 without charset")
            << 200 << QByteArray("{\"name\":\"") + u"القاهرة"_s.toUtf8() + QByteArray("\"}") << QByteArray("application/json")
            << u"x"_s << u"json {\"name\":\"القاهرة\"}"_s;
        // Byte E9 is é in Latin-1 but is not valid UTF-8 at this place, so the row passes only if
        // the charset is honoured. The charset value is in quotes, which have to be stripped
        // before the lookup.
        QTest::newRow("latin-1 by its charset") << 200 << QByteArray("\"Caf\xE9\"") << QByteArray("application/json; charset=\"ISO-8859-1\"")
                                                << u"x"_s << u"json \"Café\""_s;
        // The three bytes before the brace are the UTF-8 byte-order mark, which must not make the
        // body unreadable.
        QTest::newRow("byte-order mark") << 200 << QByteArray("\xEF\xBB\xBF{\"a\":1}") << QByteArray() << u"x"_s
                                         << u"json {\"a\":1}"_s;
    }

    void decodeBody()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, label);
        QFETCH(QString, expected);

        // Rows without a content type still send the header, with an empty value, so that case is
        // tested as "present but empty".
        HttpResponse response(status, body, {{"Content-Type", contentType}});
        QCOMPARE(decoded(response, label), expected);
    }

    void charsets_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("text");

        const QByteArray cairo = u"القاهرة"_s.toUtf8();
        QTest::newRow("text/plain without charset is UTF-8") << cairo << QByteArray("text/plain") << u"القاهرة"_s;
        QTest::newRow("html without charset is UTF-8") << cairo << QByteArray("text/html") << u"القاهرة"_s;
        QTest::newRow("no content type") << cairo << QByteArray() << u"القاهرة"_s;
        // One byte per letter, seven in all, where UTF-8 needs fourteen; reading these bytes as
        // UTF-8 could not give the expected word.
        QTest::newRow("windows-1256") << QByteArray("\xC7\xE1\xDE\xC7\xE5\xD1\xC9")
                                      << QByteArray("text/plain; charset=windows-1256") << u"القاهرة"_s;
        QTest::newRow("unknown charset falls back to UTF-8") << cairo << QByteArray("text/plain; charset=x-nonsense")
                                                             << u"القاهرة"_s;
        // The literal is split because a hex escape takes every hex digit that follows, and "b" is
        // one. Only the bad byte is replaced; its neighbours survive.
        QTest::newRow("invalid UTF-8 becomes a replacement") << QByteArray("a\xFF" "b") << QByteArray()
                                                             << u"a\uFFFDb"_s;
    }

    void charsets()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, text);
        QCOMPARE(HttpResponse::decodeText(body, contentType), text);
    }

    // Expected texts fall into three groups: lost connections give noInternet(), an
    // ApiResponseException gives its own message, and everything else gives the general
    // check-your-connection text.
    void friendlyError_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("text");

        // make_exception_ptr stores a copy by static type. Taking the argument as auto keeps the
        // concrete type, so friendlyError can tell the classes apart after rethrowing.
        const auto ptr = [](auto e) { return std::make_exception_ptr(e); };
        QTest::newRow("host lookup") << ptr(HttpClient::transportFailure(QNetworkReply::HostNotFoundError, {},
                                                                         QUrl(u"https://buses.example.eg/"_s), 0))
                                     << noInternet();
        QTest::newRow("refused") << ptr(HttpClient::transportFailure(QNetworkReply::ConnectionRefusedError, {},
                                                                     QUrl(u"http://127.0.0.1:1/"_s), 0))
                                 << noInternet();
        // Qt reports an elapsed transfer time-out as OperationCanceledError, the code it also uses
        // for an aborted request. This is the only row whose last argument is not 0.
        QTest::newRow("transfer time-out") << ptr(HttpClient::transportFailure(QNetworkReply::OperationCanceledError,
                                                                               {}, QUrl(u"https://a.eg/"_s), 30000))
                                           << noInternet();
        QTest::newRow("unreachable") << ptr(HttpClient::transportFailure(QNetworkReply::UnknownNetworkError,
                                                                         u"Network unreachable"_s,
                                                                         QUrl(u"https://a.eg/"_s), 0))
                                     << noInternet();
        QTest::newRow("dropped") << ptr(HttpClient::transportFailure(QNetworkReply::RemoteHostClosedError, {},
                                                                     QUrl(u"https://a.eg/"_s), 0))
                                 << noInternet();
        // A plain runtime_error has no telling type, so only the words of its message can mark it
        // as a connection failure. The wrapped socket failure in the next row is likewise known by
        // its text.
        QTest::newRow("no address for host name")
            << ptr(std::runtime_error("ClientException: No address associated with hostname")) << noInternet();
        QTest::newRow("wrapped socket failure")
            << ptr(GenericException(u"SocketException: read failed"_s)) << noInternet();
        // The message speaks of a time-out, yet must come through unchanged. The exception's type
        // has to be judged before its words, or the passenger would be told the internet is down.
        QTest::newRow("api message speaking of a time-out")
            << ptr(ApiResponseException(u"Your seat hold timed out."_s)) << u"Your seat hold timed out."_s;
        QTest::newRow("api message") << ptr(ApiResponseException(u"Empty response from server (countries)."_s))
                                     << u"Empty response from server (countries)."_s;
        // The handshake failure comes from the same transportFailure call as the lost connections,
        // but it must not be reported as having no internet.
        QTest::newRow("tls failure") << ptr(HttpClient::transportFailure(QNetworkReply::SslHandshakeFailedError,
                                                                         u"certificate expired"_s,
                                                                         QUrl(u"https://a.eg/"_s), 0))
                                     << CtmStrings::keyCheckInternet();
        QTest::newRow("type error") << ptr(std::bad_cast()) << CtmStrings::keyCheckInternet();
        QTest::newRow("format error") << ptr(FormatException(u"Invalid date"_s)) << CtmStrings::keyCheckInternet();
        // An int is not derived from std::exception, so it reaches only a catch-all handler.
        QTest::newRow("not an exception") << ptr(42) << CtmStrings::keyCheckInternet();
        // Rethrowing a null exception_ptr is undefined behaviour, so friendlyError has to deal
        // with this case before it rethrows.
        QTest::newRow("none") << std::exception_ptr() << CtmStrings::keyCheckInternet();
    }

    void friendlyError()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, text);
        QCOMPARE(RestApiStatus::friendlyError(error), text);
    }

    // An envelope counts as success only when status is "success", response is the number 200 and
    // a data key exists.
    void successEnvelope_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("success");

        QTest::newRow("success") << QByteArray("{\"status\":\"success\",\"response\":200,\"data\":[]}") << true;
        // The key's presence decides, not its value: null data passes, while the next row, without
        // the key, does not.
        QTest::newRow("data null counts") << QByteArray("{\"status\":\"success\",\"response\":200,\"data\":null}") << true;
        QTest::newRow("no data") << QByteArray("{\"status\":\"success\",\"response\":200}") << false;
        // The text "200" is refused; the code has to be a JSON number.
        QTest::newRow("response as text") << QByteArray("{\"status\":\"success\",\"response\":\"200\",\"data\":1}") << false;
        QTest::newRow("error status") << QByteArray("{\"status\":\"error\",\"response\":200,\"data\":1}") << false;
        // Valid JSON that is not an object must give false and not throw on the key lookup.
        QTest::newRow("a list") << QByteArray("[1]") << false;
    }

    void successEnvelope()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, success);
        QCOMPARE(RestApiStatus::isSuccessEnvelope(Json::parse(reply.toStdString())), success);
    }

    // Text without a zone keeps its written day; text with a zone is converted to UTC first, which
    // can change the day. An empty date column means the text is refused.
    void travelDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("date");

        QTest::newRow("date") << u"2025-03-09"_s << u"2025-03-09"_s;
        QTest::newRow("date and time") << u"2025-03-09 14:30:00"_s << u"2025-03-09"_s;
        QTest::newRow("full date-time text") << u"2025-03-09 23:59:59.999"_s << u"2025-03-09"_s;
        QTest::newRow("zulu") << u"2025-03-09T14:30:00Z"_s << u"2025-03-09"_s;
        // 01:30 at +02:00 is 23:30 UTC on the day before, so the 10th becomes the 9th.
        QTest::newRow("offset crosses midnight") << u"2025-03-10T01:30:00+02:00"_s << u"2025-03-09"_s;
        // 22:00 at -03:00 is 01:00 UTC on the next day, so the 9th becomes the 10th. The offset is
        // also accepted without a colon.
        QTest::newRow("negative offset") << u"2025-03-09T22:00:00-0300"_s << u"2025-03-10"_s;
        QTest::newRow("leap day") << u"2024-02-29"_s << u"2024-02-29"_s;
        // 2025 is not a leap year; the day is refused and not rolled over to 1 March.
        QTest::newRow("not a day") << u"2025-02-29"_s << QString();
        QTest::newRow("day first") << u"09/03/2025"_s << QString();
        QTest::newRow("arabic digits") << u"٢٠٢٥-٠٣-٠٩"_s << QString();
        QTest::newRow("empty") << QString() << QString();
        // A faulty time spoils the whole text, even though the date part alone would be valid.
        QTest::newRow("bad hour") << u"2025-03-09 25:00"_s << QString();
    }

    void travelDates()
    {
        QFETCH(QString, text);
        QFETCH(QString, date);
        const auto parsed = Repository::travelDateOf(text);
        // A refused text comes back without a value and is turned into an empty string, to match
        // the empty dates in the table.
        QCOMPARE(parsed ? parsed->toString(u"yyyy-MM-dd"_s) : QString(), date);
    }

    // Amounts are multiplied by 100 and rounded to whole units. In this table -1 stands for
    // "refused"; it cannot clash with a real result, because negative amounts are refused too.
    void smallestUnitAmounts_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<qint64>("units");

        QTest::newRow("250.50") << u"250.50"_s << qint64(25050);
        QTest::newRow("300") << u"300"_s << qint64(30000);
        QTest::newRow("150.75 is not truncated") << u"150.75"_s << qint64(15075);
        // As a double, 1.005 times 100 comes out just below 100.5 and would round to 100. Getting
        // 101 takes rounding on the decimal digits.
        QTest::newRow("1.005 rounds up exactly") << u"1.005"_s << qint64(101);
        // Rounds to a genuine zero, which is a value and not a refusal.
        QTest::newRow("0.004 rounds down") << u"0.004"_s << qint64(0);
        QTest::newRow("19.999") << u"19.999"_s << qint64(2000);
        QTest::newRow("blanks around") << u" 12 "_s << qint64(1200);
        QTest::newRow("leading point") << u".5"_s << qint64(50);
        QTest::newRow("exponent") << u"2.5e2"_s << qint64(25000);
        QTest::newRow("not a number") << u"abc"_s << qint64(-1);
        QTest::newRow("negative") << u"-5"_s << qint64(-1);
        QTest::newRow("empty") << QString() << qint64(-1);
        // Only a point separates decimals; a comma is refused and not read as 12 or 1250.
        QTest::newRow("comma decimal") << u"12,50"_s << qint64(-1);
        // Number parsers commonly accept "inf", so it needs refusing explicitly before the
        // conversion to an integer.
        QTest::newRow("infinite") << u"inf"_s << qint64(-1);
    }

    void smallestUnitAmounts()
    {
        QFETCH(QString, amount);
        QFETCH(qint64, units);
        QCOMPARE(Repository::smallestUnitAmount(amount).value_or(-1), units);
    }

    void formEncoding()
    {
        // Pairs keep the order in which they were written, as the JSON type is ordered. A blank
        // becomes + and a real plus therefore %2B; numbers and booleans are written as text, and
        // null keeps its key with an empty value.
        QCOMPARE(Repository::formEncode({{"email", "a+b@x.eg"}, {"name", "منى علي"}, {"n", 3}, {"ok", true}, {"none", nullptr}}),
                 QByteArray("email=a%2Bb%40x.eg&name=%D9%85%D9%86%D9%89+%D8%B9%D9%84%D9%8A&n=3&ok=true&none="));
        // A default-constructed Json is null, not an empty object, and encodes to an empty body. A
        // list has no keys to write, so the next line expects it to throw.
        QCOMPARE(Repository::formEncode(Json()), QByteArray());
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Repository::formEncode(Json::array({1})));
    }
};

// Starts a QCoreApplication, so no display is needed while QTRY_VERIFY still has an event loop to
// run. The moc include below is required because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestRequestHelpers)
#include "tst_request_helpers.moc"
