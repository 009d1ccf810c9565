/*
 * Answers trip search, seat plans, boarding and dropping points, stands, companies and offers from
 * JSON sample data. The handlers read the samples raw, because choosing a trip needs fields a
 * reply doesn't carry, and most pass their result through prepared() last to settle language,
 * addresses and dates. Seat plans take a longer path: seatPlanOf() builds the trip's plan,
 * seatPlanOn() has the payments mark the seats taken that day, and search counts what is left with
 * freeSeats(). "Now" comes from now(), so search and seat plan judge departures by the same clock.
 */
#include "BookingEndpoints.h"

#include "AccountStore.h"
#include "PaymentEndpoints.h"
#include "SampleData.h"
#include "SettingsEndpoints.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Lets ids compare equal whether written as text or number: 12 and "12" both give "12". Null,
// booleans, fractions and structures give an empty text, which callers treat as absent.
QString textOf(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return {};
}

// Addresses in the sample data are written relative to "{origin}", and dates
// relative to today (the service's today) as "{date+N}" / "{date-N}", which
// only the running service knows.
void fillIn(Json &value, const QString &origin, const QDate &today)
{
    if (value.is_string()) {
        QString text = QString::fromStdString(value.get<std::string>());
        // Without a brace there is no placeholder, so most texts skip the regular expression.
        if (!text.contains(u'{'))
            return;
        text.replace(u"{origin}"_s, origin);
        static const QRegularExpression relativeDate(u"\\{date([+-]\\d+)\\}"_s);
        QRegularExpressionMatch match;
        // Each pass replaces one placeholder by a date, which holds no brace, so the loop ends.
        // With today 2025-03-09, "{date+3}" becomes "2025-03-12" and "{date-9}" becomes
        // "2025-02-28".
        while ((match = relativeDate.match(text)).hasMatch()) {
            const QDate day = today.addDays(match.captured(1).toInt());
            text.replace(match.capturedStart(), match.capturedLength(), day.toString(u"yyyy-MM-dd"_s));
        }
        value = text.toStdString();
        return;
    }
    if (!value.is_structured())
        return;
    for (auto &member : value)
        fillIn(member, origin, today);
}

// The sample keeps the Arabic form of a text under `key`_ar beside `key`;
// a reply carries only the form of the request's language, under `key`.
void localise(Json &value, bool arabic)
{
    if (value.is_array()) {
        for (auto &item : value)
            localise(item, arabic);
        return;
    }
    if (!value.is_object())
        return;
    // The keys are gathered first because erasing a member while iterating over the object would
    // invalidate the iterator.
    std::vector<std::string> arabicKeys;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.key().size() > 3 && it.key().ends_with("_ar"))
            arabicKeys.push_back(it.key());
    }
    for (const auto &arabicKey : arabicKeys) {
        const std::string key = arabicKey.substr(0, arabicKey.size() - 3);
        // An Arabic text with no plain `key` beside it is dropped in either language, not moved to
        // `key`.
        if (arabic && value.contains(key))
            value[key] = value[arabicKey];
        value.erase(arabicKey);
    }
    // Runs after the erasing, so only members that stay in the reply are walked.
    for (auto &member : value)
        localise(member, arabic);
}

// Takes its value by copy, so the caller's sample keeps its placeholders and both languages for
// the next request. The language is settled first, so fillIn() only works on texts that are sent.
Json prepared(Json value, const EndpointCall &call)
{
    localise(value, call.language() == u"ar");
    fillIn(value, call.origin, SettingsEndpoints::serviceDay(BookingEndpoints::now(call)));
    return value;
}

// "2025-03-09", or the date part of a date-time ("2025-03-09 00:00:00.000",
// "2025-03-09T08:00:00").
QDate dateOf(const QString &text)
{
    // Only the first ten characters count; whatever follows them is not checked. Text that is no
    // date gives an invalid QDate, which the caller must test.
    return QDate::fromString(text.trimmed().left(10), u"yyyy-MM-dd"_s);
}

// The key a trip is looked up by and its taken seats are marked under: the subtrip's id, or the
// trip's own when that is missing or empty. `trip` must be a JSON object, as value() throws on
// anything else.
QString tripKey(const Json &trip)
{
    const QString subtrip = textOf(trip.value("subtrip_id", Json()));
    return subtrip.isEmpty() ? textOf(trip.value("id", Json())) : subtrip;
}

EndpointReply pointsOf(const EndpointCall &call, const char *kind)
{
    const Json &all = SampleData::json(u"stand_points.json"_s);
    const std::string key = call.id.toStdString();
    // This check must come before all[key] below: on a const object, operator[] requires the key
    // to exist. A trip that is listed but lacks `kind` still succeeds, with an empty list.
    if (!all.is_object() || !all.contains(key))
        return EndpointReply::failure(404, call.text(u"Trip not found"_s, u"الرحلة غير موجودة"_s));
    return EndpointReply::success(prepared(all[key].value(kind, Json::array()), call),
                                  call.text(u"Points of the trip"_s, u"نقاط الرحلة"_s));
}

} // namespace

// Days are numbered as in Qt, 1 for Monday to 7 for Sunday: with [1, 5] a trip doesn't run on
// 2025-03-09, a Sunday. A trip without a list runs daily, one with an empty list on no day.
bool BookingEndpoints::runsOn(const Json &trip, const QDate &date)
{
    const Json days = trip.value("runs_on", Json());
    if (!days.is_array())
        return true;
    for (const Json &day : days) {
        if (day.is_number_integer() && day.get<int>() == date.dayOfWeek())
            return true;
    }
    return false;
}

Json BookingEndpoints::sampleTrip(const QString &key)
{
    for (const Json &trip : SampleData::json(u"trips.json"_s)) {
        // An empty key is refused here, since it would otherwise match a trip that has no id at
        // all. The trip is returned raw, still with the "runs_on" that runsOn() reads.
        if (!key.isEmpty() && tripKey(trip) == key)
            return trip;
    }
    return nullptr;
}

// Fits the layout's sample plan to the trip's own "total_seat" by flattening the rows, cutting or
// extending the cells, and cutting them into rows again. Four sample seats in rows of two with a
// total of 5 become rows of 2, 2 and 1, the fifth copied from the fourth. Null when the sample has
// no seat rows.
Json BookingEndpoints::seatPlanOf(const Json &trip)
{
    Json plan = SampleData::json(seatPlanSample(textOf(trip.value("layout", Json()))));
    if (!plan.is_object() || !plan.contains("seatlayout") || !plan["seatlayout"].is_array())
        return nullptr;
    std::vector<Json> cells;
    std::size_t width = 0;
    for (const Json &row : plan["seatlayout"]) {
        if (!row.is_array())
            continue;
        // The widest sample row sets the width of the new rows; entries that are not objects count
        // towards it, though they are not kept as seats.
        width = std::max(width, row.size());
        for (const Json &cell : row) {
            if (cell.is_object())
                cells.push_back(cell);
        }
    }
    bool ok = false;
    const int count = textOf(trip.value("total_seat", Json())).toInt(&ok);
    // Without a usable seat total the sample plan is returned unchanged, with its own numbering.
    if (!ok || count <= 0 || cells.empty() || width == 0)
        return plan;
    const std::size_t sampled = cells.size();
    const Json last = cells.back();
    cells.resize(std::size_t(count), last);
    Json rows = Json::array();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        Json &cell = cells[i];
        if (i >= sampled) {
            // A seat the sample has no cell for: free, of the last sample seat's class.
            cell["isBooked"] = 0;
            cell["isHold"] = 0;
            cell["isBlocked"] = 0;
            cell["isReserved"] = false;
        }
        // Every seat is renumbered from 1 in reading order, the sampled ones too, so ids stay
        // unique after copying. The id is a number, the seat's number and name are texts.
        cell["id"] = int(i + 1);
        cell["seatNumber"] = std::to_string(i + 1);
        cell["seatName"] = std::to_string(i + 1);
        if (i % width == 0)
            rows.push_back(Json::array());
        rows.back().push_back(cell);
    }
    plan["seatlayout"] = std::move(rows);
    plan["totalseat"] = std::to_string(count);
    return plan;
}

// `date` is expected as yyyy-MM-dd, the form both callers here pass. Without payments the plan
// keeps just the sample's marks; without a signed-in passenger the viewer's id is empty.
Json BookingEndpoints::seatPlanOn(const Json &trip, const QString &date, const EndpointCall &call)
{
    Json plan = seatPlanOf(trip);
    if (!call.payments || !plan.is_object())
        return plan;
    const DemoAccount *viewer = call.passenger();
    call.payments->markTaken(plan, tripKey(trip), date, viewer ? viewer->userId : QString());
    return plan;
}

int BookingEndpoints::freeSeats(const Json &plan)
{
    if (!plan.is_object())
        return 0;
    // A mark may be written as 1, true or "1", and JSON values of different kinds don't compare
    // equal, so each form is tested. Anything else, a missing mark included, leaves the seat free.
    const auto marked = [](const Json &cell, const char *key) {
        const Json value = cell.value(key, Json());
        return value == Json(1) || value == Json(true) || value == Json("1");
    };
    int free = 0;
    for (const Json &row : plan.value("seatlayout", Json::array())) {
        if (!row.is_array())
            continue;
        for (const Json &cell : row) {
            if (cell.is_object() && !marked(cell, "isBooked") && !marked(cell, "isHold")
                && !marked(cell, "isBlocked") && !marked(cell, "isReserved"))
                ++free;
        }
    }
    return free;
}

QDateTime BookingEndpoints::departureOn(const Json &trip, const QDate &date)
{
    const QString time = textOf(trip.value("start_time", Json())).trimmed();
    // The C locale reads AM and PM in English whatever the machine's language: "8:30 PM" gives
    // 20:30 in the service's time zone.
    for (const QString &format : {u"h:mm AP"_s, u"HH:mm:ss"_s, u"HH:mm"_s}) {
        const QTime t = QLocale::c().toTime(time, format);
        if (t.isValid())
            return QDateTime(date, t, SettingsEndpoints::timeZone());
    }
    // A time in none of these forms counts as midnight, so such a trip is already gone at the
    // start of its day.
    return QDateTime(date, QTime(0, 0), SettingsEndpoints::timeZone());
}

// A bus leaving at this very moment counts as gone, the same `<=` tripList() uses, so a trip the
// search leaves out is not sold through its seat plan.
bool BookingEndpoints::hasLeft(const Json &trip, const QDate &date, const QDateTime &now)
{
    return date < SettingsEndpoints::serviceDay(now) || departureOn(trip, date) <= now;
}

QDateTime BookingEndpoints::now(const EndpointCall &call)
{
    return call.payments ? call.payments->now() : QDateTime::currentDateTimeUtc();
}

// The offers for use without a request: the empty origin leaves addresses relative, and the "_ar"
// texts stay beside the plain ones.
Json BookingEndpoints::offersOn(const QDate &today)
{
    Json offers = SampleData::json(u"offers.json"_s);
    fillIn(offers, QString(), today);
    return offers;
}

QString BookingEndpoints::seatPlanSample(const QString &layout)
{
    static const QStringList known = {u"2-2"_s, u"2-1"_s, u"1-2"_s, u"1-1"_s};
    // "2-1" gives "seat_plans/seat_plan_2x1.json". Any layout not listed, an empty one too, falls
    // back to the 4x1 plan, so a trip's text never names a file by itself.
    const QString code = known.contains(layout) ? layout : u"4-1"_s;
    return u"seat_plans/seat_plan_%1.json"_s.arg(QString(code).replace(u'-', u'x'));
}

EndpointReply BookingEndpoints::tripList(const EndpointCall &call)
{
    const Json search = call.request.json();
    if (!search.is_object())
        return EndpointReply::failure(422, call.text(u"The search needs a JSON body."_s,
                                                     u"البحث يحتاج إلى بيانات JSON."_s));
    const QString from = textOf(search.value("pick_location_id", Json()));
    const QString to = textOf(search.value("drop_location_id", Json()));
    if (from.isEmpty() || to.isEmpty())
        return EndpointReply::failure(422, call.text(u"Choose where the trip starts and ends."_s,
                                                     u"اختر مكان بداية الرحلة ونهايتها."_s));
    const QDate date = dateOf(textOf(search.value("journeydate", Json())));
    if (!date.isValid())
        return EndpointReply::failure(422, call.text(u"The journey date must be a date (yyyy-MM-dd)."_s,
                                                     u"يجب أن يكون تاريخ الرحلة بالصيغة yyyy-MM-dd."_s));

    Json trips = Json::array();
    const QDateTime now = BookingEndpoints::now(call);
    // A past date is no error: it succeeds with an empty list and the "no trips" message.
    if (date >= SettingsEndpoints::serviceDay(now)) {
        const std::string day = date.toString(u"yyyy-MM-dd"_s).toStdString();
        for (Json trip : SampleData::json(u"trips.json"_s)) {
            if (textOf(trip.value("pick_location_id", Json())) != from
                || textOf(trip.value("drop_location_id", Json())) != to || !runsOn(trip, date))
                continue;
            // A bus that has left is sold no more.
            if (departureOn(trip, date) <= now)
                continue;
            trip.erase("runs_on");
            trip["startdate"] = day;
            trip["journeydate"] = day;
            // Each class's "FinalFare" is what a seat of it costs: an offer's
            // discount comes off the booking once, whatever its seats, so it
            // is taken off no seat here (the fare summary shows it).
            // The seats left are the plan's that day, not the sample's figure.
            const Json plan = seatPlanOn(trip, QString::fromStdString(day), call);
            // When the trip has no usable plan, the sample's own seat figure stays.
            if (plan.is_object())
                trip["available_seat"] = std::to_string(freeSeats(plan));
            trips.push_back(prepared(std::move(trip), call));
        }
    }
    // Chosen before the reply below moves `trips` away, as it depends on whether the list is
    // empty.
    const QString message = trips.empty()
                                ? call.text(u"No trips found for this date"_s, u"لا توجد رحلات في هذا التاريخ"_s)
                                : call.text(u"Trips found"_s, u"تم العثور على رحلات"_s);
    return EndpointReply::success(std::move(trips), message);
}

EndpointReply BookingEndpoints::seatPlan(const EndpointCall &call)
{
    const QString key = call.id.section(u'/', 0, 0);
    // Everything after the first slash must be the date: "12/2025-03-09" is accepted,
    // "12/2025-03-09/x" is refused with 422.
    const QDate date = QDate::fromString(call.id.section(u'/', 1), u"yyyy-MM-dd"_s);
    if (key.isEmpty() || !date.isValid())
        return EndpointReply::failure(422, call.text(u"A trip id and a date yyyy-MM-dd are needed."_s,
                                                     u"يلزم رقم الرحلة وتاريخ بالصيغة yyyy-MM-dd."_s));
    const Json trip = sampleTrip(key);
    if (trip.is_null())
        return EndpointReply::failure(404, call.text(u"Trip not found"_s, u"الرحلة غير موجودة"_s));
    if (!runsOn(trip, date))
        return EndpointReply::failure(404, call.text(u"The trip does not run on that date"_s,
                                                     u"لا تعمل الرحلة في هذا التاريخ"_s));

    Json plan = seatPlanOn(trip, date.toString(u"yyyy-MM-dd"_s), call);
    if (!plan.is_object())
        return EndpointReply::failure(500, u"Seat plan unavailable"_s);
    // A bus that has left sells no seat: the plan says so, and every cell is blocked.
    if (hasLeft(trip, date, now(call))) {
        // Blocking comes on top of the booked and held marks, which stay readable; freeSeats()
        // would count 0 on such a plan.
        for (Json &row : plan["seatlayout"]) {
            if (!row.is_array())
                continue;
            for (Json &cell : row) {
                if (cell.is_object())
                    cell["isBlocked"] = 1;
            }
        }
        plan["departed"] = true;
    }
    return {200, plan};
}

EndpointReply BookingEndpoints::stands(const EndpointCall &call)
{
    return EndpointReply::success(prepared(SampleData::json(u"stands.json"_s), call),
                                  call.text(u"Stands"_s, u"المواقف"_s));
}

EndpointReply BookingEndpoints::boardings(const EndpointCall &call)
{
    return pointsOf(call, "boardings");
}

EndpointReply BookingEndpoints::droppings(const EndpointCall &call)
{
    return pointsOf(call, "droppings");
}

EndpointReply BookingEndpoints::companies(const EndpointCall &call)
{
    return {200, prepared(SampleData::json(u"companies.json"_s), call)};
}

// Unlike offersOn(), this answers in the request's language, with addresses under its origin.
EndpointReply BookingEndpoints::offers(const EndpointCall &call)
{
    return {200, prepared(SampleData::json(u"offers.json"_s), call)};
}
