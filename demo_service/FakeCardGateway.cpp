/*
 * Acts as a payment provider inside the program: answer() takes recorded HTTP requests under one
 * path prefix and moves orders through their statuses. A session opens as Initiated; a card order
 * goes on through AwaitingChallenge to Paid or Failed, and a wallet order through AwaitingWallet
 * until payWallet() marks it Paid. Orders live in m_orders, which works as a cache over an
 * optional database: held() loads a row on demand, and written() drops settled orders again. A
 * change reaches storage by its table and row id in m_changes, with stored() supplying the content
 * later. So code that alters an order must also call orderChanged() for it.
 */
#include "FakeCardGateway.h"

#include "GatewayWalletPage.h"
#include "ServiceDatabase.h"

#include <QCryptographicHash>
#include <QDate>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const QString prefix = u"/gateway/"_s;

ScriptedReply reply(int status, Json body)
{
    return ScriptedReply::json(status, body);
}

// The HTTP status is repeated as text in responseCode, so 422 gives "422". A declined card or a
// failed challenge does not come through here: it is a 200 reply with "000" whose
// detailedResponseCode tells the outcome.
ScriptedReply refusal(int status, const char *code, const QString &message)
{
    return reply(status, {{"responseCode", std::to_string(status)},
                          {"detailedResponseCode", code},
                          {"responseMessage", message.toStdString()}});
}

// Reads a member as text whether it was sent as a string or an integer, so an expiryMonth of 7 and
// of "7" both give "7". A body that is no object, a missing key, a fraction, a boolean and null
// all give an empty string, which callers treat as not given.
QString text(const Json &body, const char *key)
{
    if (!body.is_object() || !body.contains(key))
        return {};
    const Json &value = body[key];
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return {};
}

// This digest has two uses: merchantOf() compares it with the one kept for the merchant, and
// notice() and noticedOrder() use it as the signing key. Changing the hash therefore changes the
// notice signatures as well.
QByteArray passwordDigest(const QString &password)
{
    return QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
}

// Compared in full whatever differs first.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // Two SHA-256 digests have the same length, so for passwords the loop always runs; a signature
    // of the wrong length ends here.
    if (a.size() != b.size())
        return false;
    // Each pair of bytes adds its differing bits, and a bit once set stays set, so the result is
    // zero only when all the bytes match.
    char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= char(a.at(i) ^ b.at(i));
    return difference == 0;
}

// A prefix and 128 random bits in hex.
QString randomId(const char *prefix)
{
    // Each 64-bit half is padded with zeros to 16 hex digits, so an id has a fixed length: "ord_"
    // gives 4 + 32 = 36 characters.
    quint64 bits[2];
    QRandomGenerator::system()->fillRange(bits);
    return QLatin1StringView(prefix) + u"%1%2"_s.arg(bits[0], 16, 16, QChar(u'0')).arg(bits[1], 16, 16, QChar(u'0'));
}

// An open order can still be paid, cancelled or expire. The other statuses count as settled: a
// cancel request leaves them alone, written() drops them from memory, and load() does not fetch
// them from a database.
bool openStatus(FakeCardGateway::Status status)
{
    return status == FakeCardGateway::Status::Initiated || status == FakeCardGateway::Status::AwaitingChallenge
        || status == FakeCardGateway::Status::AwaitingWallet;
}

// Drops spaces and hyphens, so "4000-0000 0000" becomes "400000000000". Any other character
// empties the whole result, and luhnValid() then refuses it for its length. isDigit() also accepts
// decimal digits of other scripts, which digitValue() in luhnValid() can read.
QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits.append(c);
        else if (c != u' ' && c != u'-')
            return {};
    }
    return digits;
}

// A card is good through the whole of its expiry month: 5/27 passes in May 2027 and fails in June.
// Text that is not a number, including an empty string, fails.
bool expiryValid(const QString &month, const QString &year)
{
    bool okMonth = false;
    bool okYear = false;
    const int m = month.toInt(&okMonth);
    int y = year.toInt(&okYear);
    if (!okMonth || !okYear || m < 1 || m > 12)
        return false;
    // A two-digit year belongs to the 2000s, so 27 is read as 2027; a four-digit year is left
    // alone.
    if (y < 100)
        y += 2000;
    const QDate today = QDate::currentDate();
    return y > today.year() || (y == today.year() && m >= today.month());
}

} // namespace

QString FakeCardGateway::walletReference(const Order &order)
{
    return u"meeza://pay?order="_s + order.orderId;
}

// These texts are shown to clients and also stored in the status column. orderOf() compares stored
// text with them and load() queries by them, so rewording one means that rows already stored no
// longer match their status.
QString FakeCardGateway::statusText(Status status)
{
    switch (status) {
    case Status::Initiated: return u"Initiated"_s;
    case Status::AwaitingChallenge: return u"Authenticating"_s;
    case Status::AwaitingWallet: return u"Pending"_s;
    case Status::Paid: return u"Paid"_s;
    case Status::Failed: return u"Failed"_s;
    case Status::Cancelled: return u"Cancelled"_s;
    case Status::Expired: return u"Expired"_s;
    case Status::Refunded: return u"Refunded"_s;
    }
    // Reached only by a value outside the enumerators, since the cases above return.
    return u"Initiated"_s;
}

// The Luhn check, working from the rightmost digit and doubling every second one. For
// "000000000059" the 9 counts as it is, the 5 doubles to 10 and counts as 1, and the sum of 10 is
// divisible by 10, so the number passes.
bool FakeCardGateway::luhnValid(const QString &digits)
{
    if (digits.size() < 12 || digits.size() > 19)
        return false;
    int sum = 0;
    bool twice = false;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int d = digits.at(i).digitValue();
        if (twice) {
            d *= 2;
            // Taking 9 from a two-digit product equals adding its digits: 16 becomes 7, as does 1
            // + 6.
            if (d > 9)
                d -= 9;
        }
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

// Starts with the sample merchant registered, so requests can be authenticated before
// setMerchant() is called.
FakeCardGateway::FakeCardGateway()
{
    setMerchant(QLatin1StringView(samplePublicKey), QLatin1StringView(samplePassword));
}

// Replaces the whole list of merchants, including those added by addMerchant(), so further
// merchants have to be added after this call. The key given here also becomes the service's own
// merchant, the one whose payment references are put to m_admits.
void FakeCardGateway::setMerchant(const QString &publicKey, const QString &password)
{
    m_merchants.clear();
    m_serviceMerchant = publicKey;
    addMerchant(publicKey, password);
}

void FakeCardGateway::addMerchant(const QString &publicKey, const QString &password)
{
    // An empty key or password registers nothing, which matches merchantOf(), where both halves of
    // the pair must be non-empty.
    if (publicKey.isEmpty() || password.isEmpty())
        return;
    // Only the digest is kept. Adding a known key again replaces its password, and notices for
    // that merchant's orders are signed with the new digest from then on.
    m_merchants.insert(publicKey, passwordDigest(password));
}

// "Basic base64(public key:API password)" of a merchant it serves.
QString FakeCardGateway::merchantOf(const RecordedRequest &request) const
{
    const QByteArray header = request.header("Authorization").trimmed();
    if (!header.startsWith("Basic "))
        return {};
    const QByteArray pair = QByteArray::fromBase64(header.mid(6).trimmed());
    const qsizetype colon = pair.indexOf(':');
    // The first colon splits the pair, so a password may itself contain colons. ":secret" has its
    // colon at 0 and "key:" has it at the last position; both are refused as incomplete.
    if (colon <= 0 || colon >= pair.size() - 1)
        return {};
    const QString publicKey = QString::fromUtf8(pair.left(colon));
    const auto found = m_merchants.constFind(publicKey);
    if (found == m_merchants.constEnd())
        return {};
    // A wrong password gives the same empty result as an unknown key, so the reply does not tell
    // which of the two was wrong.
    return sameBytes(*found, passwordDigest(QString::fromUtf8(pair.mid(colon + 1)))) ? publicKey : QString();
}

// The first six members are always present and the rest depend on the status. cardLast4 appears
// once a card passed the form checks, so a declined order carries it too.
Json FakeCardGateway::orderJson(const Order &order) const
{
    Json json = {{"orderId", order.orderId.toStdString()},
                 {"status", statusText(order.status).toStdString()},
                 {"amount", order.amount},
                 {"currency", order.currency.toStdString()},
                 {"merchantReferenceId", order.merchantReference.toStdString()},
                 {"paymentMethod", order.method.toStdString()}};
    if (order.status == Status::Paid) {
        json["detailedStatus"] = "Captured";
        json["paymentIntentId"] = (u"pi_"_s + order.orderId).toStdString();
    } else if (order.status == Status::Failed) {
        json["detailedStatus"] = "Declined";
    } else if (order.status == Status::AwaitingWallet) {
        // What the wallet's code carries, so a page that lost the code's
        // answer can still draw it.
        json["qrCode"] = walletReference(order).toStdString();
    } else if (order.status == Status::Cancelled && !order.cancelReason.isEmpty()) {
        json["cancelReason"] = order.cancelReason.toStdString();
    } else if (order.status == Status::Refunded) {
        json["detailedStatus"] = "Refunded";
    }
    if (!order.cardLast4.isEmpty())
        json["cardLast4"] = order.cardLast4.toStdString();
    return json;
}

// Finds the order behind a session, but only for the merchant that opened it. An unknown session
// and another merchant's session both give null, and the callers answer both alike.
FakeCardGateway::Order *FakeCardGateway::orderOfSession(const QString &merchant, const QString &sessionId)
{
    if (sessionId.isEmpty())
        return nullptr;
    // Found by its session without a walk through every order kept.
    QString orderId = m_orderOfSession.value(sessionId);
    // A settled order has left the in-memory index after written(), so its session is looked up in
    // the database. held() then loads the row and indexes the session again.
    if (orderId.isEmpty() && m_database) {
        const auto rows = m_database->rowsWhere(u"gateway_orders"_s, u"session_id"_s, sessionId);
        orderId = rows.isEmpty() ? QString() : rows.constFirst().id;
    }
    Order *found = held(orderId);
    if (!found || found->sessionId != sessionId || found->merchant != merchant)
        return nullptr;
    // Whoever asks for it may change it.
    orderChanged(found->orderId);
    return found;
}

// Takes the payment but does not tell the merchant: callers run tellPaid() afterwards. They must
// check the status first, because each call here adds one more charge.
void FakeCardGateway::markPaid(Order &order)
{
    order.status = Status::Paid;
    // Keeps the order in the answer of paidOrders() until the service calls settled() for it.
    order.awaiting = true;
    orderChanged(order.orderId);
    charged(order.orderId);
    stepTaken(order);
}

// Takes an id rather than an order, so a caller with nothing to report can pass an empty string:
// held() gives null for it and no notice goes out.
void FakeCardGateway::tellPaid(const QString &orderId)
{
    const Order *found = held(orderId);
    if (!m_onNotify || m_noticesHeldBack || !found || found->callbackUrl.isEmpty())
        return;
    // There is no notice when the order's merchant is no longer registered, since its digest is
    // needed as the signing key.
    if (const auto paid = notice(orderId))
        m_onNotify(*paid);
}

std::optional<FakeCardGateway::Notice> FakeCardGateway::notice(const QString &orderId) const
{
    const Order *found = held(orderId);
    if (!found)
        return std::nullopt;
    const auto key = m_merchants.constFind(found->merchant);
    if (key == m_merchants.constEnd())
        return std::nullopt;
    const Json body = {{"orderId", found->orderId.toStdString()},
                       {"merchantReferenceId", found->merchantReference.toStdString()},
                       {"status", statusText(found->status).toStdString()},
                       {"amount", found->amount},
                       {"currency", found->currency.toStdString()},
                       {"timestamp", m_now().toString(Qt::ISODateWithMs).toStdString()}};
    Notice notice;
    notice.callbackUrl = found->callbackUrl;
    notice.body = QByteArray::fromStdString(body.dump());
    // The signature covers the exact bytes of the body, so a receiver must check those bytes as
    // they arrived. Parsing and writing the JSON again could change its spacing or member order
    // and break the match.
    notice.signature = QMessageAuthenticationCode::hash(notice.body, *key, QCryptographicHash::Sha256).toHex();
    return notice;
}

std::optional<FakeCardGateway::Order> FakeCardGateway::noticedOrder(const QByteArray &body,
                                                                    const QByteArray &signature) const
{
    // Parsing without exceptions turns malformed input into a discarded value; text() then gives
    // an empty id and held() gives null. The body has to be read before the signature is checked,
    // because the order in it decides which merchant's key applies.
    const Json notice = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    const Order *found = held(text(notice, "orderId"));
    if (!found)
        return std::nullopt;
    const auto key = m_merchants.constFind(found->merchant);
    if (key == m_merchants.constEnd())
        return std::nullopt;
    const QByteArray expected = QMessageAuthenticationCode::hash(body, *key, QCryptographicHash::Sha256).toHex();
    // Surrounding spaces and upper-case hex digits in the signature are tolerated, as the expected
    // value is lower-case hex.
    if (!sameBytes(expected, signature.trimmed().toLower()))
        return std::nullopt;
    // Returns the gateway's own order. Of the notice's content only the order id is used, so its
    // status and amount do not decide what the caller sees.
    return *found;
}

QString FakeCardGateway::walletPagePath(const QString &orderId)
{
    return prefix + u"wallet/"_s + orderId;
}

// The wallet's own pages, opened in a browser: no merchant pair, the order's
// unguessable id is what reaches it.
std::optional<ScriptedReply> FakeCardGateway::walletPage(const RecordedRequest &request)
{
    static const QString walletPrefix = prefix + u"wallet/"_s;
    const QString path = request.path.section(u'?', 0, 0);
    if (!path.startsWith(walletPrefix))
        return std::nullopt;
    // With the prefix removed, "ord_x" gives one part for viewing and "ord_x/pay" gives two for
    // paying. An empty rest still splits into one empty part, so constFirst() has something to
    // return.
    const QStringList parts = path.mid(walletPrefix.size()).split(u'/');
    const bool viewing = request.method == u"GET" && parts.size() == 1;
    const bool paying = request.method == u"POST" && parts.size() == 2 && parts.at(1) == u"pay";
    Order *found = held(parts.constFirst());
    // A wrong method, an unknown id and a card order all get the same not-found page.
    if ((!viewing && !paying) || !found || found->method != u"MeezaQR")
        return GatewayWalletPage::notFound();
    orderChanged(found->orderId);
    // Applies the deadline before the page is drawn, so an overdue payment shows as expired. The
    // row was marked just above because lapsed() does not record its change.
    lapsed(*found);
    if (paying) {
        const bool paid = payWallet(found->orderId);
        return GatewayWalletPage::payment(*found, paid ? GatewayWalletPage::Outcome::JustPaid
                                                       : GatewayWalletPage::Outcome::NotPayable);
    }
    return GatewayWalletPage::payment(*found, GatewayWalletPage::Outcome::Viewing);
}

// Moves an overdue open order to Expired and returns true only to the call that does so; an order
// that is already Expired gives false. It does not record the change, so callers pair it with
// orderChanged().
bool FakeCardGateway::lapsed(Order &order) const
{
    const bool open = order.status == Status::Initiated || order.status == Status::AwaitingChallenge
        || order.status == Status::AwaitingWallet;
    // An order without a valid deadline never lapses. The deadline itself already counts as late:
    // with an expiry at 12:00:00, a call at exactly 12:00:00 expires the order.
    if (!open || !order.expires.isValid() || m_now() < order.expires)
        return false;
    order.status = Status::Expired;
    return true;
}

void FakeCardGateway::stepTaken(const Order &order) const
{
    if (m_onStep)
        m_onStep(order);
}

// Returns nothing for a path outside the prefix, leaving it to the caller; every path below the
// prefix gets a reply, if only a 404. The checks run in order: wallet pages, merchant credentials,
// then the API routes.
std::optional<ScriptedReply> FakeCardGateway::answer(const RecordedRequest &request)
{
    if (!request.path.startsWith(prefix))
        return std::nullopt;
    // Has to come before the credentials check, or a browser opening a wallet page would get a
    // 401.
    if (auto page = walletPage(request))
        return page;
    // "/gateway/checkout/session?x=1" becomes "checkout/session", so the routes below compare
    // without prefix or query.
    const QString path = request.path.mid(prefix.size()).section(u'?', 0, 0);
    const QString merchant = merchantOf(request);
    if (merchant.isEmpty())
        return refusal(401, "Unauthorized", u"The merchant's credentials are missing or wrong."_s);
    const Json body = request.json();

    if (request.method == u"POST" && path == u"checkout/session") {
        if (!body.is_object() || !body.contains("amount") || !body["amount"].is_number())
            return refusal(422, "InvalidAmount", u"The amount must be a number."_s);
        const double amount = body["amount"].get<double>();
        // 250 and 250.0 both pass. 99.5 is cut to 99, no longer equals itself and is refused, so
        // the conversion to an integer amount below loses nothing.
        if (amount <= 0 || amount != double(qint64(amount)))
            return refusal(422, "InvalidAmount", u"The amount must be a whole number above 0."_s);
        if (text(body, "currency") != u"EGP")
            return refusal(422, "InvalidCurrency", u"Only EGP is accepted."_s);
        // Without the merchant's reference nothing ties the payment to what it pays for.
        if (text(body, "merchantReferenceId").trimmed().isEmpty())
            return refusal(422, "MissingReference", u"The merchant reference is required."_s);
        // An order opened for a session the merchant has ended could take
        // money for seats nobody holds any more.
        if (m_admits && merchant == m_serviceMerchant && !m_admits(text(body, "merchantReferenceId")))
            return refusal(409, "SessionEnded", u"The merchant no longer accepts a payment for this reference."_s);
        Order order;
        // held() also looks in the database, so an id is not reused even when its order has
        // already left memory.
        do {
            order.orderId = randomId("ord_");
        } while (held(order.orderId));
        order.sessionId = randomId("gs_");
        order.merchant = merchant;
        order.callbackUrl = text(body, "callbackUrl").trimmed();
        order.amount = qint64(amount);
        order.currency = u"EGP"_s;
        order.merchantReference = text(body, "merchantReferenceId");
        // Any method other than the wallet's, including none at all, opens a card payment.
        order.method = text(body, "paymentMethod") == u"MeezaQR" ? u"MeezaQR"_s : u"card"_s;
        order.customerEmail = text(body, "customerEmail");
        // Only the start of the language counts, so "ar-EG" and "AR" give "ar"; anything else, or
        // nothing, gives "en".
        order.language = text(body, "language").trimmed().toLower().startsWith(u"ar") ? u"ar"_s : u"en"_s;
        order.expires = m_now().addSecs(sessionSeconds);
        // The order has to be in the map before its change is recorded and the hook runs, because
        // stored() and held() look for it there. The local copy still serves for the reply.
        m_orders.insert(order.orderId, order);
        m_orderOfSession.insert(order.sessionId, order.orderId);
        orderChanged(order.orderId);
        stepTaken(order);
        return reply(200, {{"responseCode", "000"},
                           {"responseMessage", "Success"},
                           {"detailedResponseCode", "000"},
                           {"session", {{"id", order.sessionId.toStdString()}, {"amount", order.amount},
                                        {"currency", "EGP"},
                                        {"expiresAt", order.expires.toUTC().toString(Qt::ISODate).toStdString()}}},
                           {"order", orderJson(order)}});
    }

    // The lookup runs for each remaining request, also for routes that carry no session. A null
    // order is no error yet; the session routes below check for it themselves.
    Order *order = orderOfSession(merchant, text(body, "sessionId"));
    // What the passenger reads on the payment page is in the session's language.
    const auto said = [order](const QString &english, const QString &arabic) {
        return order && order->language == u"ar" ? arabic : english;
    };
    // One check for all the session steps, so none of them can move an overdue payment on.
    if (order && lapsed(*order))
        return refusal(410, "SessionExpired", said(u"The payment session has expired."_s, u"انتهت مهلة جلسة الدفع."_s));
    if (request.method == u"POST" && path == u"card/pay") {
        // Only an Initiated order takes a card. A refusal for number, expiry or security code
        // leaves that status as it is, so the payer can correct the form and send it again.
        if (!order || order->method != u"card" || order->status != Status::Initiated)
            return refusal(404, "SessionNotFound", u"No card payment waits under this session."_s);
        const QString number = digitsOf(text(body, "number"));
        if (!luhnValid(number))
            return refusal(422, "InvalidCard", said(u"The card number is not valid."_s, u"رقم البطاقة غير صالح."_s));
        if (!expiryValid(text(body, "expiryMonth"), text(body, "expiryYear")))
            return refusal(422, "InvalidExpiry", said(u"The card has expired or its expiry date is wrong."_s,
                                                       u"انتهت صلاحية البطاقة أو تاريخ انتهائها غير صحيح."_s));
        static const QRegularExpression cvc(QRegularExpression::anchoredPattern(u"[0-9]{3,4}"_s));
        if (!cvc.match(text(body, "cvc")).hasMatch())
            return refusal(422, "InvalidCvc", said(u"The security code is not valid."_s, u"رمز الأمان غير صالح."_s));
        order->cardLast4 = number.right(4);
        // A decline is final for the session: the order becomes Failed, and another card needs a
        // new session.
        if (number == QLatin1StringView(declinedCard)) {
            order->status = Status::Failed;
            return reply(200, {{"responseCode", "000"},
                               {"detailedResponseCode", "Declined"},
                               {"responseMessage", said(u"Your card was declined."_s, u"تم رفض بطاقتك."_s).toStdString()},
                               {"order", orderJson(*order)}});
        }
        // Nothing is charged yet; that happens only after the right code in card/authenticate.
        order->status = Status::AwaitingChallenge;
        stepTaken(*order);
        return reply(200, {{"responseCode", "000"},
                           {"detailedResponseCode", "000"},
                           {"responseMessage", "Authentication required"},
                           {"threeDSecure", {{"required", true}, {"method", "otp"}}},
                           {"order", orderJson(*order)}});
    }

    if (request.method == u"POST" && path == u"card/authenticate") {
        // There is one attempt per order: a wrong code makes it Failed, and a second request then
        // no longer finds AwaitingChallenge.
        if (!order || order->status != Status::AwaitingChallenge)
            return refusal(404, "SessionNotFound", u"No 3-D Secure step waits under this session."_s);
        const bool passed = text(body, "otp") == QLatin1StringView(passingCode);
        if (passed) {
            markPaid(*order);
        } else {
            order->status = Status::Failed;
            stepTaken(*order);
        }
        // Stays empty after a wrong code, which makes the tellPaid() call below do nothing.
        const QString paidOrder = passed ? order->orderId : QString();
        // Built before the merchant is told, so that a refund made from the notification cannot
        // turn this answer's status into Refunded.
        const Json answerBody = passed ? Json{{"responseCode", "000"},
                                              {"detailedResponseCode", "000"},
                                              {"responseMessage", "Success"},
                                              {"order", orderJson(*order)}}
                                       : Json{{"responseCode", "000"},
                                              {"detailedResponseCode", "Failed"},
                                              {"responseMessage", said(u"3-D Secure authentication failed."_s,
                                                                       u"فشل التحقق الآمن (3-D Secure)."_s)
                                                                      .toStdString()},
                                              {"order", orderJson(*order)}};
        // The payer is answered with the payment as it was taken; the
        // merchant hears of it after (and may refund it at once).
        tellPaid(paidOrder);
        return reply(200, answerBody).withDelay(m_challengeDelayMs);
    }

    if (request.method == u"POST" && path == u"meeza/qr") {
        if (!order || order->method != u"MeezaQR" || order->status != Status::Initiated)
            return refusal(404, "SessionNotFound", u"No wallet payment waits under this session."_s);
        // The whole text must match: 01 and nine more digits, 11 in all. Spaces and hyphens are
        // not dropped here, unlike in a card number.
        static const QRegularExpression phone(QRegularExpression::anchoredPattern(u"01[0-9]{9}"_s));
        const QString number = text(body, "phone");
        if (!phone.match(number).hasMatch())
            return refusal(422, "InvalidPhone", said(u"The wallet number must be 01XXXXXXXXX."_s,
                                                      u"يجب أن يكون رقم المحفظة 01XXXXXXXXX."_s));
        // The order now waits for payWallet(), which the wallet page or other code can call. No
        // money has moved yet.
        order->phone = number;
        order->status = Status::AwaitingWallet;
        stepTaken(*order);
        // The reply below is built after this hook, so if the hook pays the order through
        // payWallet(), the reply already says so.
        if (m_onWalletWaiting)
            m_onWalletWaiting(*order);
        return reply(200, {{"responseCode", "000"},
                           {"detailedResponseCode", "000"},
                           {"responseMessage", "Waiting for the wallet"},
                           {"qrCode", walletReference(*order).toStdString()},
                           {"order", orderJson(*order)}});
    }

    if (path.startsWith(u"orders/")) {
        // Cuts off the 7 characters of "orders/". "ord_x/cancel" then gives the id "ord_x" and,
        // from the first slash on, "cancel".
        const QString rest = path.mid(7);
        const QString id = rest.section(u'/', 0, 0);
        Order *found = held(id);
        // Another merchant's order is as unknown as one that never was.
        if (!found || found->merchant != merchant)
            return refusal(404, "OrderNotFound", u"No such order."_s);
        orderChanged(id);
        // Runs before the cancel branch, so an overdue order is reported as Expired rather than
        // turned into Cancelled.
        lapsed(*found);
        if (request.method == u"POST" && rest.section(u'/', 1) == u"cancel") {
            // A settled order stays as it is: the answer says what it is.
            if (openStatus(found->status))
                found->status = Status::Cancelled;
        } else if (request.method != u"GET" || rest.contains(u'/')) {
            return refusal(404, "NotFound", u"Not found."_s);
        }
        return reply(200, {{"responseCode", "000"},
                           {"detailedResponseCode", "000"},
                           {"responseMessage", statusText(found->status).toStdString()},
                           {"order", orderJson(*found)}});
    }
    return refusal(404, "NotFound", u"Not found."_s);
}

// Pays a waiting wallet order and tells its merchant. A second call finds the order Paid and
// returns false, so pressing the button twice charges once.
bool FakeCardGateway::payWallet(const QString &orderId)
{
    Order *found = held(orderId);
    if (!found)
        return false;
    // Marked even when nothing gets paid, because lapsed() may expire the order on the next line.
    orderChanged(orderId);
    if (lapsed(*found) || found->status != Status::AwaitingWallet)
        return false;
    markPaid(*found);
    tellPaid(orderId);
    return true;
}

// Joins stored orders with those only in memory. The database supplies ids, while the content
// comes from held(), so a change not yet written is included. As a side effect the stored orders
// found are loaded into m_orders.
QList<FakeCardGateway::Order> FakeCardGateway::ordersByReference(const QString &reference) const
{
    QList<Order> found;
    if (reference.isEmpty())
        return found;
    QSet<QString> seen;
    if (m_database) {
        for (const StoredRecord &record : m_database->rowsWhere(u"gateway_orders"_s, u"merchant_reference"_s, reference)) {
            seen.insert(record.id);
            // One held may have changed since it was written.
            if (const Order *order = held(record.id))
                found.append(*order);
        }
    }
    // Adds orders that have no row yet. The ones the first loop handled are in m_orders as well,
    // and seen keeps them from appearing twice.
    for (const auto &order : std::as_const(m_orders)) {
        if (order.merchantReference == reference && !seen.contains(order.orderId))
            found.append(order);
    }
    return found;
}

std::optional<FakeCardGateway::Order> FakeCardGateway::paidOrderByReference(const QString &reference) const
{
    for (const auto &order : ordersByReference(reference)) {
        if (order.status == Status::Paid)
            return order;
    }
    return std::nullopt;
}

void FakeCardGateway::cancelPending(const QString &reference, const QString &reason)
{
    for (const Order &known : ordersByReference(reference)) {
        // The list holds copies, so the change must go to the held order. The pointer is not null
        // here, because ordersByReference() took each entry from memory or loaded it there.
        Order &order = *held(known.orderId);
        const bool open = order.status == Status::Initiated || order.status == Status::AwaitingChallenge
            || order.status == Status::AwaitingWallet;
        // Orders already paid, failed or otherwise settled keep their status and get no reason.
        if (open) {
            order.status = Status::Cancelled;
            order.cancelReason = reason;
            orderChanged(order.orderId);
        }
    }
}

// Returns whatever has not been given back yet. Repeating it on a refunded order reports success
// without adding a second entry.
bool FakeCardGateway::refund(const QString &orderId, const QString &reason)
{
    Order *found = held(orderId);
    if (!found)
        return false;
    if (found->status == Status::Refunded)
        return true;
    if (found->status != Status::Paid)
        return false;
    found->status = Status::Refunded;
    orderChanged(orderId);
    // After a part of 30 on an order of 100, this records 70. The remainder is worked out before
    // the new entry joins the list that refunded() sums.
    m_refunds.append({orderId, double(found->amount) - refunded(orderId), reason});
    // The row id is the entry's position in m_refunds, so that list may only grow at its end;
    // removing or reordering entries would make ids point at other refunds.
    m_changes.row(u"gateway_refunds"_s, QString::number(m_refunds.size() - 1));
    return true;
}

double FakeCardGateway::refunded(const QString &orderId) const
{
    double sum = 0;
    for (const Refund &refund : m_refunds) {
        if (refund.orderId == orderId)
            sum += refund.amount;
    }
    // Rounding to hundredths removes the drift of adding binary fractions, such as 0.1 + 0.2 not
    // being exactly 0.3.
    return std::round(sum * 100) / 100;
}

// Gives back a part and leaves the order Paid while something remains. Unlike refund(), it returns
// false for an order already refunded in full.
bool FakeCardGateway::refundPart(const QString &orderId, double amount, const QString &reason)
{
    Order *found = held(orderId);
    if (!found || found->status != Status::Paid)
        return false;
    // Rounding comes before the checks, so 10.004 counts as 10.00, while 0.004 becomes 0 and is
    // refused.
    const double part = std::round(amount * 100) / 100;
    const double left = double(found->amount) - refunded(orderId);
    // Half a hundredth of tolerance absorbs floating-point error when the part equals what is
    // left. Infinity and NaN are refused by isfinite().
    if (!std::isfinite(part) || part <= 0 || part > left + 0.005)
        return false;
    m_refunds.append({orderId, part, reason});
    m_changes.row(u"gateway_refunds"_s, QString::number(m_refunds.size() - 1));
    // For an order of 100, parts of 33.33 and 33.33 leave 33.34. A third part of 33.34 leaves less
    // than half a hundredth, which counts as nothing and closes the order.
    if (left - part < 0.005) {
        found->status = Status::Refunded;
        orderChanged(orderId);
    }
    return true;
}

// Hands out a copy, so a caller cannot change the order without the change being recorded.
std::optional<FakeCardGateway::Order> FakeCardGateway::order(const QString &orderId) const
{
    const Order *found = held(orderId);
    if (!found)
        return std::nullopt;
    return *found;
}

QList<FakeCardGateway::Order> FakeCardGateway::paidOrders(const QSet<QString> &except) const
{
    // Only the orders still awaiting the service, by an indexed member of
    // their rows: the booked and refunded ones are never read for it.
    QList<Order> paid;
    QSet<QString> seen;
    // Orders in memory go through this first, so their current state decides rather than an older
    // row.
    const auto take = [&](const Order &order) {
        if (seen.contains(order.orderId) || except.contains(order.orderId))
            return;
        seen.insert(order.orderId);
        if (order.awaiting && order.status == Status::Paid)
            paid.append(order);
    };
    for (const Order &order : std::as_const(m_orders))
        take(order);
    if (m_database) {
        for (const StoredRecord &record : m_database->rowsWhere(u"gateway_orders"_s, u"awaiting"_s, u"1"_s)) {
            // Skipped even when the held order did not qualify above, since its row may still say
            // it is awaiting.
            if (m_orders.contains(record.id))
                continue;
            // Read without going through held(), so this scan does not fill m_orders.
            if (const auto order = orderOf(record))
                take(*order);
        }
    }
    return paid;
}

// Takes the order out of paidOrders() once the service has dealt with it. Later calls find the
// flag cleared and record no further change.
void FakeCardGateway::settled(const QString &orderId)
{
    Order *order = held(orderId);
    if (!order || !order->awaiting)
        return;
    order->awaiting = false;
    orderChanged(orderId);
}

// Lists the charges with each order as it stands now, so one refunded since shows as Refunded. An
// id without an order gives a blank entry, which keeps the positions in line with chargedOrders().
QList<FakeCardGateway::Order> FakeCardGateway::charges() const
{
    QList<Order> paid;
    for (const QString &id : chargedOrders())
        paid.append(held(id) ? *held(id) : Order());
    return paid;
}

// Stored charges come first, then those not yet written. This relies on written() emptying
// m_paidOrder once its ids are stored; otherwise they would be listed twice.
QStringList FakeCardGateway::chargedOrders() const
{
    QStringList ids;
    if (m_database) {
        for (const StoredRecord &record : m_database->lastRows(u"gateway_charges"_s))
            ids.append(text(record.json(), "order_id"));
    }
    ids.append(m_paidOrder);
    return ids;
}

namespace {

// A new status has to be added here too: orderOf() recognises stored texts, and load() picks the
// open ones, by going through this list.
constexpr FakeCardGateway::Status allStatuses[] = {
    FakeCardGateway::Status::Initiated, FakeCardGateway::Status::AwaitingChallenge,
    FakeCardGateway::Status::AwaitingWallet, FakeCardGateway::Status::Paid,
    FakeCardGateway::Status::Failed, FakeCardGateway::Status::Cancelled,
    FakeCardGateway::Status::Expired, FakeCardGateway::Status::Refunded,
};

// A missing member, a fraction or a value that is no number gives 0.
qint64 wholeOf(const Json &object, const char *key)
{
    const auto found = object.is_object() ? object.find(key) : object.end();
    return found != object.end() && found->is_number_integer() ? found->get<qint64>() : 0;
}

} // namespace

// Writes out the complete state, unlike stored(), which gives one row. Charge and refund ids are
// their positions from 0, the same numbering that charged() and refund() record.
void FakeCardGateway::save(StoredTables &tables) const
{
    auto &orders = tables[u"gateway_orders"_s];
    for (const Order &order : this->orders())
        orders.append(recordOf(order));
    auto &charges = tables[u"gateway_charges"_s];
    const QStringList paid = chargedOrders();
    for (qsizetype i = 0; i < paid.size(); ++i)
        charges.append(StoredRecord::of(QString::number(i), {{"order_id", paid.at(i).toStdString()}}));
    auto &refunds = tables[u"gateway_refunds"_s];
    for (qsizetype i = 0; i < m_refunds.size(); ++i)
        refunds.append(refundRecord(i));
}

void FakeCardGateway::orderChanged(const QString &orderId)
{
    m_changes.row(u"gateway_orders"_s, orderId);
}

// Row numbers continue after the charges already written: with 5 written and 2 waiting, the new id
// makes 3 waiting and gets row 5 + 3 - 1 = 7.
void FakeCardGateway::charged(const QString &orderId)
{
    m_paidOrder.append(orderId);
    m_changes.row(u"gateway_charges"_s, QString::number(m_writtenCharges + m_paidOrder.size() - 1));
}

// Gives the present content of a row named in m_changes, or nothing if there is none. Memory is
// asked before the database, so an order changed since its last write is returned as it is now.
std::optional<StoredRecord> FakeCardGateway::stored(const QString &table, const QString &id) const
{
    if (table == u"gateway_orders") {
        const auto found = m_orders.constFind(id);
        if (found != m_orders.constEnd())
            return recordOf(*found);
        return m_database ? m_database->row(table, id) : std::nullopt;
    }
    bool isIndex = false;
    const qsizetype index = id.toLongLong(&isIndex);
    if (!isIndex || index < 0)
        return std::nullopt;
    // With 5 charges written and 3 waiting, rows 5 to 7 come from m_paidOrder and rows 0 to 4 from
    // the database.
    if (table == u"gateway_charges" && index >= m_writtenCharges && index < m_writtenCharges + m_paidOrder.size())
        return chargeRecord(index);
    if (table == u"gateway_charges" && index < m_writtenCharges)
        return m_database ? m_database->row(table, id) : std::nullopt;
    // Refunds need no database lookup, because load() takes them all into memory and written()
    // leaves them there.
    if (table == u"gateway_refunds" && index < m_refunds.size())
        return refundRecord(index);
    return std::nullopt;
}

// The index is the row number, not the position in m_paidOrder, and must belong to a charge not
// yet written; stored() checks that before calling.
StoredRecord FakeCardGateway::chargeRecord(qsizetype index) const
{
    return StoredRecord::of(QString::number(index),
                            {{"order_id", m_paidOrder.at(index - m_writtenCharges).toStdString()}});
}

StoredRecord FakeCardGateway::refundRecord(qsizetype index) const
{
    const Refund &refund = m_refunds.at(index);
    return StoredRecord::of(QString::number(index), {{"order_id", refund.orderId.toStdString()},
                                                      {"amount", refund.amount},
                                                      {"reason", refund.reason.toStdString()}});
}

// The member names must agree with orderOf() and with the columns the queries use. "awaiting" is
// "1" only while the order is Paid, so a refunded order drops out of the query in paidOrders()
// even if settled() was never called for it.
StoredRecord FakeCardGateway::recordOf(const Order &order) const
{
    return StoredRecord::of(order.orderId,
                            {{"order_id", order.orderId.toStdString()},
                             {"merchant", order.merchant.toStdString()},
                             {"session_id", order.sessionId.toStdString()},
                             {"amount", order.amount},
                             {"currency", order.currency.toStdString()},
                             {"merchant_reference", order.merchantReference.toStdString()},
                             {"method", order.method.toStdString()},
                             {"customer_email", order.customerEmail.toStdString()},
                             {"phone", order.phone.toStdString()},
                             {"card_last4", order.cardLast4.toStdString()},
                             {"callback_url", order.callbackUrl.toStdString()},
                             {"language", order.language.toStdString()},
                             {"status", statusText(order.status).toStdString()},
                             {"cancel_reason", order.cancelReason.toStdString()},
                             {"awaiting", order.awaiting && order.status == Status::Paid ? "1" : ""},
                             {"expires", order.expires.isValid()
                                             ? order.expires.toString(Qt::ISODateWithMs).toStdString()
                                             : std::string()}});
}

// The reverse of recordOf(). A record without an order id gives nothing, and callers skip it.
std::optional<FakeCardGateway::Order> FakeCardGateway::orderOf(const StoredRecord &record) const
{
    const Json kept = record.json();
    Order order;
    order.orderId = text(kept, "order_id");
    if (order.orderId.isEmpty())
        return std::nullopt;
    order.merchant = text(kept, "merchant");
    if (order.merchant.isEmpty()) // kept before orders were bound to their merchant
        order.merchant = QLatin1StringView(samplePublicKey);
    order.sessionId = text(kept, "session_id");
    order.amount = wholeOf(kept, "amount");
    order.currency = text(kept, "currency");
    order.merchantReference = text(kept, "merchant_reference");
    order.method = text(kept, "method");
    order.customerEmail = text(kept, "customer_email");
    order.phone = text(kept, "phone");
    order.cardLast4 = text(kept, "card_last4");
    order.callbackUrl = text(kept, "callback_url");
    order.language = text(kept, "language") == u"ar" ? u"ar"_s : u"en"_s;
    const QString status = text(kept, "status");
    // A text that matches no known status leaves the one a new Order starts with.
    for (const Status known : allStatuses) {
        if (statusText(known) == status)
            order.status = known;
    }
    // An empty text gives an invalid time, which lapsed() treats as having no deadline.
    order.expires = QDateTime::fromString(text(kept, "expires"), Qt::ISODateWithMs);
    // Who cancelled it (the service, for a newer session of the same seats)
    // is told to the app however long after the order is asked about.
    order.cancelReason = text(kept, "cancel_reason");
    order.awaiting = text(kept, "awaiting") == u"1";
    return order;
}

// Finds an order in memory or loads it from the database, so even const callers can add to
// m_orders. The pointer refers to the entry in that map: changes through it are kept, but it must
// not be used after written() or load() has removed the entry.
FakeCardGateway::Order *FakeCardGateway::held(const QString &orderId) const
{
    if (orderId.isEmpty())
        return nullptr;
    auto found = m_orders.find(orderId);
    if (found == m_orders.end() && m_database) {
        const auto record = m_database->row(u"gateway_orders"_s, orderId);
        const auto order = record ? orderOf(*record) : std::nullopt;
        if (!order)
            return nullptr;
        found = m_orders.insert(orderId, *order);
        // Lets the next request of the same session find its order without a database query.
        m_orderOfSession.insert(order->sessionId, orderId);
    }
    return found == m_orders.end() ? nullptr : &*found;
}

QList<FakeCardGateway::Order> FakeCardGateway::orders() const
{
    QMap<QString, Order> all;
    if (m_database) {
        for (const StoredRecord &record : m_database->lastRows(u"gateway_orders"_s)) {
            if (auto order = orderOf(record))
                all.insert(order->orderId, *order);
        }
    }
    // Has to follow the stored rows: inserting under the same id replaces the older row with the
    // order in memory. The result comes out sorted by order id.
    for (const Order &order : std::as_const(m_orders))
        all.insert(order.orderId, order);
    return all.values();
}

// To be called once the recorded changes are stored, since it discards settled orders and the list
// of new charges. Without a database nothing is dropped, as memory then holds the only copy.
void FakeCardGateway::written()
{
    if (!m_database)
        return;
    // The charges are in the file now; only their count is kept.
    m_writtenCharges += m_paidOrder.size();
    m_paidOrder.clear();
    // An open order is held while its pages step through it; a settled one is read again when asked for.
    for (auto it = m_orders.begin(); it != m_orders.end();) {
        if (!openStatus(it->status)) {
            // The session entry goes first, while the iterator still points at the order; erase()
            // then returns the next position for the loop to go on from.
            m_orderOfSession.remove(it->sessionId);
            it = m_orders.erase(it);
        } else {
            ++it;
        }
    }
}

// Replaces what is in memory. With a database only open orders are fetched and charges are merely
// counted; without one, all orders and charges come from the tables. Refunds come from the tables
// either way.
void FakeCardGateway::load(const StoredTables &tables)
{
    m_orders.clear();
    m_orderOfSession.clear();
    QStringList open;
    for (const Status status : allStatuses) {
        if (openStatus(status))
            open << statusText(status);
    }
    // Only the open orders are held; the settled ones are read when asked for.
    const QList<StoredRecord> orders = m_database ? m_database->rowsWhereIn(u"gateway_orders"_s, u"status"_s, open)
                                                  : tables.value(u"gateway_orders"_s);
    for (const StoredRecord &record : orders) {
        if (auto order = orderOf(record)) {
            m_orders.insert(order->orderId, *order);
            m_orderOfSession.insert(order->sessionId, order->orderId);
        }
    }
    m_paidOrder.clear();
    m_writtenCharges = 0;
    if (m_database) {
        // Row numbers start at 0, so a last row of 7 means 8 charges, and the next one gets row 8.
        m_writtenCharges = m_database->lastRowNumber(u"gateway_charges"_s) + 1;
    } else {
        for (const StoredRecord &record : tables.value(u"gateway_charges"_s))
            m_paidOrder.append(text(record.json(), "order_id"));
    }
    // The position in this list becomes the row id for later writes, so the records are taken in
    // the table's order and none is skipped; an amount that is no number counts as 0.
    m_refunds.clear();
    for (const StoredRecord &record : tables.value(u"gateway_refunds"_s)) {
        const Json refund = record.json();
        const Json amount = refund.is_object() ? refund.value("amount", Json()) : Json();
        m_refunds.append({text(refund, "order_id"), amount.is_number() ? amount.get<double>() : 0.0,
                          text(refund, "reason")});
    }
}
