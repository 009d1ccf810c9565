// Every service call of the repository, and every call of the passenger's
// tickets client, against every kind of bad reply, over real HTTP: an HTML
// error page, an empty body, a body cut short, an envelope of the wrong
// types, status 500 with a JSON refusal, a dropped connection and no answer
// at all. Each ends in something the caller can show the passenger, and the
// same call answers normally right after.

#include "../request_road/RequestRoadFixture.h"

#include "BookingStore.h"
#include "FakeCardGateway.h"
#include "FakeCardProcessor.h"
#include "PaymentEndpoints.h"
#include "AccountStore.h"
#include "ServiceEnvelope.h"

#include "common/ApiResponseException.h"
#include "common/CtmStrings.h"
#include "common/RestApiStatus.h"
#include "models/PayLaterModel.h"
#include "services/PassengerTicketsApi.h"
#include "repository/TransportException.h"

#include <QDate>
#include <QFile>

#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using RequestRoad::Op;

Q_DECLARE_METATYPE(RequestRoad::Op)

namespace {

// What counts as the service having said yes.
enum class Success { Envelope, Offers, Companies, SeatPlan, PaymentIntent };

// The tests expect three groups. Dropped and NoAnswer end as a transport error; Html, Empty and
// Truncated arrive but cannot be decoded; WrongTypes and ServerErrorJson decode as JSON and must
// then be recognised as a refusal.
enum class Bad { Html, Empty, Truncated, WrongTypes, ServerErrorJson, Dropped, NoAnswer };

// One repository call with what is needed to script its reply and to judge its answer. The success
// kind stands last and has a default, so entries with the usual envelope leave it out.
struct Call
{
    const char *name;
    Op op;
    QString method;
    QStringList paths; // every address the call may ask, relative to the API base
    Success success = Success::Envelope;
};

// Judges a decoded reply by the shape its endpoint uses for a yes. Missing keys are read as null,
// which equals none of the expected values, so an incomplete reply counts as a no instead of
// throwing.
bool saidYes(Success kind, const Json &reply)
{
    // value() throws on JSON that is not an object, so arrays, strings and null are turned away
    // first.
    if (!reply.is_object())
        return false;
    switch (kind) {
    case Success::Envelope:
        return RestApiStatus::isSuccessEnvelope(reply);
    case Success::Offers:
        // The flag is the text "true"; a JSON boolean true would not match.
        return reply.value("success", Json()) == "true" && reply.contains("data");
    case Success::Companies:
    case Success::SeatPlan: {
        // These two carry their answer beside the envelope, not in "data".
        const char *answer = kind == Success::Companies ? "companyList" : "seatlayout";
        // The comparison respects types: the number 200 matches, the text "200" of the wrong-types
        // reply does not.
        return reply.value("status", Json()) == "success" && reply.value("response", Json()) == 200
            && reply.contains(answer);
    }
    // The card processor's reply has no envelope, so the presence of the client secret is the sign
    // of success.
    case Success::PaymentIntent:
        return reply.contains("client_secret");
    }
    return false;
}

// Makes the scripted reply for one kind of failure. The status codes chosen here turn up again in
// the messages the tests expect, such as "HTTP 502" for the HTML page, so the two must be changed
// together.
ScriptedReply scripted(Bad bad)
{
    // Used for the truncated reply, so that the cut body starts out as a valid success.
    const Json goodEnvelope = ServiceEnvelope::success(Json::array({{{"id", "1"}, {"name", "Cairo"}}}), u"ok"_s);
    switch (bad) {
    case Bad::Html:
        return ScriptedReply::html(502);
    case Bad::Empty:
        return ScriptedReply::empty(200);
    case Bad::Truncated:
        return ScriptedReply::truncated(200, goodEnvelope);
    case Bad::WrongTypes:
        // Valid JSON with HTTP 200 in which each field has an unexpected type: a boolean status,
        // the response code as text, text where data belongs and a number as message. Neither the
        // status line nor the parser can reject it, so the check of the envelope has to.
        return ScriptedReply::json(200, {{"status", true}, {"response", "200"}, {"data", "none"}, {"message", 404}});
    case Bad::ServerErrorJson:
        // The 500 goes out as the HTTP status and is also given to the envelope, with a message
        // meant to reach the passenger.
        return ScriptedReply::json(500, ServiceEnvelope::failure(500, u"Internal server error"_s));
    case Bad::Dropped:
        return ScriptedReply::dropped();
    case Bad::NoAnswer:
        return ScriptedReply::silent();
    }
    return {};
}

// The text expected for a lost connection, put together from the app's own strings so that the
// comparison does not depend on their wording.
QString noInternet()
{
    return CtmStrings::keyNoInternet() + u". "_s + CtmStrings::keyCheckInternet();
}

// How a call of the tickets client ended: its answer, or the text the
// passenger is shown and whether the connection failed.
struct TicketOutcome
{
    // When ok is true the other two fields keep their empty values; transport and text describe a
    // failure.
    bool ok = false;
    bool transport = false;
    QString text;
};

using TicketOp = std::function<void(QObject *, std::function<void(TicketOutcome)>)>;

// The tickets client's counterpart of Call. Its functions return different result types, so each
// operation converts its own result to a TicketOutcome and the test can treat them alike.
struct TicketCall
{
    const char *name;
    TicketOp op;
    QString method;
    QStringList paths; // patterns of the service's endpoint table
};

// Reduces a result of whatever type to the three things the test looks at; the value itself is
// dropped.
template<typename T>
TicketOutcome outcomeOf(const Result<T> &result)
{
    if (result)
        return {true, false, {}};
    // The template keyword is required because the type of result depends on T. An error counts as
    // a connection failure exactly when it holds a TransportException.
    return {false, result.template errorAs<TransportException>().has_value(),
            RestApiStatus::friendlyError(result.error())};
}

// Runs one operation and keeps the event loop turning until it calls back. An empty optional means
// no callback came within 10 seconds, which is well beyond the 300 ms transfer timeout of the
// no-answer rows, so a timed-out request still shows up as an outcome.
std::optional<TicketOutcome> awaitTicket(const TicketOp &op)
{
    QObject context;
    std::optional<TicketOutcome> got;
    op(&context, [&got](TicketOutcome outcome) { got = std::move(outcome); });
    (void)QTest::qWaitFor([&got] { return got.has_value(); }, 10000);
    return got;
}

// Rows store a position in this list and the test builds the list again to look it up, so the
// order has to be the same on each call.
QList<TicketCall> ticketCalls()
{
    using Api = PassengerTicketsApi;
    // The ticket list names two addresses because the bad reply must be in place at both;
    // otherwise a good answer from the second could hide the failure. The preview and the
    // cancellation use different bookings, BK-1001 and BK-1002.
    return {
        {"ticket list",
         [](QObject *c, std::function<void(TicketOutcome)> done) {
             Api::fetchPassengerTickets(c, [done](Result<Api::Tickets> r) {
                 // An answer without the sample tickets is no answer.
                 done(r && r->empty() ? TicketOutcome{false, false, u"no tickets"_s} : outcomeOf(r));
             });
         },
         u"GET"_s, {u"passangers/tickets?include_cancellation_preview=1"_s, u"passangers/tickets"_s}},
        {"cancellation preview",
         [](QObject *c, std::function<void(TicketOutcome)> done) {
             Api::fetchTicketCancelPreview(u"BK-1001"_s, u"1001"_s, c,
                                           [done](Result<TicketCancelPreviewData> r) { done(outcomeOf(r)); });
         },
         u"GET"_s, {u"passangers/tickets/"_s}},
        {"cancellation",
         [](QObject *c, std::function<void(TicketOutcome)> done) {
             Api::cancelPassengerTicket(u"BK-1002"_s, u"plans changed"_s, u"1002"_s, c,
                                        [done](Result<TicketCancelResultData> r) { done(outcomeOf(r)); });
         },
         u"POST"_s, {u"passangers/tickets/"_s}},
    };
}

// A row for each of the calls with each kind of bad reply.
template<typename Calls>
void addBadReplyRows(const Calls &all)
{
    // Both columns are plain integers, the position in the list and the enum value, so no type has
    // to be registered with Qt's meta-type system.
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("bad");
    const QList<QPair<Bad, const char *>> kinds = {
        {Bad::Html, "HTML page"},           {Bad::Empty, "empty"},     {Bad::Truncated, "truncated"},
        {Bad::WrongTypes, "wrong types"},   {Bad::ServerErrorJson, "500 with JSON"},
        {Bad::Dropped, "dropped"},          {Bad::NoAnswer, "no answer"},
    };
    // Makes the cross product of calls and kinds. The three ticket calls give 3 x 7 = 21 rows; the
    // first is "ticket list / HTML page" with the values 0 and 0.
    for (int i = 0; i < all.size(); ++i) {
        for (const auto &[bad, label] : kinds)
            QTest::addRow("%s / %s", all[i].name, label) << i << int(bad);
    }
}

} // namespace

// Both tests follow one path: script the bad reply at each address of the call, run the call,
// check how it ended, then clear the script and run the same call again for a good answer. The
// service is started once and shared by all rows, so state that a call uses up is either restored
// between rows or created anew by the call itself.
class TestBadReplies : public QObject
{
    Q_OBJECT

    RequestRoad::Environment env;
    // Raised once per row and not set back, so the accounts' clock moves ahead by a whole day from
    // one row to the next and hourly limits start afresh.
    int rowDays = 0;
    QString imagePath;
    QString tripDate;
    // A payment the service has confirmed: confirming it again answers yes.
    Json confirmed;
    // A card payment the service's card processor took for the unpaid sample
    // booking: reporting it (again) answers yes.
    QString paidIntent;

    // Takes a card payment in two steps, as an app would: the secret key creates the intent, then
    // the publishable key confirms it with the client secret and a card that pays. Returns the
    // intent's id.
    QString cardProcessorPayment()
    {
        auto &processor = env.service.cardProcessor();
        // The amount is in the currency's smallest unit: 30000 is 300.00 EGP, the sum the
        // payLaterBookingRep entry below reports for BK-1003.
        const auto created = processor.handle({u"POST"_s, u"/stripe/v1/payment_intents"_s,
                                               {{"Authorization", "Bearer sk_test_bad_replies"}},
                                               "amount=30000&currency=egp"});
        // Parsing is told not to throw, so a malformed body gives a discarded value.
        const Json intent = created ? Json::parse(created->body.toStdString(), nullptr, false) : Json();
        const QString id = QString::fromStdString(intent.value("id", std::string()));
        const QString secret = QString::fromStdString(intent.value("client_secret", std::string()));
        processor.handle({u"POST"_s, u"/stripe/v1/payment_intents/"_s + id + u"/confirm"_s,
                          {{"Authorization", "Bearer pk_test_bad_replies"}},
                          "client_secret=" + secret.toUtf8() + "&card[number]=" + FakeCardProcessor::payingCard
                              + "&card[exp]=12/34&card[cvc]=123"});
        // The outcome of the confirmation is not looked at here; initTestCase() checks it through
        // the processor's count of succeeded payments.
        return id;
    }

    // A request answered by the service's paying side or its gateway in
    // process, for setting up state the calls below rely on.
    Json direct(const QString &path, const Json &body)
    {
        // A leading slash marks a gateway address, which takes Basic credentials; other paths
        // belong to the service's own API and carry the demo passenger's bearer token.
        const QByteArray auth = path.startsWith(u'/') ? "Basic " + (QByteArray(FakeCardGateway::samplePublicKey) + ':' + FakeCardGateway::samplePassword).toBase64()
                                                       : "Bearer " + QByteArray(RequestRoadEndpoints::demoToken);
        const RecordedRequest request{u"POST"_s, path, {{"Authorization", auth}, {"Content-Type", "application/json"}},
                                      QByteArray::fromStdString(body.dump())};
        // The same slash decides who answers. The gateway replies with bytes that have to be
        // parsed, while the paying side already holds JSON. If neither gives a reply, the result
        // is null.
        if (path.startsWith(u'/')) {
            const auto reply = env.service.gateway().answer(request);
            return reply ? Json::parse(reply->body.toStdString(), nullptr, false) : Json();
        }
        const auto reply = env.service.payments().answer(request);
        return reply ? reply->body : Json();
    }

    // Pays for one seat from start to finish and returns the confirmation body, so that the
    // paymentSuccessAPI row can send it again. The steps build on one another: the session id
    // gives the order reference, the order gives the gateway session, and the card is charged and
    // authenticated in that session before the service is told.
    Json confirmedPayment()
    {
        // Seat 7 of trip 502 is left alone by the calls below, which take seats 5 and 6 there, so
        // this booking does not block them.
        const Json session = direct(u"tickets/payment-process"_s,
                                    {{"subtrip_id", "502"}, {"seatnumbers", "7"}, {"totalseat", 1},
                                     {"journeyDate", tripDate.toStdString()}, {"grandtotal", 215}});
        const std::string id = session["data"]["sessionId"].value("id", std::string());
        // The reference is "QN" followed by the session id without its underscores; an id of a_1
        // would give QNa1.
        QString reference = u"QN"_s + QString::fromStdString(id).remove(u'_');
        const Json order = direct(u"/gateway/checkout/session"_s,
                                  {{"amount", 215}, {"currency", "EGP"}, {"merchantReferenceId", reference.toStdString()}});
        const Json gatewaySession = order["session"]["id"];
        direct(u"/gateway/card/pay"_s, {{"sessionId", gatewaySession}, {"number", "4111111111111111"},
                                        {"expiryMonth", "12"}, {"expiryYear", "2099"}, {"cvc", "123"}});
        // The payment is completed with the one-time code that passes; confirming comes after it
        // because the service is to find a paid order.
        direct(u"/gateway/card/authenticate"_s, {{"sessionId", gatewaySession}, {"otp", FakeCardGateway::passingCode}});
        const Json confirmation = {{"session_id", id}, {"status", "sucess"}, {"order_id", order["order"]["orderId"]},
                                   {"amount", "215.0"}};
        // The reply is not checked here. initTestCase() counts the bookings instead and expects
        // exactly one.
        direct(u"tickets/payment-sucess-static"_s, confirmation);
        return confirmation;
    }

    // Builds the table of repository calls. It copies the trip date, the confirmed payment, the
    // paid intent and the image path into the entries, so it must not run before initTestCase()
    // has set them. As with the ticket calls, a row refers to an entry by position, so the order
    // has to be stable.
    QList<Call> calls()
    {
        using R = Repository;
        // Adapts a repository function without arguments of its own to the common operation type,
        // so that it can stand in the table by name.
        const auto noArgs = [](void (*f)(QObject *, R::Callback)) {
            return Op([f](QObject *c, R::Callback cb) { f(c, std::move(cb)); });
        };
        // Does the same for functions that take a body. The body is captured by value because the
        // operation runs after this function has returned, and twice per row.
        const auto withBody = [](void (*f)(const R::Body &, QObject *, R::Callback), Json body) {
            return Op([f, body](QObject *c, R::Callback cb) { f(body, c, std::move(cb)); });
        };
        // The trip date is one on which initTestCase() found a trip between these two locations.
        const Json search = {{"pick_location_id", "1"}, {"drop_location_id", "2"}, {"journeydate", tripDate.toStdString()}};
        const Json seats = {{"subtrip_id", "502"}, {"ticket_token", ""}, {"seat_names", "5"},
                            {"journey_date", tripDate.toStdString()}};
        const Json oneWay = {{"subtrip_id", "502"}, {"seatnumbers", "5"}, {"totalseat", 1}, {"discount", "0"},
                             {"journeyDate", tripDate.toStdString()}, {"grandtotal", 215}};
        // 215 + (180 - 10 % of 395): the return-trip discount of the operator.
        const Json roundTrip = {{"subtrip_id", "502"}, {"seatnumbers", "6"}, {"journeyDate", tripDate.toStdString()},
                                {"return_subtrip_id", "509"}, {"return_seatnumbers", "9"},
                                {"return_journeyDate", tripDate.toStdString()}, {"grandtotal", 355}};
        const Json confirmation = confirmed;
        const Json form = {{"email", "mona@example.com"}, {"name", "Mona Ali"}, {"mobile", "01000000009"},
                           {"subject", "Wi-Fi"}, {"message", "Wi-Fi?"}};
        DemoBookingService *service = &env.service;
        // The latest recovery code, as the mail the service's console shows carries it.
        auto mailedCode = std::make_shared<QString>();
        // The code is held through a shared pointer because both this connection and the reset
        // entry below use it after the function has returned.
        QObject::connect(service, &DemoBookingService::recoveryMailSent, service,
                         [mailedCode](const QString &, const QString &code) { *mailedCode = code; });
        // Copied to locals so that the lambdas capture the values and not the test object.
        const QString image = imagePath;
        const QString date = tripDate;
        const QString intent = paidIntent;
        // Entries that name no success kind are judged by the usual envelope. Where a call lists
        // two addresses, as initSettings does, both get the bad reply, so a fallback to the second
        // cannot succeed by accident.
        return {
            {"initSettings", noArgs(&R::initSettings), u"GET"_s, {u"website/seetings"_s, u"website/settings"_s}},
            {"initDynamicLanguageSettings", noArgs(&R::initDynamicLanguageSettings), u"GET"_s,
             {u"localize/strings?app=true"_s}},
            {"countryNameRep", noArgs(&R::countryNameRep), u"GET"_s, {u"countries"_s}},
            {"countryWiseAreaLocationRep", noArgs(&R::countryWiseAreaLocationRep), u"GET"_s, {u"locations"_s}},
            {"getCompanyListRepository", noArgs(&R::getCompanyListRepository), u"GET"_s, {u"company"_s},
             Success::Companies},
            {"bookingFindTicketsTripRep", withBody(&R::bookingFindTicketsTripRep, search), u"POST"_s, {u"triplist"_s}},
            {"getOfferListAPI", noArgs(&R::getOfferListAPI), u"GET"_s, {u"offers"_s}, Success::Offers},
            {"seatPlanDynamicRepo",
             [date](QObject *c, R::Callback cb) { R::seatPlanDynamicRepo(u"501"_s, date, c, cb); }, u"GET"_s,
             {u"tickets/seatnew/501/"_s + date}, Success::SeatPlan},
            {"standLocRepo", noArgs(&R::standLocRepo), u"GET"_s, {u"stands"_s}},
            {"standBoardingRepo", [](QObject *c, R::Callback cb) { R::standBoardingRepo(u"501"_s, c, cb); },
             u"GET"_s, {u"triplist/boardings/501"_s}},
            {"standDroppingRepo", [](QObject *c, R::Callback cb) { R::standDroppingRepo(u"501"_s, c, cb); },
             u"GET"_s, {u"triplist/droppings/501"_s}},
            {"payLaterBookingRep",
             [intent](QObject *c, R::Callback cb) {
                 // Reports the intent paid during set-up; 300.00 is the same sum as the 30000
                 // charged there.
                 R::payLaterBookingRep(PayLaterModel::forPayment(u"BK-1003"_s, u"300.00"_s, u"3"_s, u"stripe"_s, intent,
                                                                 u"EGP"_s),
                                       c, cb);
             },
             u"POST"_s, {u"tickets/laterpay"_s}},
            {"bookingProceed", withBody(&R::bookingProceed, seats), u"POST"_s, {u"tickets/checkseats/client"_s}},
            {"proceedToSlotBooking one way",
             [oneWay](QObject *c, R::Callback cb) { R::proceedToSlotBooking(oneWay, false, c, cb); }, u"POST"_s,
             {u"tickets/payment-process"_s}},
            {"proceedToSlotBooking return",
             [roundTrip](QObject *c, R::Callback cb) { R::proceedToSlotBooking(roundTrip, true, c, cb); }, u"POST"_s,
             {u"tickets/round-trip-payment-process"_s}},
            {"paymentSuccessAPI", withBody(&R::paymentSuccessAPI, confirmation),
             u"POST"_s, {u"tickets/payment-sucess-static"_s}},
            {"requestToSessionEnd", [](QObject *c, R::Callback cb) { R::requestToSessionEnd(u"42"_s, R::Body{{"subtrip_id", "42"}, {"journeyDate", "2030-01-02"}, {"seatnumbers", "3"}}, c, cb); },
             u"POST"_s, {u"tickets/deleteHoldSeat/42"_s}},
            {"onlinePaymentOptions", noArgs(&R::onlinePaymentOptions), u"GET"_s, {u"paymethods"_s}},
            {"onlinePaymentStripeSecretKey", noArgs(&R::onlinePaymentStripeSecretKey), u"GET"_s,
             {u"paymethods/stripe"_s}},
            {"onlinePaymentPaypalSecretKey", noArgs(&R::onlinePaymentPaypalSecretKey), u"GET"_s,
             {u"paymethods/paypal"_s}},
            {"onlinePaymentPayStackSecretKey", noArgs(&R::onlinePaymentPayStackSecretKey), u"GET"_s,
             {u"paymethods/paystack"_s}},
            {"onlinePaymentRazorpaySecretKey", noArgs(&R::onlinePaymentRazorpaySecretKey), u"GET"_s,
             {u"paymethods/razor"_s}},
            {"onlinePaymentFlutterWaveSecretKey", noArgs(&R::onlinePaymentFlutterWaveSecretKey), u"GET"_s,
             {u"paymethods/flutterwave"_s}},
            {"createStripePaymentIntent",
             [](QObject *c, R::Callback cb) {
                 // This function yields parsed JSON where the others yield an HTTP reply. The
                 // result is wrapped as a 200 response so that the common checks apply to it,
                 // which means the original status code is lost on the way.
                 R::createStripePaymentIntent(u"250.50"_s, u"sk_test_bad_replies"_s, c, [cb](R::JsonResult r) {
                     cb(r ? HttpResult::success(HttpResponse(200, QByteArray::fromStdString(r->dump())))
                          : HttpResult::failure(r.error()));
                 });
             },
             u"POST"_s, {u"/stripe/v1/payment_intents"_s}, Success::PaymentIntent},
            {"getTicketDetailsRep", [](QObject *c, R::Callback cb) { R::getTicketDetailsRep(u"BK-1001"_s, c, cb); },
             u"GET"_s, {u"tickets/bookingid/BK-1001"_s}},
            {"loginRep",
             withBody(&R::loginRep, {{"userid", "passenger@example.com"}, {"password", "secret123"}, {"type", "email"}}),
             u"POST"_s, {u"passangers/login"_s}},
            // Each sign-up is a new passenger: the service refuses a taken
            // e-mail or mobile (the sample passengers hold 01000000001 and -2).
            {"registerRep",
             [](QObject *c, R::Callback cb) {
                 // Static, so the count goes on through all rows and through each rebuilt table.
                 // The retry after a bad reply thus signs up someone new as well.
                 static int signUps = 0;
                 const std::string n = std::to_string(++signUps);
                 // The number is padded to four digits to keep the mobile at a fixed length:
                 // sign-up 1 gives 01099990001 and sign-up 12 gives 01099990012. The padding holds
                 // up to 9999 sign-ups.
                 R::registerRep({{"first_name", "Mona"}, {"last_name", "Ali"},
                                 {"login_email", "new" + n + "@example.com"},
                                 {"login_mobile", "0109999" + std::string(4 - n.size(), '0') + n},
                                 {"password", "secret123"}, {"repassword", "secret123"}},
                                c, std::move(cb));
             },
             u"POST"_s, {u"passangers/signup"_s}},
            {"registerTokenRep",
             withBody(&R::registerTokenRep, {{"user_id", "58"}, {"device_token", "fcm-1"}, {"device_type", "android"}}),
             u"POST"_s, {u"passangers/devices/register"_s}},
            {"updateLangRep", withBody(&R::updateLangRep, {{"language", "ar"}}), u"POST"_s,
             {u"passangers/user/language"_s}},
            {"userProfileInfoRep", noArgs(&R::userProfileInfoRep), u"GET"_s, {u"passangers/info"_s}},
            {"userProfileUpdateRep", withBody(&R::userProfileUpdateRep, {{"first_name", "Mona"}}), u"POST"_s,
             {u"passangers/profileinfo"_s}},
            {"uploadProfilePicRep", [image](QObject *c, R::Callback cb) { R::uploadProfilePicRep(image, c, cb); },
             u"POST"_s, {u"passangers/picupload"_s}},
            {"userChangePasswordRep",
             withBody(&R::userChangePasswordRep,
                      {{"oldpassword", "secret123"}, {"password", "secret123"}, {"repassword", "secret123"}}),
             u"POST"_s, {u"passangers/password"_s}},
            // A deletion ends the account it acts on: each attempt signs in
            // as a passenger of its own, whose id is the path's.
            {"deleteAccountRep",
             [service](QObject *c, R::Callback cb) {
                 static int leavers = 0;
                 DemoAccount leaving;
                 leaving.email = u"leaving%1@example.com"_s.arg(++leavers);
                 leaving.setPassword(u"secret123"_s);
                 // The account is put straight into the service's store, so no scripted reply can
                 // get in the way of creating it.
                 const QString id = service->accounts().add(leaving).value_or(QString());
                 // The new token has to be stored before the request goes out, so that the
                 // deletion is made in this passenger's name and the demo passenger's account is
                 // left for the other rows.
                 DBHelper::setStore(service->accounts().issueToken(id));
                 R::deleteAccountRep(id, {{"reason_id", 3}}, c, cb);
             },
             u"POST"_s, {u"passangers/delete/"_s}},
            {"forgetRep", withBody(&R::forgetRep, {{"email", "passenger@example.com"}}), u"POST"_s,
             {u"website/emails/check/email/pass"_s}},
            // A reset needs the slug and code of the latest code request:
            // ask for one (answered by the service), then reset.
            {"forgetRestRep",
             [mailedCode](QObject *c, R::Callback cb) {
                 const std::string email = "passenger@example.com";
                 // Cleared first, so that a code from an earlier row cannot be sent if no new mail
                 // arrives.
                 mailedCode->clear();
                 // The entry lists just the reset address, so this first request is answered
                 // properly even in the rows with bad replies, and the failure falls on the reset
                 // itself.
                 R::forgetRep({{"email", email}}, c, [mailedCode, c, cb](HttpResult asked) {
                     Json slug;
                     if (asked.ok())
                         slug = Json::parse(asked->body.toStdString(), nullptr, false).value("slug", Json());
                     // The code is read here, once the first answer is in; read any earlier it
                     // would still be the cleared text. A missing slug is sent as empty text. The
                     // new password equals the old one, so other rows can go on signing in with
                     // it.
                     R::forgetRestRep({{"recovery_code", mailedCode->toStdString()},
                                       {"slug", slug.is_string() ? slug : Json("")},
                                       {"repassword", "secret123"},
                                       {"password", "secret123"}},
                                      c, cb);
                 });
             },
             u"POST"_s, {u"website/emails/reset/pass"_s}},
            {"sendMessageToSupport", withBody(&R::sendMessageToSupport, form), u"POST"_s, {u"inquiries/create"_s}},
            {"getReviewRep", noArgs(&R::getReviewRep), u"GET"_s, {u"ratings/getall/review/19"_s}},
            {"getReviewRep of an operator", [](QObject *c, R::Callback cb) { R::getReviewRep(u"2"_s, c, cb); },
             u"GET"_s, {u"ratings/getall/review/2"_s}},
            {"companyAboutUs", noArgs(&R::companyAboutUs), u"GET"_s, {u"pages/aboutpage"_s}},
            {"companyPrivacyPolicy", noArgs(&R::companyPrivacyPolicy), u"GET"_s, {u"pages/privacypage"_s}},
            {"companyCookies", noArgs(&R::companyCookies), u"GET"_s, {u"pages/cookepage"_s}},
            {"companyTermsAndCondition", noArgs(&R::companyTermsAndCondition), u"GET"_s, {u"pages/termspage"_s}},
            {"companyFAQ", noArgs(&R::companyFAQ), u"GET"_s, {u"pages/faqpage"_s}},
            {"companyQuestion", noArgs(&R::companyQuestion), u"GET"_s, {u"pages/question"_s}},
        };
    }

    // The first of the coming days on which the sample service runs a trip
    // from location 1 to location 2.
    QString findTripDate()
    {
        // Starts with tomorrow and tries seven days, asking the service through the same search
        // call that the table uses.
        for (int day = 1; day <= 7; ++day) {
            const QString date = QDate::currentDate().addDays(day).toString(u"yyyy-MM-dd"_s);
            const Json search = {{"pick_location_id", "1"}, {"drop_location_id", "2"},
                                 {"journeydate", date.toStdString()}};
            const auto reply = RequestRoad::await(
                [&search](QObject *c, Repository::Callback cb) { Repository::bookingFindTicketsTripRep(search, c, cb); });
            // A day whose search fails is skipped like a day without trips; if no day works, the
            // empty result stops the run in initTestCase().
            if (!reply || !reply->ok())
                continue;
            const Json body = Json::parse(reply->value().body.constBegin(), reply->value().body.constEnd(), nullptr,
                                          false);
            // A success with an empty list is not enough, because the booking calls need a trip
            // that really runs on that date.
            if (RestApiStatus::isSuccessEnvelope(body) && body["data"].is_array() && !body["data"].empty())
                return date;
        }
        return {};
    }

    // Empty when the call came back with a yes from the service, else why not.
    static QString goodOutcome(const Call &call, const std::optional<HttpResult> &result)
    {
        // No result at all means the wait ran out, which is kept apart from a call that came back
        // with an error.
        if (!result)
            return u"no answer"_s;
        if (!result->ok())
            return u"failed: "_s + result->errorDescription();
        // Decoding throws when the body is not readable JSON. Catching it here turns that into
        // text, so the row fails with a reason.
        try {
            const Json reply = RestApiStatus::decodeBody(**result, QString::fromLatin1(call.name));
            if (saidYes(call.success, reply))
                return {};
            // The reply is cut to 300 characters to keep the failure message readable.
            return u"refused (HTTP "_s + QString::number((*result)->statusCode) + u"): "_s
                + QString::fromStdString(reply.dump()).left(300);
        } catch (const std::exception &e) {
            return u"unreadable: "_s + RestApiStatus::friendlyError(e);
        }
    }

private slots:
    // Runs once, and its order matters: the server has to be up before the trip search, and the
    // payment needs the date that search finds.
    void initTestCase()
    {
        QVERIFY(env.start());
        imagePath = env.boxes.filePath(u"avatar.png"_s);
        QFile file(imagePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length 8 is passed explicitly to take just the PNG signature; 2000 filler bytes
        // follow, which makes a file of 2008 bytes. It has the start of a picture but no image
        // data.
        file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(2000, '\x7f'));
        file.close();
        env.reset();
        tripDate = findTripDate();
        QVERIFY2(!tripDate.isEmpty(), "the sample service runs no trip from 1 to 2 in the coming week");
        confirmed = confirmedPayment();
        paidIntent = cardProcessorPayment();
        // The two helpers above do not report failure, so their effect is checked here: one
        // succeeded card payment and one booking. Without these checks a failed set-up would show
        // up much later, in unrelated rows.
        QVERIFY(env.service.cardProcessor().succeededCount() == 1);
        QCOMPARE(env.service.payments().bookings().size(), 1);
    }

    void init()
    {
        env.reset();
        // Each row a day later for the account's limits: the rows ask for
        // more recovery codes than an account is sent in an hour.
        env.service.accounts().setClock([day = ++rowDays] { return QDateTime::currentDateTimeUtc().addDays(day); });
    }

    // Qt Test calls this after a failed row too, so a short timeout or a scripted reply left by an
    // early return does not reach the next row.
    void cleanup()
    {
        HttpClient::setTransferTimeoutMs(0);
        env.service.clearScripts();
    }

    void everyTicketCallEndsInAMessageAndRecovers_data() { addBadReplyRows(ticketCalls()); }

    void everyTicketCallEndsInAMessageAndRecovers()
    {
        QFETCH(int, call);
        QFETCH(int, bad);
        // Copied out of the list, which is a temporary and is gone after this statement.
        const TicketCall c = ticketCalls().at(call);
        const auto kind = Bad(bad);
        // Each row starts from the sample tickets, none cancelled yet.
        env.service.bookings() = BookingStore();

        // All addresses are scripted before the call starts, since it may ask more than one of
        // them.
        for (const QString &path : c.paths)
            env.service.script(c.method, path, scripted(kind));
        // A silent service ends in an error only when the client gives up, so the limit is lowered
        // to 300 ms for these rows.
        if (kind == Bad::NoAnswer)
            HttpClient::setTransferTimeoutMs(300);

        const auto outcome = awaitTicket(c.op);
        QVERIFY2(outcome.has_value(), "the call never came back");
        // Shows that the failure came from the service's reply; a call that gave up before sending
        // would leave no request here.
        QVERIFY(!env.service.requests().isEmpty());
        QVERIFY2(!outcome->ok, "a bad reply was taken for an answer");
        QVERIFY(!outcome->text.trimmed().isEmpty());
        // The connection is to be blamed in these two cases and in no other: a bad body still
        // means that the service was reached.
        QCOMPARE(outcome->transport, kind == Bad::Dropped || kind == Bad::NoAnswer);
        switch (kind) {
        case Bad::Dropped:
        case Bad::NoAnswer:
            QCOMPARE(outcome->text, noInternet());
            break;
        case Bad::Html:
            QCOMPARE(outcome->text,
                     u"Server returned an unexpected page (HTTP 502). Please check your connection and try again."_s);
            break;
        case Bad::Empty:
            // Just the start is compared, because the name in the brackets is chosen by the
            // tickets client.
            QVERIFY2(outcome->text.startsWith(u"Empty response from server ("_s), qPrintable(outcome->text));
            break;
        case Bad::Truncated:
            // The truncated reply is sent with status 200, so a good status does not make the
            // broken body acceptable.
            QCOMPARE(outcome->text, u"Could not read server response (HTTP 200). Please try again."_s);
            break;
        case Bad::WrongTypes:
            // A refusal, whatever text it carries (checked above).
            break;
        case Bad::ServerErrorJson:
            // Unlike the HTML page, a JSON refusal brings a text of its own, and the passenger is
            // to see it unchanged.
            QCOMPARE(outcome->text, u"Internal server error"_s);
            break;
        }
        // Nothing was cancelled by a reply the app could not read.
        for (const auto &booking : env.service.bookings().forPassenger(u"58"_s)) {
            // BK-1002 is the booking the cancellation entry acts on. The check has to stand before
            // the retry below, which cancels that booking for real.
            if (booking.value("booking_id", std::string()) == "BK-1002")
                QVERIFY(booking.value("cancel_status", Json()) == "0");
        }

        // The app is still usable: the same call, answered by the service.
        env.service.clearScripts();
        // The script and the short timeout both have to be undone before the retry, or it would
        // fail for the old reason.
        HttpClient::setTransferTimeoutMs(0);
        const auto again = awaitTicket(c.op);
        QVERIFY2(again.has_value(), "the call never came back");
        // On failure the row prints the text the passenger would have seen.
        QVERIFY2(again->ok, qPrintable(again->text));
    }

    void everyCallEndsInAMessageAndRecovers_data() { addBadReplyRows(calls()); }

    // Goes the same way as the ticket test, with one difference: repository calls hand back the
    // raw HTTP reply, so the test does the decoding itself and checks the reply and its decoding
    // separately.
    void everyCallEndsInAMessageAndRecovers()
    {
        QFETCH(int, call);
        QFETCH(int, bad);
        // The table is rebuilt for each row, and the entry is copied because the list is a
        // temporary.
        const Call c = calls().at(call);
        const auto kind = Bad(bad);
        const QString label = QString::fromLatin1(c.name);

        // Every attempt gets the bad reply, also the one Qt may resend for a
        // GET on a reused connection.
        for (const QString &path : c.paths)
            env.service.script(c.method, path, scripted(kind));
        if (kind == Bad::NoAnswer)
            HttpClient::setTransferTimeoutMs(300);

        const auto result = RequestRoad::await(c.op);
        QVERIFY2(result.has_value(), "the call never came back");
        QVERIFY(!env.service.requests().isEmpty());

        // Of the kinds that use this number, the truncated reply is the one whose text is built
        // from it: "HTTP 200".
        const QString code = QString::number(kind == Bad::Html ? 502 : 200);
        switch (kind) {
        case Bad::Dropped:
        case Bad::NoAnswer: {
            QVERIFY2(!result->ok(), "a lost connection was taken for a reply");
            // The type of the error is checked as well as its text, so that callers can tell a
            // lost connection from a refusal.
            QVERIFY(result->errorAs<TransportException>().has_value());
            QCOMPARE(RestApiStatus::friendlyError(result->error()), noInternet());
            break;
        }
        // These replies did arrive, so the call itself succeeds and the error has to come from
        // decoding the body.
        case Bad::Html:
        case Bad::Empty:
        case Bad::Truncated: {
            // The empty case names the call: for loginRep the text is "Empty response from server
            // (loginRep)." The other two name the HTTP status instead.
            const QString expected = kind == Bad::Empty
                ? u"Empty response from server ("_s + label + u")."_s
                : kind == Bad::Html
                    ? u"Server returned an unexpected page (HTTP 502). Please check your connection and try again."_s
                    : u"Could not read server response (HTTP "_s + code + u"). Please try again."_s;
            // A failed result is accepted here for the payment intent alone. Its wording is left
            // open; it just must not be empty.
            if (!result->ok()) {
                // The card processor's call reads its reply itself.
                QCOMPARE(c.success, Success::PaymentIntent);
                QVERIFY(!RestApiStatus::friendlyError(result->error()).isEmpty());
                break;
            }
            // The decoder has to throw an ApiResponseException; other exception types are not
            // caught here and so do not pass.
            try {
                (void)RestApiStatus::decodeBody(**result, label);
                QFAIL("a body that is not JSON was decoded");
            } catch (const ApiResponseException &e) {
                QCOMPARE(e.message(), expected);
                // friendlyError() must hand the decoder's message through unchanged, since that is
                // the text the passenger sees.
                QCOMPARE(RestApiStatus::friendlyError(e), expected);
            }
            break;
        }
        case Bad::WrongTypes:
        case Bad::ServerErrorJson: {
            // Even with status 500 the result counts as ok at this level, because a reply came
            // back; refusing it is left to the check of its content.
            QVERIFY2(result->ok(), qPrintable(result->errorDescription()));
            const Json reply = RestApiStatus::decodeBody(**result, label);
            QVERIFY2(!saidYes(c.success, reply), "a refusal was taken for a yes");
            // The payment intent is left out because its entry wraps the JSON in a 200 response,
            // so the original 500 can no longer be seen.
            if (kind == Bad::ServerErrorJson && c.success != Success::PaymentIntent) {
                QCOMPARE((*result)->statusCode, 500);
                QCOMPARE(reply.value("message", std::string()), std::string("Internal server error"));
            }
            break;
        }
        }

        // The app is still usable: the same call, answered by the service.
        env.service.clearScripts();
        HttpClient::setTransferTimeoutMs(0);
        // An empty text means the service said yes. Otherwise it holds the reason, which the next
        // line prints when the row fails.
        const QString again = goodOutcome(c, RequestRoad::await(c.op));
        QVERIFY2(again.isEmpty(), qPrintable(again));
    }
};

// Runs with a QCoreApplication: the network calls need an event loop but no display.
QTEST_GUILESS_MAIN(TestBadReplies)
#include "tst_bad_replies.moc"
