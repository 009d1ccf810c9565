/*
 * Routes each request under one path prefix to creating, reading or confirming a payment intent,
 * and turns every outcome, refusals included, into a JSON reply. The intents live in one map keyed
 * by id. An intent starts unpaid in create(), and confirm() is the only step that moves it to
 * succeeded; paid() and succeededCount() then read that status. Each change also marks its row in
 * m_changes, so that stored() can supply the current record when the rows are written. save() and
 * load() carry the intents and the id counter across a restart.
 */
#include "FakeCardProcessor.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <utility>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Both the address for creating and the prefix of each intent's own addresses, such as
// "/stripe/v1/payment_intents/pi_demo_1/confirm".
const QString base = u"/stripe/v1/payment_intents"_s;

// Reads a form-encoded body into a map; when a key is repeated, the last value wins.
QMap<QString, QString> formFields(const RecordedRequest &request)
{
    QByteArray body = request.body;
    // QUrlQuery leaves a plus as it is, while a form means a space by it. This must come before
    // the decoding: "a+b%2Bc" then becomes "a b+c", whereas afterwards the encoded plus would be
    // lost too.
    body.replace('+', ' ');
    QMap<QString, QString> fields;
    for (const auto &[key, value] : QUrlQuery(QString::fromUtf8(body)).queryItems(QUrl::FullyDecoded))
        fields.insert(key, value);
    return fields;
}

QString bearer(const RecordedRequest &request)
{
    // A missing header or another scheme gives an empty key, which both key checks below refuse.
    const QByteArray auth = request.header("Authorization").trimmed();
    return auth.startsWith("Bearer ") ? QString::fromLatin1(auth.mid(7).trimmed()) : QString();
}

// Any test-mode key of the account's kind is accepted, as a real processor
// accepts every key it issued; live keys never reach a stand-in.
bool isSecretKey(const QString &key)
{
    // The prefix is 8 characters long, so a bare "sk_test_" with nothing after it is refused.
    return key.startsWith(u"sk_test_"_s) && key.size() > 8;
}

bool isPublishableKey(const QString &key)
{
    return key.startsWith(u"pk_test_"_s) && key.size() > 8;
}

ScriptedReply error(int status, const char *type, const QString &message, const char *code = nullptr)
{
    // The code is added only when the caller has one, so a client finds no "code" field for errors
    // that are told apart by status and message alone.
    Json body = {{"error", {{"type", type}, {"message", message.toStdString()}}}};
    if (code)
        body["error"]["code"] = code;
    return ScriptedReply::json(status, body);
}

// The client secret is answered only to whoever just showed it (or was just given it).
Json intentJson(const FakeCardProcessor::Intent &intent, const QString &clientSecret)
{
    Json json = {{"id", intent.id.toStdString()},
                 {"object", "payment_intent"},
                 {"amount", intent.amount},
                 {"currency", intent.currency.toStdString()},
                 {"status", intent.status.toStdString()},
                 {"client_secret", clientSecret.isEmpty() ? Json(nullptr) : Json(clientSecret.toStdString())}};
    // A decline stays on the intent until a later confirmation succeeds, so a read in between
    // still shows it.
    if (!intent.declineCode.isEmpty())
        json["last_payment_error"] = {{"code", "card_declined"}, {"decline_code", intent.declineCode.toStdString()}};
    return json;
}

// Compares digests, since the secret itself is not kept. Differences are gathered over the whole
// length instead of stopping at the first, so the time taken does not tell how much matched. The
// lengths must agree first, because the loop indexes both by the size of one.
bool sameSecret(const QString &digest, const QString &clientSecret)
{
    if (clientSecret.isEmpty())
        return false;
    const QByteArray expected = digest.toLatin1();
    const QByteArray given = FakeCardProcessor::secretDigest(clientSecret).toLatin1();
    if (expected.size() != given.size())
        return false;
    char difference = 0;
    for (qsizetype i = 0; i < given.size(); ++i)
        difference |= char(expected.at(i) ^ given.at(i));
    return difference == 0;
}

} // namespace

QString FakeCardProcessor::secretDigest(const QString &clientSecret)
{
    return QString::fromLatin1(QCryptographicHash::hash(clientSecret.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<ScriptedReply> FakeCardProcessor::handle(const RecordedRequest &request)
{
    const QString path = request.path.section(u'?', 0, 0);
    if (!path.startsWith(base))
        return std::nullopt;
    if (path == base && request.method == u"POST")
        return create(request);
    // For ".../pi_demo_7/confirm" this leaves "pi_demo_7" and "confirm"; one part means a read,
    // two mean an action on the intent.
    const QStringList rest = path.mid(base.size() + 1).split(u'/');
    if (rest.size() == 1 && request.method == u"GET")
        return retrieve(request, rest.at(0));
    if (rest.size() == 2 && rest.at(1) == u"confirm" && request.method == u"POST") {
        // The confirmation runs before its answer is replaced, so a lost or late answer still
        // leaves the intent paid. Both settings are reset as they are used and affect one
        // confirmation request, even one that was refused.
        ScriptedReply reply = confirm(request, rest.at(0));
        if (m_nextConfirmation)
            reply = *std::exchange(m_nextConfirmation, std::nullopt);
        return reply.withDelay(std::exchange(m_nextConfirmationDelayMs, 0));
    }
    return error(404, "invalid_request_error", u"Unrecognized request URL"_s);
}

ScriptedReply FakeCardProcessor::create(const RecordedRequest &request)
{
    if (!isSecretKey(bearer(request)))
        return error(401, "invalid_request_error", u"Invalid API Key provided"_s);
    const auto fields = formFields(request);
    bool ok = false;
    // A missing or non-numeric amount leaves ok false, so it is refused along with zero and
    // negative ones.
    const qint64 amount = fields.value(u"amount"_s).toLongLong(&ok);
    if (!ok || amount <= 0)
        return error(400, "invalid_request_error", u"Invalid integer: amount"_s);
    const QString currency = fields.value(u"currency"_s).toLower();
    if (currency.size() != 3)
        return error(400, "invalid_request_error", u"Invalid currency"_s);

    Intent intent;
    // With the counter at 1 this gives "pi_demo_1" and moves it to 2. Ids are guessable, so access
    // with a publishable key rests on the 128 random bits in the secret.
    intent.id = u"pi_demo_%1"_s.arg(m_next++);
    quint64 bits[2];
    QRandomGenerator::system()->fillRange(bits);
    const QString clientSecret = intent.id + u"_secret_"_s + QString::number(bits[0], 36) + QString::number(bits[1], 36);
    intent.clientSecretDigest = secretDigest(clientSecret);
    intent.amount = amount;
    intent.currency = currency;
    intent.status = u"requires_payment_method"_s;
    m_intents.insert(intent.id, intent);
    m_changes.row(u"card_intents"_s, intent.id);
    // The counter is stored with the intent: if it fell behind, a restart would hand out a used id
    // and the insert would overwrite that intent.
    m_changes.row(QString::fromLatin1(StoredCounters::table), u"card_processor.next_intent"_s);
    return ScriptedReply::json(200, intentJson(intent, clientSecret));
}

ScriptedReply FakeCardProcessor::retrieve(const RecordedRequest &request, const QString &id)
{
    const QString key = bearer(request);
    if (!isPublishableKey(key) && !isSecretKey(key))
        return error(401, "invalid_request_error", u"Invalid API Key provided"_s);
    // With the publishable key an intent is read only by its client secret.
    const QString secret = QUrlQuery(request.path.section(u'?', 1)).queryItemValue(u"client_secret"_s);
    const auto it = m_intents.constFind(id);
    // The lookup is tested first, as the iterator may be dereferenced only when the id exists.
    const bool shown = it != m_intents.constEnd() && sameSecret(it->clientSecretDigest, secret);
    // With a publishable key, an unknown id and a wrong secret get the same answer, so the reply
    // does not reveal which ids exist. A secret key needs no client secret, but then reads
    // "client_secret" as null.
    if (it == m_intents.constEnd() || (!isSecretKey(key) && !shown))
        return error(404, "invalid_request_error", u"No such payment_intent: '%1'"_s.arg(id));
    return ScriptedReply::json(200, intentJson(*it, shown ? secret : QString()));
}

ScriptedReply FakeCardProcessor::confirm(const RecordedRequest &request, const QString &id)
{
    if (!isPublishableKey(bearer(request)))
        return error(401, "invalid_request_error", u"Invalid API Key provided"_s);
    const auto fields = formFields(request);
    auto it = m_intents.find(id);
    const QString secret = fields.value(u"client_secret"_s);
    if (it == m_intents.end() || !sameSecret(it->clientSecretDigest, secret))
        return error(404, "invalid_request_error", u"No such payment_intent: '%1'"_s.arg(id));
    // Checked before the card, so an intent is charged once at most, even when the app retries
    // after a lost answer.
    if (it->status == u"succeeded")
        return error(400, "invalid_request_error",
                     u"This PaymentIntent has already succeeded and cannot be confirmed again."_s);

    // Spaces are dropped so that "4242 4242 4242 4242" matches the test number.
    const QString number = fields.value(u"card[number]"_s).remove(u' ');
    const QString expiry = fields.value(u"card[exp]"_s);
    const QString cvc = fields.value(u"card[cvc]"_s);
    // Only lengths are checked: "12/30" passes as five characters, and no date is compared.
    if (expiry.size() != 5 || cvc.size() < 3)
        return error(402, "card_error", u"Your card's details are incomplete."_s, "incomplete_card");
    if (number == QLatin1StringView(decliningCard)) {
        // The status is left alone, so the same intent can be confirmed again with another card.
        it->declineCode = u"generic_decline"_s;
        m_changes.row(u"card_intents"_s, id);
        return error(402, "card_error", u"Your card was declined."_s, "card_declined");
    }
    if (number != QLatin1StringView(payingCard) && number != QLatin1StringView(otherPayingCard))
        return error(402, "card_error", u"Your card number is invalid."_s, "invalid_number");
    it->status = u"succeeded"_s;
    it->declineCode.clear();
    m_changes.row(u"card_intents"_s, id);
    return ScriptedReply::json(200, intentJson(*it, secret));
}

std::optional<FakeCardProcessor::Intent> FakeCardProcessor::intent(const QString &id) const
{
    const auto it = m_intents.constFind(id);
    if (it == m_intents.constEnd())
        return std::nullopt;
    return *it;
}

// The amount must match exactly, in the smallest unit; case is ignored for the currency because
// create() stores it in lower case, so "GBP" matches "gbp".
bool FakeCardProcessor::paid(const QString &id, qint64 amount, const QString &currency) const
{
    const auto found = intent(id);
    return found && found->status == u"succeeded" && found->amount == amount
           && found->currency.compare(currency, Qt::CaseInsensitive) == 0;
}

int FakeCardProcessor::succeededCount() const
{
    int count = 0;
    for (const auto &intent : m_intents)
        count += intent.status == u"succeeded" ? 1 : 0;
    return count;
}

std::optional<StoredRecord> FakeCardProcessor::stored(const QString &table, const QString &id) const
{
    // The counter is a row of its own in another table, so it is answered before the intents are
    // searched.
    if (table == QLatin1StringView(StoredCounters::table) && id == u"card_processor.next_intent")
        return StoredRecord::of(id, m_next);
    const auto found = m_intents.constFind(id);
    if (table != u"card_intents" || found == m_intents.constEnd())
        return std::nullopt;
    const Intent &intent = *found;
    return StoredRecord::of(intent.id, {{"id", intent.id.toStdString()},
                                        {"client_secret_digest", intent.clientSecretDigest.toStdString()},
                                        {"amount", intent.amount},
                                        {"currency", intent.currency.toStdString()},
                                        {"status", intent.status.toStdString()},
                                        {"decline_code", intent.declineCode.toStdString()}});
}

void FakeCardProcessor::save(StoredTables &tables) const
{
    auto &intents = tables[u"card_intents"_s];
    // Each id comes from the map itself, so stored() has a record to give and can be dereferenced.
    for (const Intent &intent : m_intents)
        intents.append(*stored(u"card_intents"_s, intent.id));
    StoredCounters::put(tables, u"card_processor.next_intent"_s, m_next);
}

void FakeCardProcessor::load(const StoredTables &tables)
{
    // A missing field, a value that is not a string or a record that is not an object all read as
    // empty text, so a damaged record does not throw here.
    const auto text = [](const Json &object, const char *key) {
        const auto found = object.is_object() ? object.find(key) : object.end();
        return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                           : QString();
    };
    m_intents.clear();
    for (const StoredRecord &record : tables.value(u"card_intents"_s)) {
        const Json kept = record.json();
        Intent intent;
        intent.id = text(kept, "id");
        // Without an id there is no key to hold the intent under, so the record is skipped.
        if (intent.id.isEmpty())
            continue;
        intent.clientSecretDigest = text(kept, "client_secret_digest");
        // A record holding a clear secret and no digest is converted, and its row marked changed
        // so that the next write replaces the clear text.
        if (intent.clientSecretDigest.isEmpty() && !text(kept, "client_secret").isEmpty()) {
            intent.clientSecretDigest = secretDigest(text(kept, "client_secret"));
            m_changes.row(u"card_intents"_s, intent.id);
        }
        // An unreadable amount becomes 0, which create() refuses, so such an intent cannot match a
        // real payment in paid().
        intent.amount = kept.is_object() && kept.contains("amount") && kept["amount"].is_number_integer()
                            ? kept["amount"].get<qint64>()
                            : 0;
        intent.currency = text(kept, "currency");
        intent.status = text(kept, "status");
        intent.declineCode = text(kept, "decline_code");
        m_intents.insert(intent.id, intent);
    }
    m_next = int(StoredCounters::get(tables, u"card_processor.next_intent"_s, 1));
}
