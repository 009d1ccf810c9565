// The local booking service as the authority on paying, over real HTTP:
// seat holds, payment sessions with amounts it works out itself, its card
// gateway (card with 3-D Secure, wallet QR), confirmation of paid orders
// only, once, and the release of held seats.

#include "DemoBookingService.h"
#include "AccountStore.h"
#include "BookingEndpoints.h"
#include "BookingStore.h"
#include "FakeCardGateway.h"
#include "PaymentEndpoints.h"
#include "RequestRoadEndpoints.h"
#include "SettingsEndpoints.h"

#include "repository/HttpClient.h"

#include <QHttpMultiPart>

#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

struct Reply
{
    int status = -1;
    Json body;
};

const QByteArray token = QByteArray("Bearer ") + RequestRoadEndpoints::demoToken;
const QByteArray merchant = "Basic " + (QByteArray(FakeCardGateway::samplePublicKey) + ':' + FakeCardGateway::samplePassword).toBase64();

// The first coming day on which the sample trip runs.
QString runningDay(const QString &subtrip)
{
    const Json trip = BookingEndpoints::sampleTrip(subtrip);
    // Counted from the service's own today, as its offers' dates are.
    const QDate today = SettingsEndpoints::serviceDay(QDateTime::currentDateTimeUtc());
    for (int day = 1; day <= 14; ++day) {
        const QDate date = today.addDays(day);
        if (BookingEndpoints::runsOn(trip, date))
            return date.toString(u"yyyy-MM-dd"_s);
    }
    return {};
}

} // namespace

class TestPaymentService : public QObject
{
    Q_OBJECT

    std::unique_ptr<DemoBookingService> service;
    QString day;
    QString returnDay;

    Reply send(const QString &path, const Json &body, const QByteArray &authorization = token,
               const QByteArray &method = "POST")
    {
        HttpClient::Request request;
        request.method = method;
        request.url = QUrl(path.startsWith(u'/') ? service->origin() + path.mid(1) : service->apiBase() + path);
        request.headers = {{u"Content-Type"_s, u"application/json"_s}};
        if (!authorization.isEmpty())
            request.headers.append({u"Authorization"_s, QString::fromLatin1(authorization)});
        if (method == "POST")
            request.body = QByteArray::fromStdString(body.dump());
        // Bound to this call: a reply that comes after the wait gave up
        // finds it gone, not the caller's frame.
        QObject context;
        std::optional<Reply> got;
        HttpClient::instance().send(std::move(request), &context, [&got](HttpResult r) {
            Reply reply;
            if (r.ok()) {
                reply.status = r->statusCode;
                reply.body = Json::parse(r->body.toStdString(), nullptr, false);
            }
            got = reply;
        });
        if (!QTest::qWaitFor([&got] { return got.has_value(); }, 30000))
            return {};
        return *got;
    }

    Json seatCheck(const QString &seats, const QString &subtrip = u"502"_s)
    {
        return {{"subtrip_id", subtrip.toStdString()},
                {"ticket_token", "MTAuMC4wLjE="},
                {"seat_names", seats.toStdString()},
                {"journey_date", day.toStdString()}};
    }

    Json oneWay(const QString &seats, qint64 grandtotal, Json discount = "0", const QString &offer = {})
    {
        return {{"user_id", 999}, // the token says who pays, not this
                {"offerer", offer.toStdString()},
                {"amount", grandtotal},
                {"trip_id", "2"},
                {"subtrip_id", "502"},
                {"discount", discount},
                {"seatnumbers", seats.toStdString()},
                {"totalseat", seats.split(u',').size()},
                {"journeyDate", day.toStdString()},
                {"totalprice", grandtotal},
                {"grandtotal", grandtotal}};
    }

    Json roundTrip(qint64 grandtotal)
    {
        return {{"trip_id", "2"},
                {"subtrip_id", "502"},
                {"seatnumbers", "5,6"},
                {"journeyDate", day.toStdString()},
                {"grandtotal", grandtotal},
                {"return_trip_id", "9"},
                {"return_subtrip_id", "509"},
                {"return_seatnumbers", "9,11"},
                {"return_journeyDate", returnDay.toStdString()}};
    }

    QString openSession(const QString &seats, qint64 amount, const QByteArray &authorization = token)
    {
        const Reply opened = send(u"tickets/payment-process"_s, oneWay(seats, amount), authorization);
        if (opened.status != 200)
            return {};
        return QString::fromStdString(opened.body["data"]["sessionId"].value("id", std::string()));
    }

    static QString reference(const QString &session)
    {
        QString ref = u"QN"_s;
        for (const QChar c : session)
            if (c.isLetterOrNumber())
                ref.append(c);
        return ref.left(32);
    }

    // A gateway order for the session, paid by card through the 3-D Secure step
    // with `code`; the order id.
    QString payByCard(const QString &session, qint64 amount, const QString &card = u"4111 1111 1111 1111"_s,
                      const QString &code = QString::fromLatin1(FakeCardGateway::passingCode))
    {
        const Reply created = send(u"/gateway/checkout/session"_s,
                                   {{"amount", amount}, {"currency", "EGP"},
                                    {"merchantReferenceId", reference(session).toStdString()}},
                                   merchant);
        if (created.status != 200)
            return {};
        const std::string gatewaySession = created.body["session"]["id"];
        const QString order = QString::fromStdString(created.body["order"]["orderId"]);
        const Reply paid = send(u"/gateway/card/pay"_s,
                                {{"sessionId", gatewaySession}, {"number", card.toStdString()},
                                 {"expiryMonth", "12"}, {"expiryYear", QString::number(QDate::currentDate().year() + 2).toStdString()},
                                 {"cvc", "123"}, {"holder", "A Passenger"}},
                                merchant);
        if (paid.status != 200)
            return {};
        if (paid.body.contains("threeDSecure"))
            send(u"/gateway/card/authenticate"_s, {{"sessionId", gatewaySession}, {"otp", code.toStdString()}}, merchant);
        return order;
    }

    // How often the booking shows in the passenger's ticket list.
    int timesListed(const std::string &bookingId)
    {
        const Reply list = send(u"passangers/tickets?include_cancellation_preview=1"_s, {}, token, "GET");
        if (list.status != 200 || !list.body.value("data", Json()).is_array())
            return -1;
        int count = 0;
        for (const Json &ticket : list.body["data"])
            count += ticket.value("booking_id", std::string()) == bookingId ? 1 : 0;
        return count;
    }

    Reply confirm(const QString &session, const QString &order, const QString &amount)
    {
        return send(u"tickets/payment-sucess-static"_s,
                    {{"session_id", session.toStdString()}, {"status", "sucess"},
                     {"order_id", order.toStdString()}, {"amount", amount.toStdString()}});
    }

private slots:
    void initTestCase()
    {
        day = runningDay(u"502"_s);
        returnDay = runningDay(u"509"_s);
        QVERIFY(!day.isEmpty() && !returnDay.isEmpty());
    }

    void init()
    {
        service = std::make_unique<DemoBookingService>();
        QVERIFY(service->listen());
    }

    void cleanup() { service.reset(); }

    void seatCheck_data()
    {
        QTest::addColumn<QString>("seats");
        QTest::addColumn<QString>("otherHolds"); // held by another passenger first
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");

        QTest::newRow("free seats") << u"5,9"_s << QString() << true << 200;
        QTest::newRow("booked in the plan") << u"3"_s << QString() << true << 409;
        QTest::newRow("held in the plan") << u"22"_s << QString() << true << 409;
        QTest::newRow("held by another passenger") << u"5,9"_s << u"9"_s << true << 409;
        QTest::newRow("no such seat") << u"Z9"_s << QString() << true << 422;
        QTest::newRow("a seat twice") << u"5,5"_s << QString() << true << 422;
        QTest::newRow("no seats") << u" , "_s << QString() << true << 422;
        QTest::newRow("signed out") << u"5"_s << QString() << false << 401;
    }
    void seatCheck()
    {
        QFETCH(QString, seats);
        QFETCH(QString, otherHolds);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        if (!otherHolds.isNull())
            service->payments().hold(u"77"_s, {u"502"_s, u"2"_s, day, otherHolds.split(u',')});
        const Reply reply = send(u"tickets/checkseats/client"_s, seatCheck(seats), signedIn ? token : QByteArray());
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body.value("status", std::string()), status == 200 ? "success" : "error");
        for (const QString &seat : seats.split(u',')) {
            const QString holder = service->payments().holderOf(u"502"_s, day, seat.trimmed());
            if (status == 200)
                QCOMPARE(holder, u"58"_s);
            else
                QVERIFY2(holder != u"58", qPrintable(seat));
        }
    }

    // Whoever signed in pays as themselves: the standing demo session, a
    // token the service's sign-in issued, never a revoked or made-up one.
    void theTokensPassengerHolds_data()
    {
        QTest::addColumn<QString>("identifier"); // signs in first; null: the demo session
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("revoke");
        QTest::addColumn<QString>("holder"); // empty: refused

        QTest::newRow("demo session") << QString() << QString() << false << u"58"_s;
        QTest::newRow("sample passenger signed in")
            << QString::fromLatin1(RequestRoadEndpoints::demoEmail) << QString::fromLatin1(RequestRoadEndpoints::demoPassword)
            << false << u"58"_s;
        QTest::newRow("second passenger signed in")
            << QString::fromLatin1(AccountStore::secondMobile) << QString::fromLatin1(AccountStore::secondPassword)
            << false << QString::fromLatin1(AccountStore::secondUserId);
        QTest::newRow("signed in, then revoked")
            << QString::fromLatin1(AccountStore::secondEmail) << QString::fromLatin1(AccountStore::secondPassword)
            << true << QString();
        QTest::newRow("made-up token") << u"-"_s << QString() << false << QString();
    }
    void theTokensPassengerHolds()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, password);
        QFETCH(bool, revoke);
        QFETCH(QString, holder);

        QByteArray authorization = token;
        if (identifier == u"-") {
            authorization = "Bearer not-a-token-it-issued";
        } else if (!identifier.isNull()) {
            const Reply signedIn = send(u"passangers/login"_s,
                                        {{"userid", identifier.toStdString()},
                                         {"password", password.toStdString()},
                                         {"type", identifier.contains(u'@') ? "email" : "mobile"}},
                                        QByteArray());
            QCOMPARE(signedIn.status, 200);
            const QString issued = QString::fromStdString(signedIn.body.value("data", std::string()));
            QVERIFY(!issued.isEmpty());
            QVERIFY(issued != QString::fromLatin1(RequestRoadEndpoints::demoToken));
            if (revoke)
                service->accounts().revokeToken(issued);
            authorization = "Bearer " + issued.toLatin1();
        }
        const Reply reply = send(u"tickets/checkseats/client"_s, seatCheck(u"5"_s), authorization);
        QCOMPARE(reply.status, holder.isEmpty() ? 401 : 200);
        QCOMPARE(service->payments().holderOf(u"502"_s, day, u"5"_s), holder);
        if (!holder.isEmpty()) {
            const QString session = openSession(u"5"_s, 215, authorization);
            QVERIFY(!session.isEmpty());
            QCOMPARE(service->payments().session(session)->passenger, holder);
        }
    }

    void aNewChoiceReplacesTheEarlierHold()
    {
        QCOMPARE(send(u"tickets/checkseats/client"_s, seatCheck(u"5,6"_s)).status, 200);
        QCOMPARE(send(u"tickets/checkseats/client"_s, seatCheck(u"6,7"_s)).status, 200);
        QCOMPARE(service->payments().holderOf(u"502"_s, day, u"5"_s), QString());
        QCOMPARE(service->payments().holderOf(u"502"_s, day, u"7"_s), u"58"_s);
    }

    // ... except the seats a payment of the passenger's is under way for:
    // a seat check from another screen leaves the gateway's page its seats.
    void aNewChoiceLeavesTheSeatsBeingPaidFor_data()
    {
        QTest::addColumn<bool>("orderOpened");
        QTest::addColumn<bool>("orderPaid");
        QTest::newRow("a session with no order yet") << false << false;
        QTest::newRow("its order on the gateway's page") << true << false;
        QTest::newRow("its order paid, not yet confirmed") << true << true;
    }
    void aNewChoiceLeavesTheSeatsBeingPaidFor()
    {
        QFETCH(bool, orderOpened);
        QFETCH(bool, orderPaid);
        const QString session = openSession(u"5"_s, 215);
        QVERIFY(!session.isEmpty());
        if (orderPaid) {
            QVERIFY(!payByCard(session, 215).isEmpty());
        } else if (orderOpened) {
            QCOMPARE(send(u"/gateway/checkout/session"_s,
                          {{"amount", 215}, {"currency", "EGP"},
                           {"merchantReferenceId", reference(session).toStdString()}},
                          merchant)
                         .status,
                     200);
        }
        QCOMPARE(send(u"tickets/checkseats/client"_s, seatCheck(u"6,7"_s)).status, 200);
        QCOMPARE(service->payments().holderOf(u"502"_s, day, u"5"_s), orderOpened ? u"58"_s : QString());
        QCOMPARE(service->payments().holderOf(u"502"_s, day, u"7"_s), u"58"_s);
    }

    void holdsRunOutAndASessionRenewsThem()
    {
        QDateTime now = QDateTime::currentDateTimeUtc();
        service->payments().setClock([&now] { return now; });
        QCOMPARE(send(u"tickets/checkseats/client"_s, seatCheck(u"5,9"_s)).status, 200);
        now = now.addSecs(PaymentEndpoints::holdSeconds - 60);
        // Opening the session while the gateway's page is about to show holds the seats anew.
        QVERIFY(!openSession(u"5,9"_s, 395).isEmpty());
        now = now.addSecs(PaymentEndpoints::holdSeconds - 60);
        QCOMPARE(service->payments().holderOf(u"502"_s, day, u"9"_s), u"58"_s);
        now = now.addSecs(120);
        QCOMPARE(service->payments().holderOf(u"502"_s, day, u"9"_s), QString());
    }

    void oneWayAmount_data()
    {
        QTest::addColumn<QString>("seats");
        QTest::addColumn<qint64>("grandtotal");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("offer");
        QTest::addColumn<int>("status");

        // Seat 5 is Business (215), seat 9 Economy (180).
        QTest::newRow("fares of both classes") << u"5,9"_s << qint64(395) << u"\"0\""_s << QString() << 200;
        QTest::newRow("one pound more") << u"5,9"_s << qint64(396) << u"\"0\""_s << QString() << 422;
        QTest::newRow("the offer's discount off") << u"5,9"_s << qint64(345) << u"50"_s << u"ALEX50"_s << 200;
        QTest::newRow("the offer's code in another case") << u"5,9"_s << qint64(345) << u"50"_s << u"alex50"_s << 200;
        QTest::newRow("discount of the offer without the discount taken")
            << u"5,9"_s << qint64(395) << u"50"_s << u"ALEX50"_s << 422;
        // The discount is the offer's, not the request's figure.
        QTest::newRow("a smaller figure than the offer's") << u"5,9"_s << qint64(365) << u"30"_s << u"ALEX50"_s << 422;
        QTest::newRow("an offer's discount without its code") << u"5,9"_s << qint64(345) << u"50"_s << QString() << 422;
        QTest::newRow("an offer of another operator") << u"5,9"_s << qint64(365) << u"30"_s << u"REDSEA30"_s << 422;
        QTest::newRow("a code no offer has") << u"5,9"_s << qint64(345) << u"50"_s << u"FREE50"_s << 422;
        QTest::newRow("a negative discount") << u"5,9"_s << qint64(405) << u"-10"_s << QString() << 422;
        QTest::newRow("a booked seat") << u"3,9"_s << qint64(395) << u"\"0\""_s << QString() << 409;
    }
    void oneWayAmount()
    {
        QFETCH(QString, seats);
        QFETCH(qint64, grandtotal);
        QFETCH(QString, discount);
        QFETCH(QString, offer);
        QFETCH(int, status);
        const Reply reply = send(u"tickets/payment-process"_s,
                                 oneWay(seats, grandtotal, Json::parse(discount.toStdString()), offer));
        QCOMPARE(reply.status, status);
        QCOMPARE(service->payments().sessions().size(), status == 200 ? 1 : 0);
        if (status != 200)
            return;
        const auto session = service->payments().sessions().constFirst();
        QCOMPARE(session.amount, grandtotal);
        QCOMPARE(session.passenger, u"58"_s);
        QCOMPARE(QString::fromStdString(reply.body["data"]["sessionId"]["id"]), session.id);
        QCOMPARE(reply.body["data"]["sessionId"]["amount"].get<qint64>(), grandtotal);
    }

    void roundTripAmount_data()
    {
        QTest::addColumn<qint64>("grandtotal");
        QTest::addColumn<int>("status");
        // 430 + (360 - 10 % of 790) = 711.
        QTest::newRow("with the return-trip discount") << qint64(711) << 200;
        QTest::newRow("without the discount") << qint64(790) << 422;
        QTest::newRow("the discount taken off the whole") << qint64(710) << 422;
    }
    void roundTripAmount()
    {
        QFETCH(qint64, grandtotal);
        QFETCH(int, status);
        const Reply reply = send(u"tickets/round-trip-payment-process"_s, roundTrip(grandtotal));
        QCOMPARE(reply.status, status);
        if (status == 200) {
            QCOMPARE(service->payments().holderOf(u"509"_s, returnDay, u"11"_s), u"58"_s);
            QCOMPARE(service->payments().holderOf(u"502"_s, day, u"6"_s), u"58"_s);
        }
    }

    void confirmation_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("reported");
        QTest::addColumn<int>("status");

        QTest::newRow("paid through 3-D Secure") << u"4111111111111111"_s << u"123456"_s << u"395.0"_s << 200;
        QTest::newRow("3-D Secure failed") << u"4111111111111111"_s << u"000000"_s << u"395.0"_s << 402;
        QTest::newRow("card declined") << QString::fromLatin1(FakeCardGateway::declinedCard) << u"123456"_s
                                       << u"395.0"_s << 402;
        QTest::newRow("another amount reported") << u"4111111111111111"_s << u"123456"_s << u"394.0"_s << 422;
    }
    void confirmation()
    {
        QFETCH(QString, card);
        QFETCH(QString, code);
        QFETCH(QString, reported);
        QFETCH(int, status);
        const QString session = openSession(u"5,9"_s, 395);
        QVERIFY(!session.isEmpty());
        const QString order = payByCard(session, 395, card, code);
        QVERIFY(!order.isEmpty());
        const Reply reply = confirm(session, order, reported);
        QCOMPARE(reply.status, status);
        QCOMPARE(service->payments().bookings().size(), status == 200 ? 1 : 0);
        QCOMPARE(service->gateway().charges().size(), code == u"123456" && card != QLatin1StringView(FakeCardGateway::declinedCard) ? 1 : 0);
        if (status != 200)
            return;
        QCOMPARE(reply.body["data"].value("paidamount", std::string()), "395");
        QCOMPARE(reply.body["data"].value("payment_status", std::string()), "paid");
        QCOMPARE(service->payments().holderOf(u"502"_s, day, u"5"_s), u"booked"_s);
        // The paid booking is one of the passenger's tickets, cancellable.
        const std::string bookingId = reply.body["data"].value("booking_id", std::string());
        QCOMPARE(timesListed(bookingId), 1);
        const auto kept = service->bookings().find(u"58"_s, QString::fromStdString(bookingId));
        QVERIFY(kept.has_value());
        QVERIFY(service->bookings().preview(*kept).canCancel);
    }

    void aRetriedConfirmationBooksOnce()
    {
        const QString session = openSession(u"5,9"_s, 395);
        const QString order = payByCard(session, 395);
        const Reply first = confirm(session, order, u"395.0"_s);
        QCOMPARE(first.status, 200);
        const Reply again = confirm(session, order, u"395.0"_s);
        QCOMPARE(again.status, 200);
        QCOMPARE(again.body["data"].dump(), first.body["data"].dump());
        QCOMPARE(service->payments().bookings().size(), 1);
        QCOMPARE(timesListed(first.body["data"].value("booking_id", std::string())), 1);
        QCOMPARE(service->gateway().charges().size(), 1);
    }

    void anOrderPaysOneSessionOnly()
    {
        const QString first = openSession(u"5"_s, 215);
        const QString order = payByCard(first, 215);
        const QString second = openSession(u"6"_s, 215);
        QVERIFY(!second.isEmpty());
        // Another session's paid order of the same amount is not this one's payment.
        QCOMPARE(confirm(second, order, u"215.0"_s).status, 422);
        QCOMPARE(confirm(first, order, u"215.0"_s).status, 200);
        QCOMPARE(confirm(second, order, u"215.0"_s).status, 409);
        QCOMPARE(service->payments().bookings().size(), 1);
    }

    // An order for less books nothing and is given back; the session may
    // still be paid for its own amount.
    void anOrderForLessIsRefunded()
    {
        const QString session = openSession(u"5,9"_s, 395);
        const QString order = payByCard(session, 100);
        const Reply refused = confirm(session, order, u"395.0"_s);
        QCOMPARE(refused.status, 409);
        QCOMPARE(refused.body.value("message", std::string()),
                 "The payment does not match the booking's amount. Your payment of 100 EGP was refunded.");
        QCOMPARE(confirm(session, order, u"100.0"_s).status, 409);
        QVERIFY(service->payments().bookings().isEmpty());
        QCOMPARE(service->gateway().refunds().size(), 1);
        QCOMPARE(service->gateway().order(order)->status, FakeCardGateway::Status::Refunded);
        const QString right = payByCard(session, 395);
        QCOMPARE(confirm(session, right, u"395.0"_s).status, 200);
        QCOMPARE(service->gateway().refunds().size(), 1);
    }

    void walletPaidByATestCall()
    {
        const QString session = openSession(u"5,9"_s, 395);
        const Reply created = send(u"/gateway/checkout/session"_s,
                                   {{"amount", 395}, {"currency", "EGP"}, {"paymentMethod", "MeezaQR"},
                                    {"merchantReferenceId", reference(session).toStdString()}},
                                   merchant);
        QCOMPARE(created.status, 200);
        const QString order = QString::fromStdString(created.body["order"]["orderId"]);
        QCOMPARE(send(u"/gateway/meeza/qr"_s, {{"sessionId", created.body["session"]["id"]}, {"phone", "1012345678"}},
                      merchant).status,
                 422);
        const Reply qr = send(u"/gateway/meeza/qr"_s,
                              {{"sessionId", created.body["session"]["id"]}, {"phone", "01012345678"}}, merchant);
        QCOMPARE(qr.status, 200);
        QVERIFY(!qr.body.value("qrCode", std::string()).empty());
        QCOMPARE(confirm(session, order, u"395.0"_s).status, 402);
        QVERIFY(service->gateway().payWallet(order));
        const Reply polled = send(u"/gateway/orders/"_s + order, {}, merchant, "GET");
        QCOMPARE(polled.body["order"].value("status", std::string()), "Paid");
        QCOMPARE(confirm(session, order, u"395.0"_s).status, 200);
    }

    void gatewayNeedsTheMerchantsCredentials()
    {
        QCOMPARE(send(u"/gateway/checkout/session"_s, {{"amount", 10}, {"currency", "EGP"}}, QByteArray()).status, 401);
        QCOMPARE(send(u"/gateway/checkout/session"_s, {{"amount", 10}, {"currency", "EGP"}},
                      "Basic " + QByteArray("pk_demo:").toBase64())
                     .status,
                 401);
        QCOMPARE(send(u"/gateway/checkout/session"_s, {{"amount", 10.5}, {"currency", "EGP"}}, merchant).status, 422);
        QCOMPARE(send(u"/gateway/checkout/session"_s, {{"amount", 10}, {"currency", "USD"}}, merchant).status, 422);
    }

    void releaseLeavesAPaidSessionsSeats()
    {
        const QString paidSession = openSession(u"5"_s, 215);
        payByCard(paidSession, 215);
        QVERIFY(!openSession(u"9"_s, 180).isEmpty());
        const Reply released = send(u"tickets/deleteHoldSeat/2"_s, Json());
        QCOMPARE(released.status, 200);
        QCOMPARE(service->payments().holderOf(u"502"_s, day, u"9"_s), QString());
        QCOMPARE(service->payments().holderOf(u"502"_s, day, u"5"_s), u"58"_s);
        // The paid order is still confirmed after the release.
        QCOMPARE(confirm(paidSession, service->gateway().charges().constFirst().orderId, u"215.0"_s).status, 200);
    }

    void noSecondSessionWhileAPaidOneWaits()
    {
        const QString session = openSession(u"5"_s, 215);
        payByCard(session, 215);
        QCOMPARE(send(u"tickets/payment-process"_s, oneWay(u"5"_s, 215)).status, 409);
        QCOMPARE(service->payments().sessions().size(), 1);
    }

    // An order is bound to its session by the merchant's reference: a
    // checkout without one is refused at the gateway, and an order of one
    // session's reference pays no other session of the same amount.
    void anOrderNeedsItsSessionsReference()
    {
        const QString session = openSession(u"5"_s, 215);
        QVERIFY(!session.isEmpty());
        for (const Json &reference : {Json(), Json(""), Json("  ")}) {
            Json body = {{"amount", 215}, {"currency", "EGP"}};
            if (!reference.is_null())
                body["merchantReferenceId"] = reference;
            const Reply refused = send(u"/gateway/checkout/session"_s, body, merchant);
            QCOMPARE(refused.status, 422);
            QCOMPARE(refused.body.value("detailedResponseCode", std::string()), "MissingReference");
        }
        QVERIFY(service->gateway().orders().isEmpty());
        const QString other = openSession(u"6"_s, 215);
        const QString order = payByCard(other, 215);
        QVERIFY(!order.isEmpty());
        QCOMPARE(confirm(session, order, u"215.0"_s).status, 422);
        QVERIFY(service->payments().bookings().isEmpty());
        QCOMPARE(confirm(other, order, u"215.0"_s).status, 200);
    }

    // A session replaced or released while its wallet order waits: the order
    // is cancelled at the gateway, so the page still open on it cannot charge.
    void anEndedSessionsPendingOrderIsCancelled_data()
    {
        QTest::addColumn<bool>("replaced"); // else released
        QTest::newRow("replaced by a new session for the seat") << true;
        QTest::newRow("its seats released") << false;
    }
    void anEndedSessionsPendingOrderIsCancelled()
    {
        QFETCH(bool, replaced);
        const QString first = openSession(u"5"_s, 215);
        const Reply created = send(u"/gateway/checkout/session"_s,
                                   {{"amount", 215}, {"currency", "EGP"}, {"paymentMethod", "MeezaQR"},
                                    {"merchantReferenceId", reference(first).toStdString()}},
                                   merchant);
        QCOMPARE(created.status, 200);
        const QString order = QString::fromStdString(created.body["order"]["orderId"]);
        QCOMPARE(send(u"/gateway/meeza/qr"_s, {{"sessionId", created.body["session"]["id"]}, {"phone", "01012345678"}},
                      merchant).status,
                 200);
        if (replaced)
            QVERIFY(!openSession(u"5"_s, 215).isEmpty());
        else
            QCOMPARE(send(u"tickets/deleteHoldSeat/2"_s, Json()).status, 200);
        QCOMPARE(service->gateway().order(order)->status, FakeCardGateway::Status::Cancelled);
        QVERIFY(!service->gateway().payWallet(order));
        const Reply polled = send(u"/gateway/orders/"_s + order, {}, merchant, "GET");
        QCOMPARE(polled.body["order"].value("status", std::string()), "Cancelled");
        QCOMPARE(confirm(first, order, u"215.0"_s).status, 402);
        QVERIFY(service->gateway().charges().isEmpty());
        QVERIFY(service->payments().bookings().isEmpty());
    }

    // A wallet order for one check-out's seat waits while a second
    // check-out on the same trip lets its own go: the release names the
    // second's session (or only its seats), and the first's order still pays.
    void aReleaseLetsGoOfWhatItNamesOnly_data()
    {
        QTest::addColumn<bool>("bySession"); // else by its seats, before any session
        QTest::newRow("the second check-out's session") << true;
        QTest::newRow("the second check-out's seats") << false;
    }
    void aReleaseLetsGoOfWhatItNamesOnly()
    {
        QFETCH(bool, bySession);
        const QString first = openSession(u"5"_s, 215);
        const Reply created = send(u"/gateway/checkout/session"_s,
                                   {{"amount", 215}, {"currency", "EGP"}, {"paymentMethod", "MeezaQR"},
                                    {"merchantReferenceId", reference(first).toStdString()}},
                                   merchant);
        QCOMPARE(created.status, 200);
        const QString order = QString::fromStdString(created.body["order"]["orderId"]);
        QCOMPARE(send(u"/gateway/meeza/qr"_s, {{"sessionId", created.body["session"]["id"]}, {"phone", "01012345678"}},
                      merchant).status,
                 200);
        Json named;
        if (bySession) {
            const QString second = openSession(u"9"_s, 180);
            QVERIFY(!second.isEmpty());
            named = {{"session_id", second.toStdString()}};
        } else {
            QCOMPARE(send(u"tickets/checkseats/client"_s, seatCheck(u"9"_s)).status, 200);
            // A release naming the first's seat too leaves it with the first's session.
            named = {{"subtrip_id", "502"}, {"journeyDate", day.toStdString()}, {"seatnumbers", "9,5"}};
        }
        QCOMPARE(service->payments().holderOf(u"502"_s, day, u"9"_s), u"58"_s);
        const Reply released = send(u"tickets/deleteHoldSeat/2"_s, named);
        QCOMPARE(released.status, 200);
        QCOMPARE(released.body["data"].value("released", -1), 1);
        QCOMPARE(service->payments().holderOf(u"502"_s, day, u"9"_s), QString());
        QCOMPARE(service->payments().holderOf(u"502"_s, day, u"5"_s), u"58"_s);
        QCOMPARE(service->payments().session(first)->status, PaymentEndpoints::Session::Status::Open);
        QCOMPARE(service->gateway().order(order)->status, FakeCardGateway::Status::AwaitingWallet);
        QVERIFY(service->gateway().payWallet(order));
        QCOMPARE(confirm(first, order, u"215.0"_s).status, 200);
        QCOMPARE(service->gateway().charges().size(), 1);
        QVERIFY(service->gateway().refunds().isEmpty());
        QCOMPARE(service->payments().bookings().size(), 1);
        // Naming nothing releases nothing.
        QCOMPARE(send(u"tickets/deleteHoldSeat/2"_s, {{"session_id", ""}}).status, 422);
    }

    // Two devices of one passenger ask for a session for the same seat
    // before either has a gateway order: the first session is replaced with
    // nothing to cancel, and the gateway then refuses to open an order for
    // it, so only the second can charge.
    void aReplacedSessionOpensNoGatewayOrder()
    {
        const QString first = openSession(u"5"_s, 215);
        const QString second = openSession(u"5"_s, 215);
        QVERIFY(!first.isEmpty() && !second.isEmpty() && first != second);
        const Reply refused = send(u"/gateway/checkout/session"_s,
                                   {{"amount", 215}, {"currency", "EGP"},
                                    {"merchantReferenceId", reference(first).toStdString()}},
                                   merchant);
        QCOMPARE(refused.status, 409);
        QCOMPARE(refused.body.value("detailedResponseCode", std::string()), "SessionEnded");
        QVERIFY(service->gateway().orders().isEmpty());
        const QString order = payByCard(second, 215);
        QVERIFY(!order.isEmpty());
        QCOMPARE(confirm(second, order, u"215.0"_s).status, 200);
        QCOMPARE(service->gateway().charges().size(), 1);
        QVERIFY(service->gateway().refunds().isEmpty());
        // A released session opens none either.
        const QString third = openSession(u"6"_s, 215);
        QCOMPARE(send(u"tickets/deleteHoldSeat/2"_s, {{"session_id", third.toStdString()}}).status, 200);
        QCOMPARE(send(u"/gateway/checkout/session"_s,
                      {{"amount", 215}, {"currency", "EGP"}, {"merchantReferenceId", reference(third).toStdString()}},
                      merchant).status,
                 409);
    }

    // The seats stay held for as long as the gateway's session can pay:
    // renewed when it opens and at each of its steps, beyond the ten minutes
    // of the payment session; the gateway's session ends when it says, and
    // after that it takes no step.
    void theHoldLastsAsLongAsTheGatewaysSession()
    {
        QDateTime now = QDateTime::currentDateTimeUtc();
        service->payments().setClock([&now] { return now; });
        const QString session = openSession(u"5"_s, 215);
        const Reply created = send(u"/gateway/checkout/session"_s,
                                   {{"amount", 215}, {"currency", "EGP"},
                                    {"merchantReferenceId", reference(session).toStdString()}},
                                   merchant);
        QCOMPARE(created.status, 200);
        const std::string gatewaySession = created.body["session"]["id"];
        const QString order = QString::fromStdString(created.body["order"]["orderId"]);
        QCOMPARE(service->payments().session(session)->gatewayEnds,
                 now.addSecs(FakeCardGateway::sessionSeconds));

        now = now.addSecs(PaymentEndpoints::holdSeconds + 60);
        QCOMPARE(service->payments().holderOf(u"502"_s, day, u"5"_s), u"58"_s);
        const Json card = {{"sessionId", gatewaySession}, {"number", "4111111111111111"}, {"expiryMonth", "12"},
                           {"expiryYear", QString::number(QDate::currentDate().year() + 2).toStdString()},
                           {"cvc", "123"}, {"holder", "A Passenger"}};
        QCOMPARE(send(u"/gateway/card/pay"_s, card, merchant).status, 200);
        // The card step holds the seat ten minutes from now.
        now = now.addSecs(PaymentEndpoints::holdSeconds - 30);
        QCOMPARE(service->payments().holderOf(u"502"_s, day, u"5"_s), u"58"_s);
        // By now the gateway's session has ended: no 3-D Secure step, nothing charged.
        const Reply late = send(u"/gateway/card/authenticate"_s, {{"sessionId", gatewaySession}, {"otp", "123456"}},
                                merchant);
        QCOMPARE(late.status, 410);
        QCOMPARE(late.body.value("detailedResponseCode", std::string()), "SessionExpired");
        QCOMPARE(service->gateway().order(order)->status, FakeCardGateway::Status::Expired);
        QVERIFY(service->gateway().charges().isEmpty());
        QCOMPARE(confirm(session, order, u"215.0"_s).status, 402);
    }

    // A paid order that can book nothing because a seat was lost is refunded
    // through the gateway, once, and the refusal says so every time it is asked.
    void aPaidOrderThatCannotBookIsRefunded()
    {
        const QString session = openSession(u"5"_s, 215);
        const QString order = payByCard(session, 215);
        QVERIFY(!order.isEmpty());
        service->payments().hold(u"77"_s, {u"502"_s, u"2"_s, day, {u"5"_s}});
        for (int ask = 0; ask < 2; ++ask) {
            const Reply refused = confirm(session, order, u"215.0"_s);
            QCOMPARE(refused.status, 409);
            QCOMPARE(refused.body.value("message", std::string()),
                     "Seat 5 was taken by another passenger. Your payment of 215 EGP was refunded.");
        }
        QCOMPARE(service->gateway().charges().size(), 1);
        QCOMPARE(service->gateway().refunds().size(), 1);
        QCOMPARE(service->gateway().refunds().constFirst().orderId, order);
        QCOMPARE(service->gateway().refunds().constFirst().amount, qint64(215));
        QCOMPARE(service->gateway().order(order)->status, FakeCardGateway::Status::Refunded);
        QVERIFY(service->payments().bookings().isEmpty());
        QCOMPARE(service->payments().holderOf(u"502"_s, day, u"5"_s), u"77"_s);
        // The session is over: nothing confirms it any more.
        QCOMPARE(service->payments().session(session)->status, PaymentEndpoints::Session::Status::Refunded);
    }
};

QTEST_GUILESS_MAIN(TestPaymentService)
#include "tst_payment_service.moc"
