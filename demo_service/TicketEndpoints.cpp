/*
 * Answers a passenger's ticket requests out of the booking store: the list, the details, the fee
 * preview and the cancellation. Each handler first resolves the passenger from the call and passes
 * that user id to the store, so lookups are made on that passenger's behalf. Bookings come back as
 * JSON copies, which are then dressed for the reply with a summary of the other leg, Arabic names
 * and the service's own origin in place of a placeholder. The rules on what may be cancelled come
 * from the store; here its reason codes become status codes and messages.
 */
#include "TicketEndpoints.h"

#include "AccountStore.h"
#include "BookingEndpoints.h"
#include "BookingStore.h"
#include "EndpointTable.h"
#include "MultipartForm.h"
#include "SampleData.h"

#include <QHash>
#include <QStringList>
#include <QUrlQuery>

#include <map>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// The user id of the passenger the request's bearer token belongs to: the
// standing sample session or any token a sign-in issued.
std::optional<QString> passengerOf(const EndpointCall &call)
{
    if (const DemoAccount *account = call.passenger())
        return account->userId;
    return std::nullopt;
}

EndpointReply needsSession()
{
    return EndpointReply::failure(401, u"Unauthenticated."_s);
}

QString bookingIdOf(const Json &booking)
{
    // The object check comes first because value() throws on any other JSON type. A missing or
    // non-text id gives an empty string, which callers must not take for a real id.
    const Json id = booking.is_object() ? booking.value("booking_id", Json()) : Json();
    return id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString();
}

BookingStore &store(const EndpointCall &call)
{
    // A call without a booking store of its own falls back to the shared one.
    return call.bookings ? *call.bookings : BookingStore::shared();
}

// Walks arrays and objects to any depth and rewrites text values in place, so one call on the
// outermost value covers everything nested in it. Object keys are left as they are.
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

// Changes the seats in place; a class without an entry in `names` keeps its text, and elements of
// another shape are skipped.
void nameSeatClassesIn(Json &seats, const std::map<std::string, std::string> &names)
{
    for (Json &seat : seats) {
        if (!seat.is_object() || !seat.contains("seatclass") || !seat["seatclass"].is_string())
            continue;
        const auto found = names.find(seat["seatclass"].get<std::string>());
        if (found != names.end())
            seat["seatclass"] = found->second;
    }
}

// The Arabic name of the sample entry whose "id" is the booking's `idKey`,
// in place of the booking's `nameKey` when that is still the entry's English
// name.
void nameInArabic(Json &booking, const char *nameKey, const char *idKey, const Json &entries)
{
    if (!booking.contains(nameKey) || !booking[nameKey].is_string() || !entries.is_array())
        return;
    // Ids may be text or whole numbers, so both are compared as text: 12 and "12" match. Any other
    // type becomes an empty string.
    const auto idText = [](const Json &value) {
        return value.is_string() ? value.get<std::string>()
                                 : value.is_number_integer() ? std::to_string(value.get<qint64>()) : std::string();
    };
    const std::string id = idText(booking.value(idKey, Json()));
    for (const Json &entry : entries) {
        // The empty check matters: without it a booking lacking an id would match the first entry
        // that lacks one too.
        if (id.empty() || !entry.is_object() || idText(entry.value("id", Json())) != id)
            continue;
        const Json arabic = entry.value("name_ar", Json());
        if (arabic.is_string() && entry.value("name", Json()) == booking[nameKey])
            booking[nameKey] = arabic;
        // The first entry with the id settles it, whether or not the name was replaced.
        return;
    }
}

// A booking keeps its names as the sample data writes them in English; a
// passenger who reads Arabic is shown its places, operator and seat
// classes in Arabic.
void inArabic(Json &booking, const EndpointCall &call)
{
    static const std::map<std::string, std::string> arabicNames = {
        {"Economy", "اقتصادية"}, {"Economy class", "الدرجة الاقتصادية"}, {"Business", "درجة الأعمال"},
        {"VIP", "كبار الزوار"},  {"Sleeper", "مقاعد النوم"},           {"Standard", "عادية"},
    };
    // For other languages the booking stays untouched, so callers can call this without checking
    // the language.
    if (call.language() != u"ar" || !booking.is_object())
        return;
    for (const char *key : {"seatwithClass", "seat_class"}) {
        if (booking.contains(key) && booking[key].is_array())
            nameSeatClassesIn(booking[key], arabicNames);
    }
    // The bus's facilities, as the sample trips list them.
    static const std::map<std::string, std::string> facilities = {
        {"AC", "تكييف"},   {"WiFi", "واي فاي"}, {"USB charging", "شحن USB"},
        {"Toilet", "دورة مياه"}, {"Snacks", "وجبات خفيفة"}, {"Blankets", "بطانيات"},
    };
    if (booking.contains("facility") && booking["facility"].is_string()) {
        QStringList named;
        // For example "AC, WiFi, TV" is split into three, each trimmed before the lookup. The
        // first two are translated, TV has no entry and stays, and the parts are joined again with
        // the Arabic comma.
        for (const QString &part : QString::fromStdString(booking["facility"].get<std::string>()).split(u',')) {
            const auto it = facilities.find(part.trimmed().toStdString());
            named << (it == facilities.end() ? part.trimmed() : QString::fromStdString(it->second));
        }
        booking["facility"] = named.join(u"، "_s).toStdString();
    }
    const Json &places = SampleData::json(u"locations.json"_s);
    nameInArabic(booking, "pick_location_name", "pick_location_id", places);
    nameInArabic(booking, "drop_location_name", "drop_location_id", places);
    const Json &stands = SampleData::json(u"stands.json"_s);
    nameInArabic(booking, "pick_stand_name", "pick_stand_id", stands);
    nameInArabic(booking, "drop_stand_name", "drop_stand_id", stands);
    // A booking is matched to its operator's Arabic name through the sample trip it was made on.
    // When no such trip is found, `trip` is not an object and the name stays.
    const Json subtrip = booking.value("subtrip_id", Json());
    const Json trip = subtrip.is_string() ? BookingEndpoints::sampleTrip(QString::fromStdString(subtrip.get<std::string>()))
                                          : Json();
    const Json company = trip.is_object() ? trip.value("company_name_ar", Json()) : Json();
    // Replaced only while it still equals the trip's English name, the same rule nameInArabic
    // follows.
    if (company.is_string() && booking.contains("company_name")
        && booking["company_name"] == trip.value("company_name", Json()))
        booking["company_name"] = company;
}

QUrlQuery queryOf(const EndpointCall &call)
{
    // Takes everything after the first question mark; a path without one gives an empty query, so
    // each value read from it is empty.
    return QUrlQuery(call.request.path.section(u'?', 1));
}

QString refusalText(const EndpointCall &call, const QString &reason)
{
    if (reason == u"journey_passed")
        return call.text(u"This journey has already departed."_s, u"لقد غادرت هذه الرحلة بالفعل."_s);
    if (reason == u"too_close_to_departure")
        return call.text(u"Tickets can no longer be cancelled within 3 hours of departure."_s,
                         u"لا يمكن إلغاء التذاكر قبل أقل من 3 ساعات من المغادرة."_s);
    if (reason == u"already_cancelled")
        return u"This ticket is already cancelled."_s;
    if (reason == u"not_passenger_online_booking")
        return call.text(u"Tickets sold at a counter are cancelled at the counter."_s,
                         u"تلغى التذاكر المباعة في الشباك من الشباك."_s);
    // Also reached with an empty reason, which the handlers pass when a lookup found nothing.
    return call.text(u"Booking not found."_s, u"الحجز غير موجود."_s);
}

} // namespace

// Builds the list in store order. The index by booking id lets each leg find its partner without
// another store call, which matters because every ticket may have one.
EndpointReply TicketEndpoints::ticketList(const EndpointCall &call)
{
    const auto passenger = passengerOf(call);
    if (!passenger)
        return needsSession();
    const bool withPreview = queryOf(call).queryItemValue(u"include_cancellation_preview"_s) == u"1";
    const QList<Json> bookings = store(call).forPassenger(*passenger);
    // Each leg of a return trip is in the same list: found there, not asked for again.
    QHash<QString, qsizetype> byId;
    for (qsizetype i = 0; i < bookings.size(); ++i)
        byId.insert(bookingIdOf(bookings.at(i)), i);
    Json tickets = Json::array();
    // Iterates over copies, so `bookings` keeps the untranslated records and a partner looks the
    // same whether it comes earlier or later in the list.
    for (Json booking : bookings) {
        // Worked out on the record as the store returned it, before names are translated or
        // another leg is added.
        if (withPreview)
            booking["cancellation_preview"] = BookingStore::previewJson(store(call).preview(booking));
        const QString otherId = BookingStore::otherLegId(booking);
        // Bookings without a text id share the empty key in the index, so an empty `otherId` must
        // not be looked up. A booking that names itself as its other leg gets no summary.
        if (const auto found = byId.constFind(otherId);
            !otherId.isEmpty() && found != byId.constEnd() && otherId != bookingIdOf(booking)) {
            // Translated on a copy before the summary is taken, so the summary is drawn from the
            // names in the passenger's language.
            Json other = bookings.at(*found);
            inArabic(other, call);
            booking["other_leg"] = BookingStore::legSummary(other);
        }
        inArabic(booking, call);
        tickets.push_back(std::move(booking));
    }
    // Done once at the end so that the placeholders inside the nested legs are replaced as well.
    fillInOrigin(tickets, call.origin);
    return EndpointReply::success(std::move(tickets), call.text(u"Tickets"_s, u"التذاكر"_s));
}

// Only asks the store what a cancellation would cost. A ticket that cannot be cancelled answers
// 422, yet still carries the preview in "data", so the client can show the figures beside the
// reason.
EndpointReply TicketEndpoints::cancelPreview(const EndpointCall &call)
{
    const auto passenger = passengerOf(call);
    if (!passenger)
        return needsSession();
    const QUrlQuery query = queryOf(call);
    const QString bookingId = query.queryItemValue(u"booking_id"_s, QUrl::FullyDecoded);
    const QString ticketId = query.queryItemValue(u"ticket_id"_s, QUrl::FullyDecoded);
    const auto booking = store(call).find(*passenger, bookingId, ticketId);
    if (!booking)
        return EndpointReply::failure(404, refusalText(call, {}));
    const BookingStore::Preview preview = store(call).preview(*booking);
    Json data = BookingStore::previewJson(preview);
    if (!preview.canCancel)
        return {422, {{"status", "failed"}, {"response", 422}, {"message", refusalText(call, preview.reason).toStdString()},
                      {"data", data}}};
    return EndpointReply::success(std::move(data), u"Cancellation fee preview"_s);
}

// Reads the form, then leaves both the decision and the change to the store in a single call. The
// preview that comes back tells what happened, and its reason picks the status code.
EndpointReply TicketEndpoints::cancel(const EndpointCall &call)
{
    const auto passenger = passengerOf(call);
    if (!passenger)
        return needsSession();
    const auto form = MultipartForm::parse(call.request.header("Content-Type"), call.request.body);
    if (!form)
        return EndpointReply::failure(422, u"The booking_id and ticket_id fields are required."_s);
    // An absent part and a blank one both read as empty text. Only the booking id is required to
    // be filled here; the ticket id and detail go to the store even when empty.
    const auto value = [&form](const QString &name) {
        const auto *part = form->part(name);
        return part ? QString::fromUtf8(part->data).trimmed() : QString();
    };
    const QString bookingId = value(u"booking_id"_s);
    if (bookingId.isEmpty())
        return EndpointReply::failure(422, u"The booking_id field is required."_s);
    const BookingStore::Preview done =
        store(call).cancel(*passenger, bookingId, value(u"ticket_id"_s), value(u"detail"_s));
    // Checked ahead of the general refusal, which would otherwise answer 422 for a booking that
    // does not exist.
    if (done.reason == u"not_found")
        return EndpointReply::failure(404, refusalText(call, done.reason));
    if (!done.canCancel) {
        return {422, {{"status", "failed"}, {"response", 422}, {"message", refusalText(call, done.reason).toStdString()},
                      {"data", {{"reason", done.reason.toStdString()}}}}};
    }
    return EndpointReply::success({{"cancel_fee", BookingStore::amountText(done.cancelFee).toStdString()},
                                   {"refund_amount", BookingStore::amountText(done.refundAmount).toStdString()},
                                   {"refund_status", done.refundStatus.toStdString()}},
                                  call.text(u"Ticket cancelled"_s, u"تم إلغاء التذكرة"_s));
}

// Finds the booking by the id in the request path. Unlike the list, it asks the store for the
// other leg, since only one booking is at hand.
EndpointReply TicketEndpoints::ticketDetails(const EndpointCall &call)
{
    const auto passenger = passengerOf(call);
    if (!passenger)
        return needsSession();
    auto booking = store(call).find(*passenger, call.id);
    if (!booking)
        return EndpointReply::failure(404, refusalText(call, {}));
    if (auto other = store(call).otherLegOf(*passenger, *booking)) {
        inArabic(*other, call);
        (*booking)["other_leg"] = BookingStore::legSummary(*other);
    }
    // Must follow the adding of "other_leg", so that placeholders in the summary are replaced too.
    fillInOrigin(*booking, call.origin);
    inArabic(*booking, call);
    return EndpointReply::success(*booking, call.text(u"Ticket details"_s, u"تفاصيل التذكرة"_s));
}

// The two list rows share one handler, which reads the preview flag from the path itself. The rows
// ending in a slash cover a family of paths, so their lambdas pick the action by `id` and answer
// 404 for any other word.
const QList<Endpoint> &TicketEndpoints::rows()
{
    static const QList<Endpoint> table = {
        {u"GET"_s, u"passangers/tickets"_s, &ticketList},
        {u"GET"_s, u"passangers/tickets?include_cancellation_preview=1"_s, &ticketList},
        {u"GET"_s, u"passangers/tickets/"_s,
         [](const EndpointCall &c) {
             return c.id == u"cancel-preview" ? cancelPreview(c)
                                               : EndpointReply::failure(404, u"No ticket request "_s + c.id + u"."_s);
         }},
        {u"POST"_s, u"passangers/tickets/"_s,
         [](const EndpointCall &c) {
             return c.id == u"cancel" ? cancel(c)
                                       : EndpointReply::failure(404, u"No ticket request "_s + c.id + u"."_s);
         }},
        {u"GET"_s, u"tickets/bookingid/"_s, &ticketDetails},
    };
    return table;
}
