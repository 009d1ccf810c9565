/*
 * Turns the booking app's operations into HTTP requests and hands each outcome to a callback.
 * Calls to the booking service go through run(), mostly by way of get(), postJson() or postForm();
 * it checks the address, encodes the body and passes the request to HttpClient. The Stripe and
 * PayPal calls that carry their own credentials build their requests themselves and skip run(), so
 * its alert never appears for them. Input that fails a check is reported through the same callback
 * on a later turn of the event loop, with nothing sent. The session token is read from DBHelper
 * when a call is made, not kept here.
 */
#include "Repository.h"

#include "FormatException.h"
#include "GenericException.h"
#include "common/ApiURL.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/RestApiStatus.h"
#include "local_store/DBHelper.h"
#include "models/JsonRead.h"
#include "models/PayLaterModel.h"
#include "platform/DeploymentSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QDateTime>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// How buildRequest() encodes the body; a POST with None goes out with an empty one.
enum class Form { None, Json, UrlEncoded, MultipartFields, MultipartImage };

// One service request before encoding. `form` decides which field is read: `body` for Json,
// UrlEncoded and MultipartFields, `filePath` for MultipartImage, neither for None.
struct Call
{
    QByteArray method;
    QString address;
    RestApiStatus::HeaderList headers;
    Form form = Form::None;
    Repository::Body body;
    QString filePath;
    // Raises the server-error alert when the request cannot be built or ends without a reply. An
    // error status alone does not raise it.
    bool alert = false;
};

// Leaves filePath and alert at their defaults; a caller that needs them sets them on the returned
// Call.
Call makeCall(QByteArray method, QString address, RestApiStatus::HeaderList headers, Form form = Form::None,
              Repository::Body body = {})
{
    Call call;
    call.method = std::move(method);
    call.address = std::move(address);
    call.headers = std::move(headers);
    call.form = form;
    call.body = std::move(body);
    return call;
}

const QString formContentType = u"application/x-www-form-urlencoded; charset=utf-8"_s;

// Reads what() as UTF-8, the encoding in which appendImage() puts the file path into its message.
QString describe(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Step 1: an address that is not a URI goes back as it is.
std::optional<QUrl> parseAddress(const QString &address, QObject *context, const Repository::Callback &done)
{
    // StrictMode refuses stray characters instead of repairing them. The scheme and host tests
    // also refuse a relative address such as "/api/x", which is a valid QUrl by itself.
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
        return url;
    // `done` is copied here, not moved, because run() still needs it when the address is good.
    HttpClient::deliverLater(context, done,
                             HttpResult::failure(FormatException(u"Invalid URI: '"_s + address + u"'"_s)));
    return std::nullopt;
}

// Letters and digits only: Qt's own boundary holds "/" and "+", which a
// strict server reads as the end of an unquoted parameter.
std::unique_ptr<QHttpMultiPart> newMultipart()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // 22 fixed and 24 random characters make 46, within the 70 that MIME allows for a boundary.
    QByteArray boundary = "----BusBookingBoundary";
    // bounded() excludes its upper limit and the -1 leaves out the closing NUL, so the index runs
    // from 0 to 61.
    for (int i = 0; i < 24; ++i)
        boundary += alphabet[QRandomGenerator::global()->bounded(int(sizeof(alphabet) - 1))];
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    multipart->setBoundary(boundary);
    return multipart;
}

void appendTextFields(QHttpMultiPart &multipart, const Repository::Body &fields)
{
    // An array or a plain value has no field names to send. run() turns the exception into a
    // failure for the callback.
    if (!fields.is_object())
        throw std::invalid_argument("multipart fields must be a JSON object");
    for (const auto &[key, value] : fields.items()) {
        QHttpPart part;
        QByteArray name = QByteArray::fromStdString(key);
        // A quote or line break in a name would end the quoted value or the header line early, so
        // these are percent-encoded: a"b becomes a%22b.
        name.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArray("form-data; name=\"" + name + '"'));
        // fieldText() sends a string without its JSON quotes and null as an empty field.
        part.setBody(Repository::fieldText(value).toUtf8());
        multipart.append(part);
    }
}

// Adds the file as the form field "image". Its content is read from the open file as the request
// is sent, not copied here, so the file has to stay in place until the upload ends.
void appendImage(QHttpMultiPart &multipart, const QString &filePath)
{
    // The multipart owns the file, because setBodyDevice() does not take it. send() then gives the
    // multipart to the reply, which keeps the file alive through the upload; on the throw below
    // the file goes with the multipart.
    auto *file = new QFile(filePath, &multipart);
    if (!file->open(QIODevice::ReadOnly)) {
        throw std::runtime_error(("FileSystemException: Cannot open file, path = '" + filePath.toStdString()
                                  + "' (" + file->errorString().toStdString() + ")"));
    }
    QByteArray fileName = QFileInfo(filePath).fileName().toUtf8();
    fileName.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArray("form-data; name=\"image\"; filename=\"" + fileName + '"'));
    part.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    part.setBodyDevice(file);
    multipart.append(part);
}

// Step 2: the request as it goes on the wire. Throws for a body that
// cannot be encoded.
HttpClient::Request buildRequest(const Call &call, const QUrl &url)
{
    HttpClient::Request request;
    request.method = call.method;
    request.url = url;
    request.headers = call.headers;
    switch (call.form) {
    case Form::None:
        break;
    // dump() throws for a string that is not valid UTF-8, which run() catches. No content type is
    // added here, so it has to come with the call's own headers.
    case Form::Json:
        request.body = QByteArray::fromStdString(call.body.dump());
        break;
    case Form::UrlEncoded:
        request.headers.append({u"content-type"_s, formContentType});
        request.body = Repository::formEncode(call.body);
        break;
    case Form::MultipartFields:
        // The request holds the multipart before parts are added, so a throw frees it. send()
        // writes the content type, since that must name this boundary.
        request.multipart = newMultipart();
        appendTextFields(*request.multipart, call.body);
        break;
    case Form::MultipartImage:
        request.multipart = newMultipart();
        appendImage(*request.multipart, call.filePath);
        break;
    }
    return request;
}

// Called before the callback gets the failure, and only for calls that ask for it.
void alertIfNeeded(bool alert)
{
    if (alert)
        CtmAlertDialog::apiServerErrorAlertDialog(CtmStrings::_getStr(std::nullopt, u"Alert"_s, u"تنبيه"_s),
                                                  CtmStrings::_getStr(std::nullopt, u" Server Error"_s, u" خطأ في الخادم"_s));
}

// Carries a call through the address check, the encoding and the sending. A bad address ends it
// without an alert; a body that cannot be encoded gives a GenericException; a connection failure
// comes from HttpClient. Once `context` is destroyed, neither the later alert nor `done` runs,
// though a request already sent still completes.
void run(Call call, QObject *context, Repository::Callback done)
{
    const auto url = parseAddress(call.address, context, done);
    if (!url)
        return;
    HttpClient::Request request;
    try {
        request = buildRequest(call, *url);
    } catch (const std::exception &e) {
        // The alert is asked for at once, while `done` waits for the event loop, so no caller sees
        // its callback run before its own call has returned.
        alertIfNeeded(call.alert);
        HttpClient::deliverLater(context, std::move(done), HttpResult::failure(GenericException(describe(e))));
        return;
    }
    // Copied out because the callback outlives `call`.
    const bool alert = call.alert;
    HttpClient::instance().send(std::move(request), context, [alert, done = std::move(done)](HttpResult result) {
        // Only a request that got no reply fails here. A reply with status 500 counts as a result
        // and reaches `done` without an alert, so callers have to test statusCode.
        if (!result)
            alertIfNeeded(alert);
        done(std::move(result));
    });
}

// A GET through run(), without a body and without the alert on failure.
void get(const QString &address, RestApiStatus::HeaderList headers, QObject *context, Repository::Callback done)
{
    run(makeCall("GET", address, std::move(headers)), context, std::move(done));
}

// A POST with `body` as JSON. `alert` chooses whether a failed request also raises the
// server-error alert, on top of the failure `done` receives.
void postJson(const QString &address, RestApiStatus::HeaderList headers, const Repository::Body &body,
              bool alert, QObject *context, Repository::Callback done)
{
    Call call = makeCall("POST", address, std::move(headers), Form::Json, body);
    call.alert = alert;
    run(std::move(call), context, std::move(done));
}

// A POST with a URL-encoded body. It passes no headers of its own, so it carries no token, and
// buildRequest() supplies the content type.
void postForm(const QString &address, const Repository::Body &body, QObject *context, Repository::Callback done)
{
    run(makeCall("POST", address, {}, Form::UrlEncoded, body), context, std::move(done));
}

RestApiStatus::HeaderList plain()
{
    return RestApiStatus::headerMap();
}

RestApiStatus::HeaderList withToken()
{
    return RestApiStatus::headerMapWithToken();
}

// The token set while a passenger is signed in, else the plain one (never a
// bare "Bearer ").
RestApiStatus::HeaderList tokenWhenSignedIn()
{
    return DBHelper::getToken() ? withToken() : plain();
}

// Only the session token, and only while a passenger is signed in: the seat
// plan marks the seats the passenger holds as theirs to choose.
RestApiStatus::HeaderList sessionTokenOnly()
{
    const auto token = DBHelper::getToken();
    // An empty token counts as none: the list stays empty and the request goes out without an
    // Authorization header.
    if (!token || token->isEmpty())
        return {};
    return {{u"Authorization"_s, u"Bearer "_s + *token}};
}

// The unreserved characters of RFC 3986, tested by ASCII range so that the locale plays no part.
bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

// Encodes one name or value of a form body byte by byte, a space as "+": "a b&é" becomes
// a+b%26%C3%A9.
QByteArray formComponent(const QByteArray &utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Room for the worst case, in which each byte turns into three characters.
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (isUnreserved(c)) {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            // char may be signed, and without the cast a byte above 0x7F could give a negative
            // index. 0xC3 picks hex[12] and hex[3], which is "C3".
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

// Accepts only characters from space to "~". A line break in a value could start another header,
// and other characters outside this range are refused with it. An empty value passes, so a caller
// that needs content tests for that itself.
bool isHeaderSafe(const QString &value)
{
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() > 0x7E)
            return false;
    }
    return true;
}
} // namespace

// Empty when no token is stored, so callers cannot tell that from a stored empty one.
QString Repository::token()
{
    return DBHelper::getToken().value_or(QString());
}

// The text of a JSON value as a form field: a string as it is, null as nothing, and the rest as
// JSON, so true gives "true" and 5 gives "5".
QString Repository::fieldText(const Body &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

// Joins the fields as name=value pairs with "&" between them. Null gives an empty body; any other
// value that is not an object throws, so code calling this outside run() has to pass an object.
QByteArray Repository::formEncode(const Body &fields)
{
    if (fields.is_null())
        return {};
    if (!fields.is_object())
        throw std::invalid_argument("form fields must be a JSON object");
    QByteArray out;
    for (const auto &[key, value] : fields.items()) {
        if (!out.isEmpty())
            out += '&';
        out += formComponent(QByteArray::fromStdString(key));
        out += '=';
        out += formComponent(fieldText(value).toUtf8());
    }
    return out;
}

// Finds the calendar day, in UTC when the text has a time with a numeric offset. It accepts a date
// alone or with a time, whose seconds, fraction and zone may be missing, and returns nothing for
// other text.
std::optional<QDate> Repository::travelDateOf(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        uR"((\d{4})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?)"_s));
    const auto m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks digits only; QDate refuses a day such as 2024-02-30.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    const bool hasTime = !m.captured(4).isEmpty();
    // A date alone, a time without a zone and a UTC time all keep the day as written. The time is
    // still checked, so 24:00 is refused; missing seconds read as 0. A zone after a date without a
    // time changes nothing.
    if (!hasTime || zone.isEmpty() || zone.compare(u"Z"_s, Qt::CaseInsensitive) == 0) {
        if (hasTime && (m.captured(4).toInt() > 23 || m.captured(5).toInt() > 59 || m.captured(6).toInt() > 59))
            return std::nullopt;
        return date;
    }
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!time.isValid())
        return std::nullopt;
    // "+05:30", "+0530" and "+05" become "0530", "0530" and "05"; missing minutes count as 0.
    const QString digits = QString(zone.mid(1)).remove(u':');
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    const int offsetSeconds = (zone.startsWith(u'-') ? -1 : 1) * (hours * 3600 + minutes * 60);
    const QDateTime local(date, time, Qt::OffsetFromUTC, offsetSeconds);
    // The offset can move the day: "2024-05-01T01:30:00+03:00" is 22:30 UTC on the day before, so
    // the result is 30 April.
    return local.toUTC().date();
}

// Converts an amount to hundredths, rounding half up, or returns nothing when it is not a number,
// is negative or is too large. Plain decimals are worked out from their digits; only other forms
// go through a double.
std::optional<qint64> Repository::smallestUnitAmount(const QString &amount)
{
    static const QRegularExpression decimal(
        QRegularExpression::anchoredPattern(uR"(\+?(\d*)(?:\.(\d*))?)"_s));
    const QString text = amount.trimmed();
    const auto m = decimal.match(text);
    if (m.hasMatch() && !(m.captured(1).isEmpty() && m.captured(2).isEmpty())) {
        // Exact decimal arithmetic: 1.005 is 101 piastres, which doubles would round down.
        const QString whole = m.captured(1).isEmpty() ? u"0"_s : m.captured(1);
        // The zeros ensure that two digits to keep and one to round by exist: for "2.5" the
        // fraction is "5000", which gives 250.
        const QString fraction = m.captured(2) + u"000"_s;
        bool ok = false;
        const qint64 units = whole.toLongLong(&ok);
        // Keeps the multiplication by 100, the added 99 at most and the rounding step within
        // qint64.
        if (!ok || units > std::numeric_limits<qint64>::max() / 100 - 1)
            return std::nullopt;
        qint64 result = units * 100 + fraction.left(2).toInt();
        // The third digit alone decides, as later digits cannot change a half-up result. The carry
        // needs no special case: "1.995" gives 199 and then 200.
        if (fraction.at(2) >= u'5')
            ++result;
        return result;
    }
    // Other number forms ("2.5e2"): through a double.
    bool ok = false;
    // "2.5e2" becomes 250 and then 25000. The limit lies just below 2^53, up to which a double
    // holds every whole number exactly.
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0 || value * 100 > 9.0e15)
        return std::nullopt;
    return std::llround(value * 100);
}

// Asks the current settings address and, unless that answers 200, the legacy one. `done` is called
// for one of them only, so its caller cannot see that a first attempt failed.
void Repository::initSettings(QObject *context, Callback done)
{
    get(ApiURL::busDynamicAppSettingsGetUrl(), plain(), context, [context, done = std::move(done)](HttpResult first) {
        if (first && first->statusCode == 200)
            return done(std::move(first));
        // Whatever the first address said, the legacy one decides.
        get(ApiURL::busDynamicAppSettingsGetUrlLegacy(), plain(), context, done);
    });
}

// Like most GET operations here, this hands on the reply untouched: an error status arrives as a
// result, and reading the body is up to the caller.
void Repository::initDynamicLanguageSettings(QObject *context, Callback done)
{
    get(ApiURL::busLanguageSettingGetUrl(), plain(), context, std::move(done));
}

void Repository::countryNameRep(QObject *context, Callback done)
{
    get(ApiURL::countryListGetUrl(), plain(), context, std::move(done));
}

void Repository::countryWiseAreaLocationRep(QObject *context, Callback done)
{
    get(ApiURL::countryWiseAreaLocationGetUrl(), plain(), context, std::move(done));
}

void Repository::getCompanyListRepository(QObject *context, Callback done)
{
    get(ApiURL::companyList(), plain(), context, std::move(done));
}

// Searching needs no sign-in: the headers are the plain ones and no token is sent.
void Repository::bookingFindTicketsTripRep(const Body &search, QObject *context, Callback done)
{
    postJson(ApiURL::bookingFindTicketsTripListPostUrl(), plain(), search, false, context, std::move(done));
}

void Repository::getOfferListAPI(QObject *context, Callback done)
{
    // With the language headers: the service writes the offers' titles and
    // descriptions in the language asked for, else in its own.
    get(ApiURL::getOffers(), plain(), context, std::move(done));
}

// Brings the date into yyyy-MM-dd before it goes into the address, so a full timestamp works too.
// One with an offset is first taken to its UTC day.
void Repository::seatPlanDynamicRepo(const QString &tripId, const QString &travelDate, QObject *context,
                                     Callback done)
{
    const auto date = travelDateOf(travelDate);
    // An unreadable date ends the call here, but `done` is still called later from the event loop,
    // as it is for a request that was sent.
    if (!date) {
        HttpClient::deliverLater(context, std::move(done),
                                 HttpResult::failure(FormatException(u"Invalid date format: '"_s + travelDate + u"'"_s)));
        return;
    }
    get(ApiURL::seatPlanUrl(tripId, date->toString(u"yyyy-MM-dd"_s)), sessionTokenOnly(), context, std::move(done));
}

void Repository::standLocRepo(QObject *context, Callback done)
{
    get(ApiURL::standLocationUrl(), plain(), context, std::move(done));
}

// The trip's id goes into the address through withId(), as it does for the dropping stands below.
void Repository::standBoardingRepo(const QString &tripId, QObject *context, Callback done)
{
    get(ApiURL::withId(ApiURL::boardingStandByTripIdGetUrl(), tripId), plain(), context, std::move(done));
}

void Repository::standDroppingRepo(const QString &tripId, QObject *context, Callback done)
{
    get(ApiURL::withId(ApiURL::droppingStandByTripIdGetUrl(), tripId), plain(), context, std::move(done));
}

// The model makes its own JSON. No alert is raised, so the caller has to show a failure itself.
void Repository::payLaterBookingRep(const PayLaterModel &payment, QObject *context, Callback done)
{
    postJson(ApiURL::ticketBookingLaterPayPostUrl(), withToken(), payment.toJson(), false, context, std::move(done));
}

// Sends the seat check with the token. A connection failure raises the alert as well as reaching
// `done`, so a caller that adds its own message would show two.
void Repository::bookingProceed(const Body &seatCheck, QObject *context, Callback done)
{
    postJson(ApiURL::bookingProceed(), withToken(), seatCheck, true, context, std::move(done));
}

// Both kinds of trip send the same body, token and alert setting; `roundTrip` changes the address
// only.
void Repository::proceedToSlotBooking(const Body &booking, bool roundTrip, QObject *context, Callback done)
{
    const QString address = roundTrip ? ApiURL::roundTripPaymentProcessPostUrl() : ApiURL::proceedToSoldBooking();
    postJson(address, withToken(), booking, true, context, std::move(done));
}

void Repository::paymentSuccessAPI(const Body &confirmation, QObject *context, Callback done)
{
    postJson(ApiURL::paymentSuccess(), withToken(), confirmation, false, context, std::move(done));
}

// The trip goes into the address and `named` into the body. Destroying `context` silences the
// callback but does not stop the request, so a closing screen can still send this.
void Repository::requestToSessionEnd(const QString &tripId, const Body &named, QObject *context, Callback done)
{
    postJson(ApiURL::withId(ApiURL::bookingSessionEnd(), tripId), withToken(), named, false, context, std::move(done));
}

// Gives the trimmed reply text, or an empty string for a failure or any status but 200, so the
// caller needs no error handling. No headers are passed, which keeps the session token from this
// address.
void Repository::getPublicIp(QObject *context, std::function<void(QString)> done)
{
    get(ApiURL::publicIpUrl(), {}, context, [done = std::move(done)](HttpResult result) {
        if (!done)
            return;
        done(result && result->statusCode == 200 ? result->text().trimmed() : QString());
    });
}

// Works with or without a sign-in: the token goes along when one is stored, else the plain headers
// are used.
void Repository::onlinePaymentOptions(QObject *context, Callback done)
{
    get(ApiURL::onlinePaymentOptionsGetUrl(), tokenWhenSignedIn(), context, std::move(done));
}

// This and the four calls after it differ only in the address. Each hands on the service's raw
// reply; nothing is read from it or stored here.
void Repository::onlinePaymentStripeSecretKey(QObject *context, Callback done)
{
    get(ApiURL::onlinePaymentPayStripeGetUrl(), tokenWhenSignedIn(), context, std::move(done));
}

void Repository::onlinePaymentPaypalSecretKey(QObject *context, Callback done)
{
    get(ApiURL::onlinePaymentPaypalGetUrl(), tokenWhenSignedIn(), context, std::move(done));
}

void Repository::onlinePaymentPayStackSecretKey(QObject *context, Callback done)
{
    get(ApiURL::onlinePaymentPayStackGetUrl(), tokenWhenSignedIn(), context, std::move(done));
}

void Repository::onlinePaymentRazorpaySecretKey(QObject *context, Callback done)
{
    get(ApiURL::onlinePaymentRazorGetUrl(), tokenWhenSignedIn(), context, std::move(done));
}

void Repository::onlinePaymentFlutterWaveSecretKey(QObject *context, Callback done)
{
    get(ApiURL::onlinePaymentFlutterWaveGetUrl(), tokenWhenSignedIn(), context, std::move(done));
}

// Reads one payment intent from Stripe and gives its JSON object. A bad key, id or address fails
// before anything is sent. Afterwards a connection failure, a status other than 200 or a body that
// is not a JSON object also ends in a failure.
void Repository::retrieveStripePaymentIntent(const QString &intentId, const QString &secretKey, QObject *context,
                                             std::function<void(JsonResult)> done)
{
    // Delivers an early failure through the event loop, turning the HttpResult into the JsonResult
    // `done` expects. It refers to `done` and copies it for the delivery, so it may only be used
    // before `done` is moved into the send() callback.
    const auto fail = [context, &done](const QString &why) {
        HttpClient::deliverLater(context, [done](HttpResult r) { done(JsonResult::failure(r.error())); },
                                 HttpResult::failure(FormatException(why)));
    };
    // The key is never repeated in a message: it is a secret.
    if (!isHeaderSafe(secretKey) || secretKey.trimmed().isEmpty())
        return fail(u"The card processor's key is not a valid header value"_s);
    // The id becomes the last path segment. A "/", "?" or "#" in it would change which address is
    // asked, so such an id is refused.
    const QString id = intentId.trimmed();
    if (id.isEmpty() || id.contains(u'/') || id.contains(u'?') || id.contains(u'#'))
        return fail(u"Invalid payment intent id"_s);
    const QUrl url(ApiURL::stripePaymentIntentsUrl() + u'/' + id, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return fail(u"Invalid URI: '"_s + ApiURL::stripePaymentIntentsUrl() + u"'"_s);

    HttpClient::Request request;
    request.method = "GET";
    request.url = url;
    request.headers = {{u"Authorization"_s, u"Bearer "_s + secretKey}};
    HttpClient::instance().send(std::move(request), context, [done = std::move(done)](HttpResult result) {
        if (!result)
            return done(JsonResult::failure(result.error()));
        // A reply with an error status can also be a JSON object, so the status is tested before
        // the body is read as an intent.
        if (result->statusCode != 200)
            return done(JsonResult::failure(
                FormatException(u"The payment intent was not read (HTTP "_s + QString::number(result->statusCode) + u')')));
        try {
            auto json = JsonRead::parse(result->text().toStdString());
            if (!json.is_object())
                return done(JsonResult::failure(FormatException(u"The payment-intent reply is not a JSON object"_s)));
            done(JsonResult::success(std::move(json)));
        } catch (const nlohmann::ordered_json::parse_error &) {
            done(JsonResult::failure(FormatException(u"Unreadable payment-intent reply (HTTP "_s
                                                     + QString::number(result->statusCode) + u')')));
        }
    });
}

// Creates a payment intent at Stripe for `amount`, given in whole currency units such as "12.50".
// The checks before sending report through `fail`, in the same way as for reading an intent.
void Repository::createStripePaymentIntent(const QString &amount, const QString &secretKey, QObject *context,
                                           std::function<void(JsonResult)> done)
{
    const auto fail = [context, &done](const QString &why) {
        HttpClient::deliverLater(context, [done](HttpResult r) { done(JsonResult::failure(r.error())); },
                                 HttpResult::failure(FormatException(why)));
    };
    // "12.50" becomes 1250, the form in which Stripe takes amounts.
    const auto units = smallestUnitAmount(amount);
    if (!units)
        return fail(u"Invalid amount: '"_s + amount + u"'"_s);
    // The key is never repeated in a message: it is a secret.
    if (!isHeaderSafe(secretKey))
        return fail(u"The card processor's key is not a valid header value"_s);
    const QUrl url(ApiURL::stripePaymentIntentsUrl(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return fail(u"Invalid URI: '"_s + ApiURL::stripePaymentIntentsUrl() + u"'"_s);

    HttpClient::Request request;
    // This request does not pass through run(), so the content type and the encoded body are set
    // by hand and have to agree.
    request.method = "POST";
    request.url = url;
    request.headers = {{u"Authorization"_s, u"Bearer "_s + secretKey},
                       {u"Content-Type"_s, u"application/x-www-form-urlencoded"_s}};
    // The ISO code, never the translated currency text the screens show.
    Body fields = Body::object();
    // Sent as text; fieldText() would give the same digits for a number.
    fields["amount"] = QString::number(*units).toStdString();
    fields["currency"] = "EGP";
    request.body = formEncode(fields);
    HttpClient::instance().send(std::move(request), context, [done = std::move(done)](HttpResult result) {
        if (!result)
            return done(JsonResult::failure(result.error()));
        try {
            auto json = JsonRead::parse(result->text().toStdString());
            // The status is not tested here, unlike when reading an intent: an error reply that is
            // a JSON object arrives as a success. The caller has to look into the object to learn
            // whether an intent was made.
            if (!json.is_object())
                return done(JsonResult::failure(FormatException(u"The payment-intent reply is not a JSON object"_s)));
            done(JsonResult::success(std::move(json)));
        } catch (const nlohmann::ordered_json::parse_error &) {
            done(JsonResult::failure(FormatException(u"Unreadable payment-intent reply (HTTP "_s
                                                     + QString::number(result->statusCode) + u')')));
        }
    });
}

namespace {
// Shared path of the PayPal calls: checks the address and the credentials, sets the two headers
// and passes the raw reply to `done`. The method is POST unless given; for a GET, send() leaves
// `body` out.
void sendToPaypal(const QUrl &url, QByteArray contentType, QString authorization, QByteArray body, QObject *context,
                  Repository::Callback done, QByteArray method = "POST")
{
    if (!url.isValid() || url.host().isEmpty()) {
        HttpClient::deliverLater(context, std::move(done),
                                 HttpResult::failure(FormatException(u"Invalid URI: '"_s + url.toString() + u"'"_s)));
        return;
    }
    // Covers Basic and Bearer values alike. The message leaves the value out, since it holds
    // credentials.
    if (!isHeaderSafe(authorization)) {
        HttpClient::deliverLater(context, std::move(done),
                                 HttpResult::failure(FormatException(u"PayPal's credentials are not valid header values"_s)));
        return;
    }
    HttpClient::Request request;
    request.method = std::move(method);
    request.url = url;
    request.headers = {{u"content-type"_s, QString::fromLatin1(contentType)}, {u"Authorization"_s, authorization}};
    request.body = std::move(body);
    HttpClient::instance().send(std::move(request), context, std::move(done));
}
} // namespace

// Asks for an access token with HTTP Basic credentials, which are the Base64 form of "id:secret":
// "a:b" gives "YTpi". The reply is passed on unread, so the caller takes the token from it for the
// calls below.
void Repository::paypalAccessTokenRepo(const QString &clientId, const QString &secret, QObject *context,
                                       Callback done)
{
    const QByteArray basic = (clientId + u':' + secret).toUtf8().toBase64();
    sendToPaypal(QUrl(ApiURL::paypalApiUrl() + u"/v1/oauth2/token?grant_type=client_credentials"_s),
                 "application/x-www-form-urlencoded", u"Basic "_s + QString::fromLatin1(basic),
                 "grant_type=client_credentials", context, std::move(done));
}

// `token` is PayPal's access token, not the passenger's session token; the same holds for the two
// calls below.
void Repository::createPaypalPaymentRepo(const Body &order, const QString &token, QObject *context, Callback done)
{
    sendToPaypal(QUrl(ApiURL::paypalApiUrl() + u"/v1/payments/payment"_s), "application/json",
                 u"Bearer "_s + token, QByteArray::fromStdString(order.dump()), context, std::move(done));
}

// Uses the address as given instead of building it from paypalApiUrl(), so the bearer token goes
// to whichever host it names.
void Repository::executePaypalPaymentRepo(const QUrl &executeUrl, const QString &payerId, const QString &token,
                                          QObject *context, Callback done)
{
    // The single name and value pair in double braces makes a JSON object, {"payer_id": "..."},
    // not an array.
    const Body body = {{"payer_id", payerId.toStdString()}};
    sendToPaypal(executeUrl, "application/json", u"Bearer "_s + token, QByteArray::fromStdString(body.dump()),
                 context, std::move(done));
}

// Reads a payment, so nothing is changed by asking again. The address is used as given here too.
void Repository::paypalPaymentRepo(const QUrl &paymentUrl, const QString &token, QObject *context, Callback done)
{
    sendToPaypal(paymentUrl, "application/json", u"Bearer "_s + token, {}, context, std::move(done), "GET");
}

void Repository::getTicketDetailsRep(const QString &bookingId, QObject *context, Callback done)
{
    get(ApiURL::ticketDetailsUrl(bookingId), withToken(), context, std::move(done));
}

// Sent without a token, as this is the call that signs in. A connection failure raises the alert;
// a refusal by the service is a reply and does not.
void Repository::loginRep(const Body &credentials, QObject *context, Callback done)
{
    postJson(ApiURL::loginPostUrl(), plain(), credentials, true, context, std::move(done));
}

// Like signing in, but a failure raises no alert and is left to `done`.
void Repository::registerRep(const Body &registration, QObject *context, Callback done)
{
    postJson(ApiURL::registerPostUrl(), plain(), registration, false, context, std::move(done));
}

// Needs the session token, so it belongs after the sign-in. It raises the alert on a connection
// failure, as does the language update below.
void Repository::registerTokenRep(const Body &device, QObject *context, Callback done)
{
    postJson(ApiURL::registerTokenUpdate(), withToken(), device, true, context, std::move(done));
}

void Repository::updateLangRep(const Body &language, QObject *context, Callback done)
{
    postJson(ApiURL::updateLang(), withToken(), language, true, context, std::move(done));
}

// Lists its two headers itself instead of using withToken(). As neither names a language, send()
// gives the request a blank Accept-Language.
void Repository::userProfileInfoRep(QObject *context, Callback done)
{
    get(ApiURL::userProfileInfoGetUrl(),
        {{u"content-type"_s, u"application/json"_s}, {u"Authorization"_s, u"Bearer "_s + token()}}, context,
        std::move(done));
}

void Repository::userProfileUpdateRep(const Body &profile, QObject *context, Callback done)
{
    postJson(ApiURL::userProfileUpdateUrl(), withToken(), profile, false, context, std::move(done));
}

// The file is opened while the request is built. One that cannot be opened reaches `done` as a
// GenericException, with nothing sent and no alert.
void Repository::uploadProfilePicRep(const QString &filePath, QObject *context, Callback done)
{
    Call call = makeCall("POST", ApiURL::userProfilePicUploadPostUrl(), withToken(), Form::MultipartImage);
    call.filePath = filePath;
    run(std::move(call), context, std::move(done));
}

// Sends the fields as multipart text. send() drops any content type among the token headers in
// favour of the one with the boundary.
void Repository::userChangePasswordRep(const Body &fields, QObject *context, Callback done)
{
    run(makeCall("POST", ApiURL::userChangePassPostUrl(), withToken(), Form::MultipartFields, fields), context,
        [done = std::move(done)](HttpResult result) {
            if (!result)
                return done(std::move(result));
            // The body is decoded by the reply's charset and stored again as UTF-8. The headers
            // are left out on purpose: with an old charset still named there, text() would decode
            // the new bytes wrongly. Callers therefore find no headers in this reply.
            done(HttpResult::success(HttpResponse(result->statusCode, result->text().toUtf8())));
        });
}

// A POST, not a DELETE: the account's id goes into the address and the reason into the JSON body.
void Repository::deleteAccountRep(const QString &userId, const Body &reason, QObject *context, Callback done)
{
    postJson(ApiURL::withId(ApiURL::deleteAccountUrl(), userId), withToken(), reason, false, context,
             std::move(done));
}

// Recovery works without a token, so it uses the URL-encoded form, as do the reset and the support
// message below.
void Repository::forgetRep(const Body &recovery, QObject *context, Callback done)
{
    postForm(ApiURL::forgetPassPostUrl(), recovery, context, std::move(done));
}

void Repository::forgetRestRep(const Body &reset, QObject *context, Callback done)
{
    postForm(ApiURL::forgetPassRestPostUrl(), reset, context, std::move(done));
}

void Repository::sendMessageToSupport(const Body &inquiry, QObject *context, Callback done)
{
    postForm(ApiURL::sendMessageToSupport(), inquiry, context, std::move(done));
}

// Takes the company from the deployment setting, read anew on each call, and leaves the rest to
// the overload below.
void Repository::getReviewRep(QObject *context, Callback done)
{
    getReviewRep(DeploymentSettings::instance().value(u"review_company_id"_s), context, std::move(done));
}

void Repository::getReviewRep(const QString &companyId, QObject *context, Callback done)
{
    get(ApiURL::withId(ApiURL::reviewGetUrlById(), companyId), withToken(), context, std::move(done));
}

// The company's text pages from here to companyQuestion() use plain headers, so they can be read
// without signing in.
void Repository::companyAboutUs(QObject *context, Callback done)
{
    get(ApiURL::companyAboutUsGetUrl(), plain(), context, std::move(done));
}

void Repository::companyPrivacyPolicy(QObject *context, Callback done)
{
    get(ApiURL::companyPrivacyTypeGetUrl(), plain(), context, std::move(done));
}

void Repository::companyCookies(QObject *context, Callback done)
{
    get(ApiURL::companyCookeGetUrl(), plain(), context, std::move(done));
}

void Repository::companyTermsAndCondition(QObject *context, Callback done)
{
    get(ApiURL::companyTermsGetUrl(), plain(), context, std::move(done));
}

void Repository::companyFAQ(QObject *context, Callback done)
{
    get(ApiURL::companyFAQGetUrl(), plain(), context, std::move(done));
}

void Repository::companyQuestion(QObject *context, Callback done)
{
    get(ApiURL::companyQuestionGetUrl(), plain(), context, std::move(done));
}

// Asks for the first 50 notifications; there is no parameter for a later page. The query is added
// after withId() has put the user's id into the address.
void Repository::notificationListRep(const QString &userId, QObject *context, Callback done)
{
    get(ApiURL::withId(ApiURL::notificationListUrl(), userId) + u"?limit=50&offset=0"_s, withToken(), context,
        std::move(done));
}

// A POST without a body: the token alone tells the service whose notifications are meant.
void Repository::markAllNotificationsReadRep(QObject *context, Callback done)
{
    run(makeCall("POST", ApiURL::markAllNotificationsReadUrl(), withToken()), context, std::move(done));
}
