/*
 * Plays a PayPal payment through from token to result, in memory. handle() picks the step by path
 * and method; token() hands out an access token, whose hash authorised() looks for before
 * create(), execute() and lookUp() go on. create() files a payment as "created", the approval
 * page's link carries the payer id back to the client, and execute() takes that id and settles the
 * state that paid() and approvedCount() read. token(), create() and execute() note the rows they
 * change in m_changes, and stored() gives such a row's present record.
 */
#include "FakePayPal.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const QString base = u"/paypal/"_s;

ScriptedReply failure(int status, const char *name, const char *message)
{
    return ScriptedReply::json(status, {{"name", name}, {"message", message}});
}

// Walks down nested objects key by key. A missing key, a step that is no object or an end value
// that is no string gives an empty text, so a total sent as the number 12.5 reads as empty, while
// "12.50" is taken.
QString textAt(const Json &value, std::initializer_list<const char *> path)
{
    const Json *at = &value;
    for (const char *key : path) {
        if (!at->is_object() || !at->contains(key))
            return {};
        at = &(*at)[key];
    }
    return at->is_string() ? QString::fromStdString(at->get<std::string>()) : QString();
}

// Gives 64 hex digits. m_tokens and the stored rows hold this digest in place of the token, so
// token() and authorised() must both come through here for a match.
QString hashOf(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Puts title and body in as they are: whatever comes from a payment has to pass through escaped()
// first.
QByteArray page(const QByteArray &title, const QByteArray &body)
{
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width\"><title>" + title + "</title>"
           "<style>body{font-family:sans-serif;padding:24px}a{display:block;margin:16px 0;padding:12px;"
           "border:1px solid #0070ba;border-radius:6px;text-align:center;text-decoration:none}</style>"
           "</head><body>" + body + "</body></html>\n";
}

} // namespace

// No value means the path lies outside "/paypal/" and the request is left to the caller; an
// unknown path or method below it is answered here with a 404.
std::optional<ScriptedReply> FakePayPal::handle(const RecordedRequest &request, const QString &origin)
{
    const QString path = request.path.section(u'?', 0, 0);
    if (!path.startsWith(base))
        return std::nullopt;
    const QString rest = path.mid(base.size());
    if (rest == u"v1/oauth2/token" && request.method == u"POST")
        return token(request);
    if (rest == u"v1/payments/payment" && request.method == u"POST")
        return create(request, origin);
    // Split at the slashes, "v1/payments/payment/PAYID-DEMO1/execute" has the id as field 3,
    // counted from 0. The reading branch below asks for exactly three slashes, so no further
    // segment may follow the id there.
    if (rest.startsWith(u"v1/payments/payment/"_s) && rest.endsWith(u"/execute"_s) && request.method == u"POST")
        return execute(request, rest.section(u'/', 3, 3));
    if (rest.startsWith(u"v1/payments/payment/"_s) && rest.count(u'/') == 3 && request.method == u"GET")
        return lookUp(request, rest.section(u'/', 3, 3));
    if (rest == u"approve" && request.method == u"GET")
        return approvalPage(request);
    if ((rest == u"return" || rest == u"cancel") && request.method == u"GET")
        return ScriptedReply::raw(200, page("PayPal", "<p>You can close this page now.</p>"),
                                  "text/html; charset=utf-8");
    return failure(404, "RESOURCE_NOT_FOUND", "The requested resource was not found");
}

ScriptedReply FakePayPal::token(const RecordedRequest &request)
{
    const QByteArray auth = request.header("Authorization").trimmed();
    // HTTP Basic: the id and secret joined by a colon, in base64. The whole header value has to
    // match, the scheme's capital B included.
    const QByteArray expected = "Basic " + QByteArray(clientId).append(':').append(clientSecret).toBase64();
    if (auth != expected)
        return ScriptedReply::json(401, {{"error", "invalid_client"},
                                         {"error_description", "Client Authentication failed"}});
    const QString accessToken = u"A21AA"_s + QString::number(QRandomGenerator::global()->generate64(), 36);
    m_tokens.append(hashOf(accessToken));
    // A token's row id is its index in the list, so the row is noted after the append: the first
    // token is row "0".
    m_changes.row(u"paypal_tokens"_s, QString::number(m_tokens.size() - 1));
    return ScriptedReply::json(200, {{"scope", "https://uri.paypal.com/services/payments"},
                                     {"access_token", accessToken.toStdString()},
                                     {"token_type", "Bearer"},
                                     {"expires_in", 32400}});
}

bool FakePayPal::authorised(const RecordedRequest &request) const
{
    const QByteArray auth = request.header("Authorization").trimmed();
    return auth.startsWith("Bearer ") && m_tokens.contains(hashOf(QString::fromLatin1(auth.mid(7).trimmed())));
}

// Checks the token, then the order's shape, then its values, and takes a number only when all have
// passed, so a refused order leaves no payment and uses up no id.
ScriptedReply FakePayPal::create(const RecordedRequest &request, const QString &origin)
{
    if (!authorised(request))
        return failure(401, "AUTHENTICATION_FAILURE", "Authentication failed due to invalid authentication credentials");
    const Json order = request.json();
    if (!order.is_object() || !order.contains("transactions") || !order["transactions"].is_array()
        || order["transactions"].empty()) {
        return failure(400, "MALFORMED_REQUEST", "Incoming JSON request does not validate against the schema");
    }
    const Json &transaction = order["transactions"][0];
    Payment payment;
    payment.total = textAt(transaction, {"amount", "total"});
    payment.currency = textAt(transaction, {"amount", "currency"});
    payment.returnUrl = textAt(order, {"redirect_urls", "return_url"});
    payment.cancelUrl = textAt(order, {"redirect_urls", "cancel_url"});
    bool ok = false;
    const double total = payment.total.toDouble(&ok);
    // Amounts stay text in the payment and are parsed here just to check them: "12.50" with "USD"
    // passes, "0.00" or a four-letter currency does not.
    if (!ok || total <= 0 || payment.currency.size() != 3 || payment.returnUrl.isEmpty() || payment.cancelUrl.isEmpty())
        return failure(400, "VALIDATION_ERROR", "Invalid request - see details");

    // Both names share the number: with the counter at 1 they are PAYID-DEMO1 and EC-DEMO1. The
    // counter has a stored row of its own, noted below along with the payment's.
    const int n = m_next++;
    payment.id = u"PAYID-DEMO%1"_s.arg(n);
    payment.approvalToken = u"EC-DEMO%1"_s.arg(n);
    payment.state = u"created"_s;
    m_payments.insert(payment.id, payment);
    m_changes.row(u"paypal_payments"_s, payment.id);
    m_changes.row(QString::fromLatin1(StoredCounters::table), u"paypal.next_payment"_s);

    // The origin has to end in a slash, since the paths appended here start without one.
    const std::string api = (origin + u"paypal/v1/payments/payment/"_s + payment.id).toStdString();
    const std::string approval = (origin + u"paypal/approve?token="_s + payment.approvalToken).toStdString();
    return ScriptedReply::json(201, {{"id", payment.id.toStdString()},
                                     {"intent", "sale"},
                                     {"state", "created"},
                                     {"links", Json::array({{{"href", api}, {"rel", "self"}, {"method", "GET"}},
                                                            {{"href", approval}, {"rel", "approval_url"}, {"method", "REDIRECT"}},
                                                            {{"href", api + "/execute"}, {"rel", "execute"}, {"method", "POST"}}})}});
}

// Builds an address and changes nothing: the payment stays "created" until execute() runs. An
// unknown id gives an empty text.
QString FakePayPal::approve(const QString &id) const
{
    const auto it = m_payments.constFind(id);
    if (it == m_payments.constEnd())
        return {};
    QUrl url(it->returnUrl);
    // Starting from the address's own query keeps what the client put there: "?order=5" becomes
    // "?order=5&paymentId=PAYID-DEMO1&token=EC-DEMO1&PayerID=DEMOPAYER01".
    QUrlQuery query(url);
    query.addQueryItem(u"paymentId"_s, it->id);
    query.addQueryItem(u"token"_s, it->approvalToken);
    query.addQueryItem(u"PayerID"_s, QLatin1StringView(payerId));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

ScriptedReply FakePayPal::approvalPage(const RecordedRequest &request)
{
    const QString token = QUrlQuery(request.path.section(u'?', 1)).queryItemValue(u"token"_s);
    for (auto it = m_payments.begin(); it != m_payments.end(); ++it) {
        if (it->approvalToken != token)
            continue;
        QUrl cancel(it->cancelUrl);
        QUrlQuery query(cancel);
        query.addQueryItem(u"token"_s, token);
        cancel.setQuery(query);
        const QByteArray body = "<h1>Pay with PayPal</h1><p>Sandbox payment of " + escaped(it->total) + " "
                                + escaped(it->currency) + "</p><a id=\"pay\" href=\"" + escaped(approve(it->id))
                                + "\">Pay Now</a><a id=\"cancel\" href=\""
                                + escaped(cancel.toString(QUrl::FullyEncoded)) + "\">Cancel and return</a>";
        return ScriptedReply::raw(200, page("PayPal", body), "text/html; charset=utf-8");
    }
    return ScriptedReply::raw(404, page("PayPal", "<p>This payment cannot be found.</p>"), "text/html; charset=utf-8");
}

// Settles a payment. The checks run from token to id, payer and state, and each refusal returns
// before anything is written, so a client may correct its request and try again.
ScriptedReply FakePayPal::execute(const RecordedRequest &request, const QString &id)
{
    if (!authorised(request))
        return failure(401, "AUTHENTICATION_FAILURE", "Authentication failed due to invalid authentication credentials");
    auto it = m_payments.find(id);
    if (it == m_payments.end())
        return failure(404, "INVALID_RESOURCE_ID", "Requested resource ID was not found.");
    const Json body = request.json();
    const QString payer = body.is_object() ? textAt(body, {"payer_id"}) : QString();
    if (payer != QLatin1StringView(payerId))
        return failure(400, "PAYER_ID_INVALID", "Payer ID is invalid");
    if (it->state == u"approved")
        return failure(400, "PAYMENT_ALREADY_DONE", "Payment has been done already for this cart.");
    // Only a payment still waiting for its payer's approval executes, once.
    if (it->state != u"created")
        return failure(400, "PAYMENT_STATE_INVALID", "This request is invalid due to the current state of the payment");

    // A state set by setNextExecutionState() serves one execution and is then cleared; refused
    // calls return earlier and leave it waiting. A payment that ends as "failed" this way cannot
    // be executed again.
    it->state = m_nextState.isEmpty() ? u"approved"_s : m_nextState;
    m_nextState.clear();
    m_changes.row(u"paypal_payments"_s, it->id);
    return ScriptedReply::json(200, {{"id", it->id.toStdString()},
                                     {"intent", "sale"},
                                     {"state", it->state.toStdString()},
                                     {"payer", {{"payment_method", "paypal"}, {"status", "VERIFIED"}}},
                                     {"transactions", Json::array({{{"amount", {{"total", it->total.toStdString()},
                                                                                 {"currency", it->currency.toStdString()}}}}})}});
}

ScriptedReply FakePayPal::lookUp(const RecordedRequest &request, const QString &id)
{
    if (!authorised(request))
        return failure(401, "AUTHENTICATION_FAILURE", "Authentication failed due to invalid authentication credentials");
    const auto it = m_payments.constFind(id);
    if (it == m_payments.constEnd())
        return failure(404, "INVALID_RESOURCE_ID", "Requested resource ID was not found.");
    return ScriptedReply::json(200, {{"id", it->id.toStdString()},
                                     {"intent", "sale"},
                                     {"state", it->state.toStdString()},
                                     {"transactions", Json::array({{{"amount", {{"total", it->total.toStdString()},
                                                                                 {"currency", it->currency.toStdString()}}}}})}});
}

std::optional<FakePayPal::Payment> FakePayPal::payment(const QString &id) const
{
    const auto it = m_payments.constFind(id);
    if (it == m_payments.constEnd())
        return std::nullopt;
    return *it;
}

bool FakePayPal::paid(const QString &id, const QString &total, const QString &currency) const
{
    const auto found = payment(id);
    if (!found || found->state != u"approved" || found->currency.compare(currency, Qt::CaseInsensitive) != 0)
        return false;
    bool a = false;
    bool b = false;
    const double recorded = found->total.toDouble(&a);
    const double reported = total.toDouble(&b);
    // Compared in rounded hundredths, so "12.5" equals "12.50". Rounding matters: 19.99 * 100
    // comes out as 1998.9999999999998 in a double, which cutting off would make 1998 instead of
    // 1999. A total that does not parse counts as unpaid.
    return a && b && qRound64(recorded * 100) == qRound64(reported * 100);
}

int FakePayPal::approvedCount() const
{
    int count = 0;
    for (const auto &payment : m_payments)
        count += payment.state == u"approved" ? 1 : 0;
    return count;
}

std::optional<StoredRecord> FakePayPal::stored(const QString &table, const QString &id) const
{
    if (table == QLatin1StringView(StoredCounters::table) && id == u"paypal.next_payment")
        return StoredRecord::of(id, m_next);
    if (table == u"paypal_tokens") {
        bool isIndex = false;
        // The id is the position as text, as token() notes it; text that is no number, a negative
        // one and a position past the end are turned away before at(), which needs a valid index.
        const qsizetype i = id.toLongLong(&isIndex);
        if (!isIndex || i < 0 || i >= m_tokens.size())
            return std::nullopt;
        return StoredRecord::of(id, m_tokens.at(i).toStdString());
    }
    const auto found = m_payments.constFind(id);
    if (table != u"paypal_payments" || found == m_payments.constEnd())
        return std::nullopt;
    const Payment &payment = *found;
    return StoredRecord::of(payment.id, {{"id", payment.id.toStdString()},
                                         {"approval_token", payment.approvalToken.toStdString()},
                                         {"total", payment.total.toStdString()},
                                         {"currency", payment.currency.toStdString()},
                                         {"return_url", payment.returnUrl.toStdString()},
                                         {"cancel_url", payment.cancelUrl.toStdString()},
                                         {"state", payment.state.toStdString()}});
}

// Appends to whatever the tables already hold. The results of stored() are used unchecked because
// each id comes from the collections themselves, and create() and load() both file a payment under
// its own id.
void FakePayPal::save(StoredTables &tables) const
{
    auto &payments = tables[u"paypal_payments"_s];
    for (const Payment &payment : m_payments)
        payments.append(*stored(u"paypal_payments"_s, payment.id));
    auto &tokens = tables[u"paypal_tokens"_s];
    for (qsizetype i = 0; i < m_tokens.size(); ++i)
        tokens.append(*stored(u"paypal_tokens"_s, QString::number(i)));
    StoredCounters::put(tables, u"paypal.next_payment"_s, m_next);
}

// Replaces the payments, hashes and counter in memory and notes nothing in m_changes, as these
// rows come from the tables. A state waiting from setNextExecutionState() is left alone.
void FakePayPal::load(const StoredTables &tables)
{
    m_payments.clear();
    for (const StoredRecord &record : tables.value(u"paypal_payments"_s)) {
        const Json kept = record.json();
        Payment payment;
        payment.id = textAt(kept, {"id"});
        // Without an id there is no key to file it under. Other missing fields just stay empty; an
        // empty state makes execute() refuse the payment.
        if (payment.id.isEmpty())
            continue;
        payment.approvalToken = textAt(kept, {"approval_token"});
        payment.total = textAt(kept, {"total"});
        payment.currency = textAt(kept, {"currency"});
        payment.returnUrl = textAt(kept, {"return_url"});
        payment.cancelUrl = textAt(kept, {"cancel_url"});
        payment.state = textAt(kept, {"state"});
        m_payments.insert(payment.id, payment);
    }
    m_tokens.clear();
    for (const StoredRecord &record : tables.value(u"paypal_tokens"_s)) {
        const Json hash = record.json();
        if (hash.is_string())
            m_tokens.append(QString::fromStdString(hash.get<std::string>()));
    }
    // New ids have to go on after the loaded ones: starting from 1 again, create() would insert
    // over PAYID-DEMO1.
    m_next = int(StoredCounters::get(tables, u"paypal.next_payment"_s, 1));
}
