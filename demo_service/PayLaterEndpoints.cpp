/*
 * Records that an unpaid booking was paid, once the gateway named in the report confirms the
 * payment. answer() finds the passenger, the booking and an earlier record of the same reference,
 * and asks the card processor or PayPal about the amount owed last. An accepted payment is marked
 * on the booking, appended to m_recorded and noted in m_changes. The position in m_recorded is the
 * row's id, which stored() and save() share, so entries must keep their order.
 */
#include "PayLaterEndpoints.h"

#include "AccountStore.h"
#include "BookingStore.h"
#include "FakeCardProcessor.h"
#include "FakePayPal.h"
#include "SampleData.h"

#include <cmath>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Gives an empty text for a missing key, a value that is not text and a blank one alike, so
// callers test for emptiness once. A booking_id sent as the number 12 therefore counts as not
// given.
QString textOf(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>()).trimmed();
}

// Goes down through objects and arrays and changes text values in place; keys, numbers and texts
// without the placeholder stay as they are.
void fillInOrigin(Json &value, const QString &origin)
{
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        if (text.contains(u"{origin}"_s))
            value = QString(text).replace(u"{origin}"_s, origin).toStdString();
        return;
    }
    if (value.is_structured()) {
        for (auto &member : value)
            fillInOrigin(member, origin);
    }
}

QString settingsCurrency()
{
    const QString code = textOf(SampleData::json(u"settings.json"_s), "currency_code");
    return code.isEmpty() ? u"EGP"_s : code.toUpper();
}

} // namespace

PayLaterEndpoints::PayLaterEndpoints(const AccountStore &accounts, BookingStore &bookings,
                                     const FakeCardProcessor &cardProcessor, const FakePayPal &payPal)
    : m_accounts(accounts)
    , m_bookings(bookings)
    , m_cardProcessor(cardProcessor)
    , m_payPal(payPal)
    , m_currency(settingsCurrency())
{
}

std::optional<EndpointReply> PayLaterEndpoints::answer(const RecordedRequest &request, const QString &origin)
{
    if (request.method != u"POST" || request.path.section(u'?', 0, 0) != u"tickets/laterpay")
        return std::nullopt;
    const DemoAccount *account = m_accounts.accountForRequest(request);
    if (!account)
        return EndpointReply::failure(401, u"Unauthenticated."_s);
    const QString passenger = account->userId;

    const Json body = request.json();
    const QString bookingId = textOf(body, "booking_id");
    if (bookingId.isEmpty())
        return EndpointReply::failure(422, u"The booking_id field is required."_s);
    const auto booking = m_bookings.find(passenger, bookingId);
    if (!booking)
        return EndpointReply::failure(404, u"No such booking."_s);

    const QString detailText = textOf(body, "paydetail");
    // Exceptions are off here: malformed text parses to a discarded value, which textOf() reads as
    // empty, so it ends in the 422 below.
    const Json detail = Json::parse(detailText.toStdString(), nullptr, false);
    const QString gateway = textOf(detail, "gateway").toLower();
    const QString reference = textOf(detail, "payment_reference");
    const QString currency = textOf(detail, "currency").toUpper();
    if (gateway.isEmpty() || reference.isEmpty())
        return EndpointReply::failure(422, u"The payment detail names no gateway payment."_s);

    // Takes kept by value and fills the addresses in on that copy, so one request's origin is not
    // written into the booking passed in.
    const auto answered = [&origin](Json kept, const QString &message) {
        fillInOrigin(kept, origin);
        return EndpointReply::success(std::move(kept), message);
    };

    // Looked up before the booking's status: after the first report the booking is paid, and a
    // repeat would otherwise be refused with 409 rather than answered.
    for (const Recorded &earlier : std::as_const(m_recorded)) {
        if (earlier.gateway != gateway || earlier.reference != reference)
            continue;
        // A repeated report of a payment already recorded.
        if (earlier.passenger != passenger || earlier.bookingId != bookingId)
            return EndpointReply::failure(409, u"This payment has already been used for another booking."_s);
        return answered(*m_bookings.find(passenger, bookingId), u"Payment already recorded"_s);
    }

    const QString status = textOf(*booking, "payment_status").toLower();
    if (status == u"paid")
        return EndpointReply::failure(409, u"This booking has already been paid."_s);
    if (status != u"unpaid" || textOf(*booking, "cancel_status") == u"1")
        return EndpointReply::failure(422, u"This booking cannot be paid."_s);
    // A bus that has left (in the service's own zone) is paid for no more.
    if (const auto starts = BookingStore::departure(*booking); starts && *starts <= m_bookings.now())
        return EndpointReply::failure(422, u"This trip has already left."_s);

    const double owed = BookingStore::amountOwed(*booking);
    const QString owedText = BookingStore::amountText(owed);
    if (owed <= 0)
        return EndpointReply::failure(422, u"Nothing is owed on this booking."_s);
    if (currency != m_currency)
        return EndpointReply::failure(422, u"The booking is charged in "_s + m_currency + u'.');

    // The card processor is asked in hundredths and PayPal in decimal text. Rounding matters:
    // 19.99 * 100 is slightly below 1999 in a double, and cutting it off would ask about 1998.
    bool taken = false;
    if (gateway == u"stripe")
        taken = m_cardProcessor.paid(reference, std::llround(owed * 100), m_currency);
    else if (gateway == u"paypal")
        taken = m_payPal.paid(reference, owedText, m_currency);
    else
        return EndpointReply::failure(422, u"Unknown payment gateway."_s);
    if (!taken)
        return EndpointReply::failure(402, u"The gateway has no payment of "_s + owedText + u' ' + m_currency
                                               + u" under this reference."_s);

    Json kept = Json::object();
    kept["gateway"] = gateway.toStdString();
    kept["payment_reference"] = reference.toStdString();
    kept["amount"] = owedText.toStdString();
    kept["currency"] = m_currency.toStdString();
    const auto paid = m_bookings.markPaid(passenger, bookingId, kept);
    m_recorded.append({passenger, bookingId, gateway, reference, owedText, m_currency});
    // The row's id is the position just filled, so it is taken after the append: the first payment
    // is row 0.
    m_changes.row(u"pay_later_payments"_s, QString::number(m_recorded.size() - 1));
    return answered(*paid, u"Payment recorded"_s);
}

std::optional<StoredRecord> PayLaterEndpoints::stored(const QString &table, const QString &id) const
{
    bool isIndex = false;
    // Text that is no number converts to 0, so without isIndex it would name the first payment.
    const qsizetype i = id.toLongLong(&isIndex);
    if (table != u"pay_later_payments" || !isIndex || i < 0 || i >= m_recorded.size())
        return std::nullopt;
    const Recorded &paid = m_recorded.at(i);
    return StoredRecord::of(id, {{"passenger", paid.passenger.toStdString()},
                                 {"booking_id", paid.bookingId.toStdString()},
                                 {"gateway", paid.gateway.toStdString()},
                                 {"reference", paid.reference.toStdString()},
                                 {"amount", paid.amount.toStdString()},
                                 {"currency", paid.currency.toStdString()}});
}

void PayLaterEndpoints::save(StoredTables &tables) const
{
    auto &records = tables[u"pay_later_payments"_s];
    for (qsizetype i = 0; i < m_recorded.size(); ++i)
        records.append(*stored(u"pay_later_payments"_s, QString::number(i)));
}

// Restores the used references along with the payments, so a reference paid with before a restart
// is still refused for another booking.
void PayLaterEndpoints::load(const StoredTables &tables)
{
    m_recorded.clear();
    for (const StoredRecord &record : tables.value(u"pay_later_payments"_s)) {
        const Json paid = record.json();
        m_recorded.append({textOf(paid, "passenger"), textOf(paid, "booking_id"), textOf(paid, "gateway"),
                           textOf(paid, "reference"), textOf(paid, "amount"), textOf(paid, "currency")});
    }
}
