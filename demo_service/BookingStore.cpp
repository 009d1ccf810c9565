/*
 * Keeps bookings in a map ordered by row number, which is either the whole store or, once a
 * database is attached, a layer of changed rows laid over the file. Reads by passenger go through
 * rowsOf(), which merges the two and returns copies, so an edit lasts only if it is handed to
 * put(). put() also notes the row as changed; stored() then gives that row's current record, and
 * written() drops the held rows once they are in the file. readFrom() must come before load(),
 * because load() chooses between the database and the given tables by whether one is attached.
 */
#include "BookingStore.h"

#include "SampleData.h"
#include "ServiceDatabase.h"
#include "SettingsEndpoints.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

using Json = nlohmann::ordered_json;

// Strings are returned untrimmed here, so callers that compare or parse loosely trim the result
// themselves.
QString textOf(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number())
        return QString::number(value.get<double>());
    return {};
}

// A missing key and a null value both read as empty, which lets add() treat them alike when it
// fills in defaults.
QString field(const Json &booking, const char *key)
{
    return booking.is_object() && booking.contains(key) ? textOf(booking[key]) : QString();
}

// Sample dates are written relative to today as "{date+N}".
void fillInDates(Json &value)
{
    // Works in place and recursively, on arrays and objects alike. "{date+2}" becomes the day two
    // days after the service's current day, and any text around the placeholder is kept.
    if (value.is_string()) {
        QString text = QString::fromStdString(value.get<std::string>());
        static const QRegularExpression relativeDate(u"\\{date([+-]\\d+)\\}"_s);
        QRegularExpressionMatch match;
        bool changed = false;
        // Matches again from the start after each replacement, since the text's length has
        // changed. The loop ends because the inserted date contains no placeholder.
        while ((match = relativeDate.match(text)).hasMatch()) {
            const QDate day = SettingsEndpoints::serviceDay(QDateTime::currentDateTimeUtc()).addDays(match.captured(1).toInt());
            text.replace(match.capturedStart(), match.capturedLength(), day.toString(u"yyyy-MM-dd"_s));
            changed = true;
        }
        if (changed)
            value = text.toStdString();
        return;
    }
    if (value.is_structured()) {
        for (auto &member : value)
            fillInDates(member);
    }
}

// Reads an amount kept as text or as a number. Missing, null, unparsable and non-finite values
// count as 0, so a null "roundtrip_discount" takes nothing off.
double amountField(const Json &booking, const char *key)
{
    bool ok = false;
    const double value = field(booking, key).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

bool unpaid(const Json &booking)
{
    return field(booking, "payment_status").toLower() == u"unpaid";
}

// A booking with any other status, or none, keeps the "paidamount" it came with.
void oweInFull(Json &booking)
{
    if (unpaid(booking))
        booking["paidamount"] = BookingStore::amountText(BookingStore::amountOwed(booking)).toStdString();
}

} // namespace

BookingStore::BookingStore()
{
    Json samples = SampleData::json(u"bookings.json"_s);
    if (!samples.is_object())
        return;
    // Must run before the rows are copied out below, or the placeholders would end up in the kept
    // bookings.
    fillInDates(samples);
    for (auto it = samples.begin(); it != samples.end(); ++it) {
        for (Json booking : it.value()) {
            oweInFull(booking);
            // Inserted directly and not through put(), so seeding does not mark the samples as
            // changed rows. The object's keys are the passenger ids.
            m_rows.emplace(m_nextRow++, Kept{QString::fromStdString(it.key()), booking});
        }
    }
}

BookingStore &BookingStore::shared()
{
    static BookingStore store;
    return store;
}

Json BookingStore::add(const QString &passengerId, Json booking)
{
    if (!booking.is_object())
        booking = Json::object();
    // The number is used up even when the booking brings its own ids. When both are missing they
    // share it: the first booking of a fresh store gets "BK-3001" and "3001".
    const int number = m_next++;
    if (field(booking, "booking_id").isEmpty())
        booking["booking_id"] = "BK-" + std::to_string(number);
    if (field(booking, "id").isEmpty())
        booking["id"] = std::to_string(number);
    if (!booking.contains("cancel_status") || booking["cancel_status"].is_null())
        booking["cancel_status"] = "0";
    if (field(booking, "booking_date").isEmpty())
        booking["booking_date"] =
            m_now().toTimeZone(SettingsEndpoints::timeZone()).toString(u"yyyy-MM-dd HH:mm:ss"_s).toStdString();
    // Comes after the caller's fields are in place and before the row is kept, so an unpaid
    // booking is stored and returned with the amount owed.
    oweInFull(booking);
    put(m_nextRow++, {passengerId, booking});
    // The counter has advanced too, so its record is marked along with the row. Otherwise the
    // saved counter could lag behind and numbers would be given out again after a reload.
    m_changes.row(QString::fromLatin1(StoredCounters::table), u"bookings.next"_s);
    return booking;
}

// A record needs an object under "booking" to count; anything else gives none, and the callers
// skip it.
std::optional<BookingStore::Kept> BookingStore::keptOf(const StoredRecord &record)
{
    Json kept = record.json();
    if (!kept.is_object() || !kept.contains("booking") || !kept["booking"].is_object())
        return std::nullopt;
    return Kept{field(kept, "passenger"), std::move(kept["booking"])};
}

// The file's rows come first and the held ones are laid over them. The result is sorted by row
// number, so bookings come out in the order they were added.
BookingStore::Rows BookingStore::rowsOf(const QString &passengerId) const
{
    Rows rows;
    // After clear() the file still has its old rows until the next write, so they must be ignored
    // here.
    if (m_database && !m_cleared) {
        for (const StoredRecord &record : m_database->rowsWhere(u"bookings"_s, u"passenger"_s, passengerId)) {
            bool isRow = false;
            const qint64 row = record.id.toLongLong(&isRow);
            if (auto kept = keptOf(record); isRow && kept)
                rows.emplace(row, std::move(*kept));
        }
    }
    // A held row wins over the file's: if row 5 is unpaid in the file and paid in m_rows, the paid
    // one is returned. A held row without a value marks a removal, and erasing it here keeps the
    // file's copy from reappearing.
    for (const auto &[row, kept] : m_rows) {
        if (kept && kept->passengerId == passengerId)
            rows.insert_or_assign(row, *kept);
        else
            rows.erase(row);
    }
    return rows;
}

// Storing the row and noting the change belong together: a row altered without the note would not
// be listed in changes().
void BookingStore::put(qint64 row, const Kept &kept)
{
    m_rows.insert_or_assign(row, kept);
    m_changes.row(u"bookings"_s, QString::number(row));
}

QList<Json> BookingStore::forPassenger(const QString &passengerId) const
{
    QList<Json> list;
    for (const auto &[row, kept] : rowsOf(passengerId))
        list.append(kept.booking);
    return list;
}

std::optional<Json> BookingStore::find(const QString &passengerId, const QString &bookingId,
                                       const QString &ticketId) const
{
    for (const auto &[row, kept] : rowsOf(passengerId)) {
        // An empty ticket id accepts any ticket of the booking, so the one with the lowest row
        // number is returned.
        if (field(kept.booking, "booking_id") == bookingId && (ticketId.isEmpty() || field(kept.booking, "id") == ticketId))
            return kept.booking;
    }
    return std::nullopt;
}

QString BookingStore::otherLegId(const Json &booking)
{
    const QString back = field(booking, "return_booking_id").trimmed();
    return back.isEmpty() ? field(booking, "outbound_booking_id").trimmed() : back;
}

// The listed keys are present in the result even when the other leg lacks them or is no object at
// all; their value is then null.
Json BookingStore::legSummary(const Json &otherLeg)
{
    Json summary = Json::object();
    for (const char *key : {"booking_id", "pick_location_name", "drop_location_name", "pick_stand_name",
                            "pick_stand_time", "journeydata", "startime", "endtime", "paidamount", "payment_status",
                            "cancel_status", "refund", "refund_amount"}) {
        const auto found = otherLeg.is_object() ? otherLeg.find(key) : otherLeg.end();
        summary[key] = otherLeg.is_object() && found != otherLeg.end() ? *found : Json();
    }
    return summary;
}

std::optional<Json> BookingStore::otherLegOf(const QString &passengerId, const Json &booking) const
{
    const QString other = otherLegId(booking);
    // A booking that names itself as its other leg is treated as one-way, since the search below
    // would return the booking itself.
    if (other.isEmpty() || other == field(booking, "booking_id"))
        return std::nullopt;
    return find(passengerId, other);
}

std::optional<QDateTime> BookingStore::departure(const Json &booking)
{
    // Taking ten characters lets a date-time pass as well as a plain date.
    const QDate day = QDate::fromString(field(booking, "journeydata").left(10), u"yyyy-MM-dd"_s);
    if (!day.isValid())
        return std::nullopt;
    const QString time = field(booking, "startime").trimmed();
    // The C locale makes AM and PM readable whatever the system language. "7:00 AM" fits the first
    // format and "19:30" the last.
    for (const QString &format : {u"h:mm AP"_s, u"HH:mm:ss"_s, u"HH:mm"_s}) {
        const QTime t = QLocale::c().toTime(time, format);
        if (t.isValid())
            return QDateTime(day, t, SettingsEndpoints::timeZone());
    }
    // With no readable time the journey counts from midnight, so preview() closes cancellation
    // earlier, not later.
    return QDateTime(day, QTime(0, 0), SettingsEndpoints::timeZone());
}

QString BookingStore::amountText(double amount)
{
    return QString::number(amount, 'f', 2);
}

// A price of 50 with a discount of 5 and no tax owes 45; a discount of 25 on a price of 20 owes 0.
// "paidamount" is not an input, so working it out again gives the same figure.
double BookingStore::amountOwed(const Json &booking)
{
    const double owed = amountField(booking, "price") - amountField(booking, "discount")
                        - amountField(booking, "roundtrip_discount") + amountField(booking, "totaltax");
    // Whole cents, never below nothing.
    return std::max(0.0, std::round(owed * 100) / 100);
}

std::optional<Json> BookingStore::markPaid(const QString &passengerId, const QString &bookingId,
                                           const Json &paymentDetail)
{
    // Every ticket of the booking is paid by the one payment.
    std::optional<Json> first;
    // `kept` refers to a copy in the map returned by rowsOf(), so the put() at the end of the loop
    // is what makes the payment last.
    for (auto &[row, kept] : rowsOf(passengerId)) {
        if (field(kept.booking, "booking_id") != bookingId)
            continue;
        kept.booking["paidamount"] = amountText(amountOwed(kept.booking)).toStdString();
        kept.booking["payment_status"] = "paid";
        // Kept as serialized text, not as a nested object, so a reader has to parse it.
        kept.booking["payment_detail"] = paymentDetail.dump();
        put(row, kept);
        if (!first)
            first = kept.booking;
    }
    return first;
}

BookingStore::Preview BookingStore::preview(const Json &booking, const QDateTime &given) const
{
    // The default argument is an invalid QDateTime, which selects the store's clock.
    const QDateTime now = given.isValid() ? given : m_now();
    Preview p;
    const bool paid = field(booking, "payment_status").toLower() == u"paid";
    // An unpaid booking counts as 0, which makes the fee and refund below come out as 0 without a
    // separate case.
    p.ticketAmount = paid ? field(booking, "paidamount").toDouble() : 0.0;
    // The order of the checks decides which reason is reported: a cancelled booking whose bus has
    // left says "already_cancelled", not "journey_passed".
    if (field(booking, "cancel_status") == u"1") {
        p.reason = u"already_cancelled"_s;
        return p;
    }
    // A booking without a type is treated as an online one.
    if (!field(booking, "booking_type").isEmpty() && field(booking, "booking_type") != u"online") {
        p.reason = u"not_passenger_online_booking"_s;
        return p;
    }
    const auto starts = departure(booking);
    // A departure at exactly `now` has passed, and a booking whose date cannot be read is refused
    // the same way.
    if (!starts || *starts <= now) {
        p.reason = u"journey_passed"_s;
        return p;
    }
    // The division drops the remainder, so limits fall on full hours: 2 h 59 min counts as 2 and
    // is refused, and exactly 3 h is allowed. 47 h 59 min counts as 47 and costs 25 %, while
    // exactly 48 h costs 10 %.
    const qint64 hoursLeft = now.secsTo(*starts) / 3600;
    if (hoursLeft < 3) {
        p.reason = u"too_close_to_departure"_s;
        return p;
    }
    const double rate = hoursLeft >= 48 ? 0.10 : hoursLeft >= 24 ? 0.25 : 0.50;
    p.canCancel = true;
    // The fee is rounded to cents and the refund is what remains, so the two add up to the ticket
    // amount. For 39.50 at 25 % the fee is 9.875, rounded to 9.88, and the refund is 29.62.
    p.cancelFee = std::round(p.ticketAmount * rate * 100) / 100;
    p.refundAmount = p.ticketAmount - p.cancelFee;
    return p;
}

// The policy texts are fixed strings, not derived from the rates in preview(), so a change to the
// limits or percentages there has to be made here too. "reason" is null when cancelling is
// possible.
Json BookingStore::previewJson(const Preview &p)
{
    Json json = {{"can_cancel", p.canCancel},
                 {"summary",
                  {{"ticket_amount", amountText(p.ticketAmount).toStdString()},
                   {"cancel_fee", amountText(p.cancelFee).toStdString()},
                   {"refund_amount", amountText(p.refundAmount).toStdString()}}},
                 {"reason", p.reason.isEmpty() ? Json() : Json(p.reason.toStdString())},
                 {"global_cancellation_policy",
                  {{"more_than_48_hours", "10%"}, {"24_to_48_hours", "25%"}, {"3_to_24_hours", "50%"},
                   {"within_3_hours", "not cancellable"}}}};
    return json;
}

// Acts on the first ticket that matches and returns, whether it was cancelled or refused. A
// refusal leaves the booking unchanged and carries its reason.
BookingStore::Preview BookingStore::cancel(const QString &passengerId, const QString &bookingId,
                                           const QString &ticketId, const QString &note, const QDateTime &now)
{
    for (auto &[row, kept] : rowsOf(passengerId)) {
        if (field(kept.booking, "booking_id") != bookingId
            || (!ticketId.isEmpty() && field(kept.booking, "id") != ticketId))
            continue;
        Preview p = preview(kept.booking, now);
        if (!p.canCancel)
            return p;
        // Called before the booking is altered, because the callback is promised the booking as it
        // was. Without a callback the refund counts as not recorded, and the status becomes
        // "processing" if money is due.
        const bool refunded = m_onCancelled && m_onCancelled(passengerId, kept.booking, p);
        p.refundStatus = p.refundAmount <= 0 ? u"none"_s : refunded ? u"refunded"_s : u"processing"_s;
        kept.booking["cancel_status"] = "1";
        // With nothing to pay back, no refund fields are written; the booking just becomes
        // cancelled.
        if (p.refundAmount > 0) {
            kept.booking["refund"] = "1";
            kept.booking["refund_amount"] = amountText(p.refundAmount).toStdString();
            kept.booking["refund_status"] = p.refundStatus.toStdString();
        }
        if (!note.isEmpty())
            kept.booking["cancel_detail"] = note.toStdString();
        put(row, kept);
        return p;
    }
    Preview missing;
    missing.reason = u"not_found"_s;
    return missing;
}

void BookingStore::clear()
{
    m_rows.clear();
    // With a database, an empty m_rows would mean "nothing changed", so the flag is needed to say
    // that the file's rows no longer count. Both counters keep their values, so numbers are not
    // reused.
    m_cleared = m_database != nullptr;
    m_changes.table(u"bookings"_s);
}

void BookingStore::removePassenger(const QString &passengerId)
{
    for (const auto &[row, kept] : rowsOf(passengerId)) {
        // With a database the row stays as an empty marker, since erasing it would let the file's
        // copy show through again. rowsOf() returned its own map, so changing m_rows does not
        // disturb this loop.
        if (m_database)
            m_rows.insert_or_assign(row, std::nullopt);
        else
            m_rows.erase(row);
        m_changes.row(u"bookings"_s, QString::number(row));
    }
}

void BookingStore::readFrom(const ServiceDatabase *database)
{
    m_database = database;
    m_rows.clear();
    m_cleared = false;
}

void BookingStore::written()
{
    // Without a database m_rows is the sole copy of the bookings and must stay. With one, calling
    // this before the rows are in the file would lose the changes.
    if (m_database) {
        m_rows.clear();
        m_cleared = false;
    }
}

// Adds the full set of bookings, not just the changed ones: the database's rows are overlaid with
// the held ones, and a held row without a record is left out.
void BookingStore::save(StoredTables &tables) const
{
    auto &records = tables[u"bookings"_s];
    // Keyed by number so that the records come out in row order; as text, "10" would sort before
    // "9".
    std::map<qint64, StoredRecord> rows;
    if (m_database && !m_cleared) {
        for (StoredRecord &record : m_database->lastRows(u"bookings"_s)) {
            const qint64 row = record.id.toLongLong();
            rows.emplace(row, std::move(record));
        }
    }
    for (const auto &[row, kept] : m_rows) {
        if (auto record = stored(u"bookings"_s, QString::number(row)))
            rows.insert_or_assign(row, std::move(*record));
        else
            rows.erase(row);
    }
    for (auto &[row, record] : rows)
        records.append(std::move(record));
    StoredCounters::put(tables, u"bookings.next"_s, m_next);
}

// Gives the record as it stands now, the held version ahead of the file's. For a row listed in
// changes(), no value means that the row is gone.
std::optional<StoredRecord> BookingStore::stored(const QString &table, const QString &id) const
{
    if (table == QLatin1StringView(StoredCounters::table) && id == u"bookings.next")
        return StoredRecord::of(id, m_next);
    bool isRow = false;
    const qint64 row = id.toLongLong(&isRow);
    if (table != u"bookings" || !isRow)
        return std::nullopt;
    const auto found = m_rows.find(row);
    if (found != m_rows.end()) {
        if (!found->second)
            return std::nullopt;
        return StoredRecord::of(id, {{"passenger", found->second->passengerId.toStdString()},
                                     {"booking", found->second->booking}});
    }
    // Reached for rows not held in memory, which are unchanged since the last write unless the
    // whole table was cleared.
    return m_database && !m_cleared ? m_database->row(table, id) : std::nullopt;
}

void BookingStore::load(const StoredTables &tables)
{
    m_rows.clear();
    m_cleared = false;
    if (m_database) {
        // Numbering continues after the database's last row, so a new booking does not take the
        // place of an existing one.
        m_nextRow = m_database->lastRowNumber(u"bookings"_s) + 1;
    } else {
        m_nextRow = 0;
        for (const StoredRecord &record : tables.value(u"bookings"_s)) {
            // Rows are numbered afresh from 0 in the order of the records, and a record that
            // cannot be read is skipped without leaving a gap.
            if (auto kept = keptOf(record))
                m_rows.emplace(m_nextRow++, std::move(*kept));
        }
    }
    m_next = int(StoredCounters::get(tables, u"bookings.next"_s, 3001));
}
