// The local booking service as the authority on seats, fares and refunds,
// over real HTTP: its seat plan and its trip search show what its own holds
// and bookings say, a seat has one name only, a seat costs what the trip
// card shows, and a cancelled paid ticket is refunded at the gateway that
// charged it and its seats are free again.

#include "AccountStore.h"
#include "BookingEndpoints.h"
#include "BookingStore.h"
#include "DemoBookingService.h"
#include "FakeCardGateway.h"
#include "PaymentEndpoints.h"
#include "RequestRoadEndpoints.h"
#include "SampleData.h"
#include "ServiceTestEnvironment.h"
#include "TestSession.h"

#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "controllers/booking/PickupAndDropPageState.h"
#include "controllers/booking/TripCardModel.h"
#include "controllers/tickets/BookingDetailsPageState.h"
#include "models/BookingHistoryModel.h"
#include "models/FindTicketListModel.h"

#include <QHttpMultiPart>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// The defaults stand for "no answer in time": -1 matches no HTTP status, so a timeout fails the
// status comparisons in the tests.
struct Answer
{
    int status = -1;
    Json body;
};

// Lets ids and amounts compare alike whether they are sent as numbers or as strings: 5 and "5"
// both give "5". Any other type, a fraction included, gives a null string, as does a missing field
// read with a Json() default.
QString text(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return {};
}

// The key under which plans, holds and bookings are asked for: the subtrip id, or the trip's own
// id when there is none, as with trip 1008 in the rows below.
QString keyOf(const Json &trip)
{
    const QString subtrip = text(trip.value("subtrip_id", Json()));
    return subtrip.isEmpty() ? text(trip.value("id", Json())) : subtrip;
}

// The first day from `from` on which the trip runs.
QDate runningDay(const QString &key, QDate from)
{
    // Ends at the first day runsOn() accepts, `from` included, so the key must name a sample trip
    // that runs on some day.
    const Json trip = BookingEndpoints::sampleTrip(key);
    while (!BookingEndpoints::runsOn(trip, from))
        from = from.addDays(1);
    return from;
}

// One spelling of the date for URLs, request bodies and holderOf(), since a hold is looked up by
// the same text it was requested with.
QString iso(const QDate &day)
{
    return day.toString(u"yyyy-MM-dd"_s);
}

// Both forms are needed because the JSON library does not treat the number 1 and true as equal. A
// missing flag counts as not set.
bool marked(const Json &cell, const char *key)
{
    const Json value = cell.value(key, Json());
    return value == Json(1) || value == Json(true);
}

// Searches the plan row by row and returns a copy of the first cell with that name, or null when
// the plan has none.
Json cellOf(const Json &plan, const QString &seat)
{
    for (const Json &row : plan.value("seatlayout", Json::array())) {
        for (const Json &cell : row) {
            if (text(cell.value("seatName", Json())) == seat)
                return cell;
        }
    }
    return nullptr;
}

// The first seat of the plan of that class nobody has taken.
QString freeSeatOf(const Json &plan, const QString &seatClass)
{
    // Whether a seat is free depends on whose token fetched the plan, since passengers see their
    // own holds as free. Pass the plan of the passenger who is going to book. The result is empty
    // when the class has nothing left.
    for (const Json &row : plan.value("seatlayout", Json::array())) {
        for (const Json &cell : row) {
            if (text(cell.value("seatClassName", Json())) != seatClass || marked(cell, "isBooked")
                || marked(cell, "isHold") || marked(cell, "isBlocked") || marked(cell, "isReserved"))
                continue;
            return text(cell.value("seatName", Json()));
        }
    }
    return {};
}

// Minutes from "h:mm AP" to "h:mm AP", over midnight when it ends earlier.
int minutesBetween(const QString &from, const QString &to)
{
    // The C locale fixes the AM and PM texts, so the reading does not change with the machine's
    // language.
    const QTime start = QLocale::c().toTime(from, u"h:mm AP"_s);
    const QTime end = QLocale::c().toTime(to, u"h:mm AP"_s);
    // -1 marks a time that could not be read, and fails the caller's check for more than zero
    // minutes.
    if (!start.isValid() || !end.isValid())
        return -1;
    const int minutes = start.secsTo(end) / 60;
    // From 10:30 PM to 5:00 AM the difference is -1050 minutes, and adding 1440 gives 390, that is
    // six and a half hours. Equal times give 0, not a full day.
    return minutes < 0 ? minutes + 24 * 60 : minutes;
}

} // namespace

// The tests act as two passengers and as a visitor who is not signed in, through HTTP requests,
// and then compare the replies with the service's own records. Each row gets its own service, so
// counts such as "one charge" or "one refund" can be exact.
class TestServiceSeats : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_env.reset(); }

    void seatsFollowTheRecords_data();
    void seatsFollowTheRecords();
    void aSeatHasOneName_data();
    void aSeatHasOneName();
    void aSeatCostsWhatTheCardShows_data();
    void aSeatCostsWhatTheCardShows();
    void cancellationRefundsWhereItWasPaid_data();
    void cancellationRefundsWhereItWasPaid();

private:
    DemoBookingService &service() { return m_env->service(); }
    Answer send(const QByteArray &method, const QString &path, const Json &body, const QString &token);
    // A gateway path ignores the token, which is why the calls to the gateway pass an empty one.
    Answer post(const QString &path, const Json &body, const QString &token) { return send("POST", path, body, token); }
    Answer get(const QString &path, const QString &token = {}) { return send("GET", path, nullptr, token); }
    Answer cancel(const QString &bookingId, const QString &ticketId, const QString &token);
    Json plan(const QString &key, const QDate &day, const QString &token = {});
    // The trip as the search lists it that day.
    Json searched(const QString &key, const QDate &day);
    // Holds, opens the session at `amount`, pays it on the card gateway and
    // confirms it; the confirmed booking, or null with the failure logged.
    Json book(const QString &key, const QDate &day, const QStringList &seats, qint64 amount, const QString &token,
              QString *orderId = nullptr);
    QString payOnTheGateway(const QString &sessionId, qint64 amount);

    // Replaced by init() for each row and null after cleanup(); service() may be called just in
    // between.
    std::unique_ptr<ServiceTestEnvironment> m_env;
    QNetworkAccessManager m_network;
    QString m_first;  // the sample passenger's token
    QString m_second; // the second sample passenger's
};

void TestServiceSeats::init()
{
    // Must come first: both sign-ins need the running service, and their tokens are valid for this
    // one.
    m_env = std::make_unique<ServiceTestEnvironment>();
    m_second = TestSession::signInSecond(service());
    // Signed in last: the app's own session is the sample passenger's.
    m_first = TestSession::signIn(service());
    QVERIFY(!m_first.isEmpty() && !m_second.isEmpty());
    // The language is global to the process, so it is set again for each row and not left to
    // whatever ran before.
    AppGlobals::setCurrentLanguageCode(u"en"_s);
}

Answer TestServiceSeats::send(const QByteArray &method, const QString &path, const Json &body, const QString &token)
{
    // The path alone decides where the request goes: "gateway/..." to the origin with the
    // merchant's credentials, everything else under the API base with the passenger's token, if
    // there is one.
    const bool gateway = path.startsWith(u"gateway/"_s);
    QNetworkRequest request(QUrl((gateway ? service().origin() : service().apiBase()) + path));
    request.setRawHeader("Content-Type", "application/json");
    if (gateway)
        request.setRawHeader("Authorization", "Basic " + (QByteArray(FakeCardGateway::samplePublicKey) + ':' + FakeCardGateway::samplePassword).toBase64());
    else if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // Anything that is not "GET" is posted with the body as JSON. The unique_ptr frees the reply
    // on the timeout path too.
    std::unique_ptr<QNetworkReply> reply(
        method == "GET" ? m_network.get(request) : m_network.post(request, QByteArray::fromStdString(body.dump())));
    // Connected before isFinished() is asked, so a reply that ends early is not missed. The wait
    // runs the event loop for up to ten seconds.
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(10000))
        return {};
    const QByteArray bytes = reply->readAll();
    // Refusals with 4xx carry a body as well, and the tests read their message, so the body is
    // parsed whatever the status. Text that is not JSON becomes a discarded value and does not
    // throw.
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false)};
}

// Separate from send() because the cancellation goes out as a multipart form, not as JSON.
Answer TestServiceSeats::cancel(const QString &bookingId, const QString &ticketId, const QString &token)
{
    QNetworkRequest request(QUrl(service().apiBase() + u"passangers/tickets/cancel"_s));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // No Content-Type is set on the request: Qt writes it itself for a multipart post, with the
    // boundary it has chosen.
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : {std::pair{"booking_id", bookingId}, std::pair{"ticket_id", ticketId}}) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, u"form-data; name=\"%1\""_s.arg(QLatin1StringView(name)));
        part.setBody(value.toUtf8());
        form->append(part);
    }
    std::unique_ptr<QNetworkReply> reply(m_network.post(request, form));
    // The form must live as long as the upload that reads from it. As a child of the reply it is
    // deleted together with it, on the timeout path as well.
    form->setParent(reply.get());
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(10000))
        return {};
    const QByteArray bytes = reply->readAll();
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false)};
}

Json TestServiceSeats::plan(const QString &key, const QDate &day, const QString &token)
{
    // The token decides the view: a passenger's own holds show as free, while another passenger,
    // or nobody signed in, sees them as held. The status is dropped, so a failed request shows up
    // as a body without the seat.
    return get(u"tickets/seatnew/"_s + key + u'/' + iso(day), token).body;
}

Json TestServiceSeats::searched(const QString &key, const QDate &day)
{
    // The search takes two places and a day, not a trip, so both ids come from the sample and the
    // wanted trip is then picked from the results by its key. Null means that the search did not
    // list it that day.
    const Json trip = BookingEndpoints::sampleTrip(key);
    const Answer found = post(u"triplist"_s,
                              {{"pick_location_id", text(trip["pick_location_id"]).toStdString()},
                               {"drop_location_id", text(trip["drop_location_id"]).toStdString()},
                               {"journeydate", iso(day).toStdString()}},
                              {});
    for (const Json &listed : found.body.value("data", Json::array())) {
        if (keyOf(listed) == key)
            return listed;
    }
    return nullptr;
}

// Goes through the gateway's three steps: open a session, send the card, confirm the one-time
// code. The order id is read from the last reply, and is empty when that reply has none.
QString TestServiceSeats::payOnTheGateway(const QString &sessionId, qint64 amount)
{
    // Builds the merchant reference from the booking session's id, keeping letters and digits
    // alone: "s-12_a" would become "QNs12a". Each booking session thus gets a reference derived
    // from its own id.
    QString reference = u"QN"_s;
    for (const QChar c : sessionId) {
        if (c.isLetterOrNumber())
            reference.append(c);
    }
    const Json opened = post(u"gateway/checkout/session"_s,
                             {{"amount", amount}, {"currency", "EGP"}, {"merchantReferenceId", reference.toStdString()}},
                             {})
                            .body;
    // The gateway's own session id, not the booking service's `sessionId` that came in as the
    // argument.
    const std::string gatewaySession = opened.value("session", Json::object()).value("id", std::string());
    // This reply is not looked at: if the card were refused, the next step would have no order to
    // return and the confirmation in book() would show it.
    post(u"gateway/card/pay"_s,
         {{"sessionId", gatewaySession}, {"number", "4111111111111111"}, {"expiryMonth", "12"},
          {"expiryYear", std::to_string(QDate::currentDate().year() + 3)}, {"cvc", "123"}},
         {});
    const Json paid =
        post(u"gateway/card/authenticate"_s, {{"sessionId", gatewaySession}, {"otp", "123456"}}, {}).body;
    return text(paid.value("order", Json::object()).value("orderId", Json()));
}

// The four steps build on each other: the seats are held, a payment session is opened for them,
// the gateway is paid, and the order is reported back. The same token must be used throughout,
// because the hold belongs to its passenger. A refusal at the seat check, the session or the
// confirmation is logged and ends the call with null.
Json TestServiceSeats::book(const QString &key, const QDate &day, const QStringList &seats, qint64 amount,
                            const QString &token, QString *orderId)
{
    const Json trip = BookingEndpoints::sampleTrip(key);
    const Answer held = post(u"tickets/checkseats/client"_s,
                             {{"subtrip_id", key.toStdString()},
                              {"journey_date", iso(day).toStdString()},
                              {"seat_names", seats.join(u',').toStdString()}},
                             token);
    if (held.status != 200) {
        qWarning() << "seat check" << held.status << held.body.dump().c_str();
        return nullptr;
    }
    // `amount` is the total the caller claims. The service works out its own price and answers 422
    // when the two differ, so a wrong claim stops here before any payment.
    const Answer opened = post(u"tickets/payment-process"_s,
                               {{"trip_id", text(trip.value("trip_id", Json())).toStdString()},
                                {"subtrip_id", key.toStdString()},
                                {"seatnumbers", seats.join(u',').toStdString()},
                                {"totalseat", seats.size()},
                                {"journeyDate", iso(day).toStdString()},
                                {"discount", "0"},
                                {"grandtotal", amount}},
                               token);
    if (opened.status != 200) {
        qWarning() << "session" << opened.status << opened.body.dump().c_str();
        return nullptr;
    }
    const QString sessionId = text(opened.body["data"]["sessionId"]["id"]);
    // Pays the sum the service asked for in its reply, not the caller's `amount`, so a difference
    // between the two reaches the gateway's records where the tests can see it. A missing sum
    // becomes -1.
    const QString order = payOnTheGateway(sessionId, opened.body["data"].value("amount", qint64(-1)));
    // Handed over before the confirmation, so the caller has the order id even if the confirmation
    // is refused.
    if (orderId)
        *orderId = order;
    const Answer confirmed =
        post(u"tickets/payment-sucess-static"_s,
             {{"session_id", sessionId.toStdString()}, {"order_id", order.toStdString()}, {"amount", amount}}, token);
    if (confirmed.status != 200) {
        qWarning() << "confirmation" << confirmed.status << confirmed.body.dump().c_str();
        return nullptr;
    }
    return confirmed.body["data"];
}

// --- Seats from the records ------------------------------------------------

void TestServiceSeats::seatsFollowTheRecords_data()
{
    // The rows vary the seat layout, the class and the kind of key. A row's seat must be free on
    // the chosen day, or the first check of the test fails.
    QTest::addColumn<QString>("trip");
    QTest::addColumn<QString>("seat");

    QTest::newRow("2-2 bus, business") << u"503"_s << u"5"_s;
    QTest::newRow("2-2 bus, economy") << u"502"_s << u"12"_s;
    QTest::newRow("2-2 bus, beyond the sample's seats") << u"503"_s << u"40"_s;
    QTest::newRow("4-1 van") << u"501"_s << u"13"_s;
    QTest::newRow("1-1 sleeper coach") << u"514"_s << u"7"_s;
    // Without a subtrip id the trip goes by its own id, and the requests still send that under the
    // name subtrip_id.
    QTest::newRow("trip without a subtrip id") << u"1008"_s << u"4"_s;
    // Here runningDay() may have to move past the fifth day ahead to reach one on which the trip
    // runs.
    QTest::newRow("runs on some days only") << u"525"_s << u"21"_s;
}

// Held, booked, refused to another, cancelled, free again: each step as the
// plan (for the booker, for another passenger, for nobody signed in), the
// trip search and the seat check say it.
void TestServiceSeats::seatsFollowTheRecords()
{
    QFETCH(QString, trip);
    QFETCH(QString, seat);
    const QDate day = runningDay(trip, QDate::currentDate().addDays(5));
    const Json sample = BookingEndpoints::sampleTrip(trip);
    QVERIFY(sample.is_object());

    const Json before = plan(trip, day);
    const Json free = cellOf(before, seat);
    // The starting point has to be a free seat. Its cell is kept, because the state after the
    // cancellation is compared with it.
    QVERIFY2(free.is_object() && !marked(free, "isBooked") && !marked(free, "isHold"), free.dump().c_str());
    const int freeBefore = BookingEndpoints::freeSeats(before);
    // More than one, so that at least one seat is still free while this one is taken.
    QVERIFY(freeBefore > 1);
    // The search and the plan must give the same count. This is repeated after the hold, the
    // booking and the cancellation.
    QCOMPARE(text(searched(trip, day).value("available_seat", Json())), QString::number(freeBefore));

    // Held by the first passenger: held for everyone else, free for them.
    QCOMPARE(post(u"tickets/checkseats/client"_s,
                  {{"subtrip_id", trip.toStdString()}, {"journey_date", iso(day).toStdString()},
                   {"seat_names", seat.toStdString()}},
                  m_first)
                 .status,
             200);
    // The flag must be the number 1, not true. A seat missing from the plan gives null here and
    // fails as well.
    QCOMPARE(cellOf(plan(trip, day, m_second), seat)["isHold"], Json(1));
    QCOMPARE(cellOf(plan(trip, day), seat)["isHold"], Json(1));
    QCOMPARE(cellOf(plan(trip, day, m_first), seat)["isHold"], Json(0));
    // The search is made without a token, so the held seat counts as taken: one fewer than before.
    QCOMPARE(text(searched(trip, day).value("available_seat", Json())), QString::number(freeBefore - 1));
    // Another day's plan is not touched.
    const QDate otherDay = runningDay(trip, day.addDays(1));
    QCOMPARE(cellOf(plan(trip, otherDay, m_second), seat)["isHold"], Json(0));

    // The fare comes from the service's own price function. A seat without a price gives -1 and
    // fails the next line.
    const qint64 fare = qint64(PaymentEndpoints::seatFare(sample, seat).value_or(-1));
    QVERIFY(fare > 0);
    // book() runs the seat check again on a seat m_first already holds, so this also shows that a
    // holder is not blocked by their own hold.
    const Json booked = book(trip, day, {seat}, fare, m_first);
    QVERIFY(booked.is_object());
    const QString bookingId = text(booked["booking_id"]);

    // Unlike a hold, a booking is shown to its owner too; the empty string stands for the visitor
    // who is not signed in.
    for (const QString &viewer : {m_first, m_second, QString()}) {
        const Json cell = cellOf(plan(trip, day, viewer), seat);
        QCOMPARE(cell["isBooked"], Json(1));
    }
    // Still one fewer, not two: the hold has become a booking and the seat must not be counted for
    // both.
    QCOMPARE(text(searched(trip, day).value("available_seat", Json())), QString::number(freeBefore - 1));
    const Answer refused = post(u"tickets/checkseats/client"_s,
                                {{"subtrip_id", trip.toStdString()}, {"journey_date", iso(day).toStdString()},
                                 {"seat_names", seat.toStdString()}},
                                m_second);
    // 409 is for a seat that exists but is taken. A name that is no seat on the bus gets 422, as
    // aSeatHasOneName() checks.
    QCOMPARE(refused.status, 409);
    QCOMPARE(refused.body["status"], Json("error"));
    QCOMPARE(text(refused.body["message"]), u"Seat "_s + seat + u" is no longer available."_s);

    // Cancelled: free again, for anyone to hold.
    const Answer cancelled = cancel(bookingId, text(booked["id"]), m_first);
    QVERIFY2(cancelled.status == 200, cancelled.body.dump().c_str());
    const Json after = plan(trip, day, m_second);
    // Compared with the cell saved at the start, not with a fixed 0, so the seat has to return to
    // exactly the flags it had.
    QCOMPARE(cellOf(after, seat)["isBooked"], free["isBooked"]);
    QCOMPARE(cellOf(after, seat)["isHold"], free["isHold"]);
    QCOMPARE(BookingEndpoints::freeSeats(after), freeBefore);
    QCOMPARE(text(searched(trip, day).value("available_seat", Json())), QString::number(freeBefore));
    // The other passenger, refused with 409 a moment ago, must now get the same seat.
    QCOMPARE(post(u"tickets/checkseats/client"_s,
                  {{"subtrip_id", trip.toStdString()}, {"journey_date", iso(day).toStdString()},
                   {"seat_names", seat.toStdString()}},
                  m_second)
                 .status,
             200);
    // The 200 alone would not tell whose hold it is: the record must name the second passenger,
    // with nothing left over from the first.
    QCOMPARE(service().payments().holderOf(trip, iso(day), seat),
             TestSession::userIdOf(service(), QString::fromLatin1(AccountStore::secondEmail)));
}

// --- One seat, one name ----------------------------------------------------

void TestServiceSeats::aSeatHasOneName_data()
{
    QTest::addColumn<QString>("spelling");
    QTest::addColumn<QString>("meant"); // the seat another reading would take it for

    // QString::toInt() reads "05", "+5" and "003" as plain numbers, so a service that compared
    // seats as numbers would let one seat be held under two names.
    QTest::newRow("leading zero") << u"05"_s << u"5"_s;
    QTest::newRow("plus sign") << u"+5"_s << u"5"_s;
    QTest::newRow("two leading zeros") << u"003"_s << u"3"_s;
    QTest::newRow("decimal") << u"5.0"_s << u"5"_s;
    QTest::newRow("hexadecimal") << u"0x5"_s << u"5"_s;
    // U+0665 is the Arabic-Indic five: QChar::digitValue() gives 5 for it, though it is a
    // different character from "5".
    QTest::newRow("Arabic-Indic digit") << u"\u0665"_s << u"5"_s;
    // No other seat could be meant, so `meant` is empty and the test leaves out the checks on a
    // second seat.
    QTest::newRow("beyond the bus") << u"62"_s << u""_s;
    QTest::newRow("no seat at all") << u"0"_s << u""_s;
}

// Another spelling of a seat is refused at the seat check and the payment
// session alike: nothing is held or priced under either name.
void TestServiceSeats::aSeatHasOneName()
{
    QFETCH(QString, spelling);
    QFETCH(QString, meant);
    const QString trip = u"503"_s;
    const QDate day = runningDay(trip, QDate::currentDate().addDays(2));
    // Taken through the second passenger, to whom a hold by the first would show. The whole plan
    // is compared at the end, so a change to any other seat is noticed too.
    const Json planBefore = plan(trip, day, m_second);

    const Answer held = post(u"tickets/checkseats/client"_s,
                             {{"subtrip_id", trip.toStdString()}, {"journey_date", iso(day).toStdString()},
                              {"seat_names", spelling.toStdString()}},
                             m_first);
    // The refusal repeats the name exactly as it was sent, so "05" must come back as "05" and not
    // as 5.
    QCOMPARE(held.status, 422);
    QCOMPARE(held.body["status"], Json("error"));
    QCOMPARE(held.body["response"], Json(422));
    QCOMPARE(text(held.body["message"]), u"Seat "_s + spelling + u" does not exist on this bus."_s);

    // Asked at the fare of the seat it might be read as, or at the standard fare.
    const Json sample = BookingEndpoints::sampleTrip(trip);
    // The amounts are those that would match if the name were misread. For "05" they are the fare
    // of seat 10, which stands for the standard fare, and that of seat 5. A service that priced
    // the name either way would find the total right and open a session, so the refusal has to
    // rest on the name itself.
    QList<qint64> amounts = {qint64(std::trunc(PaymentEndpoints::seatFare(sample, u"10"_s).value_or(0)))};
    if (!meant.isEmpty())
        amounts.append(qint64(std::trunc(PaymentEndpoints::seatFare(sample, meant).value_or(0))));
    for (const qint64 amount : amounts) {
        const Answer session = post(u"tickets/payment-process"_s,
                                    {{"trip_id", "3"}, {"subtrip_id", trip.toStdString()},
                                     {"seatnumbers", spelling.toStdString()}, {"totalseat", 1},
                                     {"journeyDate", iso(day).toStdString()}, {"discount", "0"},
                                     {"grandtotal", amount}},
                                    m_first);
        QCOMPARE(session.status, 422);
        QCOMPARE(session.body["status"], Json("error"));
    }
    // Neither attempt may leave a session behind, not even one that was refused afterwards.
    QVERIFY(service().payments().sessions().isEmpty());
    QVERIFY(service().payments().holderOf(trip, iso(day), spelling).isEmpty());
    // The seat it might have been read as must stay unheld too, since a hold stored under the
    // plain name would escape the check above.
    if (!meant.isEmpty())
        QVERIFY(service().payments().holderOf(trip, iso(day), meant).isEmpty());
    QCOMPARE(plan(trip, day, m_second), planBefore);
}

// --- The service charges what it says --------------------------------------

void TestServiceSeats::aSeatCostsWhatTheCardShows_data()
{
    QTest::addColumn<QString>("trip");
    QTest::addColumn<QString>("seatClass");
    // The rows come from the sample file itself, one for each class of each trip, so a trip added
    // there is tested without a change here. The row is named after the trip's id, while the
    // column carries keyOf(), which the endpoints take.
    for (const Json &trip : SampleData::json(u"trips.json"_s)) {
        for (const Json &price : trip.value("seatclass_price", Json::array())) {
            const QString seatClass = text(price["seatClass"]);
            QTest::newRow(qPrintable(text(trip["id"]) + u' ' + seatClass)) << keyOf(trip) << seatClass;
        }
    }
}

// For every sample trip and class: the card's figures agree with each other
// and with the trip's times, and a seat of that class costs the card's price
// at the app's seat map, in the service's session and in the gateway's charge.
void TestServiceSeats::aSeatCostsWhatTheCardShows()
{
    QFETCH(QString, trip);
    QFETCH(QString, seatClass);
    const QDate day = runningDay(trip, QDate::currentDate().addDays(1));
    // The card is built from what the search returns, as the app would build it, and not from the
    // sample file.
    const Json listed = searched(trip, day);
    QVERIFY2(listed.is_object(), qPrintable(trip));
    const FindTicketListModel card = FindTicketListModel::fromJson(listed);

    // No offer chosen, none shown.
    QVERIFY(!TripCardModel::isOfferShown(card, false));
    // Stays empty when the card does not list the class, which the check after the loop reports.
    std::optional<SeatClassPrice> entry;
    for (const SeatClassPrice &price : card.seatclassPrice.value_or(std::vector<SeatClassPrice>{})) {
        if (price.seatClass == seatClass)
            entry = price;
    }
    QVERIFY(entry.has_value());
    // With no offer, the final amount must be the plain fare, character for character.
    const QString shown = TripCardModel::finalAmount(*entry);
    QCOMPARE(shown, entry->fare.value_or(QString()));
    bool ok = false;
    // toLongLong() accepts whole numbers alone: "250" passes, while "250.50" or an empty text
    // clears `ok` and fails the row.
    const qint64 price = shown.toLongLong(&ok);
    QVERIFY2(ok && price > 0, qPrintable(shown));

    // The card's hours are the trip's own times.
    const int minutes = minutesBetween(card.startTime.value_or(QString()), card.endTime.value_or(QString()));
    QVERIFY(minutes > 0);
    // The card gives hours as a decimal figure: 8:00 AM to 10:45 AM is 165 minutes and needs 2.75.
    // QCOMPARE allows doubles a tiny relative difference, so the multiplication does not upset it.
    QCOMPARE(card.journeyHour.value_or(QString()).toDouble() * 60, double(minutes));

    // A seat of the class, as the app prices it on the seat map.
    const Json seats = plan(trip, day, m_first);
    const QString cellClass = seatClass.section(u' ', 0, 0); // "Economy class" seats are "Economy" cells
    // Taken from m_first's own plan, because that passenger makes the booking below.
    const QString seat = freeSeatOf(seats, cellClass);
    QVERIFY2(!seat.isEmpty(), qPrintable(u"no free "_s + cellClass + u" seat"_s));
    // The app's seat map works out the price from the cell and the card together. An empty result
    // differs from the expected one, so a seat without a price fails here.
    QCOMPARE(PickupAndDropPageState::_getSeatPrice(cellOf(seats, seat), card), std::optional<double>(double(price)));

    // The session asks for it, the gateway charges it.
    QString orderId;
    const Json booked = book(trip, day, {seat}, price, m_first, &orderId);
    QVERIFY(booked.is_object());
    // The service is new for this row and one session has been opened, so the last one is this
    // booking's.
    const auto session = service().payments().sessions().constLast();
    QCOMPARE(session.amount, price);
    const auto order = service().gateway().order(orderId);
    QVERIFY(order.has_value());
    QCOMPARE(order->status, FakeCardGateway::Status::Paid);
    QCOMPARE(order->amount, price);
    // Exactly one charge, so the seat was not paid for twice on the way through the card and code
    // steps.
    QCOMPARE(service().gateway().charges().size(), 1);
    // Compared as a number, so the record may write the sum with or without decimals.
    QCOMPARE(text(booked["paidamount"]).toDouble(), double(price));

    // A pound less than the card's price is refused.
    const QString other = freeSeatOf(plan(trip, day, m_second), cellClass);
    // The booked seat no longer counts as free, so a second one of the class is needed; a class
    // with none left skips this step. For a price of 250 the claim would be 249.
    if (!other.isEmpty()) {
        const Answer wrong = post(u"tickets/payment-process"_s,
                                  {{"trip_id", text(listed.value("trip_id", Json())).toStdString()},
                                   {"subtrip_id", trip.toStdString()}, {"seatnumbers", other.toStdString()},
                                   {"totalseat", 1}, {"journeyDate", iso(day).toStdString()}, {"discount", "0"},
                                   {"grandtotal", price - 1}},
                                  m_second);
        QCOMPARE(wrong.status, 422);
    }
}

// --- Cancellation refunds --------------------------------------------------

void TestServiceSeats::cancellationRefundsWhereItWasPaid_data()
{
    QTest::addColumn<QString>("trip");
    QTest::addColumn<QStringList>("seats");
    QTest::addColumn<int>("daysAhead");

    QTest::newRow("one seat, days ahead") << u"503"_s << QStringList{u"12"_s} << 5;
    // Two fares are added up here, so the refund must cover the whole booking and not one seat.
    QTest::newRow("two seats of two classes") << u"502"_s << QStringList{u"2"_s, u"12"_s} << 4;
    // Any departure tomorrow is less than 48 hours off, so this row leaves the 10 % band; whether
    // 25 % or 50 % applies depends on the hour the test runs.
    QTest::newRow("tomorrow evening") << u"519"_s << QStringList{u"20"_s} << 1;
}

// The preview's refund is what the gateway gives back, once; the ticket
// list and the details page show it refunded; the seats are free again.
void TestServiceSeats::cancellationRefundsWhereItWasPaid()
{
    QFETCH(QString, trip);
    QFETCH(QStringList, seats);
    QFETCH(int, daysAhead);
    const QDate day = QDate::currentDate().addDays(daysAhead);
    const Json sample = BookingEndpoints::sampleTrip(trip);
    // The day is a fixed number of days ahead and is not moved to a running day, so the rows need
    // trips that run on it.
    QVERIFY(BookingEndpoints::runsOn(sample, day));
    const QTime departs = QLocale::c().toTime(text(sample["start_time"]), u"h:mm AP"_s);
    // Whole hours, with the rest cut off: 47 hours and 59 minutes count as 47 and fall into the 25
    // % band. Exactly 48 hours is still 10 %.
    const qint64 hoursLeft = QDateTime::currentDateTime().secsTo(QDateTime(day, departs)) / 3600;
    QVERIFY(hoursLeft >= 3);
    // The published policy: 10 % more than 48 hours ahead, 25 % from 24, 50 % from 3.
    const double feeRate = hoursLeft >= 48 ? 0.10 : hoursLeft >= 24 ? 0.25 : 0.50;

    double fare = 0;
    for (const QString &seat : seats)
        fare += PaymentEndpoints::seatFare(sample, seat).value_or(std::nan(""));
    QString orderId;
    const Json booked = book(trip, day, seats, qint64(fare), m_first, &orderId);
    QVERIFY(booked.is_object());
    const QString bookingId = text(booked["booking_id"]);
    const QString ticketId = text(booked["id"]);
    // Nothing has been refunded yet, so the single entry found later must come from the
    // cancellation.
    QCOMPARE(service().gateway().refunds().size(), 0);

    const Answer preview = get(u"passangers/tickets/cancel-preview?booking_id="_s + bookingId + u"&ticket_id="_s + ticketId, m_first);
    QCOMPARE(preview.status, 200);
    const QString refund = text(preview.body["data"]["summary"]["refund_amount"]);
    // The fee is rounded to two decimals first and the refund is what remains, so the two add up
    // to the fare. A fare of 250 at 25 % gives a fee of 62.50 and a refund of 187.50.
    const double fee = std::round(fare * feeRate * 100) / 100;
    // Both sides are compared as texts written by amountText(), which spares the test a comparison
    // of fractions.
    QCOMPARE(refund, BookingStore::amountText(fare - fee));
    QCOMPARE(text(preview.body["data"]["summary"]["cancel_fee"]), BookingStore::amountText(fee));

    const Answer cancelled = cancel(bookingId, ticketId, m_first);
    QCOMPARE(cancelled.status, 200);
    QCOMPARE(text(cancelled.body["data"]["refund_amount"]), refund);
    QCOMPARE(text(cancelled.body["data"]["refund_status"]), u"refunded"_s);

    // Recorded once at the gateway that charged it, for the preview's amount.
    const auto refunds = service().gateway().refunds();
    // One entry after both the preview and the cancellation, so the preview by itself records no
    // refund.
    QCOMPARE(refunds.size(), 1);
    // Ties the refund to the very order that paid for the booking.
    QCOMPARE(refunds.constFirst().orderId, orderId);
    QCOMPARE(BookingStore::amountText(refunds.constFirst().amount), refund);
    QCOMPARE(BookingStore::amountText(service().gateway().refunded(orderId)), refund);
    // Cancelling again refunds nothing more.
    QCOMPARE(cancel(bookingId, ticketId, m_first).status, 422);
    // The refused second attempt must not have reached the gateway.
    QCOMPARE(service().gateway().refunds().size(), 1);

    // The ticket list says so, and the app reads it refunded.
    const Answer list = get(u"passangers/tickets"_s, m_first);
    // Stays empty if the cancelled ticket has dropped out of the list: it has to remain there,
    // marked as refunded.
    std::optional<Json> listed;
    for (const Json &ticket : list.body.value("data", Json::array())) {
        if (text(ticket["booking_id"]) == bookingId)
            listed = ticket;
    }
    QVERIFY(listed.has_value());
    QCOMPARE(text((*listed)["refund_amount"]), refund);
    QCOMPARE(text((*listed)["refund_status"]), u"refunded"_s);
    // The service sends the word "refunded"; the app's model must turn that into its own "1" flags
    // for the refund and the cancellation.
    const BookingHistoryModel history = BookingHistoryModel::fromJson(*listed);
    QCOMPARE(history.refund.value_or(QString()), u"1"_s);
    QCOMPARE(history.cancel_status.value_or(QString()), u"1"_s);

    // The page is given nothing but the booking id, so the refund flag cannot come from the
    // argument: the page has to load the ticket itself, using the app's session.
    BookingDetailsPageState details(BookingHistoryModel::fromJson({{"booking_id", bookingId.toStdString()}}));
    // Loading takes a while, so this keeps the event loop running and tries again for up to 15
    // seconds. The status text is read after it, once the ticket is there.
    QTRY_COMPARE_WITH_TIMEOUT(details.current().refund.value_or(QString()), u"1"_s, 15000);
    QCOMPARE(details.statusText(), CtmStrings::keyRefunded());

    // The seats are free again.
    const Json after = plan(trip, day, m_second);
    // Each seat is looked at on its own, so a cancellation that frees just the first of two fails
    // and names the other.
    for (const QString &seat : seats)
        QVERIFY2(!marked(cellOf(after, seat), "isBooked"), qPrintable(seat));
}

// Supplies main(). The moc file follows because the Q_OBJECT class is declared in this source file
// and not in a header.
QTEST_MAIN(TestServiceSeats)
#include "tst_service_seats.moc"
