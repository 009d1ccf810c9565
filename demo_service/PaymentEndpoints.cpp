/*
 * Sells seats: holds them for a passenger, opens a payment session priced from the service's own
 * trips and offers, and turns the gateway's paid order into a booking or a refund. answer() sets
 * the language, finds the passenger and hands over to the seat check, the opening of a session,
 * the confirmation or the release. The app's confirmation, the gateway's notice and sweep() meet
 * in settle(), which decides on the order. Holds, booked seats, sessions and bookings are shared
 * state, whose changed rows are noted in m_changes. m_arabic picks the language of said() and must
 * be set first.
 */
#include "PaymentEndpoints.h"

#include "AccountStore.h"
#include "BookingEndpoints.h"
#include "JsonFields.h"
#include "BookingRecord.h"
#include "EndpointCall.h"
#include "FakeCardGateway.h"
#include "OfferTerms.h"
#include "SampleData.h"
#include "ServiceDatabase.h"
#include "SettingsEndpoints.h"

#include <QDate>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {



// Reads a JSON number or a number in text (" 12.5 " gives 12.5). Whatever else comes in, "inf" and
// "nan" as text included, gives NaN, which equals nothing, so callers test the result with
// isfinite().
double numberOf(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double n = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(n))
            return n;
    }
    return std::nan("");
}


// Splits "5, 6,,7" into 5, 6 and 7. Repeats are left in, so that unavailable() can refuse a seat
// named twice.
QStringList seatsOf(const QString &names)
{
    QStringList seats;
    for (const QString &part : names.split(u',')) {
        const QString seat = part.trimmed();
        if (!seat.isEmpty())
            seats.append(seat);
    }
    return seats;
}

// Cuts off a time that follows the day; a day the calendar lacks, such as February 30, gives an
// empty text. The result goes into the hold key, where two spellings of one day would count as two
// trips.
QString dayOf(const QString &text)
{
    const QDate date = QDate::fromString(text.trimmed().left(10), u"yyyy-MM-dd"_s);
    return date.isValid() ? date.toString(u"yyyy-MM-dd"_s) : QString();
}

QString companyOf(const Json &trip)
{
    const QString id = JsonFields::text(trip, "companyId");
    return id.isEmpty() ? JsonFields::text(trip, "company") : id;
}

// The cell of a seat in the trip's bus layout, null when the layout has none.
Json seatCell(const Json &trip, const QString &seat)
{
    const Json plan = BookingEndpoints::seatPlanOf(trip);
    if (!plan.is_object())
        return nullptr;
    for (const Json &row : plan.value("seatlayout", Json::array())) {
        if (!row.is_array())
            continue;
        for (const Json &cell : row) {
            if (cell.is_object() && (JsonFields::text(cell, "seatNumber") == seat || JsonFields::text(cell, "seatName") == seat))
                return cell;
        }
    }
    return nullptr;
}

// Matches equal names, and a name that goes on after a space: "VIP" fits "VIP Plus", but "Bus"
// does not fit "Business". An empty name matches nothing; otherwise a seat without a class would
// take the fare of a price without one.
bool sameClass(QString a, QString b)
{
    a = a.trimmed().toLower();
    b = b.trimmed().toLower();
    if (a.isEmpty() || b.isEmpty())
        return false;
    return a == b || a.startsWith(b + u' ') || b.startsWith(a + u' ');
}

// The gateway's merchant reference of a session: "QN" and its letters and digits.
QString referenceOf(const QString &sessionId)
{
    // Session "sess_700042" becomes "QNsess700042". The test against 128 keeps out letters of
    // other scripts, which isLetterOrNumber() accepts. sessionIdOf() undoes this mapping, so the
    // two must change together.
    QString reference = u"QN"_s;
    for (const QChar c : sessionId) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            reference.append(c);
    }
    return reference.left(32);
}

// The id of the session a merchant reference names: every session this
// service opens is "sess_" and digits, so the reference gives it back.
QString sessionIdOf(const QString &reference)
{
    if (!reference.startsWith(u"QNsess"))
        return {};
    const QString id = u"sess_"_s + reference.mid(6);
    // The rebuilt id must give the same reference again. "QNsess7-1" would rebuild "sess_7-1",
    // whose reference is "QNsess71", so it is turned down.
    return referenceOf(id) == reference ? id : QString();
}

// What a session keeps of its booking request: the stands, places and
// passengers its booking records name, each text at most a line long and no
// more passengers than seats, and the offer it was priced with. The rest of
// the request (its amounts, tokens, whatever else a client sends) is not
// kept: the session's own figures price it.
Json keptRequest(const Json &body, const QString &offerCode, bool roundTrip)
{
    constexpr qsizetype longest = 200;
    constexpr std::size_t mostPassengers = 50;
    // Cuts texts by QString length, not by bytes, so an Arabic name is not broken inside a
    // letter's UTF-8 bytes. Objects, lists, booleans and null become null, which keeps nested data
    // out.
    const auto text = [](const Json &value) -> Json {
        if (value.is_string())
            return QString::fromStdString(value.get<std::string>()).left(longest).toStdString();
        if (value.is_number())
            return value;
        return nullptr;
    };
    Json kept = Json::object();
    std::vector<std::string> keys = {"pick_location_id", "drop_location_id", "pickstand", "dropstand",
                                     "first_name", "last_name", "mobile"};
    if (roundTrip) {
        for (const char *key : {"return_pick_location_id", "return_drop_location_id", "return_pickstand",
                                "return_dropstand"})
            keys.emplace_back(key);
    }
    for (const std::string &key : keys) {
        if (body.contains(key))
            kept[key] = text(body[key]);
    }
    for (const char *key : {"first_name_new", "login_mobile_new"}) {
        if (!body.contains(key))
            continue;
        const Json &given = body[key];
        if (!given.is_array()) {
            kept[key] = text(given);
            continue;
        }
        Json list = Json::array();
        for (std::size_t i = 0; i < std::min(given.size(), mostPassengers); ++i)
            list.push_back(text(given[i]));
        kept[key] = std::move(list);
    }
    kept["offerer"] = offerCode.toStdString();
    return kept;
}

EndpointReply refused(int status, const QString &message)
{
    return EndpointReply::failure(status, message);
}

} // namespace

PaymentEndpoints::PaymentEndpoints(FakeCardGateway &gateway, const AccountStore &accounts)
    : m_gateway(gateway)
    , m_accounts(accounts)
{
    // Both callbacks capture this object, so the gateway must not call them once it is destroyed.
    m_gateway.setOnStep([this](const FakeCardGateway::Order &order) {
        gatewayStep(order.merchantReference, order.expires);
    });
    // Two requests for the same seats can both open a session before either
    // has a gateway order: the replaced one then has nothing to cancel, and
    // must not open an order later.
    m_gateway.setAdmits([this](const QString &reference) {
        // A reference that names no session is let through; one whose session has ended, in
        // whatever way, gets no new order.
        const Session *session = sessionOfReference(reference);
        return !session || session->status == Session::Status::Open;
    });
}

void PaymentEndpoints::setClock(std::function<QDateTime()> now)
{
    // The gateway gets the same clock, so holds, session ends and orders are judged by one time.
    // m_now takes its copy before the move; the other way round it could be left empty.
    m_now = now;
    m_gateway.setClock(std::move(now));
}

// Keeps the seats held while the passenger can still pay. The holds run to the later of
// holdSeconds from now and the end of the gateway's session: if holdSeconds were 600 and the
// gateway's session ended in 900 seconds, they would run 900. A session that is no longer open is
// passed over, so a late step cannot take its seats back.
void PaymentEndpoints::gatewayStep(const QString &reference, const QDateTime &sessionEnds)
{
    for (Session &session : m_sessions) {
        if (session.status != Session::Status::Open || referenceOf(session.id) != reference)
            continue;
        session.gatewayEnds = sessionEnds;
        m_changes.row(u"payment_sessions"_s, session.id);
        QDateTime until = m_now().addSecs(holdSeconds);
        if (sessionEnds.isValid() && sessionEnds > until)
            until = sessionEnds;
        for (const Leg &leg : session.legs) {
            auto &holds = m_holds[holdKey(leg.subtripId, leg.date)];
            m_changes.row(u"seat_holds"_s, holdKey(leg.subtripId, leg.date));
            for (const QString &seat : leg.seats) {
                // Never over another passenger's hold or a booking.
                const QString holder = holderOf(leg.subtripId, leg.date, seat);
                if (!holder.isEmpty() && holder != session.passenger)
                    continue;
                // A hold is lengthened here, not shortened. A seat whose hold was pruned meanwhile
                // has an invalid time, which sorts before a valid one, so it is held afresh.
                if (holds.value(seat).expires < until)
                    holds[seat] = {session.passenger, until};
            }
        }
    }
}

QString PaymentEndpoints::passengerOf(const RecordedRequest &request) const
{
    const DemoAccount *account = m_accounts.accountForRequest(request);
    return account ? account->userId : QString();
}

std::optional<PaymentEndpoints::Session> PaymentEndpoints::session(const QString &id) const
{
    for (const auto &s : m_sessions) {
        if (s.id == id)
            return s;
    }
    return storedSession(id);
}

// Gives "booked" for a booked seat, whoever has it, the passenger's id for a live hold and an
// empty text for a free seat. A hold that runs out exactly now counts as over, as it does in
// pruneHolds().
QString PaymentEndpoints::holderOf(const QString &subtripId, const QString &date, const QString &seat) const
{
    const QString key = holdKey(subtripId, date);
    if (m_booked.value(key).contains(seat))
        return u"booked"_s;
    const auto holds = m_holds.value(key);
    const auto found = holds.find(seat);
    if (found == holds.end() || found->expires <= m_now())
        return {};
    return found->passenger;
}

// Drops the holds that have run out and returns how many went. holderOf() and markTaken() check
// the time themselves, so this saves space and does not decide who has a seat.
int PaymentEndpoints::pruneHolds()
{
    const QDateTime now = m_now();
    m_lastPruned = now;
    int pruned = 0;
    for (auto trip = m_holds.begin(); trip != m_holds.end();) {
        const qsizetype before = trip->size();
        trip->removeIf([&now](const auto &seat) { return seat.value().expires <= now; });
        pruned += int(before - trip->size());
        // Noted before the erase, while the key can still be read. For a trip erased below,
        // stored() then gives no record.
        if (trip->size() != before || trip->isEmpty())
            m_changes.row(u"seat_holds"_s, trip.key());
        trip = trip->isEmpty() ? m_holds.erase(trip) : std::next(trip);
    }
    return pruned;
}

qsizetype PaymentEndpoints::holdCount() const
{
    qsizetype count = 0;
    for (const auto &trip : m_holds)
        count += trip.size();
    return count;
}

// Takes or renews the seats without asking who holds them, so the leg must have been accepted by
// unavailable() first.
void PaymentEndpoints::hold(const QString &passenger, const Leg &leg)
{
    // Holds are taken all the time, so that is when the run-out ones go (at most once a minute).
    if (!m_lastPruned.isValid() || m_lastPruned.secsTo(m_now()) >= 60)
        pruneHolds();
    // Looked up after the pruning: that can erase this trip's entry, and a reference taken earlier
    // would then be invalid.
    auto &holds = m_holds[holdKey(leg.subtripId, leg.date)];
    m_changes.row(u"seat_holds"_s, holdKey(leg.subtripId, leg.date));
    const QDateTime expires = m_now().addSecs(holdSeconds);
    for (const QString &seat : leg.seats)
        holds[seat] = {passenger, expires};
}

// Makes booked seats free again; seats that are not booked are passed over. When the last one goes
// the entry goes too, and the noted row then has no record.
void PaymentEndpoints::freeSeats(const QString &subtripId, const QString &date, const QStringList &seats)
{
    const QString key = holdKey(subtripId, date);
    const auto found = m_booked.find(key);
    if (found == m_booked.end())
        return;
    for (const QString &seat : seats)
        found->removeAll(seat);
    if (found->isEmpty())
        m_booked.erase(found);
    m_changes.row(u"booked_seats"_s, key);
}

// Marks booked seats with isBooked and seats held by someone else with isHold. The viewer's own
// holds stay unmarked, so they can still pick those seats. Marks already in the plan are not
// cleared.
void PaymentEndpoints::markTaken(Json &plan, const QString &subtripId, const QString &date,
                                 const QString &viewer) const
{
    if (!plan.is_object() || !plan.contains("seatlayout") || !plan["seatlayout"].is_array())
        return;
    const QString key = holdKey(subtripId, date);
    const QStringList booked = m_booked.value(key);
    const QMap<QString, Hold> holds = m_holds.value(key);
    if (booked.isEmpty() && holds.isEmpty())
        return;
    const QDateTime now = m_now();
    for (Json &row : plan["seatlayout"]) {
        if (!row.is_array())
            continue;
        for (Json &cell : row) {
            const QString seat = JsonFields::text(cell, "seatName");
            if (seat.isEmpty())
                continue;
            if (booked.contains(seat)) {
                cell["isBooked"] = 1;
                continue;
            }
            const auto hold = holds.find(seat);
            if (hold != holds.end() && hold->expires > now && hold->passenger != viewer)
                cell["isHold"] = 1;
        }
    }
}

// Takes the first price whose class fits the seat and whose figure is usable, else the trip's
// adult_fair, else none. With FinalFare empty and fare 250 the seat costs 250. A FinalFare of -5
// is a number, so fare is not tried and the search goes on to the next price.
std::optional<double> PaymentEndpoints::seatFare(const Json &trip, const QString &seat)
{
    const Json cell = seatCell(trip, seat);
    if (cell.is_null())
        return std::nullopt;
    const QString seatClass = JsonFields::text(cell, "seatClassName");
    for (const Json &price : trip.value("seatclass_price", Json::array())) {
        if (!price.is_object() || !sameClass(JsonFields::text(price, "seatClass"), seatClass))
            continue;
        // What the trip card shows is what the seat costs.
        double fare = numberOf(price.value("FinalFare", Json()));
        if (!std::isfinite(fare))
            fare = numberOf(price.value("fare", Json()));
        if (std::isfinite(fare) && fare >= 0)
            return fare;
    }
    const double adult = numberOf(trip.value("adult_fair", Json()));
    if (std::isfinite(adult) && adult >= 0)
        return adult;
    return std::nullopt;
}

// Returns none for requests other than the payment ones. The order counts: the notice first, as it
// has no session token; then the language, which the refusals below already use; then the
// passenger; and the release before the body check, because it may come without a body.
std::optional<EndpointReply> PaymentEndpoints::answer(const RecordedRequest &request)
{
    static const QString release = u"tickets/deleteHoldSeat/"_s;
    const QString path = request.path.section(u'?', 0, 0);
    // The gateway's notice carries no session token: its signature vouches for it.
    if (request.method == u"POST" && path == u"tickets/payment-sucess")
        return noticed(request.body, request.header(FakeCardGateway::signatureHeader));
    const bool known = path == u"tickets/checkseats/client" || path == u"tickets/payment-process"
        || path == u"tickets/round-trip-payment-process" || path == u"tickets/payment-sucess-static"
        || (path.startsWith(release) && path.size() > release.size());
    if (request.method != u"POST" || !known)
        return std::nullopt;

    // Kept in a member because said() is called deep inside the other methods. The EndpointCall is
    // built just to read the language off the request.
    m_arabic = EndpointCall{request, {}, {}, nullptr, nullptr, nullptr}.language() == u"ar";
    // Sessions are opened all the time, so that is when the abandoned ones end (at most once a minute).
    if (!m_lastEnded.isValid() || m_lastEnded.secsTo(m_now()) >= 60)
        endAbandoned();
    const QString passenger = passengerOf(request);
    if (passenger.isEmpty())
        return refused(401, said(u"Unauthenticated."_s, u"لم يتم تسجيل الدخول."_s));
    if (path.startsWith(release))
        return this->release(passenger, path.mid(release.size()), request.json());

    const Json body = request.json();
    if (!body.is_object())
        return refused(422, said(u"The request needs a JSON body."_s, u"يحتاج الطلب إلى محتوى JSON."_s));
    if (path == u"tickets/checkseats/client")
        return checkSeats(passenger, body);
    if (path == u"tickets/payment-process")
        return oneWay(passenger, body);
    if (path == u"tickets/round-trip-payment-process")
        return roundTrip(passenger, body);
    return confirm(passenger, body);
}

// Returns the refusal for a leg that cannot be sold to this passenger, or none. The checks go from
// the trip to the day to the seats, so the message names the first thing wrong. The passenger's
// own hold is no obstacle, so a seat check can be followed by a payment for the same seats.
std::optional<EndpointReply> PaymentEndpoints::unavailable(const QString &passenger, const Leg &leg) const
{
    const Json trip = BookingEndpoints::sampleTrip(leg.subtripId);
    if (trip.is_null())
        return refused(404, said(u"Trip not found"_s, u"الرحلة غير موجودة"_s));
    const QDate day = QDate::fromString(leg.date, u"yyyy-MM-dd"_s);
    if (!day.isValid() || day < SettingsEndpoints::serviceDay(m_now()) || !BookingEndpoints::runsOn(trip, day))
        return refused(422, said(u"The trip does not run on %1"_s, u"لا تسير الرحلة في %1"_s).arg(leg.date));
    // Today's bus that has left is neither held nor paid for.
    if (BookingEndpoints::departureOn(trip, day) <= m_now())
        return refused(422, said(u"This trip has already left (%1 at %2)."_s, u"غادرت هذه الرحلة بالفعل (%1 الساعة %2)."_s)
                                .arg(leg.date, JsonFields::text(trip, "start_time")));
    if (leg.seats.isEmpty())
        return refused(422, said(u"Choose at least one seat."_s, u"اختر مقعدًا واحدًا على الأقل."_s));
    // removeDuplicates() works on a copy and returns how many it dropped: 1 for 5, 6, 5. A seat
    // named twice would otherwise be charged twice.
    if (QStringList(leg.seats).removeDuplicates() != 0)
        return refused(422, said(u"A seat is named twice."_s, u"ذُكر مقعد مرتين."_s));
    for (const QString &seat : leg.seats) {
        // A seat is named only as the plan names it: "05" is not seat 5,
        // whose holds and bookings are kept under "5".
        const Json cell = seatCell(trip, seat);
        if (cell.is_null())
            return refused(422, said(u"Seat %1 does not exist on this bus."_s, u"المقعد %1 غير موجود في هذه الحافلة."_s).arg(seat));
        const QString holder = holderOf(leg.subtripId, leg.date, seat);
        const auto marked = [&cell](const char *key) { return cell.is_object() && JsonFields::truthy(cell.value(key, Json())); };
        if (marked("isBooked") || marked("isBlocked") || marked("isHold") || holder == u"booked"
            || (!holder.isEmpty() && holder != passenger))
            return refused(409, said(u"Seat %1 is no longer available."_s, u"المقعد %1 لم يعد متاحًا."_s).arg(seat));
    }
    return std::nullopt;
}

// Adds up the seats' fares. One seat without a fare fails the whole leg instead of counting as 0.
// why must not be null, as it is written on failure; it is left alone otherwise.
std::optional<double> PaymentEndpoints::fareOf(const Leg &leg, QString *why) const
{
    const Json trip = BookingEndpoints::sampleTrip(leg.subtripId);
    double sum = 0;
    for (const QString &seat : leg.seats) {
        const auto fare = seatFare(trip, seat);
        if (!fare) {
            *why = said(u"Seat %1 has no fare."_s, u"المقعد %1 ليس له سعر."_s).arg(seat);
            return std::nullopt;
        }
        sum += *fare;
    }
    return sum;
}

// Holds a new choice of seats. If a passenger holding 5 and 6 asks for 6 and 7, then 6 is renewed,
// 7 is taken and 5 is let go, unless a payment under way covers it. The old holds are touched
// after unavailable() has accepted the new choice, so a refusal leaves them as they were.
EndpointReply PaymentEndpoints::checkSeats(const QString &passenger, const Json &body)
{
    Leg leg{JsonFields::text(body, "subtrip_id"), {}, dayOf(JsonFields::text(body, "journey_date")), seatsOf(JsonFields::text(body, "seat_names"))};
    if (leg.subtripId.isEmpty() || leg.date.isEmpty())
        return refused(422, said(u"The trip, the seats and the journey date (yyyy-MM-dd) are needed."_s,
                                   u"يلزم ذكر الرحلة والمقاعد وتاريخ السفر (yyyy-MM-dd)."_s));
    if (const auto refusal = unavailable(passenger, leg))
        return *refusal;
    // A new choice of seats replaces this passenger's earlier holds on the
    // trip, but not those a payment of theirs under way is paying for.
    auto &holds = m_holds[holdKey(leg.subtripId, leg.date)];
    bool holdsOthers = false;
    for (auto it = holds.cbegin(); it != holds.cend() && !holdsOthers; ++it)
        holdsOthers = it->passenger == passenger && !leg.seats.contains(it.key());
    // Only a passenger holding other seats of the trip has sessions to look
    // at: a seat check costs the same however many sessions are open.
    QStringList paying;
    for (const Session &session : holdsOthers ? std::as_const(m_sessions) : QList<Session>()) {
        if (session.passenger != passenger || session.status != Session::Status::Open)
            continue;
        const bool sameTrip = std::any_of(session.legs.cbegin(), session.legs.cend(), [&leg](const Leg &held) {
            return held.subtripId == leg.subtripId && held.date == leg.date;
        });
        // The gateway is asked only about the sessions of this trip and day.
        if (!sameTrip || !isPaying(session))
            continue;
        for (const Leg &held : session.legs) {
            if (held.subtripId == leg.subtripId && held.date == leg.date)
                paying += held.seats;
        }
    }
    m_changes.row(u"seat_holds"_s, holdKey(leg.subtripId, leg.date));
    for (auto it = holds.begin(); it != holds.end();) {
        if (it->passenger == passenger && !leg.seats.contains(it.key()) && !paying.contains(it.key()))
            it = holds.erase(it);
        else
            ++it;
    }
    // The holds reference above must not be used after this call, which may prune the map it
    // points into.
    hold(passenger, leg);
    Json seats = Json::array();
    for (const QString &seat : leg.seats)
        seats.push_back(seat.toStdString());
    return EndpointReply::success({{"available", true}, {"seats", seats}, {"hold_seconds", holdSeconds}},
                                  said(u"Seats are available"_s, u"المقاعد متاحة"_s));
}

// Counts an order that was begun, waits on a challenge or a wallet, or is paid. A session with no
// such order does not keep its seats when checkSeats() makes room for a new choice.
bool PaymentEndpoints::isPaying(const Session &session) const
{
    const auto orders = m_gateway.ordersByReference(referenceOf(session.id));
    return std::any_of(orders.cbegin(), orders.cend(), [](const FakeCardGateway::Order &order) {
        using Status = FakeCardGateway::Status;
        return order.status == Status::Initiated || order.status == Status::AwaitingChallenge
            || order.status == Status::AwaitingWallet || order.status == Status::Paid;
    });
}

// Opens a session for legs whose seats and amount the caller has checked. Open sessions of the
// passenger that share even one seat on the same trip and day are replaced: one for 5 and 6 gives
// way to one for 6 and 7. Sessions for other seats are left as they are.
EndpointReply PaymentEndpoints::openSession(const QString &passenger, qint64 amount, bool roundTrip, QList<Leg> legs,
                                            const Json &request)
{
    for (Session &earlier : m_sessions) {
        if (earlier.passenger != passenger || earlier.status != Session::Status::Open)
            continue;
        bool overlaps = false;
        for (const Leg &a : earlier.legs) {
            for (const Leg &b : legs) {
                for (const QString &seat : b.seats)
                    overlaps = overlaps || (a.subtripId == b.subtripId && a.date == b.date && a.seats.contains(seat));
            }
        }
        if (!overlaps)
            continue;
        // A paid order of the earlier session is still to be confirmed: no
        // second payment for the same seats.
        // Not a lost seat: the refusal says so, for the app to tell a payment taken.
        if (m_gateway.paidOrderByReference(referenceOf(earlier.id)))
            return {409, ServiceEnvelope::failure(409, said(u"A payment for these seats is waiting for its confirmation."_s,
                                                            u"هناك دفعة لهذه المقاعد تنتظر التأكيد."_s),
                                                  {{"reason", "payment_waiting"}})};
        // Set before the orders are cancelled: from here the gateway's admission check turns down
        // a new order under the old reference.
        earlier.status = Session::Status::Replaced;
        m_changes.row(u"payment_sessions"_s, earlier.id);
        // A page still open on the earlier session must not charge for it.
        m_gateway.cancelPending(referenceOf(earlier.id), u"replaced"_s);
    }
    // Comes after the loop, which can still refuse, so a refusal takes or renews no holds.
    for (const Leg &leg : legs)
        hold(passenger, leg);
    Session session;
    // The counter followed by five random digits, padded with zeros: counter 7 and random 42 give
    // "sess_700042". The fixed width keeps ids apart even when the random parts are equal. The id
    // must stay "sess_" and digits for sessionIdOf() to rebuild it.
    session.id = u"sess_%1%2"_s.arg(++m_next).arg(QRandomGenerator::global()->generate() % 100000, 5, 10, QChar(u'0'));
    session.passenger = passenger;
    session.amount = amount;
    session.roundTrip = roundTrip;
    session.legs = std::move(legs);
    session.request = request;
    session.opened = m_now();
    m_sessions.append(session);
    m_changes.row(u"payment_sessions"_s, session.id);
    // The counter's row is noted as well, so that load() goes on from it and a session opened
    // after a restart does not reuse a number.
    m_changes.row(QString::fromLatin1(StoredCounters::table), u"payments.next_session"_s);
    return EndpointReply::success({{"sessionId", {{"id", session.id.toStdString()}, {"amount", amount},
                                                  {"currency", "EGP"}}},
                                   {"amount", amount},
                                   {"hold_seconds", holdSeconds}},
                                  said(u"Payment session opened"_s, u"تم فتح جلسة الدفع"_s));
}

// Prices one leg from the service's own data and uses the client's figures just to compare. A body
// whose totalseat or grandtotal disagrees is refused before a seat is held or a session opened.
EndpointReply PaymentEndpoints::oneWay(const QString &passenger, const Json &body)
{
    Leg leg{JsonFields::text(body, "subtrip_id"), JsonFields::text(body, "trip_id"), dayOf(JsonFields::text(body, "journeyDate")),
            seatsOf(JsonFields::text(body, "seatnumbers"))};
    if (leg.subtripId.isEmpty() || leg.date.isEmpty())
        return refused(422, said(u"The trip, the seats and the journey date (yyyy-MM-dd) are needed."_s,
                                   u"يلزم ذكر الرحلة والمقاعد وتاريخ السفر (yyyy-MM-dd)."_s));
    if (const auto refusal = unavailable(passenger, leg))
        return *refusal;
    if (const auto count = JsonFields::whole(body, "totalseat"); count && *count != leg.seats.size())
        return refused(422, said(u"The seat count does not match the seats."_s, u"عدد المقاعد لا يطابق المقاعد المختارة."_s));
    QString why;
    const auto fare = fareOf(leg, &why);
    if (!fare)
        return refused(422, why);

    // The discount is the service's: the offer the booking names by its
    // code, checked against the trip, its day and its seats. A request that
    // asks for one without an offer that applies is refused, whatever
    // figure it sends.
    const auto asked = JsonFields::whole(body, "discount");
    // A discount that is given but is no whole number is refused instead of being read as none. An
    // empty one counts as not asked for.
    if (body.contains("discount") && !asked && !JsonFields::text(body, "discount").isEmpty())
        return refused(422, said(u"The discount is not valid."_s, u"الخصم غير صالح."_s));
    if (asked.value_or(0) < 0)
        return refused(422, said(u"The discount is not valid."_s, u"الخصم غير صالح."_s));
    const qint64 wholeFare = qint64(std::trunc(*fare));
    qint64 discount = 0;
    QString offerCode;
    // The size of the figure asked for plays no part. With an offer of 50, a client asking for 10
    // is priced with 50 and refused if its grandtotal counts on 10.
    if (asked.value_or(0) > 0) {
        const OfferTerms::Verdict offer =
            OfferTerms::check(JsonFields::text(body, "offerer"), BookingEndpoints::sampleTrip(leg.subtripId),
                              QDate::fromString(leg.date, u"yyyy-MM-dd"_s), leg.seats, wholeFare, m_now());
        if (offer.fault != OfferTerms::Fault::None)
            return refused(422, OfferTerms::refusal(offer, m_arabic));
        discount = offer.discount;
        offerCode = offer.code;
    }
    // With a fare of 250.75 and an offer of 50 the whole fare is 250 and the amount 200, so
    // grandtotal must be 200. A missing grandtotal compares as unequal and is refused too.
    const qint64 amount = std::max<qint64>(0, wholeFare - discount);
    if (JsonFields::whole(body, "grandtotal") != amount)
        return refused(422, said(u"The amount does not match the booking (%1 EGP)."_s, u"المبلغ لا يطابق الحجز (%1 جنيه)."_s).arg(amount));
    leg.fare = *fare;
    leg.discount = std::trunc(*fare) - double(amount);
    leg.paid = double(amount);
    return openSession(passenger, amount, false, {leg}, keptRequest(body, offerCode, false));
}

// Sells two legs under one session and one amount. Both legs must pass before a price is worked
// out, and no seat is held until openSession(), so a refused way back leaves the way out unheld
// too.
EndpointReply PaymentEndpoints::roundTrip(const QString &passenger, const Json &body)
{
    Leg out{JsonFields::text(body, "subtrip_id"), JsonFields::text(body, "trip_id"), dayOf(JsonFields::text(body, "journeyDate")),
            seatsOf(JsonFields::text(body, "seatnumbers"))};
    Leg back{JsonFields::text(body, "return_subtrip_id"), JsonFields::text(body, "return_trip_id"),
             dayOf(JsonFields::text(body, "return_journeyDate")), seatsOf(JsonFields::text(body, "return_seatnumbers"))};
    if (out.subtripId.isEmpty() || out.date.isEmpty() || back.subtripId.isEmpty() || back.date.isEmpty())
        return refused(422, said(u"Both trips, their seats and their journey dates (yyyy-MM-dd) are needed."_s,
                                   u"يلزم ذكر الرحلتين ومقاعدهما وتاريخي السفر (yyyy-MM-dd)."_s));
    if (const auto refusal = unavailable(passenger, out))
        return *refusal;
    if (const auto refusal = unavailable(passenger, back))
        return *refusal;
    if (back.seats.size() > out.seats.size())
        return refused(422, said(u"The return trip has more seats than the first trip."_s,
                                       u"رحلة العودة بها مقاعد أكثر من رحلة الذهاب."_s));
    QString why;
    const auto fare1 = fareOf(out, &why);
    const auto fare2 = fare1 ? fareOf(back, &why) : std::nullopt;
    if (!fare1 || !fare2)
        return refused(422, why);

    const Json first = BookingEndpoints::sampleTrip(out.subtripId);
    const Json second = BookingEndpoints::sampleTrip(back.subtripId);
    // Worked out as the app shows it, in whole pounds: both legs' whole
    // fares less the percentage of them, the total rounded down.
    const double firstFare = std::trunc(*fare1);
    const double secondFare = std::trunc(*fare2);
    // The argument order matters: std::min() returns its first argument when the comparison is
    // false, so a missing percentage stays NaN and the test below sets it to 0. Swapped, it would
    // come out as 100 and make the trip free.
    double percentage = std::min(numberOf(first.value("roundTripDiscount", Json())), 100.0);
    // The percentage is the outbound trip's and counts when both trips name the same operator; two
    // trips that name none do not count as the same.
    if (!std::isfinite(percentage) || percentage <= 0 || companyOf(first).isEmpty()
        || companyOf(first) != companyOf(second))
        percentage = 0;
    const double both = firstFare + secondFare;
    // Fares of 300 and 200 with 10 percent off come to 500 - 50 = 450. A fraction is cut: 10
    // percent off 255 gives 229, not 229.5.
    const qint64 amount = std::max<qint64>(0, qint64(std::trunc(both - percentage / 100 * both)));
    if (JsonFields::whole(body, "grandtotal") != amount)
        return refused(422, said(u"The amount does not match the booking (%1 EGP)."_s, u"المبلغ لا يطابق الحجز (%1 جنيه)."_s).arg(amount));
    // The discount to share is worked back from the rounded amount, 500 - 450 = 50, so the paid
    // parts of the legs, 270 and 180, add up to what is charged.
    const auto [outShare, backShare] = shareOfDiscount(qint64(firstFare), qint64(secondFare), qint64(both) - amount);
    out.fare = firstFare;
    out.discount = double(outShare);
    out.paid = firstFare - double(outShare);
    back.fare = secondFare;
    back.discount = double(backShare);
    back.paid = secondFare - double(backShare);
    // A return trip takes no offer: its discount is the operator's own.
    return openSession(passenger, amount, true, {out, back}, keptRequest(body, QString(), true));
}

// Works in whole numbers: fares of 200 and 100 with a discount of 50 give 50 * 200 / 300 = 33 for
// the way out and the remaining 17 for the way back.
std::pair<qint64, qint64> PaymentEndpoints::shareOfDiscount(qint64 outFare, qint64 backFare, qint64 discount)
{
    const qint64 both = outFare + backFare;
    discount = std::clamp<qint64>(discount, 0, std::max<qint64>(both, 0));
    // The discount is 0 here in either case, since fares of 0 clamp it to 0. The test also keeps
    // the division below from dividing by 0.
    if (both <= 0 || discount == 0)
        return {0, discount};
    // Each leg its part of the discount in whole pounds, the way back the
    // remainder: neither part is above its leg's fare, so no leg is paid
    // below 0 and a leg's cancellation gives back only what it was paid.
    const qint64 outShare = discount * outFare / both;
    return {outShare, discount - outShare};
}

// Builds one record a leg, the outbound one first, which settle() relies on when it keeps the
// first.
QList<Json> PaymentEndpoints::bookingsOf(const Session &session, const QString &bookingId) const
{
    QList<Json> records;
    const Json request = requestOf(session);
    for (qsizetype i = 0; i < session.legs.size(); ++i) {
        const Leg &leg = session.legs.at(i);
        const bool returnLeg = i > 0;
        Json record = BookingRecord::of(request,
                                        {leg.subtripId, leg.date, leg.seats, leg.fare, leg.discount, leg.paid,
                                         session.roundTrip},
                                        returnLeg);
        // Each leg is a ticket of its own, under the booking's id.
        const QString id = returnLeg ? bookingId + u"-R"_s : bookingId;
        // mid(3) drops the "BK-": BK-3001 has the id 3001, and its way back 3001-R.
        Json booking = {{"id", id.mid(3).toStdString()},
                        {"booking_id", id.toStdString()},
                        {"passanger_id", session.passenger.toStdString()},
                        {"payment_status", "paid"},
                        {"payment_detail", session.orderId.toStdString()},
                        {"cancel_status", "0"},
                        {"refund", "0"},
                        {"booking_date", m_now().toTimeZone(SettingsEndpoints::timeZone())
                                             .toString(u"yyyy-MM-dd HH:mm:ss"_s).toStdString()}};
        booking.update(record);
        records.append(booking);
    }
    if (records.size() > 1) {
        const Leg &back = session.legs.at(1);
        Json &first = records.first();
        first["return_booking_id"] = (bookingId + u"-R"_s).toStdString();
        first["return_subtrip_id"] = back.subtripId.toStdString();
        first["return_seatnumber"] = back.seats.join(u',').toStdString();
        first["return_journeydata"] = back.date.toStdString();
        // The way back names its outbound leg too, so either ticket leads to the other.
        records[1]["outbound_booking_id"] = bookingId.toStdString();
    }
    return records;
}

// Ends the session along with the refund. The order id and both texts are kept on it, so that
// settle() can give the same answer when asked again about this order.
EndpointReply PaymentEndpoints::refundAndRefuse(Session &session, const QString &orderId, const Why &why)
{
    session.status = Session::Status::Refunded;
    session.orderId = orderId;
    const QString answer = refundOrder(orderId, why, &session.refusal, &session.refusalArabic);
    m_changes.row(u"payment_sessions"_s, session.id);
    return refused(409, answer);
}

// said() chooses its language when it is called, so the reason comes as a function and is called
// twice, once under each setting. The language asked for is put back afterwards; without that, the
// rest of the answer would be in Arabic.
std::pair<QString, QString> PaymentEndpoints::inBothLanguages(const Why &why)
{
    const bool asked = m_arabic;
    m_arabic = false;
    QString english = why();
    m_arabic = true;
    QString arabic = why();
    m_arabic = asked;
    return {english, arabic};
}

QString PaymentEndpoints::refundOrder(const QString &orderId, const Why &why, QString *english, QString *arabic)
{
    const auto order = m_gateway.order(orderId);
    const qint64 amount = order ? order->amount : 0;
    // Kept in both languages, so whoever asks again is answered in theirs,
    // whatever language the notice or the request that refunded it spoke.
    const auto [reason, reasonArabic] = inBothLanguages(why);
    // The gateway gets the English reason without the sentence about the amount; refundedBefore()
    // adds that sentence again when it reads the reason back.
    m_gateway.refund(orderId, reason);
    const QString inEnglish = reason + u" Your payment of %1 EGP was refunded."_s.arg(amount);
    const QString inArabic = reasonArabic + u" تم رد مبلغ %1 جنيه الذي دفعته."_s.arg(amount);
    if (english)
        *english = inEnglish;
    if (arabic)
        *arabic = inArabic;
    return m_arabic ? inArabic : inEnglish;
}

QString PaymentEndpoints::refusalOf(const Session &session) const
{
    return m_arabic && !session.refusalArabic.isEmpty() ? session.refusalArabic : session.refusal;
}

QString PaymentEndpoints::refundedBefore(const FakeCardGateway::Order &order, const Session &session) const
{
    // Said again as it was said when the money went back, in the language asked now.
    if (session.orderId == order.orderId && !session.refusal.isEmpty())
        return refusalOf(session);
    const QList<FakeCardGateway::Refund> refunds = m_gateway.refunds();
    // Goes from the last refund back, so the newest reason of an order is the one repeated. In
    // Arabic the loop is passed over, because refundOrder() gives the gateway its reasons in
    // English, and the general sentence is used.
    for (auto refund = refunds.crbegin(); !m_arabic && refund != refunds.crend(); ++refund) {
        if (refund->orderId == order.orderId && !refund->reason.isEmpty())
            return refund->reason + u" Your payment of %1 EGP was refunded."_s.arg(order.amount);
    }
    return said(u"This payment was refunded."_s, u"تم رد هذه الدفعة."_s);
}

// Looks among the bookings not yet written, then in the database. The search is by the outbound
// id, so a round trip gives its outbound ticket.
std::optional<Json> PaymentEndpoints::bookingOf(const Session &session) const
{
    for (const Json &booking : m_bookings) {
        if (JsonFields::text(booking, "booking_id") == session.bookingId)
            return booking;
    }
    if (m_database && !session.bookingId.isEmpty()) {
        for (const StoredRecord &record : m_database->rowsWhere(u"confirmed_bookings"_s, u"booking_id"_s, session.bookingId)) {
            Json booking = record.json();
            if (booking.is_object())
                return booking;
        }
    }
    return std::nullopt;
}

// A session marked requestInFile holds an empty request; the real one is fetched here, or null if
// its row is gone.
Json PaymentEndpoints::requestOf(const Session &session) const
{
    if (!session.requestInFile || !m_database)
        return session.request;
    const auto kept = m_database->row(u"payment_sessions"_s, session.id);
    const Json record = kept ? kept->json() : Json();
    return record.is_object() ? record.value("request", Json()) : Json();
}

QList<Json> PaymentEndpoints::bookings() const
{
    QList<Json> all;
    if (m_database) {
        for (const StoredRecord &record : m_database->lastRows(u"confirmed_bookings"_s)) {
            Json booking = record.json();
            if (booking.is_object())
                all.append(std::move(booking));
        }
    }
    all.append(m_bookings);
    return all;
}

// To be called once the noted rows are in the database. From then on stored() reads these bookings
// from there, so calling it earlier would lose them. Ended sessions are dropped too, which makes
// pointers and references into m_sessions invalid. Without a database the lists are the only copy
// and stay.
void PaymentEndpoints::written()
{
    if (!m_database)
        return;
    m_writtenBookings += m_bookings.size();
    m_bookings.clear();
    m_sessions.removeIf([](const Session &session) { return session.status != Session::Status::Open; });
}

EndpointReply PaymentEndpoints::confirm(const QString &passenger, const Json &body)
{
    const QString sessionId = JsonFields::text(body, "session_id");
    const QString orderId = JsonFields::text(body, "order_id").isEmpty() ? JsonFields::text(body, "orderId") : JsonFields::text(body, "order_id");
    Session *session = heldSession(sessionId);
    // Another passenger's session gets the same 404 as one that does not exist, so the answer does
    // not tell that the id is in use.
    if (session && session->passenger != passenger)
        session = nullptr;
    if (!session)
        return refused(404, said(u"Payment session not found."_s, u"جلسة الدفع غير موجودة."_s));
    // A missing amount arrives as NaN, not as nullopt, so settle() does not book on it.
    return settle(*session, orderId, numberOf(body.value("amount", Json())));
}

// Finds the session behind a gateway reference. The lookup may append to m_sessions, so pointers
// and references into that list taken before the call must not be used after it.
PaymentEndpoints::Session *PaymentEndpoints::sessionOfReference(const QString &reference)
{
    // The session paid for is most often one of the last opened; one that
    // has ended is no longer held and is read from the file.
    for (auto s = m_sessions.rbegin(); s != m_sessions.rend(); ++s) {
        if (referenceOf(s->id) == reference)
            return &*s;
    }
    const QString id = sessionIdOf(reference);
    return id.isEmpty() ? nullptr : heldSession(id);
}

EndpointReply PaymentEndpoints::noticed(const QByteArray &body, const QByteArray &signature)
{
    const auto order = m_gateway.noticedOrder(body, signature);
    if (!order)
        return refused(401, u"The notice is not signed by the gateway."_s);
    // No passenger's request is being answered: the texts are those of the
    // language the order was paid in.
    m_arabic = order->language == u"ar";
    return settleOrder(*order);
}

// Settles an order the gateway reports, with no figure from the app to compare, hence the nullopt.
// Without a session, a paid order is refunded, an unpaid one is refused with 404, and one of
// another merchant is refused without a refund.
EndpointReply PaymentEndpoints::settleOrder(const FakeCardGateway::Order &order)
{
    if (Session *session = sessionOfReference(order.merchantReference))
        return settle(*session, order.orderId, std::nullopt);
    if (order.merchant != m_gateway.serviceMerchant())
        return refused(422, said(u"This payment was not made to this service."_s, u"لم تُدفع هذه الدفعة لهذه الخدمة."_s));
    const Why why = [this] { return said(u"No booking waits for this payment."_s, u"لا يوجد حجز ينتظر هذه الدفعة."_s); };
    // Paid to this service for nothing it sold: the money goes back.
    if (order.status != FakeCardGateway::Status::Paid)
        return refused(404, why());
    return refused(409, refundOrder(order.orderId, why));
}

// Settles paid orders whose confirmation did not arrive, and returns how many ended as a booking
// or a refund. Orders already recorded on a held session are handed to paidOrders() as settled.
int PaymentEndpoints::sweep()
{
    QSet<QString> settled;
    for (const Session &session : std::as_const(m_sessions)) {
        if (!session.orderId.isEmpty())
            settled.insert(session.orderId);
    }
    int done = 0;
    for (const FakeCardGateway::Order &order : m_gateway.paidOrders(settled)) {
        // Another merchant's order is this service's to settle only under one
        // of its sessions' references (paid under the pair it ran with
        // before): it books nothing here and is given back.
        if (order.merchant != m_gateway.serviceMerchant() && !sessionOfReference(order.merchantReference))
            continue;
        m_arabic = order.language == u"ar";
        const EndpointReply answer = settleOrder(order);
        const auto now = m_gateway.order(order.orderId);
        if (answer.status == 200 || (now && now->status == FakeCardGateway::Status::Refunded))
            ++done;
    }
    endAbandoned();
    return done;
}

// Takes the later of holdSeconds after the opening and the end of the gateway's session. With
// neither time known the result is invalid, which endAbandoned() treats as already over.
QDateTime PaymentEndpoints::endOf(const Session &session)
{
    // A session of a file from before sessions kept their opening ends at once.
    QDateTime ends = session.opened.isValid() ? session.opened.addSecs(holdSeconds) : QDateTime();
    if (session.gatewayEnds.isValid() && (!ends.isValid() || session.gatewayEnds > ends))
        ends = session.gatewayEnds;
    return ends;
}

// Closes open sessions whose time has run out, cancels what they have pending at the gateway and
// frees their seats. Returns how many it closed.
int PaymentEndpoints::endAbandoned()
{
    const QDateTime now = m_now();
    m_lastEnded = now;
    int ended = 0;
    for (Session &session : m_sessions) {
        if (session.status != Session::Status::Open)
            continue;
        const QDateTime ends = endOf(session);
        if (ends.isValid() && ends > now)
            continue;
        // Only a session whose gateway session opened has an order there.
        const bool reachedGateway = session.gatewayEnds.isValid();
        // Paid and not yet confirmed: its notice or the sweep books it.
        if (reachedGateway && m_gateway.paidOrderByReference(referenceOf(session.id)))
            continue;
        // Set before the cancelling, so that the gateway's admission check already finds the
        // session ended.
        session.status = Session::Status::Expired;
        m_changes.row(u"payment_sessions"_s, session.id);
        if (reachedGateway)
            m_gateway.cancelPending(referenceOf(session.id), u"expired"_s);
        for (const Leg &leg : session.legs) {
            const QString key = holdKey(leg.subtripId, leg.date);
            const auto trip = m_holds.find(key);
            if (trip == m_holds.end())
                continue;
            for (const QString &seat : leg.seats) {
                // The seat may have gone to someone else once the hold ran out; that hold is left
                // alone.
                const auto hold = trip->constFind(seat);
                if (hold != trip->constEnd() && hold->passenger == session.passenger)
                    trip->remove(seat);
            }
            if (trip->isEmpty())
                m_holds.erase(trip);
            m_changes.row(u"seat_holds"_s, key);
        }
        ++ended;
    }
    return ended;
}

// Decides what becomes of an order for a session: booked, refused as it is, or refused with the
// money back. The checks run from repeats, over whose order it is, to what it paid. A refund comes
// only after the order is known to be paid and to carry this session's reference; refunding
// earlier could take back the payment for another booking. reported is the app's amount, or
// nullopt when the notice or sweep() leads here.
EndpointReply PaymentEndpoints::settle(Session &session, const QString &orderId, std::optional<double> reported)
{
    const auto order = m_gateway.order(orderId);
    // The app, the notice and the sweep can come for the same order one after another; the later
    // ones get the booking the first one made.
    if (session.status == Session::Status::Confirmed && session.orderId == orderId) {
        if (const auto booking = bookingOf(session))
            return EndpointReply::success(*booking, said(u"Payment confirmed"_s, u"تم تأكيد الدفع"_s));
    }
    // Asked again after its refund: the same answer.
    if (session.status == Session::Status::Refunded && session.orderId == orderId)
        return refused(409, refusalOf(session));
    const Why paidBefore = [this] { return said(u"This booking is already paid."_s, u"تم دفع هذا الحجز بالفعل."_s); };
    const QString alreadyPaid = paidBefore();
    if (!order)
        return session.status == Session::Status::Confirmed
            ? refused(409, alreadyPaid)
            : refused(422, said(u"The gateway has no such payment."_s, u"لا توجد هذه الدفعة لدى البوابة."_s));
    // Only this service's own merchant is paid for its seats; a payment
    // made to another under this session's reference is given back rather
    // than left paid for nothing.
    if (order->merchant != m_gateway.serviceMerchant()) {
        const Why why = [this] {
            return said(u"This payment was not made to this service."_s, u"لم تُدفع هذه الدفعة لهذه الخدمة."_s);
        };
        // Under another reference the order has nothing to do with this session, so it is refused
        // and its money left where it is.
        if (order->merchantReference != referenceOf(session.id))
            return refused(422, why());
        if (order->status == FakeCardGateway::Status::Refunded)
            return refused(409, refundedBefore(*order, session));
        if (order->status != FakeCardGateway::Status::Paid)
            return refused(422, why());
        return refused(409, refundOrder(orderId, why));
    }
    // The address tells this session apart from the others, so session must be an element of
    // m_sessions and not a copy.
    for (const Session &other : m_sessions) {
        if (&other != &session && other.orderId == orderId)
            return refused(409, said(u"This payment belongs to another booking."_s, u"هذه الدفعة تخص حجزًا آخر."_s));
    }
    // An order is bound to its session by its reference, so only that
    // session, ended and left in the file, can have been paid by it.
    if (order->merchantReference != referenceOf(session.id) && m_database) {
        // storedSession() reads a copy. heldSession() could append to m_sessions and move the
        // element that session refers to.
        const auto owner = storedSession(sessionIdOf(order->merchantReference));
        if (owner && owner->id != session.id && owner->orderId == orderId)
            return refused(409, said(u"This payment belongs to another booking."_s, u"هذه الدفعة تخص حجزًا آخر."_s));
    }
    if (order->merchantReference != referenceOf(session.id))
        return session.status == Session::Status::Confirmed
            ? refused(409, alreadyPaid)
            : refused(422, said(u"This payment belongs to another booking."_s, u"هذه الدفعة تخص حجزًا آخر."_s));
    // A refund for a wrong amount leaves the session open and without this order's id, so the
    // gateway's status is what shows that the order was refunded before.
    if (order->status == FakeCardGateway::Status::Refunded)
        return refused(409, refundedBefore(*order, session));
    if (order->status != FakeCardGateway::Status::Paid)
        return session.status == Session::Status::Confirmed
            ? refused(409, alreadyPaid)
            : refused(402, said(u"The payment has not been completed."_s, u"لم تكتمل عملية الدفع."_s));
    // From here the order is this session's own payment to this service:
    // whatever keeps it from booking gives the money back.
    if (session.status == Session::Status::Confirmed)
        return refused(409, refundOrder(orderId, paidBefore));
    // Another amount pays for nothing: it goes back, and the session may still be paid as it asks.
    if (order->amount != session.amount || order->currency != u"EGP")
        return refused(409, refundOrder(orderId, [this] {
                           return said(u"The payment does not match the booking's amount."_s, u"الدفعة لا تطابق مبلغ الحجز."_s);
                       }));
    // The app's word on what it paid is checked, not trusted; the gateway's
    // own record books the order (its notice, or the sweep) whatever the app said.
    if (reported && (!std::isfinite(*reported) || *reported != double(session.amount)))
        return refused(422, said(u"The payment does not match the booking's amount."_s, u"الدفعة لا تطابق مبلغ الحجز."_s));
    // Paid after the session was replaced, released, refunded or expired: its seats may be gone,
    // so the order is refunded rather than booked.
    if (session.status != Session::Status::Open)
        return refundAndRefuse(session, orderId,
                               [this] { return said(u"This payment session has ended."_s, u"انتهت جلسة الدفع هذه."_s); });
    // A payment settled late (swept after a restart) books no bus that has left.
    for (const Leg &leg : session.legs) {
        const QDate day = QDate::fromString(leg.date, u"yyyy-MM-dd"_s);
        const Json trip = BookingEndpoints::sampleTrip(leg.subtripId);
        if (BookingEndpoints::departureOn(trip, day) <= m_now())
            return refundAndRefuse(session, orderId, [this, &leg, &trip] {
                return said(u"This trip has already left (%1 at %2)."_s, u"غادرت هذه الرحلة بالفعل (%1 الساعة %2)."_s)
                    .arg(leg.date, JsonFields::text(trip, "start_time"));
            });
    }
    for (const Leg &leg : session.legs) {
        for (const QString &seat : leg.seats) {
            // A hold of the passenger's own that has run out does not matter while nobody else
            // took the seat: the holder is then empty and the booking goes ahead. A seat already
            // booked gives "booked" and leads to the refund.
            const QString holder = holderOf(leg.subtripId, leg.date, seat);
            if (!holder.isEmpty() && holder != session.passenger)
                return refundAndRefuse(session, orderId, [this, &seat] {
                    return said(u"Seat %1 was taken by another passenger."_s, u"حجز راكب آخر المقعد %1."_s).arg(seat);
                });
        }
    }

    // Counted before the new booking is appended: it is both the row number and the base of the
    // id, so the first booking is row 0 and BK-3001. Bookings moved to the database count too, so
    // the numbers do not start over after written().
    const qsizetype confirmed = m_writtenBookings + m_bookings.size();
    const QString bookingId = u"BK-%1"_s.arg(3000 + confirmed + 1);
    // The seats change hands after the last check that can refuse, so a refusal does not leave a
    // round trip half booked. An entry of m_holds emptied here is left for pruneHolds().
    for (const Leg &leg : session.legs) {
        const QString key = holdKey(leg.subtripId, leg.date);
        for (const QString &seat : leg.seats) {
            m_holds[key].remove(seat);
            m_booked[key].append(seat);
        }
        m_changes.row(u"seat_holds"_s, key);
        m_changes.row(u"booked_seats"_s, key);
    }
    session.status = Session::Status::Confirmed;
    session.orderId = orderId;
    session.bookingId = bookingId;
    m_gateway.settled(orderId);
    m_changes.row(u"payment_sessions"_s, session.id);
    const QList<Json> records = bookingsOf(session, bookingId);
    // Only the outbound ticket is kept here, so a round trip counts as one booking in the
    // numbering. The way back is handed on through m_onBooked, which gets both records.
    m_bookings.append(records.constFirst());
    m_changes.row(u"confirmed_bookings"_s, QString::number(confirmed));
    if (m_onBooked) {
        for (const Json &record : records)
            m_onBooked(session.passenger, record);
    }
    return EndpointReply::success(m_bookings.constLast(), said(u"Payment confirmed"_s, u"تم تأكيد الدفع"_s));
}

// Releases what one check-out names: its session, or else a trip, a day and seats. A session id
// that is unknown or another passenger's is treated as not given, and the body must then name the
// seats. The count returned is of holds let go, not of seats named.
EndpointReply PaymentEndpoints::releaseNamed(const QString &passenger, const Json &named)
{
    // One check-out lets go of its own session and seats only: another
    // check-out of the passenger on the same trip (a wallet order still
    // waiting) keeps its session, and the seats it pays for stay held.
    const QString sessionId = JsonFields::text(named, "session_id");
    QList<Leg> legs;
    Session *own = nullptr;
    if (!sessionId.isEmpty()) {
        own = heldSession(sessionId);
        if (own && own->passenger != passenger)
            own = nullptr;
    }
    if (own) {
        legs = own->legs;
        // Asked before the status changes: a paid session must stay open, so that the order can
        // still be confirmed into a booking.
        const bool paid = m_gateway.paidOrderByReference(referenceOf(own->id)).has_value();
        if (own->status == Session::Status::Open && paid)
            return EndpointReply::success({{"released", 0}},
                                          said(u"A paid payment keeps its seats until it is confirmed."_s,
                                               u"تبقى المقاعد المدفوعة محجوزة حتى يتم تأكيد الدفع."_s));
        if (own->status == Session::Status::Open) {
            own->status = Session::Status::Released;
            m_changes.row(u"payment_sessions"_s, own->id);
            m_gateway.cancelPending(referenceOf(own->id), u"released"_s);
        }
    } else {
        const Leg leg{JsonFields::text(named, "subtrip_id"), {}, dayOf(JsonFields::text(named, "journeyDate")),
                      seatsOf(JsonFields::text(named, "seatnumbers"))};
        if (leg.subtripId.isEmpty() || leg.date.isEmpty() || leg.seats.isEmpty())
            return refused(422, said(u"Name the payment session, or the trip, the day and the seats to release."_s,
                                     u"حدد جلسة الدفع، أو الرحلة واليوم والمقاعد المراد إلغاء حجزها."_s));
        legs = {leg};
    }
    // Seats another open session of the passenger pays for stay with it.
    QMap<QString, QStringList> kept;
    for (const Session &session : std::as_const(m_sessions)) {
        if (session.passenger != passenger || session.status != Session::Status::Open || &session == own)
            continue;
        for (const Leg &leg : session.legs)
            kept[holdKey(leg.subtripId, leg.date)] += leg.seats;
    }
    int released = 0;
    for (const Leg &leg : std::as_const(legs)) {
        const QString key = holdKey(leg.subtripId, leg.date);
        const auto holds = m_holds.find(key);
        if (holds == m_holds.end())
            continue;
        for (const QString &seat : leg.seats) {
            const auto held = holds->find(seat);
            // Seats whose hold is gone, belongs to someone else or is being paid for are passed
            // over without an error, so naming the same seats again succeeds with 0.
            if (held == holds->end() || held->passenger != passenger || kept.value(key).contains(seat))
                continue;
            holds->erase(held);
            m_changes.row(u"seat_holds"_s, key);
            ++released;
        }
    }
    return EndpointReply::success({{"released", released}}, said(u"Held seats released"_s, u"تم إلغاء حجز المقاعد المؤقت"_s));
}

// With nothing named in the body, lets go of the passenger's holds on a whole trip, whatever the
// day, as only a trip id is given. It may be the trip's id or the subtrip's; both are compared. An
// open session with a leg on the trip is closed, unless its order is paid: then its seats stay
// held.
EndpointReply PaymentEndpoints::release(const QString &passenger, const QString &tripId, const Json &named)
{
    if (named.is_object() && !named.empty())
        return releaseNamed(passenger, named);
    // Seats of a session whose order is paid stay held until it is confirmed.
    QMap<QString, QStringList> kept;
    for (Session &session : m_sessions) {
        if (session.passenger != passenger || session.status != Session::Status::Open)
            continue;
        const bool paid = m_gateway.paidOrderByReference(referenceOf(session.id)).has_value();
        for (const Leg &leg : session.legs) {
            const Json trip = BookingEndpoints::sampleTrip(leg.subtripId);
            if (JsonFields::text(trip, "trip_id") != tripId && leg.subtripId != tripId)
                continue;
            if (paid) {
                kept[holdKey(leg.subtripId, leg.date)] += leg.seats;
            } else {
                session.status = Session::Status::Released;
                m_changes.row(u"payment_sessions"_s, session.id);
                m_gateway.cancelPending(referenceOf(session.id), u"released"_s);
            }
        }
    }
    int released = 0;
    for (auto it = m_holds.begin(); it != m_holds.end(); ++it) {
        const QString subtrip = it.key().section(u'|', 0, 0);
        const Json trip = BookingEndpoints::sampleTrip(subtrip);
        if (JsonFields::text(trip, "trip_id") != tripId && subtrip != tripId)
            continue;
        for (auto seat = it->begin(); seat != it->end();) {
            if (seat->passenger == passenger && !kept.value(it.key()).contains(seat.key())) {
                m_changes.row(u"seat_holds"_s, it.key());
                seat = it->erase(seat);
                ++released;
            } else {
                ++seat;
            }
        }
    }
    return EndpointReply::success({{"released", released}}, said(u"Held seats released"_s, u"تم إلغاء حجز المقاعد المؤقت"_s));
}

namespace {

// The saved form of a session's status. sessionJson() and sessionOf() both use this table, and
// load() asks the database for "open" by name, so renaming an entry cuts off sessions already
// saved under it.
const QList<std::pair<PaymentEndpoints::Session::Status, const char *>> sessionStatusNames = {
    {PaymentEndpoints::Session::Status::Open, "open"},
    {PaymentEndpoints::Session::Status::Confirmed, "confirmed"},
    {PaymentEndpoints::Session::Status::Released, "released"},
    {PaymentEndpoints::Session::Status::Replaced, "replaced"},
    {PaymentEndpoints::Session::Status::Refunded, "refunded"},
    {PaymentEndpoints::Session::Status::Expired, "expired"},
};

// An invalid time is written as an empty text, which timeOf() reads back as invalid, so a session
// that did not reach the gateway does not come back with an end.
Json timeJson(const QDateTime &time)
{
    return time.isValid() ? time.toString(Qt::ISODateWithMs).toStdString() : std::string();
}

QDateTime timeOf(const Json &object, const char *key)
{
    return QDateTime::fromString(JsonFields::text(object, key), Qt::ISODateWithMs);
}

Json textList(const QStringList &texts)
{
    Json list = Json::array();
    for (const QString &text : texts)
        list.push_back(text.toStdString());
    return list;
}

// Entries that are not text are dropped and a value that is no list gives no texts, so a damaged
// row loads with less instead of failing.
QStringList textsOf(const Json &list)
{
    QStringList texts;
    if (!list.is_array())
        return texts;
    for (const Json &item : list) {
        if (item.is_string())
            texts << QString::fromStdString(item.get<std::string>());
    }
    return texts;
}

double realOf(const Json &object, const char *key)
{
    const double n = object.is_object() && object.contains(key) ? numberOf(object[key]) : std::nan("");
    return std::isfinite(n) ? n : 0.0;
}

// Writes a session in the form sessionOf() reads. The request is written as it is held, which is
// null for one left in the file; stored() and storedRows() put the real one back in, since
// otherwise writing the row would wipe it.
Json sessionJson(const PaymentEndpoints::Session &session)
{
    Json legs = Json::array();
    for (const PaymentEndpoints::Leg &leg : session.legs) {
        legs.push_back({{"subtrip_id", leg.subtripId.toStdString()}, {"trip_id", leg.tripId.toStdString()},
                        {"date", leg.date.toStdString()}, {"seats", textList(leg.seats)},
                        {"fare", leg.fare}, {"discount", leg.discount}, {"paid", leg.paid}});
    }
    const char *status = "open";
    for (const auto &[value, name] : sessionStatusNames) {
        if (value == session.status)
            status = name;
    }
    return {{"id", session.id.toStdString()},
            {"passenger", session.passenger.toStdString()},
            {"amount", session.amount},
            {"round_trip", session.roundTrip},
            {"legs", legs},
            {"status", status},
            {"order_id", session.orderId.toStdString()},
            {"booking_id", session.bookingId.toStdString()},
            {"refusal", session.refusal.toStdString()},
            {"refusal_ar", session.refusalArabic.toStdString()},
            {"gateway_ends", timeJson(session.gatewayEnds)},
            {"opened", timeJson(session.opened)},
            {"request", session.request}};
}

// Gives none for a record that is no object or has no id; other missing fields get a default, such
// as 0 for an amount. Marking the request as left in the file is up to the caller.
std::optional<PaymentEndpoints::Session> sessionOf(const Json &record)
{
    if (!record.is_object() || JsonFields::text(record, "id").isEmpty())
        return std::nullopt;
    PaymentEndpoints::Session session;
    session.id = JsonFields::text(record, "id");
    session.passenger = JsonFields::text(record, "passenger");
    session.amount = JsonFields::whole(record, "amount").value_or(0);
    session.roundTrip = JsonFields::truthy(record.value("round_trip", Json()));
    for (const Json &leg : record.value("legs", Json::array())) {
        if (!leg.is_object())
            continue;
        session.legs.append({JsonFields::text(leg, "subtrip_id"), JsonFields::text(leg, "trip_id"), JsonFields::text(leg, "date"),
                             textsOf(leg.value("seats", Json())), realOf(leg, "fare"), realOf(leg, "discount"),
                             realOf(leg, "paid")});
    }
    const QString status = JsonFields::text(record, "status");
    for (const auto &[value, name] : sessionStatusNames) {
        if (status == QLatin1StringView(name))
            session.status = value;
    }
    session.orderId = JsonFields::text(record, "order_id");
    session.bookingId = JsonFields::text(record, "booking_id");
    session.refusal = JsonFields::text(record, "refusal");
    session.refusalArabic = JsonFields::text(record, "refusal_ar");
    session.gatewayEnds = timeOf(record, "gateway_ends");
    session.opened = timeOf(record, "opened");
    session.request = record.value("request", Json());
    return session;
}

} // namespace

Json PaymentEndpoints::holdsJson(const QMap<QString, Hold> &holds)
{
    Json seats = Json::object();
    for (auto seat = holds.constBegin(); seat != holds.constEnd(); ++seat) {
        seats[seat.key().toStdString()] = {{"passenger", seat->passenger.toStdString()},
                                           {"expires", timeJson(seat->expires)}};
    }
    return seats;
}

// Fills the tables with the state as a whole, where stored() gives single rows. With a database it
// starts from the rows there, because ended sessions and written bookings are dropped from memory
// by written().
void PaymentEndpoints::save(StoredTables &tables) const
{
    auto &holds = tables[u"seat_holds"_s];
    for (auto trip = m_holds.constBegin(); trip != m_holds.constEnd(); ++trip)
        holds.append(StoredRecord::of(trip.key(), holdsJson(*trip)));
    auto &booked = tables[u"booked_seats"_s];
    for (auto trip = m_booked.constBegin(); trip != m_booked.constEnd(); ++trip)
        booked.append(StoredRecord::of(trip.key(), textList(*trip)));
    auto &sessions = tables[u"payment_sessions"_s];
    // Remembers where each stored session stands, so the held version, which may be newer,
    // replaces it in place and the order of the rows is kept.
    QHash<QString, qsizetype> placeOf;
    if (m_database) {
        for (StoredRecord &record : m_database->lastRows(u"payment_sessions"_s)) {
            placeOf.insert(record.id, sessions.size());
            sessions.append(std::move(record));
        }
    }
    for (const Session &session : m_sessions) {
        const auto place = placeOf.constFind(session.id);
        if (place != placeOf.constEnd())
            sessions[*place] = *stored(u"payment_sessions"_s, session.id);
        else
            sessions.append(*stored(u"payment_sessions"_s, session.id));
    }
    auto &confirmed = tables[u"confirmed_bookings"_s];
    const QList<Json> all = bookings();
    for (qsizetype i = 0; i < all.size(); ++i)
        confirmed.append(StoredRecord::of(QString::number(i), all.at(i)));
    StoredCounters::put(tables, u"payments.next_session"_s, m_next);
}

// Gives the present record of one noted row, or none when the row is gone or unknown. The ids are
// those passed to m_changes.row(): the hold key, the session's id, the booking's number or the
// counter's name.
std::optional<StoredRecord> PaymentEndpoints::stored(const QString &table, const QString &id) const
{
    if (table == u"seat_holds") {
        const auto trip = m_holds.constFind(id);
        return trip == m_holds.constEnd() ? std::nullopt : std::optional(StoredRecord::of(id, holdsJson(*trip)));
    }
    if (table == u"booked_seats") {
        const auto trip = m_booked.constFind(id);
        return trip == m_booked.constEnd() ? std::nullopt : std::optional(StoredRecord::of(id, textList(*trip)));
    }
    if (table == u"payment_sessions") {
        // The session a request changed is most often one of the last opened.
        for (auto session = m_sessions.crbegin(); session != m_sessions.crend(); ++session) {
            if (session->id != id)
                continue;
            Json record = sessionJson(*session);
            // Without this the row would be written back with a null request, and a later booking
            // would lack its stands and passengers.
            if (session->requestInFile && m_database) {
                const auto kept = m_database->row(table, id);
                const Json before = kept ? kept->json() : Json();
                record["request"] = before.is_object() ? before.value("request", Json()) : Json();
            }
            return StoredRecord::of(id, record);
        }
        return std::nullopt;
    }
    if (table == u"confirmed_bookings") {
        bool isIndex = false;
        const qsizetype index = id.toLongLong(&isIndex);
        // Row numbers run on from the database into memory: with 5 written and 2 waiting, row 4 is
        // read from the database, rows 5 and 6 are entries 0 and 1 of m_bookings, and row 7 does
        // not exist.
        if (!isIndex || index < 0 || index >= m_writtenBookings + m_bookings.size())
            return std::nullopt;
        if (index >= m_writtenBookings)
            return StoredRecord::of(id, m_bookings.at(index - m_writtenBookings));
        return m_database ? m_database->row(table, id) : std::nullopt;
    }
    if (table == QLatin1StringView(StoredCounters::table) && id == u"payments.next_session")
        return StoredRecord::of(id, m_next);
    return std::nullopt;
}

// Gives the same records as stored() for a set of ids, with none for a row that is gone. For
// sessions it fetches the requests left in the file in one call, instead of one for each session.
QHash<QString, std::optional<StoredRecord>> PaymentEndpoints::storedRows(const QString &table,
                                                                        const QSet<QString> &ids) const
{
    QHash<QString, std::optional<StoredRecord>> rows;
    if (table != u"payment_sessions") {
        for (const QString &id : ids)
            rows.insert(id, stored(table, id));
        return rows;
    }
    QHash<QString, const Session *> held;
    for (const Session &session : m_sessions) {
        if (ids.contains(session.id))
            held.insert(session.id, &session);
    }
    QStringList requestsInFile;
    for (const Session *session : std::as_const(held)) {
        if (session->requestInFile && m_database)
            requestsInFile.append(session->id);
    }
    QHash<QString, Json> requests;
    if (m_database) {
        for (const StoredRecord &kept : m_database->rowsOf(table, requestsInFile, u"request"_s)) {
            Json request = kept.json();
            requests.insert(kept.id, request.is_object() ? std::move(request) : Json());
        }
    }
    for (const QString &id : ids) {
        const Session *session = held.value(id);
        if (!session) {
            rows.insert(id, std::nullopt);
            continue;
        }
        Json record = sessionJson(*session);
        if (session->requestInFile && m_database)
            record["request"] = requests.value(id);
        rows.insert(id, StoredRecord::of(id, record));
    }
    return rows;
}

// Replaces the state with what was saved. The database, if there is one, must be set beforehand:
// it decides whether sessions and bookings come from it or from the tables.
void PaymentEndpoints::load(const StoredTables &tables)
{
    m_holds.clear();
    for (const StoredRecord &record : tables.value(u"seat_holds"_s)) {
        const Json seats = record.json();
        if (!seats.is_object())
            continue;
        auto &holds = m_holds[record.id];
        for (auto seat = seats.begin(); seat != seats.end(); ++seat)
            holds.insert(QString::fromStdString(seat.key()), {JsonFields::text(*seat, "passenger"), timeOf(*seat, "expires")});
    }
    m_booked.clear();
    for (const StoredRecord &record : tables.value(u"booked_seats"_s))
        m_booked.insert(record.id, textsOf(record.json()));
    // Drops holds that ran out while the service was down, so the clock must be set by now.
    pruneHolds();
    m_sessions.clear();
    // Only the open sessions are held (found by an index); their requests
    // stay in the file until a booking needs one.
    const QList<StoredRecord> sessions = m_database
        ? m_database->rowsWhere(u"payment_sessions"_s, u"status"_s, u"open"_s, u"request"_s)
        : tables.value(u"payment_sessions"_s);
    for (const StoredRecord &record : sessions) {
        if (auto session = sessionOf(record.json())) {
            if (m_database) {
                session->request = Json();
                session->requestInFile = true;
            }
            m_sessions.append(std::move(*session));
        }
    }
    m_bookings.clear();
    m_writtenBookings = 0;
    if (m_database) {
        // Rows are numbered from 0: a last row of 4 means 5 written bookings, and the next one is
        // row 5.
        m_writtenBookings = m_database->lastRowNumber(u"confirmed_bookings"_s) + 1;
    } else {
        for (const StoredRecord &record : tables.value(u"confirmed_bookings"_s)) {
            const Json booking = record.json();
            if (booking.is_object())
                m_bookings.append(booking);
        }
    }
    m_next = int(StoredCounters::get(tables, u"payments.next_session"_s, 0));
}

// Gives the sessions of the database with the held ones laid over them, because those may have
// changes not written yet. Sessions found just in memory come at the end.
QList<PaymentEndpoints::Session> PaymentEndpoints::sessions() const
{
    if (!m_database)
        return m_sessions;
    QList<Session> all;
    QHash<QString, qsizetype> placeOf;
    for (const StoredRecord &record : m_database->rowsWithout(u"payment_sessions"_s, u"request"_s)) {
        if (auto session = sessionOf(record.json())) {
            session->requestInFile = true;
            placeOf.insert(session->id, all.size());
            all.append(std::move(*session));
        }
    }
    for (const Session &session : m_sessions) {
        const auto place = placeOf.constFind(session.id);
        if (place != placeOf.constEnd())
            all[*place] = session;
        else
            all.append(session);
    }
    return all;
}

// Reads a session as a copy, leaving its request in the file. It gives none without a database,
// for an empty id, and for a row that is missing or unreadable.
std::optional<PaymentEndpoints::Session> PaymentEndpoints::storedSession(const QString &id) const
{
    if (!m_database || id.isEmpty())
        return std::nullopt;
    const auto kept = m_database->row(u"payment_sessions"_s, id);
    auto session = kept ? sessionOf(kept->json()) : std::nullopt;
    if (session) {
        session->request = Json();
        session->requestInFile = true;
    }
    return session;
}

// Gives a session that can be changed in place, bringing one from the file back into m_sessions
// when it is not held. The pointer is good until the list next changes, through another append or
// written(). The passenger is not checked here; callers do that themselves.
PaymentEndpoints::Session *PaymentEndpoints::heldSession(const QString &id)
{
    // The session asked for is most often one of the last opened.
    for (auto s = m_sessions.rbegin(); s != m_sessions.rend(); ++s) {
        if (s->id == id)
            return &*s;
    }
    auto kept = storedSession(id);
    if (!kept)
        return nullptr;
    m_sessions.append(std::move(*kept));
    return &m_sessions.last();
}
