/*
 * Serves fixed sample answers for trips, bookings, payments, pages and notifications. The table in
 * rows() pairs a method and path with a handler, and each handler builds its reply from constants
 * and, at most, parts of the request such as call.id. Nothing is stored: a booking, a released
 * seat or a read notification leaves later answers unchanged. Handlers that need a session test it
 * first, before looking at the body, and small builders such as trip, booking and stand keep
 * records of one kind in the same shape.
 */
#include "RequestRoadEndpoints.h"

#include "AccountEndpoints.h"
#include "AccountStore.h"

#include <QDate>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

// A token the service issued, of any passenger.
bool hasSession(const EndpointCall &call)
{
    // Only the presence of a passenger counts, so the sample tickets and notifications are the
    // same for whoever is signed in.
    return call.passenger() != nullptr;
}

// Delegates so that a missing session is refused here in the same words and shape as by the
// account endpoints.
EndpointReply needsSession()
{
    return AccountEndpoints::needsSession();
}

// Form fields of an "application/x-www-form-urlencoded" body.
QMap<QString, QString> formFields(const RecordedRequest &request)
{
    QMap<QString, QString> fields;
    QByteArray body = request.body;
    // Must run before the percent-decoding below, or a plus sent as "%2B" would be turned into a
    // space as well.
    body.replace('+', ' ');
    // Later duplicates overwrite earlier ones, so one value is left per name.
    for (const auto &[key, value] : QUrlQuery(QString::fromUtf8(body)).queryItems(QUrl::FullyDecoded))
        fields.insert(key, value);
    return fields;
}

// The ids are offset from the one number so that they differ by kind: trip 1 has trip_id "101",
// subtrip_id "501" and vehicle_id "41". Ids, fares and seat counts are strings, while
// "totalreview" and "totalbooking" are numbers; keep each type when editing, as a client may parse
// them differently.
json trip(int id, const char *company, const char *from, const char *to, const char *start, const char *end,
          const char *fare, const char *layout)
{
    return {
        {"id", std::to_string(id)},
        {"trip_id", std::to_string(100 + id)},
        {"subtrip_id", std::to_string(500 + id)},
        {"fleet_id", "3"},
        {"vehicle_id", std::to_string(40 + id)},
        {"pick_location_id", "1"},
        {"drop_location_id", "2"},
        {"pick_location", from},
        {"drop_location", to},
        {"company_id", "7"},
        {"company_name", company},
        {"layout", layout},
        {"type", "VIP"},
        {"total_seat", "40"},
        {"start_time", start},
        {"end_time", end},
        {"journey_hour", "3"},
        {"distance", "220"},
        {"adult_fair", fare},
        {"child_fair", "0"},
        {"special_fair", "0"},
        {"stoppage", "Tanta, Damanhour"},
        {"facility", "WiFi, AC"},
        {"totalreview", 12},
        {"rating", "4.5"},
        {"totalbooking", 230},
        {"seat_class_prices", json::array({{{"class_name", "Standard"}, {"fare", fare}}})},
    };
}

// The search must be a JSON object, but its contents are not read: any route or date gets the same
// two trips.
EndpointReply tripList(const EndpointCall &call)
{
    const json search = call.request.json();
    if (!search.is_object())
        return EndpointReply::failure(422, u"The search needs a JSON body."_s);
    // The two trips differ in company, time, fare and layout, which gives sorting and filtering
    // something to work on.
    return EndpointReply::success(json::array({
                                      trip(1, "Go Bus", "Cairo", "Alexandria", "8:30 AM", "11:30 AM", "250.00", "2-2"),
                                      trip(2, "Blue Bus", "Cairo", "Alexandria", "3:15 PM", "6:15 PM", "180.50", "2-1"),
                                  }),
                                  call.text(u"Trips found"_s, u"تم العثور على رحلات"_s));
}

// Built directly, not through EndpointReply::success: "success" is the string "true", not a
// boolean, and the list sits at data.offers. The null image is an example of an offer without a
// picture.
EndpointReply offers(const EndpointCall &)
{
    // The offers reply has its own envelope.
    return {200,
            {{"success", "true"},
             {"data",
              {{"offers", json::array({{{"id", "4"},
                                        {"code", "SUMMER10"},
                                        {"description", "10 % off Cairo to Alexandria"},
                                        {"offer_image", nullptr},
                                        {"travel_start_date", "2025-06-01 00:00:00"},
                                        {"booking_start_date", "2025-05-15"},
                                        {"trips", json::array({{{"from_location", "Cairo"},
                                                                {"to_location", "Alexandria"}}})}}})}}}}};
}

// One id fills both "id" and "stand_id", so the two agree in each record.
json stand(const char *id, const char *name, const char *time)
{
    return {{"id", id}, {"stand_id", id}, {"name", name}, {"time", time}};
}

// The list is the boarding points followed by the dropping points, with the same ids and times as
// the two handlers below; change them together.
EndpointReply stands(const EndpointCall &call)
{
    return EndpointReply::success(json::array({stand("11", "Ramses", "8:30 AM"), stand("12", "Abbassia", "8:50 AM"),
                                               stand("21", "Sidi Gaber", "11:30 AM")}),
                                  call.text(u"Stands"_s, u"المواقف"_s));
}

// The trip id only appears in the message, so an unknown trip gets the same points.
EndpointReply boardings(const EndpointCall &call)
{
    return EndpointReply::success(json::array({stand("11", "Ramses", "8:30 AM"), stand("12", "Abbassia", "8:50 AM")}),
                                  u"Boarding points of trip "_s + call.id);
}

EndpointReply droppings(const EndpointCall &call)
{
    return EndpointReply::success(json::array({stand("21", "Sidi Gaber", "11:30 AM")}),
                                  u"Dropping points of trip "_s + call.id);
}

// Expects call.id as "trip/date", for example "101/2025-03-09", and gives the same twelve seats
// for whatever trip and date it is asked about.
EndpointReply seatPlan(const EndpointCall &call)
{
    const QString tripId = call.id.section(u'/', 0, 0);
    // Takes everything after the first slash, so a further part such as "2025-03-09/x" fails to
    // parse. With no slash the text is empty and the date invalid, which ends in the 422 below.
    const QDate date = QDate::fromString(call.id.section(u'/', 1), u"yyyy-MM-dd"_s);
    if (tripId.isEmpty() || !date.isValid())
        return EndpointReply::failure(422, u"A trip id and a date yyyy-MM-dd are needed."_s);
    json seats = json::array();
    // Three rows of four columns give A1 to D3, in row order, to match the "2-2" layout sent
    // below.
    for (int row = 1; row <= 3; ++row) {
        for (const char *column : {"A", "B", "C", "D"}) {
            const std::string number = column + std::to_string(row);
            // Only A1 is booked, so the plan shows both a taken seat and free ones. The comparison
            // is on the character, as comparing the column pointer with "A" would compare
            // addresses.
            seats.push_back({{"id", number}, {"seatNumber", number}, {"isBooked", row == 1 && *column == 'A'},
                             {"isHold", false}, {"seatClassName", "Standard"}});
        }
    }
    return EndpointReply::success({{"trip_id", tripId.toStdString()},
                                   {"journey_date", date.toString(u"yyyy-MM-dd"_s).toStdString()},
                                   {"layout", "2-2"},
                                   {"seats", seats}},
                                  u"Seat plan"_s);
}

// The shared path of the token-only JSON endpoints: session first, then the body's shape, then the
// data the caller prepared. A request that lacks both a session and a JSON body is thus told about
// the session. The body's members are neither read nor sent back.
EndpointReply tokenJsonEcho(const EndpointCall &call, const QString &message, json data)
{
    if (!hasSession(call))
        return needsSession();
    if (!call.request.json().is_object())
        return EndpointReply::failure(422, u"The request needs a JSON body."_s);
    return EndpointReply::success(std::move(data), message);
}

// The id and payment status vary and the rest is fixed. The strings are copied into the JSON
// value, so the pointers need to live only for the call.
json booking(const char *id, const char *status)
{
    return {{"booking_id", id},
            {"trip_id", "101"},
            {"pick_location", "Cairo"},
            {"drop_location", "Alexandria"},
            {"journeydata", "2025-03-09"},
            {"totalprice", "250.00"},
            {"paidamount", "250.00"},
            {"payment_status", status},
            {"seatnumber", "B2"}};
}

// Which booking was paid is not looked at; the answer names BK-2001 each time.
EndpointReply laterPay(const EndpointCall &call)
{
    return tokenJsonEcho(call, u"Payment recorded"_s, booking("BK-2001", "paid"));
}

EndpointReply checkSeats(const EndpointCall &call)
{
    return tokenJsonEcho(call, u"Seats are available"_s, {{"available", true}});
}

// The booking id here is the one paymentSuccess confirms later, so the two sample answers fit one
// payment from start to end.
EndpointReply paymentProcess(const EndpointCall &call)
{
    return tokenJsonEcho(call, u"Booking created"_s,
                         {{"booking_id", "BK-2002"}, {"session_id", "sess_demo_1"}, {"amount", "250.00"}});
}

// Two booking ids, one for each direction, but a single amount for both.
EndpointReply roundTripProcess(const EndpointCall &call)
{
    return tokenJsonEcho(call, u"Return trip booked"_s,
                         {{"booking_id", "BK-2003"}, {"return_booking_id", "BK-2004"}, {"amount", "430.50"}});
}

EndpointReply paymentSuccess(const EndpointCall &call)
{
    return tokenJsonEcho(call, u"Payment confirmed"_s, booking("BK-2002", "paid"));
}

// Needs a session but no body, so it does not go through tokenJsonEcho. The id is only repeated in
// the message.
EndpointReply deleteHoldSeat(const EndpointCall &call)
{
    if (!hasSession(call))
        return needsSession();
    return EndpointReply::success(nullptr, u"Held seats of "_s + call.id + u" released"_s);
}

// The ids are strings, and the order of the list is not the order of the ids: 6 comes before 5.
EndpointReply payMethods(const EndpointCall &call)
{
    if (!hasSession(call))
        return needsSession();
    // The ids are the gateways' own numbers, which the pay section's tiles
    // follow (6 is Flutterwave); a method the app has no tile for has one of its own.
    return EndpointReply::success(json::array({{{"id", "1"}, {"name", "paypal"}, {"status", "1"}},
                                               {{"id", "2"}, {"name", "paystack"}, {"status", "1"}},
                                               {{"id", "3"}, {"name", "stripe"}, {"status", "1"}},
                                               {{"id", "4"}, {"name", "razorpay"}, {"status", "1"}},
                                               {{"id", "6"}, {"name", "flutterwave"}, {"status", "1"}},
                                               {{"id", "5"}, {"name", "card"}, {"status", "1"}}}),
                                  call.text(u"Payment methods"_s, u"طرق الدفع"_s));
}

// Sample gateway records. Every key here is made up and marked FAKE: none
// is a real credential of any gateway.
json payMethodRecord(const std::string &name)
{
    // The gateway's name is part of each made-up value, so a key that turns up in the wrong place
    // can be traced to its record.
    const std::string tag = "FAKE_" + name + "_0000";
    // Member names differ from gateway to gateway, including the spellings "secrate_key" and
    // "secrate_id"; they are what a client reads, so correcting one here would hide the value from
    // it.
    if (name == "stripe")
        return {{"private_key", "pk_test_" + tag}, {"secrate_key", "sk_test_" + tag}, {"environment", "sandbox"}};
    if (name == "paypal")
        return {{"client_id", "client_" + tag}, {"secrate_id", "secret_" + tag}, {"email", "merchant@example.com"},
                {"environment", "sandbox"}};
    if (name == "paystack")
        return {{"public_key", "pk_test_" + tag}, {"secret_key", "sk_test_" + tag}, {"environment", "sandbox"}};
    // The name is "razor", as in the path, while the list in payMethods says "razorpay"; a row
    // passing the longer name would fall through to the last record.
    if (name == "razor")
        return {{"secrate_key", "rzp_test_" + tag}, {"environment", "sandbox"}};
    // Reached by "flutterwave" and by any name not matched above, so a new gateway needs its own
    // branch.
    return {{"public_key", "FLWPUBK_TEST-" + tag}, {"secret_key", "FLWSECK_TEST-" + tag},
            {"merchantid", "merchant_" + tag}, {"environment", "sandbox"}};
}

// The name picks the record and is also the reply's message. The rows below supply it through
// small lambdas, because a table handler receives only the call.
EndpointReply payMethod(const EndpointCall &call, const char *name)
{
    if (!hasSession(call))
        return needsSession();
    return EndpointReply::success(payMethodRecord(name), QString::fromLatin1(name));
}

// One paid and one unpaid booking, so that both states can be shown.
EndpointReply tickets(const EndpointCall &call)
{
    if (!hasSession(call))
        return needsSession();
    return EndpointReply::success(json::array({booking("BK-1001", "paid"), booking("BK-1002", "unpaid")}),
                                  u"Tickets"_s);
}

EndpointReply ticketDetails(const EndpointCall &call)
{
    if (!hasSession(call))
        return needsSession();
    // The id asked for is echoed into the record, so each id seems to exist and be paid. The
    // temporary string behind c_str() lasts until the end of this statement, by when the JSON has
    // its own copy.
    return EndpointReply::success(booking(call.id.toStdString().c_str(), "paid"), u"Ticket details"_s);
}

// Creates no account: it wants only an "email" member, of whatever JSON type, and returns it
// unchanged.
EndpointReply signup(const EndpointCall &call)
{
    const json body = call.request.json();
    // The test for the key is needed before body["email"] below, since the const operator[] of the
    // JSON library requires the key to exist.
    if (!body.is_object() || !body.contains("email"))
        return EndpointReply::failure(422, u"The email field is required."_s);
    // Built by hand for the status 201, around the ordinary success envelope.
    return {201, ServiceEnvelope::success({{"user_id", "59"}, {"email", body["email"]}}, u"Registered"_s)};
}

EndpointReply userLanguage(const EndpointCall &call)
{
    return tokenJsonEcho(call, u"Language updated"_s, nullptr);
}

// One form handler for several rows, each naming the single field it insists on. A wrong content
// type gives 415 before the body is decoded, and a missing or empty field gives 422; other fields
// are ignored.
EndpointReply formEndpoint(const EndpointCall &call, const QString &required, const QString &message)
{
    // A prefix match, so a charset after the type is accepted.
    if (!call.request.header("Content-Type").startsWith("application/x-www-form-urlencoded"))
        return EndpointReply::failure(415, u"Form fields expected."_s);
    if (formFields(call.request).value(required).isEmpty())
        return EndpointReply::failure(422, u"The "_s + required + u" field is required."_s);
    return EndpointReply::success(nullptr, message);
}

EndpointReply review(const EndpointCall &call)
{
    return EndpointReply::success(json::array({{{"id", "1"},
                                                {"rating", "5"},
                                                {"comment", "Clean bus, on time."},
                                                {"name", "Mona"},
                                                {"created_at", "2025-01-11 10:00:00"}}}),
                                  u"Reviews of "_s + call.id);
}

// The title is also the message. It is read as UTF-8 in the JSON and as Latin-1 for the message,
// so keep it to ASCII or the two will differ.
EndpointReply page(const char *title, const char *html)
{
    return EndpointReply::success(json::array({{{"id", "1"}, {"title", title}, {"description", html}}}),
                                  QString::fromLatin1(title));
}

EndpointReply companies(const EndpointCall &call)
{
    return EndpointReply::success(json::array({{{"id", "7"}, {"name", "Go Bus"}}, {{"id", "8"}, {"name", "Blue Bus"}}}),
                                  call.text(u"Companies"_s, u"الشركات"_s));
}

// "unread_count" is written by hand and has to match the number of entries with "is_read" false.
EndpointReply notifications(const EndpointCall &call)
{
    if (!hasSession(call))
        return needsSession();
    return EndpointReply::success({{"unread_count", 1},
                                   {"notifications", json::array({{{"id", "9"},
                                                                   {"title", "Trip reminder"},
                                                                   {"body", "Your bus leaves tomorrow at 8:30 AM"},
                                                                   {"is_read", false}}})}},
                                  u"Notifications"_s);
}

// Changes nothing that notifications() reads, so the next list still has its unread entry.
EndpointReply markAllRead(const EndpointCall &call)
{
    if (!hasSession(call))
        return needsSession();
    return EndpointReply::success(nullptr, u"All notifications marked read"_s);
}

// The card processor's answer shape, not the booking service's envelope.
} // namespace

// The table is built on the first call and then shared, so the returned reference stays valid for
// the rest of the run. Handlers of paths ending in "/" read call.id, except the one of
// "notifications/user/", which ignores it. Sign-up and the two recovery paths are also listed in
// RegistrationEndpoints, where they work on the account store; the versions here only check the
// input's form.
const QList<Endpoint> &RequestRoadEndpoints::rows()
{
    static const QList<Endpoint> table = {
        {u"GET"_s, u"company"_s, &companies},
        {u"POST"_s, u"triplist"_s, &tripList},
        {u"GET"_s, u"offers"_s, &offers},
        {u"GET"_s, u"stands"_s, &stands},
        {u"GET"_s, u"triplist/boardings/"_s, &boardings},
        {u"GET"_s, u"triplist/droppings/"_s, &droppings},
        {u"GET"_s, u"tickets/seatnew/"_s, &seatPlan},
        {u"POST"_s, u"tickets/laterpay"_s, &laterPay},
        {u"POST"_s, u"tickets/checkseats/client"_s, &checkSeats},
        {u"POST"_s, u"tickets/payment-process"_s, &paymentProcess},
        {u"POST"_s, u"tickets/round-trip-payment-process"_s, &roundTripProcess},
        {u"POST"_s, u"tickets/payment-sucess-static"_s, &paymentSuccess},
        {u"POST"_s, u"tickets/deleteHoldSeat/"_s, &deleteHoldSeat},
        {u"GET"_s, u"tickets/bookingid/"_s, &ticketDetails},
        {u"GET"_s, u"paymethods"_s, &payMethods},
        {u"GET"_s, u"paymethods/stripe"_s, [](const EndpointCall &c) { return payMethod(c, "stripe"); }},
        {u"GET"_s, u"paymethods/paypal"_s, [](const EndpointCall &c) { return payMethod(c, "paypal"); }},
        {u"GET"_s, u"paymethods/paystack"_s, [](const EndpointCall &c) { return payMethod(c, "paystack"); }},
        {u"GET"_s, u"paymethods/razor"_s, [](const EndpointCall &c) { return payMethod(c, "razor"); }},
        {u"GET"_s, u"paymethods/flutterwave"_s, [](const EndpointCall &c) { return payMethod(c, "flutterwave"); }},
        {u"GET"_s, u"passangers/tickets"_s, &tickets},
        {u"POST"_s, u"passangers/signup"_s, &signup},
        {u"POST"_s, u"passangers/user/language"_s, &userLanguage},
        {u"POST"_s, u"website/emails/check/email/pass"_s,
         [](const EndpointCall &c) { return formEndpoint(c, u"email"_s, u"Recovery code sent"_s); }},
        {u"POST"_s, u"website/emails/reset/pass"_s,
         [](const EndpointCall &c) { return formEndpoint(c, u"recovery_code"_s, u"Password reset"_s); }},
        {u"POST"_s, u"inquiries/create"_s,
         [](const EndpointCall &c) { return formEndpoint(c, u"email"_s, u"Thank you, we will contact you soon"_s); }},
        {u"GET"_s, u"ratings/getall/review/"_s, &review},
        {u"GET"_s, u"pages/aboutpage"_s, [](const EndpointCall &) { return page("About us", "<p>Intercity buses across Egypt.</p>"); }},
        {u"GET"_s, u"pages/privacypage"_s, [](const EndpointCall &) { return page("Privacy policy", "<p>We keep only what a booking needs.</p>"); }},
        {u"GET"_s, u"pages/cookepage"_s, [](const EndpointCall &) { return page("Cookies", "<p>Session cookies only.</p>"); }},
        {u"GET"_s, u"pages/termspage"_s, [](const EndpointCall &) { return page("Terms", "<p>Tickets are personal.</p>"); }},
        {u"GET"_s, u"pages/faqpage"_s, [](const EndpointCall &) { return page("FAQ", "<p>How do I cancel?</p>"); }},
        {u"GET"_s, u"pages/question"_s, [](const EndpointCall &) { return page("Questions", "<p>Cancel from the booking details.</p>"); }},
        {u"GET"_s, u"notifications/user/"_s, &notifications},
        {u"POST"_s, u"notifications/mark-all-read"_s, &markAllRead},
    };
    return table;
}
