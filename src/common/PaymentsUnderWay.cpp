/*
 * Keeps the payments under way as one JSON object in a key-value box, each record filed under its
 * payment's key. A change reads the whole object, alters one entry, writes it all back with a
 * flush and then emits changed(). Reads go through find, which hides payments whose time is over,
 * and the "mine" variants narrow that to the signed-in passenger. Apart from the disk, the object
 * holds in memory which object is working on which payment, and a count of sign-ins and sign-outs.
 */
#include "PaymentsUnderWay.h"

#include "common/UserPreferences.h"
#include "local_store/DBHelper.h"
#include "platform/DebugLog.h"
#include "platform/PreferencesStore.h"
#include "platform/Clock.h"
#include "platform/KeyValueBox.h"
#include "platform/Platform.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {
constexpr auto recordsKey = "payments";

// A missing or non-text field reads as empty, so a record lacking some fields still loads.
QString textAt(const Json &record, const char *key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// Gives null after logging when the box cannot be opened; callers must check for it.
KeyValueBox *box()
{
    QString error;
    auto *opened = KeyValueBox::open(QString::fromLatin1(PaymentsUnderWay::boxName), &error);
    if (!opened)
        debugPrint(u"[Payments] The payments under way cannot be kept on disk: "_s + error);
    return opened;
}
} // namespace

// The key is not part of the record, since it is the name the record is filed under. An invalid
// `until` is written as an empty text and reads back as invalid, so "no time limit" survives a
// restart. Fractions of a second in `until` are not kept.
Json PaymentsUnderWay::Payment::toJson() const
{
    return {{"method", method.toStdString()},
            {"passenger", passengerId.toStdString()},
            {"session", sessionId.toStdString()},
            {"order", orderId.toStdString()},
            {"execute", executeUrl.toString(QUrl::FullyEncoded).toStdString()},
            {"state", state.toStdString()},
            {"until", until.isValid() ? until.toUTC().toString(Qt::ISODate).toStdString() : std::string()},
            {"amount", amount.toStdString()},
            {"currency", currency.toStdString()},
            {"payer", payerId.toStdString()},
            {"pay_method", payMethod.toStdString()}};
}

std::optional<PaymentsUnderWay::Payment> PaymentsUnderWay::Payment::fromJson(const QString &key, const Json &record)
{
    if (key.isEmpty() || !record.is_object())
        return std::nullopt;
    Payment payment;
    payment.key = key;
    payment.method = textAt(record, "method");
    payment.passengerId = textAt(record, "passenger");
    payment.sessionId = textAt(record, "session");
    payment.orderId = textAt(record, "order");
    payment.executeUrl = QUrl(textAt(record, "execute"));
    payment.state = textAt(record, "state");
    payment.until = QDateTime::fromString(textAt(record, "until"), Qt::ISODate);
    payment.amount = textAt(record, "amount");
    payment.currency = textAt(record, "currency");
    payment.payerId = textAt(record, "payer");
    payment.payMethod = textAt(record, "pay_method");
    // The method is the one field a record must have; the others may be empty.
    if (payment.method.isEmpty())
        return std::nullopt;
    return payment;
}

PaymentsUnderWay &PaymentsUnderWay::instance()
{
    static PaymentsUnderWay payments;
    return payments;
}

// Gives an empty object when there is no box, no entry or an entry of another type, so callers can
// search and add without checking.
Json PaymentsUnderWay::stored() const
{
    // Read through the box every time: a box reopened (a restart) is what counts.
    auto *opened = box();
    if (!opened)
        return Json::object();
    const auto records = opened->get(QString::fromLatin1(recordsKey));
    return records && records->is_object() ? *records : Json::object();
}

void PaymentsUnderWay::store(const Json &records)
{
    if (auto *opened = box()) {
        opened->put(QString::fromLatin1(recordsKey), records);
        // A payment under way must outlive a crash right after it started.
        QString error;
        if (!opened->flush(&error))
            debugPrint(u"[Payments] The payments under way were not written: "_s + error);
    }
    // Comes after the write, so a receiver that reads the payments back finds the new records.
    emit changed();
}

std::optional<PaymentsUnderWay::Payment> PaymentsUnderWay::find(const QString &key) const
{
    const Json records = stored();
    const auto it = records.find(key.toStdString());
    if (it == records.end())
        return std::nullopt;
    auto payment = Payment::fromJson(key, *it);
    // An expired payment is hidden here but not erased: its record stays on disk until it is
    // removed or replaced. An invalid `until` never expires.
    if (payment && payment->until.isValid() && payment->until < Platform::clock().now())
        return std::nullopt;
    return payment;
}

void PaymentsUnderWay::put(const Payment &payment)
{
    if (payment.key.isEmpty())
        return;
    // Starting from all stored records keeps the other payments, because store replaces the whole
    // object.
    Json records = stored();
    records[payment.key.toStdString()] = payment.toJson();
    store(records);
}

void PaymentsUnderWay::setState(const QString &key, const QString &state)
{
    // Going through find means that an unknown or expired payment is left as it is. An unchanged
    // state causes no write and no signal.
    auto payment = find(key);
    if (!payment || payment->state == state)
        return;
    payment->state = state;
    put(*payment);
}

void PaymentsUnderWay::remove(const QString &key)
{
    // Works on the raw records rather than through find, so an expired payment can be removed too.
    Json records = stored();
    if (records.erase(key.toStdString()) == 0)
        return;
    store(records);
}

QList<PaymentsUnderWay::Payment> PaymentsUnderWay::all() const
{
    QList<Payment> payments;
    const Json records = stored();
    for (auto it = records.begin(); it != records.end(); ++it) {
        // Looking each key up again through find applies the same rules for expiry and unreadable
        // records as a single lookup.
        if (auto payment = find(QString::fromStdString(it.key())))
            payments.append(*payment);
    }
    return payments;
}

// The same seats give the same key in whatever order they were picked. Trip "12", day "2025-03-09"
// and seats " B2", "A1" and "" give "seats:12|2025-03-09|A1,B2". Sorting is by text, so "10" comes
// before "2", and a seat named twice stays twice.
QString PaymentsUnderWay::seatsKey(const QString &subtripId, const QString &journeyDate, QStringList seats)
{
    for (auto &seat : seats)
        seat = seat.trimmed();
    // Must follow the trimming, so that names made only of spaces are dropped too.
    seats.removeAll(QString());
    std::sort(seats.begin(), seats.end());
    return u"seats:"_s + subtripId.trimmed() + u'|' + journeyDate.trimmed() + u'|' + seats.join(u',');
}

QString PaymentsUnderWay::signedInPassenger()
{
    // Without a token no one is signed in, even if a passenger id is still in the preferences.
    if (DBHelper::getToken().value_or(QString()).trimmed().isEmpty())
        return {};
    try {
        return Platform::preferences().getString(QString::fromLatin1(UserPreferences::userIdKey)).value_or(QString());
    } catch (const std::exception &e) {
        // Unknown is no one: nothing is worked on for a passenger not known.
        debugPrint(u"[Payments] The signed-in passenger could not be read: "_s + QString::fromUtf8(e.what()));
        return {};
    }
}

bool PaymentsUnderWay::isPayersSession(const Payment &payment)
{
    // The token is checked first because a payment that names no passenger would otherwise pass
    // with no one signed in.
    if (DBHelper::getToken().value_or(QString()).trimmed().isEmpty())
        return false;
    return payment.passengerId.isEmpty() || payment.passengerId == signedInPassenger();
}

std::optional<PaymentsUnderWay::Payment> PaymentsUnderWay::findMine(const QString &key) const
{
    auto payment = find(key);
    if (!payment || !isPayersSession(*payment))
        return std::nullopt;
    return payment;
}

QList<PaymentsUnderWay::Payment> PaymentsUnderWay::mine() const
{
    QList<Payment> payments = all();
    payments.removeIf([](const Payment &payment) { return !isPayersSession(payment); });
    return payments;
}

void PaymentsUnderWay::adoptWork(const QString &key, QObject *work)
{
    if (key.isEmpty())
        return;
    // A later work for the same key takes the place of the earlier one.
    m_work.insert(key, QPointer<QObject>(work));
}

void PaymentsUnderWay::releaseWork(const QString &key, const QObject *work)
{
    const auto it = m_work.constFind(key);
    // Only the work registered now can release the key, so an earlier work that ends late does not
    // remove its successor.
    if (it != m_work.constEnd() && it->data() == work)
        m_work.remove(key);
}

QObject *PaymentsUnderWay::workFor(const QString &key) const
{
    const auto it = m_work.constFind(key);
    // The QPointer turns null when its object is destroyed, so work that ended without releasing
    // its key also reads as none.
    return it == m_work.constEnd() ? nullptr : it->data();
}

void PaymentsUnderWay::passengerSignedOut()
{
    // Raised before the signal, so receivers already see the new count and can tell that their
    // work belongs to an earlier session.
    ++m_sessions;
    // Only entries whose object is gone are removed; live work stays registered until it releases
    // itself.
    m_work.removeIf([](const auto &entry) { return entry.value().isNull(); });
    emit passengerLeft();
}

void PaymentsUnderWay::passengerSignedIn(const QString &passengerId)
{
    ++m_sessions;
    emit passengerArrived(passengerId);
}
