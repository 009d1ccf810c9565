// The repository over real HTTP against the local booking service: what each
// operation sends, what comes back for bad replies and lost connections, the
// settings fallback, the alert snack bars, the time-out and the card
// processor's payment intent.

#include "RequestRoadFixture.h"

#include "common/ApiURL.h"
#include "common/CtmStrings.h"
#include "common/RestApiStatus.h"
#include "models/PayLaterModel.h"
#include "platform/DebugLog.h"
#include "repository/FormatException.h"
#include "repository/GenericException.h"
#include "repository/TransportException.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using RequestRoad::Op;

// Runs repository operations as closures of type Op against the scripted local service and
// compares two records of each run: the HttpResult handed to the callback and the request the
// service logged. Most tests are tables, so an operation, its scripted reply and the expected text
// travel as one row. RequestRoad::await turns the callback into a return value, and the tests take
// an empty optional to mean that no callback came. State is shared through the environment, which
// is reset before each row, and through the set of requested paths, which grows over the whole run
// and is judged by the last test.
Q_DECLARE_METATYPE(RequestRoad::Op)

namespace {

// How an operation's request must look besides its path.
enum class Headers { Plain, Token, None, TokenOnly, Profile, Form, Stripe, Multipart };
// Decides how a row's body text is compared. None demands an empty body and Exact compares bytes.
// The two multipart forms compare a summary of the parts, because the boundary is not known
// beforehand and the raw bytes cannot be written into a row.
enum class BodyForm { None, Exact, MultipartFields, MultipartImage };

// Gives the label put before a header problem in a failure message, as in "token: missing
// Language".
QByteArray name(Headers h)
{
    switch (h) {
    case Headers::Plain: return "plain";
    case Headers::Token: return "token";
    case Headers::None: return "none";
    case Headers::TokenOnly: return "token only";
    case Headers::Profile: return "profile";
    case Headers::Form: return "form";
    case Headers::Stripe: return "stripe";
    case Headers::Multipart: return "multipart";
    }
    // Reached only for a value outside the enum, which the cast from the int column would let
    // through.
    return {};
}

// Keeps the order in which the headers arrived, and repeats as well. Lower case makes the later
// search independent of how the sender spelled a name.
QStringList headerNames(const RecordedRequest &r)
{
    QStringList names;
    for (const auto &h : r.headers)
        names << QString::fromLatin1(h.first).toLower();
    return names;
}

// The app's own headers must come in the order of their set.
bool inOrder(const RecordedRequest &r, const QStringList &expected)
{
    const QStringList names = headerNames(r);
    qsizetype last = -1;
    for (const QString &n : expected) {
        const qsizetype at = names.indexOf(n.toLower());
        // One test covers two faults. A missing name gives -1, which is never above last, and a
        // name standing too early gives a smaller index. With names host, accept, content-type and
        // content-type, accept expected, the indexes are 2 and then 1, so the result is false.
        // Other headers may stand between the expected ones.
        if (at <= last)
            return false;
        last = at;
    }
    return true;
}

// Returns what is wrong, or an empty text.
QString checkHeaders(Headers kind, const RecordedRequest &r, const QByteArray &lang, const QByteArray &token)
{
    // Like the other helpers here it returns an empty text when the check passes, so results can
    // be appended to the list without a test at each call. A missing header and a wrong value are
    // told apart in the text.
    const auto expect = [&r](QByteArrayView name, const QByteArray &value) -> QString {
        if (!r.hasHeader(name))
            return u"missing "_s + QString::fromLatin1(name);
        if (r.header(name) != value)
            return QString::fromLatin1(name) + u" is "_s + QString::fromLatin1(r.header(name));
        return {};
    };
    const auto absent = [&r](QByteArrayView name) -> QString {
        return r.hasHeader(name) ? QString::fromLatin1(name) + u" must not be sent"_s : QString();
    };
    // Qt writes the machine's language into a request that names none; such
    // a request must go out with no language tag (a blank header at most).
    const auto noLanguage = [&r]() -> QString {
        const QByteArray value = r.header("Accept-Language").trimmed();
        return value.isEmpty() ? QString() : u"Accept-Language carries "_s + QString::fromLatin1(value);
    };
    // Reports only the first problem it meets, unlike the list below, which gathers one entry for
    // each check.
    const auto noAppHeaders = [&]() -> QString {
        for (const auto &problem : {absent("Language"), absent("Authorization"), noLanguage()}) {
            if (!problem.isEmpty())
                return problem;
        }
        // Only the app's own value counts as a fault. A different accept value, such as one the
        // HTTP layer adds by itself, passes.
        if (r.header("accept") == "application/json")
            return u"accept must not be sent"_s;
        return {};
    };
    QStringList problems;
    switch (kind) {
    // Content-Type is expected on GET rows of this set too, although those requests carry no body.
    case Headers::Plain:
        problems << expect("content-type", "application/json") << expect("accept", "application/json")
                 << expect("Accept-Language", lang) << expect("Language", lang) << absent("Authorization");
        if (!inOrder(r, {u"content-type"_s, u"accept"_s, u"accept-language"_s, u"language"_s}))
            problems << u"plain set out of order"_s;
        break;
    case Headers::Token:
    // Multipart differs from Token in the content type alone: its boundary is generated, so it is
    // matched by a pattern that allows nothing after the boundary. Accept, token and language
    // checks below are shared, which is why the two cases must stay together.
    case Headers::Multipart:
        if (kind == Headers::Token)
            problems << expect("content-type", "application/json");
        else if (!QRegularExpression(u"^multipart/form-data; boundary=[A-Za-z0-9-]+$"_s)
                      .match(QString::fromLatin1(r.header("content-type")))
                      .hasMatch())
            problems << u"content-type is "_s + QString::fromLatin1(r.header("content-type"));
        problems << expect("accept", "application/json") << expect("Authorization", "Bearer " + token)
                 << expect("Accept-Language", lang) << expect("Language", lang);
        // Content-Type is left out of the order check here, so its position is free for both
        // kinds, while the Plain set fixes it in first place.
        if (!inOrder(r, {u"accept"_s, u"authorization"_s, u"accept-language"_s, u"language"_s}))
            problems << u"token set out of order"_s;
        break;
    case Headers::None:
        problems << noAppHeaders() << absent("content-type");
        break;
    // The token goes out alone: no language, no content type and no JSON accept value.
    case Headers::TokenOnly:
        problems << expect("Authorization", "Bearer " + token) << absent("Language") << noLanguage()
                 << absent("content-type");
        if (r.header("accept") == "application/json")
            problems << u"accept must not be sent"_s;
        break;
    case Headers::Form:
        problems << noAppHeaders() << expect("content-type", "application/x-www-form-urlencoded; charset=utf-8");
        break;
    // Same as TokenOnly except that the JSON content type is required, even though the profile row
    // is a GET without a body.
    case Headers::Profile:
        problems << expect("content-type", "application/json") << expect("Authorization", "Bearer " + token)
                 << absent("Language") << noLanguage();
        if (r.header("accept") == "application/json")
            problems << u"accept must not be sent"_s;
        break;
    // The bearer value is the key the row passes to the operation, not the passenger's token, so a
    // mix-up of the two shows here. Accept is not looked at for this kind.
    case Headers::Stripe:
        problems << expect("Authorization", "Bearer sk_test_road")
                 << expect("Content-Type", "application/x-www-form-urlencoded") << absent("Language")
                 << noLanguage();
        break;
    }
    // Passed checks have left empty texts in the list. Without this line five passed checks would
    // join to four separators, "; ; ; ; ", and the caller, which tests for an empty text, would
    // report a fault on a correct request.
    problems.removeAll(QString());
    return problems.join(u"; "_s);
}

// Flattens the parsed parts into one line, in the order sent, and compares it with the row's text.
// The order of the parts therefore matters. Field rows read like "password=n3w pass", with
// separators inside values left unescaped, so row values should contain no comma.
QString checkMultipart(BodyForm form, const RecordedRequest &r, const QByteArray &expected)
{
    const auto parsed = MultipartForm::parse(r.header("content-type"), r.body);
    if (!parsed)
        return u"not a multipart body"_s;
    QStringList seen;
    for (const auto &p : parsed->parts) {
        // For a picture the size stands in for the content, giving
        // "image|avatar.png|application/octet-stream|3008". The bytes themselves are not compared.
        if (form == BodyForm::MultipartImage)
            seen << p.name + u'|' + p.fileName + u'|' + QString::fromLatin1(p.contentType) + u'|'
                        + QString::number(p.data.size());
        else
            seen << p.name + u'=' + QString::fromUtf8(p.data);
    }
    const QString actual = seen.join(u',');
    return actual == QString::fromUtf8(expected) ? QString() : u"parts: "_s + actual;
}

// Folds a result into one comparable text with three possible starts. "failure" covers a lost
// connection and a body that cannot be decoded, while "refused" means the body was decoded but is
// not a success envelope. The HTTP status alone does not make a failure: a 500 with JSON ends as
// "refused: Internal error".
QString outcomeOf(const HttpResult &r, const QString &label)
{
    if (!r)
        return u"failure: "_s + RestApiStatus::friendlyError(r.error());
    // decodeBody reports an empty, HTML or unparsable body by throwing, so it must run inside the
    // try. The exception then takes the same friendlyError road as a transport failure.
    try {
        const Json body = RestApiStatus::decodeBody(*r, label);
        if (RestApiStatus::isSuccessEnvelope(body))
            return u"success"_s;
        // The tests must run in this order: indexing a const JSON value with a missing key is
        // undefined, and get<std::string> throws on another type. A body of null stops at the
        // first test and gives "refused: " with nothing after it.
        const auto message = body.is_object() && body.contains("message") && body["message"].is_string()
            ? QString::fromStdString(body["message"].get<std::string>())
            : QString();
        return u"refused: "_s + message;
    } catch (const std::exception &e) {
        return u"failure: "_s + RestApiStatus::friendlyError(e);
    }
}

QString noInternet()
{
    return CtmStrings::keyNoInternet() + u". "_s + CtmStrings::keyCheckInternet();
}

} // namespace

// Qt Test runs the private slots in the order they stand here and calls a slot ending in _data to
// fill the table of the slot it is named after. The order matters for the last test, which needs
// the paths gathered by the ones before it.
class TestRepository : public QObject
{
    Q_OBJECT

    RequestRoad::Environment env;
    // Path of the picture written once in initTestCase. The upload row captures this object and
    // reads the path when the operation runs.
    QString imagePath;
    // Content of that picture. Its size is read while the upload row is being built, which works
    // because initTestCase runs before the data slots.
    QByteArray imageBytes;
    // Collected over the whole run and not cleared between tests. cleanup() adds to it and
    // everyEndpointHasAnOperation reads it.
    QSet<QString> exercisedPaths;

    // An empty optional means the callback did not arrive, and a failed HttpResult means it
    // arrived with an error. Tests check the first before they look into the second.
    std::optional<HttpResult> run(const Op &op) { return RequestRoad::await(op); }

private slots:
    void initTestCase()
    {
        QVERIFY(env.start());
        imagePath = env.boxes.filePath(u"avatar.png"_s);
        // 8 leading bytes and 3000 filler bytes make the 3008 that the upload row expects as the
        // part's size.
        imageBytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3000, '\x7f');
        QFile file(imagePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The write is buffered. The destructor of file flushes and closes it at the end of this
        // function, so the upload row later finds the full content on disk.
        file.write(imageBytes);
    }

    // Runs before each row, not just once per test. Tests that compare the number of logged
    // requests with 1 depend on starting from an empty log.
    void init() { env.reset(); }

    // Runs after each row, a failed one included, and so saves the paths before the reset for the
    // next row.
    void cleanup()
    {
        for (const auto &r : env.service.requests())
            exercisedPaths.insert(r.path);
    }

    // One row per operation: its method, path, header set and body as the
    // service received them. The language is switched to Arabic first, so
    // the language headers are read when the request is built.
    void sendsWhatItsEndpointExpects_data()
    {
        // The two enums go through the table as int and are cast back in the test. Op is a column
        // type of its own, which is why it is declared as a metatype above.
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("headers");
        QTest::addColumn<int>("bodyForm");
        QTest::addColumn<QByteArray>("body");

        using R = Repository;
        // Leaving out the last two arguments means the request must have an empty body, which
        // suits the GET rows.
        const auto row = [](const char *tag, Op op, const char *method, const char *path, Headers h,
                            BodyForm form = BodyForm::None, QByteArray body = {}) {
            QTest::newRow(tag) << op << QString::fromLatin1(method) << QString::fromUtf8(path) << int(h)
                               << int(form) << body;
        };
        // Wraps an operation that takes only a context and a callback. The function pointer is
        // captured by value, so the row can run it long after this data slot has returned.
        const auto noArgs = [](void (*f)(QObject *, R::Callback)) {
            return Op([f](QObject *c, R::Callback cb) { f(c, std::move(cb)); });
        };
        // The closure keeps its own copy of the body, because the operation takes it by reference
        // and runs only after the locals of this data slot are gone.
        const auto withBody = [](void (*f)(const R::Body &, QObject *, R::Callback), Json body) {
            return Op([f, body](QObject *c, R::Callback cb) { f(body, c, std::move(cb)); });
        };
        // Keys deliberately not in alphabetical order: the order must survive.
        const Json search = {{"to", "2"}, {"from", "1"}, {"date", "2025-03-09"}, {"offer", nullptr}};
        // The null offer must be sent as null. Dropping the key or sending an empty string would
        // fail the byte comparison.
        const QByteArray searchText = "{\"to\":\"2\",\"from\":\"1\",\"date\":\"2025-03-09\",\"offer\":null}";
        const Json seats = {{"trip_id", "101"}, {"seats", {"B2", "B3"}}, {"amount", 250.0}};
        // nlohmann reads the two seat names as a list, since they are not key and value pairs. The
        // amount is a floating-point number and is written as 250.0, not 250.
        const QByteArray seatsText = "{\"trip_id\":\"101\",\"seats\":[\"B2\",\"B3\"],\"amount\":250.0}";
        const Json form = {{"email", "mona@example.com"}, {"name", "Mona Ali"}, {"message", "Wi-Fi & AC?"}};
        // Form encoding turns a space into +, @ into %40, & into %26 and ? into %3F, and leaves
        // the hyphen alone. An unescaped & would split the message into two fields.
        const QByteArray formText = "email=mona%40example.com&name=Mona+Ali&message=Wi-Fi+%26+AC%3F";

        row("initSettings", noArgs(&R::initSettings), "GET", "website/seetings", Headers::Plain);
        row("initDynamicLanguageSettings", noArgs(&R::initDynamicLanguageSettings), "GET",
            "localize/strings?app=true", Headers::Plain);
        row("countryNameRep", noArgs(&R::countryNameRep), "GET", "countries", Headers::Plain);
        row("countryWiseAreaLocationRep", noArgs(&R::countryWiseAreaLocationRep), "GET", "locations", Headers::Plain);
        row("getCompanyListRepository", noArgs(&R::getCompanyListRepository), "GET", "company", Headers::Plain);
        row("bookingFindTicketsTripRep", withBody(&R::bookingFindTicketsTripRep, search), "POST", "triplist",
            Headers::Plain, BodyForm::Exact, searchText);
        row("getOfferListAPI", noArgs(&R::getOfferListAPI), "GET", "offers", Headers::Plain);
        // The caller passes a full date and time, and only the date part may reach the path:
        // "2025-03-09 14:30:00.000" becomes 2025-03-09.
        row("seatPlanDynamicRepo",
            [](QObject *c, R::Callback cb) { R::seatPlanDynamicRepo(u"501"_s, u"2025-03-09 14:30:00.000"_s, c, cb); },
            "GET", "tickets/seatnew/501/2025-03-09", Headers::TokenOnly);
        row("standLocRepo", noArgs(&R::standLocRepo), "GET", "stands", Headers::Plain);
        row("standBoardingRepo", [](QObject *c, R::Callback cb) { R::standBoardingRepo(u"501"_s, c, cb); }, "GET",
            "triplist/boardings/501", Headers::Plain);
        row("standDroppingRepo", [](QObject *c, R::Callback cb) { R::standDroppingRepo(u"501"_s, c, cb); }, "GET",
            "triplist/droppings/501", Headers::Plain);
        // The payment detail is JSON carried as a string, so its quotes arrive escaped and it must
        // not become a nested object. The amount stays text too and keeps its trailing zero,
        // "250.50".
        row("payLaterBookingRep",
            [](QObject *c, R::Callback cb) {
                R::payLaterBookingRep(PayLaterModel(u"BK-1002"_s, u"{\"status\":\"success\"}"_s, u"250.50"_s, u"3"_s),
                                      c, cb);
            },
            "POST", "tickets/laterpay", Headers::Token, BodyForm::Exact,
            "{\"booking_id\":\"BK-1002\",\"paydetail\":\"{\\\"status\\\":\\\"success\\\"}\","
            "\"paidamount\":\"250.50\",\"pay_method\":\"3\"}");
        row("bookingProceed", withBody(&R::bookingProceed, seats), "POST", "tickets/checkseats/client", Headers::Token,
            BodyForm::Exact, seatsText);
        row("proceedToSlotBooking one way",
            [seats](QObject *c, R::Callback cb) { R::proceedToSlotBooking(seats, false, c, cb); }, "POST",
            "tickets/payment-process", Headers::Token, BodyForm::Exact, seatsText);
        // Same body as the one-way row. The flag changes nothing but the path.
        row("proceedToSlotBooking return",
            [seats](QObject *c, R::Callback cb) { R::proceedToSlotBooking(seats, true, c, cb); }, "POST",
            "tickets/round-trip-payment-process", Headers::Token, BodyForm::Exact, seatsText);
        row("paymentSuccessAPI", withBody(&R::paymentSuccessAPI, {{"order_id", "ord-9"}, {"status", "success"}}),
            "POST", "tickets/payment-sucess-static", Headers::Token, BodyForm::Exact,
            "{\"order_id\":\"ord-9\",\"status\":\"success\"}");
        // The trip id is sent twice, in the path and inside the body.
        row("requestToSessionEnd",
            [](QObject *c, R::Callback cb) {
                const R::Body seats{{"subtrip_id", "42"}, {"journeyDate", "2030-01-02"}, {"seatnumbers", "3"}};
                R::requestToSessionEnd(u"42"_s, seats, c, cb);
            },
            "POST", "tickets/deleteHoldSeat/42", Headers::Token, BodyForm::Exact,
            "{\"subtrip_id\":\"42\",\"journeyDate\":\"2030-01-02\",\"seatnumbers\":\"3\"}");
        // This operation's callback takes a plain text, so it is wrapped into a result with status
        // 200 to fit Op. The row therefore proves only what was sent: even an empty address would
        // count as success here, and publicIpIsTheBodyOnlyOn200 checks the value.
        row("getPublicIp",
            [](QObject *c, R::Callback cb) {
                R::getPublicIp(c, [cb](QString ip) { cb(HttpResult::success(HttpResponse(200, ip.toUtf8()))); });
            },
            "GET", "/ip", Headers::None);
        row("onlinePaymentOptions", noArgs(&R::onlinePaymentOptions), "GET", "paymethods", Headers::Token);
        row("onlinePaymentStripeSecretKey", noArgs(&R::onlinePaymentStripeSecretKey), "GET", "paymethods/stripe",
            Headers::Token);
        row("onlinePaymentPaypalSecretKey", noArgs(&R::onlinePaymentPaypalSecretKey), "GET", "paymethods/paypal",
            Headers::Token);
        row("onlinePaymentPayStackSecretKey", noArgs(&R::onlinePaymentPayStackSecretKey), "GET",
            "paymethods/paystack", Headers::Token);
        row("onlinePaymentRazorpaySecretKey", noArgs(&R::onlinePaymentRazorpaySecretKey), "GET", "paymethods/razor",
            Headers::Token);
        row("onlinePaymentFlutterWaveSecretKey", noArgs(&R::onlinePaymentFlutterWaveSecretKey), "GET",
            "paymethods/flutterwave", Headers::Token);
        // The JSON result is wrapped back into an HttpResult to fit Op, and a failure keeps its
        // error. The amount 250.50 is sent as 25050.
        row("createStripePaymentIntent",
            [](QObject *c, R::Callback cb) {
                R::createStripePaymentIntent(u"250.50"_s, u"sk_test_road"_s, c, [cb](R::JsonResult r) {
                    cb(r ? HttpResult::success(HttpResponse(200, QByteArray::fromStdString(r->dump())))
                         : HttpResult::failure(r.error()));
                });
            },
            "POST", "/stripe/v1/payment_intents", Headers::Stripe, BodyForm::Exact, "amount=25050&currency=EGP");
        row("getTicketDetailsRep", [](QObject *c, R::Callback cb) { R::getTicketDetailsRep(u"BK-1001"_s, c, cb); },
            "GET", "tickets/bookingid/BK-1001", Headers::Token);
        row("loginRep", withBody(&R::loginRep, {{"email", "passenger@example.com"}, {"password", "secret123"}}),
            "POST", "passangers/login", Headers::Plain, BodyForm::Exact,
            "{\"email\":\"passenger@example.com\",\"password\":\"secret123\"}");
        row("registerRep", withBody(&R::registerRep, {{"first_name", "منى"}, {"email", "mona@example.com"}}), "POST",
            "passangers/signup", Headers::Plain, BodyForm::Exact,
            "{\"first_name\":\"منى\",\"email\":\"mona@example.com\"}");
        row("registerTokenRep",
            withBody(&R::registerTokenRep, {{"user_id", "58"}, {"device_token", "fcm-1"}, {"device_type", "android"}}),
            "POST", "passangers/devices/register", Headers::Token, BodyForm::Exact,
            "{\"user_id\":\"58\",\"device_token\":\"fcm-1\",\"device_type\":\"android\"}");
        row("updateLangRep", withBody(&R::updateLangRep, {{"language", "ar"}}), "POST", "passangers/user/language",
            Headers::Token, BodyForm::Exact, "{\"language\":\"ar\"}");
        row("userProfileInfoRep", noArgs(&R::userProfileInfoRep), "GET", "passangers/info", Headers::Profile);
        row("userProfileUpdateRep", withBody(&R::userProfileUpdateRep, {{"first_name", "Mona"}}), "POST",
            "passangers/profileinfo", Headers::Token, BodyForm::Exact, "{\"first_name\":\"Mona\"}");
        row("uploadProfilePicRep",
            [this](QObject *c, R::Callback cb) { R::uploadProfilePicRep(imagePath, c, cb); }, "POST",
            "passangers/picupload", Headers::Multipart, BodyForm::MultipartImage,
            "image|avatar.png|application/octet-stream|" + QByteArray::number(imageBytes.size()));
        // The fields go as multipart parts in the order of the body's keys, and their values are
        // not escaped: the space in "n3w pass" stays a space.
        row("userChangePasswordRep",
            withBody(&R::userChangePasswordRep,
                     {{"old_password", "secret123"}, {"password", "n3w pass"}, {"repassword", "n3w pass"}}),
            "POST", "passangers/password", Headers::Multipart, BodyForm::MultipartFields,
            "old_password=secret123,password=n3w pass,repassword=n3w pass");
        // The id goes into the path alone, and the reason keeps its number type, 3 without quotes.
        row("deleteAccountRep",
            [](QObject *c, R::Callback cb) { R::deleteAccountRep(u"58"_s, {{"reason_id", 3}}, c, cb); }, "POST",
            "passangers/delete/58", Headers::Token, BodyForm::Exact, "{\"reason_id\":3}");
        row("forgetRep", withBody(&R::forgetRep, {{"email", "mona@example.com"}}), "POST",
            "website/emails/check/email/pass", Headers::Form, BodyForm::Exact, "email=mona%40example.com");
        // The keys are not in alphabetical order, so this row also checks that form encoding keeps
        // the order of the body.
        row("forgetRestRep",
            withBody(&R::forgetRestRep,
                     {{"recovery_code", "4821"}, {"slug", "ab"}, {"repassword", "p w"}, {"password", "p w"}}),
            "POST", "website/emails/reset/pass", Headers::Form, BodyForm::Exact,
            "recovery_code=4821&slug=ab&repassword=p+w&password=p+w");
        row("sendMessageToSupport", withBody(&R::sendMessageToSupport, form), "POST", "inquiries/create",
            Headers::Form, BodyForm::Exact, formText);
        row("getReviewRep", noArgs(&R::getReviewRep), "GET", "ratings/getall/review/19", Headers::Token);
        row("companyAboutUs", noArgs(&R::companyAboutUs), "GET", "pages/aboutpage", Headers::Plain);
        row("companyPrivacyPolicy", noArgs(&R::companyPrivacyPolicy), "GET", "pages/privacypage", Headers::Plain);
        row("companyCookies", noArgs(&R::companyCookies), "GET", "pages/cookepage", Headers::Plain);
        row("companyTermsAndCondition", noArgs(&R::companyTermsAndCondition), "GET", "pages/termspage",
            Headers::Plain);
        row("companyFAQ", noArgs(&R::companyFAQ), "GET", "pages/faqpage", Headers::Plain);
        row("companyQuestion", noArgs(&R::companyQuestion), "GET", "pages/question", Headers::Plain);
    }

    void sendsWhatItsEndpointExpects()
    {
        QFETCH(Op, op);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, headers);
        QFETCH(int, bodyForm);
        QFETCH(QByteArray, body);

        AppGlobals::setCurrentLanguageCode(u"ar"_s);
        const auto result = run(op);
        // Must come before the next line, which looks into the optional. QVERIFY2 leaves the
        // function when it fails.
        QVERIFY2(result.has_value(), "no callback");
        QVERIFY2(result->ok(), qPrintable(result->errorDescription()));

        const auto sent = env.service.requests();
        QCOMPARE(sent.size(), 1); // one attempt, nothing else sent
        const RecordedRequest &r = sent.first();
        QCOMPARE(r.method, method);
        // The path is compared together with its query, as in "localize/strings?app=true".
        QCOMPARE(r.path, path);

        const Headers kind = Headers(headers);
        const QString problem = checkHeaders(kind, r, "ar", RequestRoadEndpoints::demoToken);
        QVERIFY2(problem.isEmpty(), qPrintable(QString::fromLatin1(name(kind)) + u": "_s + problem));

        switch (BodyForm(bodyForm)) {
        case BodyForm::None:
            // A request may announce a JSON content type and still has to carry no bytes here.
            QVERIFY2(r.body.isEmpty(), r.body.constData());
            break;
        case BodyForm::Exact:
            QCOMPARE(r.body, body);
            break;
        case BodyForm::MultipartFields:
        case BodyForm::MultipartImage: {
            const QString wrong = checkMultipart(BodyForm(bodyForm), r, body);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
            break;
        }
        }
    }

    void withNobodySignedInTheTokenHeaderIsStillSent()
    {
        DBHelper::object.logout();
        // The token goes away some time after logout returns, so the test waits for it. Sending at
        // once could still carry the old token.
        QTRY_VERIFY(!DBHelper::getToken().has_value());
        const auto result = run([](QObject *c, Repository::Callback cb) {
            Repository::paymentSuccessAPI({{"order_id", "x"}}, c, cb);
        });
        QVERIFY(result && result->ok()); // whatever the service answers comes back
        const auto r = env.service.requests().constFirst();
        QVERIFY(r.hasHeader("Authorization"));
        // With no token only the word Bearer is left. A space after it may or may not survive the
        // transfer, so it is trimmed before comparing.
        QCOMPARE(r.header("Authorization").trimmed(), QByteArray("Bearer"));
        QCOMPARE(Repository::token(), QString());
    }

    // What reaches the passenger for each kind of bad reply or lost
    // connection, through the caller's usual road: decodeBody, then the
    // envelope, with friendlyError for failures.
    void badRepliesEndInTheirMessage_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        // Only the silent row gives a time-out above zero, 300 ms, so that it ends soon without an
        // answer.
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("expected");

        QTest::newRow("html page 502") << ScriptedReply::html(502) << 0
                                       << u"failure: Server returned an unexpected page (HTTP 502). Please check "
                                          "your connection and try again."_s;
        QTest::newRow("empty body") << ScriptedReply::empty(200) << 0
                                    << u"failure: Empty response from server (countries)."_s;
        // A body of white space must be treated like one of zero bytes, not as broken JSON, so
        // both rows expect the same text.
        QTest::newRow("only blanks") << ScriptedReply::raw(200, " \r\n\t ", "application/json") << 0
                                     << u"failure: Empty response from server (countries)."_s;
        QTest::newRow("truncated json")
            << ScriptedReply::truncated(200, {{"status", "success"}, {"response", 200}, {"data", {1, 2, 3}}}) << 0
            << u"failure: Could not read server response (HTTP 200). Please try again."_s;
        // The status says success, but the other fields do not have the types of the good reply in
        // the last row. The reply must not pass as a success, and its message "ok" is shown as the
        // refusal.
        QTest::newRow("wrong types")
            << ScriptedReply::json(200, {{"status", "success"}, {"response", "200"}, {"data", {}}, {"message", "ok"}})
            << 0 << u"refused: ok"_s;
        QTest::newRow("500 with json")
            << ScriptedReply::json(500, {{"status", "error"}, {"response", 500}, {"message", "Internal error"}}) << 0
            << u"refused: Internal error"_s;
        QTest::newRow("top-level null") << ScriptedReply::raw(200, "null", "application/json") << 0
                                        << u"refused: "_s;
        QTest::newRow("dropped connection") << ScriptedReply::dropped() << 0 << u"failure: "_s + noInternet();
        // A time-out and a dropped connection read the same to the passenger. The difference is
        // kept in the exception's kind, which timeOutIsATransportFailure checks.
        QTest::newRow("no answer, short time-out") << ScriptedReply::silent() << 300 << u"failure: "_s + noInternet();
        QTest::newRow("good reply")
            << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", Json::array()}}) << 0
            << u"success"_s;
    }

    void badRepliesEndInTheirMessage()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(int, timeoutMs);
        QFETCH(QString, expected);

        HttpClient::setTransferTimeoutMs(timeoutMs);
        env.service.script(u"GET"_s, u"countries"_s, reply);
        const auto result = run([](QObject *c, Repository::Callback cb) { Repository::countryNameRep(c, cb); });
        QVERIFY2(result.has_value(), "no callback");
        // The label is not decoration: it is the name in brackets in "Empty response from server
        // (countries)."
        QCOMPARE(outcomeOf(*result, u"countries"_s), expected);
    }

    void timeOutIsATransportFailure()
    {
        HttpClient::setTransferTimeoutMs(250);
        env.service.script(u"POST"_s, u"tickets/payment-sucess-static"_s, ScriptedReply::silent());
        const auto result = run([](QObject *c, Repository::Callback cb) {
            Repository::paymentSuccessAPI({{"order_id", "x"}}, c, cb);
        });
        QVERIFY(result.has_value());
        const auto failure = result->errorAs<TransportException>();
        QVERIFY(failure.has_value());
        QCOMPARE(failure->kind(), TransportException::Kind::TimedOut);
        QVERIFY(failure->description().contains(u"timed out"_s));
        // A POST that timed out must not be sent again by itself, since the service may already
        // have acted on the first one.
        QCOMPARE(env.service.requests().size(), 1);
    }

    void refusedConnectionIsTheNoInternetText()
    {
        QTcpServer closed;
        // Listening without naming a port lets the system pick a free one. Once the server is
        // closed again nobody answers there, so a connection is refused at once instead of timing
        // out.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        DeploymentSettings::instance().set(u"service_origin"_s, u"http://127.0.0.1:%1/"_s.arg(port));
        const auto result = run([](QObject *c, Repository::Callback cb) { Repository::standLocRepo(c, cb); });
        // Restored before the first check on the result. A failing QVERIFY returns at once, and
        // later tests would otherwise start with the origin still set to the closed port.
        DeploymentSettings::instance().set(u"service_origin"_s, env.service.origin());
        QVERIFY(result.has_value());
        QCOMPARE(result->errorAs<TransportException>()->kind(), TransportException::Kind::Refused);
        QCOMPARE(RestApiStatus::friendlyError(result->error()), noInternet());
    }

    // The first 200 wins; otherwise the legacy address decides.
    void settingsFallBackToTheLegacyAddress_data()
    {
        QTest::addColumn<ScriptedReply>("primary");
        QTest::addColumn<ScriptedReply>("legacy");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("outcome");

        // The data field names the address that answered and the status is repeated in the body,
        // so one text such as "404 legacy" shows which reply reached the caller.
        const auto tagged = [](int status, const char *tag) {
            return ScriptedReply::json(status, {{"status", "success"}, {"response", status}, {"data", tag}});
        };
        QTest::newRow("primary 200") << tagged(200, "primary") << tagged(200, "legacy") << 1 << u"200 primary"_s;
        QTest::newRow("404 then 200") << tagged(404, "primary") << tagged(200, "legacy") << 2 << u"200 legacy"_s;
        // When neither address gives a 200, the legacy reply is handed on as it is. It is still an
        // ok result, because an HTTP error status is not a transport failure.
        QTest::newRow("404 then 404") << tagged(404, "primary") << tagged(404, "legacy") << 2 << u"404 legacy"_s;
        QTest::newRow("500 then 503") << tagged(500, "primary") << tagged(503, "legacy") << 2 << u"503 legacy"_s;
        QTest::newRow("unreachable then 200") << ScriptedReply::dropped() << tagged(200, "legacy") << -1
                                              << u"200 legacy"_s;
        // The earlier 404 is not kept as a fallback: once the legacy address has been tried, its
        // failure is the outcome.
        QTest::newRow("404 then unreachable") << tagged(404, "primary") << ScriptedReply::dropped() << -1
                                              << u"failed"_s;
    }

    void settingsFallBackToTheLegacyAddress()
    {
        QFETCH(ScriptedReply, primary);
        QFETCH(ScriptedReply, legacy);
        QFETCH(int, requests);
        QFETCH(QString, outcome);

        env.service.script(u"GET"_s, u"website/seetings"_s, primary);
        env.service.script(u"GET"_s, u"website/settings"_s, legacy);
        const auto result = run([](QObject *c, Repository::Callback cb) { Repository::initSettings(c, cb); });
        QVERIFY(result.has_value());
        QString actual = u"failed"_s;
        if (result->ok()) {
            const Json body = RestApiStatus::decodeBody(**result, u"settings"_s);
            // The first star opens the optional and the second the HttpResult, which gives the
            // response with its status code.
            actual = QString::number((*result)->statusCode) + u' ' + QString::fromStdString(body["data"].get<std::string>());
        } else {
            QVERIFY(result->errorAs<TransportException>().has_value());
        }
        QCOMPARE(actual, outcome);
        // A dropped GET may be resent once by the HTTP layer, so those rows
        // only check the outcome.
        if (requests > 0)
            QCOMPARE(env.service.requests().size(), requests);
        // The primary address must have been tried in the rows where the legacy reply wins too.
        QVERIFY(!env.service.requestsTo(u"website/seetings"_s).isEmpty());
    }

    // The five alerting operations start the "Alert" snack bar on a lost
    // connection; offline it becomes the no-internet one. Others stay quiet.
    void transportFailuresAlert_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("icon");

        using R = Repository;
        const Json body = {{"k", "v"}};
        // Each operation is paired with its path, because the test has to script the dropped
        // connection for exactly that path. The content of the body plays no part, as no reply is
        // read.
        const QList<std::pair<const char *, std::pair<Op, const char *>>> alerting = {
            {"loginRep", {[body](QObject *c, R::Callback cb) { R::loginRep(body, c, cb); }, "passangers/login"}},
            {"registerTokenRep",
             {[body](QObject *c, R::Callback cb) { R::registerTokenRep(body, c, cb); }, "passangers/devices/register"}},
            {"updateLangRep",
             {[body](QObject *c, R::Callback cb) { R::updateLangRep(body, c, cb); }, "passangers/user/language"}},
            {"bookingProceed",
             {[body](QObject *c, R::Callback cb) { R::bookingProceed(body, c, cb); }, "tickets/checkseats/client"}},
            {"proceedToSlotBooking",
             {[body](QObject *c, R::Callback cb) { R::proceedToSlotBooking(body, false, c, cb); },
              "tickets/payment-process"}},
        };
        // The message begins with a space, and the comparison is exact, so the space belongs to
        // the expected text.
        for (const auto &[tag, what] : alerting) {
            QTest::newRow(tag) << what.first << QString::fromLatin1(what.second) << false << u"Alert"_s
                               << u" Server Error"_s << u"error"_s;
        }
        // Takes the operation from the first entry of the list above, so loginRep has to stay
        // first there for the tag and the path to match.
        QTest::newRow("loginRep offline") << alerting.first().second.first << u"passangers/login"_s << true
                                          << CtmStrings::keyNoInternet() << CtmStrings::keyCheckInternet()
                                          << u"wifi_off"_s;
        // An empty title marks a row in which no snack bar may appear. The test branches on it.
        QTest::newRow("registerRep stays quiet")
            << Op([body](QObject *c, R::Callback cb) { R::registerRep(body, c, cb); }) << u"passangers/signup"_s
            << false << QString() << QString() << QString();
        QTest::newRow("paymentSuccessAPI stays quiet")
            << Op([body](QObject *c, R::Callback cb) { R::paymentSuccessAPI(body, c, cb); })
            << u"tickets/payment-sucess-static"_s << false << QString() << QString() << QString();
    }

    void transportFailuresAlert()
    {
        QFETCH(Op, op);
        QFETCH(QString, path);
        QFETCH(bool, offline);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, icon);

        if (offline)
            env.connectivity->setState(Connectivity::State::Offline);
        env.service.script(u"POST"_s, path, ScriptedReply::dropped());
        auto &host = MessageHost::instance();
        // Starts as true so that the check below passes only if the callback really ran and saw an
        // empty history.
        bool snackShownBeforeCallback = true;
        QObject context;
        std::optional<HttpResult> got;
        op(&context, [&](HttpResult r) {
            snackShownBeforeCallback = !host.snackBarHistory().isEmpty();
            got = std::move(r);
        });
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), RequestRoad::replyWaitMs);
        QVERIFY(!got->ok());
        QVERIFY(got->errorAs<TransportException>().has_value());
        // The caller hears of the failure first; the snack bar follows.
        QVERIFY(!snackShownBeforeCallback);
        if (title.isEmpty()) {
            // A marker queued now runs after any snack bar started before it.
            bool marker = false;
            QTimer::singleShot(0, [&marker] { marker = true; });
            QTRY_VERIFY(marker);
            QVERIFY(host.snackBarHistory().isEmpty());
            return;
        }
        // The bar comes on a later turn of the event loop than the callback, so its arrival is
        // waited for.
        QTRY_COMPARE(host.snackBarHistory().size(), 1);
        const auto &bar = host.snackBarHistory().constFirst();
        QCOMPARE(bar.title, title);
        QCOMPARE(bar.message, message);
        QCOMPARE(bar.icon, icon);
        QCOMPARE(bar.background, QColor::fromRgba(0xFFFF5252));
    }

    void badArgumentsFailBeforeAnythingIsSent_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("why");

        using R = Repository;
        QTest::newRow("unreadable travel date")
            << Op([](QObject *c, R::Callback cb) { R::seatPlanDynamicRepo(u"501"_s, u"09/03/2025"_s, c, cb); })
            << u"FormatException: Invalid date format: '09/03/2025'"_s;
        // Well formed, but February 2025 has 28 days. A lenient parser would roll the date over to
        // 2 March and ask for the seats of the wrong day.
        QTest::newRow("impossible travel date")
            << Op([](QObject *c, R::Callback cb) { R::seatPlanDynamicRepo(u"501"_s, u"2025-02-30"_s, c, cb); })
            << u"FormatException: Invalid date format: '2025-02-30'"_s;
        QTest::newRow("missing picture")
            << Op([](QObject *c, R::Callback cb) { R::uploadProfilePicRep(u"/nonexistent/me.png"_s, c, cb); })
            << u"Exception: FileSystemException: Cannot open file, path = '/nonexistent/me.png'"_s;
        QTest::newRow("form of a list")
            << Op([](QObject *c, R::Callback cb) { R::forgetRep(Json::array({1, 2}), c, cb); })
            << u"Exception: form fields must be a JSON object"_s;
        // The byte C3 announces a second byte that 28 cannot be, so writing the JSON throws. The
        // exception must arrive as a failed result through the callback, not escape from the call.
        QTest::newRow("invalid UTF-8 in a JSON body")
            << Op([](QObject *c, R::Callback cb) { R::registerRep({{"name", std::string("\xC3\x28")}}, c, cb); })
            << u"Exception: [json.exception.type_error.316]"_s;
        // The whole text has to be a number. Reading only its beginning would charge 12 instead of
        // reporting the error.
        QTest::newRow("non-number amount")
            << Op([](QObject *c, R::Callback cb) {
                   R::createStripePaymentIntent(u"12,50 EGP"_s, u"sk_test_road"_s, c, [cb](R::JsonResult r) {
                       cb(r ? HttpResult::success({}) : HttpResult::failure(r.error()));
                   });
               })
            << u"FormatException: Invalid amount: '12,50 EGP'"_s;
    }

    void badArgumentsFailBeforeAnythingIsSent()
    {
        QFETCH(Op, op);
        QFETCH(QString, why);

        bool calledInside = false;
        // True only while the operation is still on the stack. The callback copies it, so
        // calledInside becomes true if the failure is reported before the call has returned, which
        // callers do not expect.
        bool inside = true;
        std::optional<HttpResult> got;
        QObject context;
        op(&context, [&](HttpResult r) {
            calledInside = inside;
            got = std::move(r);
        });
        inside = false;
        QTRY_VERIFY(got.has_value());
        QVERIFY(!calledInside); // always later on the event loop
        QVERIFY(!got->ok());
        // Only the start is compared, because the JSON library adds its own wording after the
        // error number.
        QVERIFY2(got->errorDescription().startsWith(why), qPrintable(got->errorDescription()));
        QVERIFY(env.service.requests().isEmpty());
        QVERIFY(MessageHost::instance().snackBarHistory().isEmpty());
    }

    void callbackIsDroppedWithItsContext()
    {
        // The delay of 100 ms makes sure the context is deleted while the request is still open.
        env.service.script(u"GET"_s, u"stands"_s, ScriptedReply::json(200, {{"status", "success"}}).withDelay(100));
        int calls = 0;
        auto *context = new QObject;
        Repository::standLocRepo(context, [&calls](HttpResult) { ++calls; });
        delete context;
        // A later reply proves the first one has been delivered by then.
        env.service.script(u"GET"_s, u"offers"_s, ScriptedReply::json(200, {{"success", "true"}}).withDelay(300));
        // This reply is held back for 300 ms against 100 ms for the first, so a callback that
        // wrongly survived its context would have been counted by the time it arrives.
        const auto later = run([](QObject *c, Repository::Callback cb) { Repository::getOfferListAPI(c, cb); });
        QVERIFY(later && later->ok());
        QCOMPARE(env.service.requestsTo(u"stands"_s).size(), 1); // the request itself still went out
        QCOMPARE(calls, 0);
    }

    void publicIpIsTheBodyOnlyOn200_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("ip");

        // The line break after the address must be removed before the caller gets it.
        QTest::newRow("200") << ScriptedReply::raw(200, "197.45.12.8\n", "text/plain") << u"197.45.12.8"_s;
        QTest::newRow("404") << ScriptedReply::raw(404, "not here", "text/plain") << QString();
        QTest::newRow("dropped") << ScriptedReply::dropped() << QString();
    }

    void publicIpIsTheBodyOnlyOn200()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, ip);

        env.service.script(u"GET"_s, u"/ip"_s, reply);
        // The optional tells an empty address from a callback that never came. On a 404 or a lost
        // connection the callback still has to run, with an empty text.
        std::optional<QString> got;
        QObject context;
        Repository::getPublicIp(&context, [&got](QString text) { got = text; });
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), RequestRoad::replyWaitMs);
        QCOMPARE(*got, ip);
        QVERIFY(MessageHost::instance().snackBarHistory().isEmpty());
    }

    // The amount goes in piastres, rounded; the currency is the ISO code
    // even while the screens show Arabic.
    void paymentIntentAsksForTheRoundedSmallestUnit_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QByteArray>("sentAmount");

        QTest::newRow("250.50") << u"250.50"_s << QByteArray("25050");
        QTest::newRow("300") << u"300"_s << QByteArray("30000");
        // 150.755 times 100 is 15075.5, which rounds to 15076, while cutting off the fraction
        // would send 15075. In the next row 1999.9 becomes 2000 and not 1999.
        QTest::newRow("150.755 rounds up") << u"150.755"_s << QByteArray("15076");
        QTest::newRow("19.999") << u"19.999"_s << QByteArray("2000");
    }

    void paymentIntentAsksForTheRoundedSmallestUnit()
    {
        QFETCH(QString, amount);
        QFETCH(QByteArray, sentAmount);

        AppGlobals::setCurrentLanguageCode(u"ar"_s);
        env.service.script(u"POST"_s, u"/stripe/v1/payment_intents"_s,
                           ScriptedReply::json(200, {{"id", "pi_1"}, {"client_secret", "pi_1_secret_x"}}));
        std::optional<Repository::JsonResult> got;
        QObject context;
        Repository::createStripePaymentIntent(amount, u"sk_test_road"_s, &context,
                                              [&got](Repository::JsonResult r) { got = std::move(r); });
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), RequestRoad::replyWaitMs);
        const auto sent = env.service.lastRequest(u"/stripe/v1/payment_intents"_s, u"POST"_s);
        QVERIFY(sent.has_value());
        QCOMPARE(sent->body, "amount=" + sentAmount + "&currency=EGP");
        QVERIFY(got->ok());
        // value() falls back to an empty string when the key is missing, so that case ends as a
        // failed comparison and not as an exception.
        QCOMPARE((**got).value("client_secret", std::string()), std::string("pi_1_secret_x"));
    }

    void paymentIntentReplyMustBeAJsonObject_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("outcome");

        // A refusal by the processor is still a JSON object and comes back as an ok result despite
        // the 401. The caller has to look for the "error" key itself.
        QTest::newRow("processor error object")
            << ScriptedReply::json(401, {{"error", {{"message", "Invalid API Key provided"}}}}) << u"object"_s;
        QTest::newRow("html 500") << ScriptedReply::html(500) << u"FormatException: Unreadable payment-intent reply (HTTP 500)"_s;
        QTest::newRow("a list") << ScriptedReply::json(200, Json::array()) << u"FormatException: The payment-intent reply is not a JSON object"_s;
        QTest::newRow("dropped") << ScriptedReply::dropped() << u"SocketException"_s;
    }

    void paymentIntentReplyMustBeAJsonObject()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, outcome);

        env.service.script(u"POST"_s, u"/stripe/v1/payment_intents"_s, reply);
        std::optional<Repository::JsonResult> got;
        QObject context;
        Repository::createStripePaymentIntent(u"10"_s, u"sk_test_road"_s, &context,
                                              [&got](Repository::JsonResult r) { got = std::move(r); });
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), RequestRoad::replyWaitMs);
        // The word "object" is a marker for a returned JSON object. Other rows hold the start of
        // the expected error text.
        if (outcome == u"object"_s) {
            QVERIFY(got->ok());
            QVERIFY((**got).contains("error"));
        } else {
            QVERIFY(!got->ok());
            QVERIFY2(got->errorDescription().startsWith(outcome), qPrintable(got->errorDescription()));
        }
        QVERIFY(MessageHost::instance().snackBarHistory().isEmpty());
    }

    // Gateway keys from the service and the key sent to the processor appear
    // in no log line and in no stored preference.
    void secretsAreNeitherLoggedNorStored()
    {
        const QString secret = u"sk_live_do_not_leak_51H"_s;
        QStringList lines;
        // The sink writes into lines by reference and gathers what is logged from here on, so it
        // has to be in place before the first request.
        const int sink = DebugLog::addSink([&lines](const QString &line) { lines << line; });

        env.service.script(u"GET"_s, u"paymethods/stripe"_s,
                           ScriptedReply::json(200, {{"status", "success"},
                                                     {"response", 200},
                                                     {"data", {{"secrate_key", secret.toStdString()}}}}));
        const auto keys = run([](QObject *c, Repository::Callback cb) {
            Repository::onlinePaymentStripeSecretKey(c, cb);
        });
        QVERIFY(keys && keys->ok());
        QVERIFY((*keys)->text().contains(secret)); // handed to the caller, in memory

        // The connection is dropped so that there is a failure to log, with the key in use at that
        // moment.
        env.service.script(u"POST"_s, u"/stripe/v1/payment_intents"_s, ScriptedReply::dropped());
        std::optional<Repository::JsonResult> intent;
        QObject context;
        Repository::createStripePaymentIntent(u"10"_s, secret, &context,
                                              [&intent](Repository::JsonResult r) { intent = std::move(r); });
        QTRY_VERIFY_WITH_TIMEOUT(intent.has_value(), RequestRoad::replyWaitMs);
        QVERIFY(!intent->ok());
        QVERIFY(!intent->errorDescription().contains(secret));
        std::optional<Repository::JsonResult> refused;
        // A line break inside the key would end its header and begin another one, so the call has
        // to fail. The error text must not quote the key either.
        Repository::createStripePaymentIntent(u"10"_s, secret + u"\r\nX-Injected: 1"_s, &context,
                                              [&refused](Repository::JsonResult r) { refused = std::move(r); });
        QTRY_VERIFY(refused.has_value());
        QVERIFY(!refused->ok());
        QVERIFY(!refused->errorDescription().contains(secret));
        // Once the sink is gone the list no longer changes while the loop below walks through it.
        DebugLog::removeSink(sink);

        // With an empty log the loop below would pass without having looked at anything.
        QVERIFY(!lines.isEmpty()); // the failure was logged, without the key
        for (const QString &line : std::as_const(lines))
            QVERIFY2(!line.contains(secret), qPrintable(line));
        for (const QString &value : std::as_const(env.preferences->values))
            QVERIFY(!value.contains(secret));
    }

    // The password reply is read as UTF-8 (as every reply without another
    // charset), never byte by byte as ISO-8859-1.
    void changePasswordReplyIsReadAsUtf8()
    {
        // Arabic letters take two bytes each in UTF-8. Read as ISO-8859-1, each would turn into
        // two wrong characters and the comparison would fail.
        const QByteArray arabic = u"تم تغيير كلمة المرور"_s.toUtf8();
        env.service.script(u"POST"_s, u"passangers/password"_s,
                           ScriptedReply::raw(200, "{\"status\":\"success\",\"response\":200,\"message\":\"" + arabic + "\"}",
                                              "application/json"));
        const auto result = run([](QObject *c, Repository::Callback cb) {
            Repository::userChangePasswordRep({{"password", "x"}}, c, cb);
        });
        QVERIFY(result && result->ok());
        // The result of this operation carries no reply headers, so no charset reaches decodeBody
        // with it.
        QVERIFY((*result)->headers.isEmpty());
        const Json body = RestApiStatus::decodeBody(**result, u"password"_s);
        QCOMPARE(QString::fromStdString(body["message"].get<std::string>()), QString::fromUtf8(arabic));
    }

    void replyIsDecodedByItsCharset()
    {
        // The single byte E9 is é in ISO-8859-1 but is not valid UTF-8 before a space, so the
        // right text can appear only if the announced charset is used.
        env.service.script(u"GET"_s, u"pages/aboutpage"_s,
                           ScriptedReply::raw(200, "{\"title\":\"Caf\xE9 stop\"}", "application/json; charset=ISO-8859-1"));
        const auto result = run([](QObject *c, Repository::Callback cb) { Repository::companyAboutUs(c, cb); });
        QVERIFY(result && result->ok());
        const Json body = RestApiStatus::decodeBody(**result, u"about"_s);
        QCOMPARE(QString::fromStdString(body["title"].get<std::string>()), u"Café stop"_s);
    }

    // Every entry of the endpoint table is what some operation asked for
    // (the ticket list belongs to the passenger-tickets client).
    void everyEndpointHasAnOperation()
    {
        // Run on its own, this test stops here, because the paths come from the tests before it.
        QVERIFY(!exercisedPaths.isEmpty());
        const QString base = ApiURL::baseApiUrl();
        for (const auto &entry : ApiURL::entries()) {
            if (entry.name == u"bookingTicketsHistoryGetUrl"_s)
                continue;
            // Cuts off the API base so that the rest can be compared with the paths as the service
            // recorded them.
            const QString relative = entry.address().mid(base.size());
            const bool covered = std::any_of(exercisedPaths.cbegin(), exercisedPaths.cend(), [&](const QString &p) {
                // An address ending in a slash is a prefix that needs something after it:
                // "tickets/bookingid/" would be covered by "tickets/bookingid/BK-1001" but not by
                // the bare prefix. Other addresses must match in full, with their query.
                return relative.endsWith(u'/') ? p.startsWith(relative) && p.size() > relative.size() : p == relative;
            });
            QVERIFY2(covered, qPrintable(entry.name + u" ("_s + relative + u") has no operation"_s));
        }
    }
};

// Starts with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRepository)
#include "tst_repository.moc"
