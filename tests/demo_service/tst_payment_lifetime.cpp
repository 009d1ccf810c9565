// How a payment session ends and what the service keeps of it, over real
// HTTP against the local service on a file of the test's: a session never
// paid ends with its hold or its gateway session (seats let go, its order
// cancelled), one paid whose notice was lost is left to the sweep; a session
// keeps only what its booking names; a handler that fails part-way keeps
// nothing; a paid order of the merchant pair the service ran under before
// is swept after a restart with another pair; a confirmation asked again
// after the ticket was cancelled says it is cancelled.

#include "AccountStore.h"
#include "BookingEndpoints.h"
#include "BookingStore.h"
#include "DemoBookingService.h"
#include "FakeCardGateway.h"
#include "PaymentEndpoints.h"
#include "ServiceDatabase.h"
#include "RequestRoadEndpoints.h"
#include "SettingsEndpoints.h"

#include "repository/HttpClient.h"

#include <QHttpMultiPart>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using Status = PaymentEndpoints::Session::Status;

namespace {

struct Reply
{
    int status = -1;
    Json body;
};

const QByteArray token = QByteArray("Bearer ") + RequestRoadEndpoints::demoToken;
const QByteArray sampleMerchant =
    "Basic " + (QByteArray(FakeCardGateway::samplePublicKey) + ':' + FakeCardGateway::samplePassword).toBase64();
const QString passenger = QString::fromLatin1(AccountStore::demoUserId);

QString referenceOf(const QString &session)
{
    QString reference = u"QN"_s;
    for (const QChar c : session) {
        if (c.isLetterOrNumber())
            reference.append(c);
    }
    return reference.left(32);
}

QString text(const Json &object, const char *key)
{
    const Json value = object.is_object() ? object.value(key, Json()) : Json();
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

} // namespace

class TestPaymentLifetime : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<DemoBookingService> service;
    QDateTime now;
    QString day;
    qint64 fare = 0; // seat 5 of subtrip 502

    Reply send(const QString &path, const Json &body, const QByteArray &authorization = token,
               const QByteArray &contentType = "application/json", const QByteArray &raw = {})
    {
        HttpClient::Request request;
        request.method = "POST";
        request.url = QUrl(path.startsWith(u'/') ? service->origin() + path.mid(1) : service->apiBase() + path);
        request.headers = {{u"Content-Type"_s, QString::fromLatin1(contentType)}};
        if (!authorization.isEmpty())
            request.headers.append({u"Authorization"_s, QString::fromLatin1(authorization)});
        request.body = raw.isEmpty() ? QByteArray::fromStdString(body.dump()) : raw;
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

    // A service on the test's file, as a restart finds it, serving `merchant` as its own.
    void start(const QString &merchantKey = QString::fromLatin1(FakeCardGateway::samplePublicKey),
               const QString &merchantPassword = QString::fromLatin1(FakeCardGateway::samplePassword))
    {
        service = std::make_unique<DemoBookingService>(folder->filePath(u"service.sqlite"_s));
        service->setClock([this] { return now; });
        service->gateway().setMerchant(merchantKey, merchantPassword);
        QVERIFY(service->listen());
    }

    Json booking(const QString &seat) const
    {
        return {{"trip_id", "2"}, {"subtrip_id", "502"}, {"discount", "0"}, {"seatnumbers", seat.toStdString()},
                {"totalseat", 1}, {"journeyDate", day.toStdString()}, {"grandtotal", fare},
                {"pickstand", "11"}, {"first_name_new", Json::array({"Mona Adel"})}};
    }

    QString openSession(const Json &body)
    {
        const Reply opened = send(u"tickets/payment-process"_s, body);
        return opened.status == 200 ? text(opened.body["data"]["sessionId"], "id") : QString();
    }

    // The gateway's order of the session and its checkout session's id.
    std::pair<QString, std::string> openOrder(const QString &session)
    {
        const Reply created = send(u"/gateway/checkout/session"_s,
                                   {{"amount", fare}, {"currency", "EGP"}, {"paymentMethod", "card"},
                                    {"merchantReferenceId", referenceOf(session).toStdString()},
                                    {"callbackUrl", (service->apiBase() + u"tickets/payment-sucess"_s).toStdString()}},
                                   sampleMerchant);
        if (created.status != 200)
            return {};
        return {text(created.body["order"], "orderId"), created.body["session"].value("id", std::string())};
    }

    // The order paid by card with its 3-D Secure step; true when paid.
    bool pay(const std::string &gatewaySession)
    {
        const Reply card = send(u"/gateway/card/pay"_s,
                                {{"sessionId", gatewaySession}, {"number", "4111 1111 1111 1111"},
                                 {"expiryMonth", "12"}, {"expiryYear", "2099"}, {"cvc", "123"}},
                                sampleMerchant);
        return card.status == 200
            && send(u"/gateway/card/authenticate"_s,
                    {{"sessionId", gatewaySession}, {"otp", FakeCardGateway::passingCode}}, sampleMerchant)
                       .status
            == 200;
    }

    Reply confirm(const QString &session, const QString &order)
    {
        return send(u"tickets/payment-sucess-static"_s,
                    {{"session_id", session.toStdString()}, {"order_id", order.toStdString()}, {"amount", fare}});
    }

    Status statusOf(const QString &session) const
    {
        const auto found = service->payments().session(session);
        return found ? found->status : Status::Open;
    }

    // Any request of the passenger's (on another trip): the service looks at its sessions as it answers.
    void poke()
    {
        send(u"tickets/checkseats/client"_s,
             {{"subtrip_id", "507"}, {"seat_names", "20"}, {"journey_date", day.toStdString()}});
    }

private slots:
    void initTestCase()
    {
        const QDate today = SettingsEndpoints::serviceDay(QDateTime::currentDateTimeUtc());
        day = today.addDays(3).toString(u"yyyy-MM-dd"_s);
        const auto seatFare = PaymentEndpoints::seatFare(BookingEndpoints::sampleTrip(u"502"_s), u"5"_s);
        QVERIFY(seatFare);
        fare = qint64(std::trunc(*seatFare));
    }

    void init()
    {
        now = QDateTime::currentDateTimeUtc();
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        start();
    }

    void cleanup()
    {
        service.reset();
        folder.reset();
    }

    void anAbandonedSessionEnds_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("stillOpenAt"); // seconds after opening
        QTest::addColumn<int>("endedAt");
        // Its hold is ten minutes; a gateway session, fifteen from its opening.
        QTest::newRow("never reached the gateway") << u"no order"_s << PaymentEndpoints::holdSeconds - 60
                                                   << PaymentEndpoints::holdSeconds + 1;
        QTest::newRow("its gateway page left open")
            << u"order"_s << PaymentEndpoints::holdSeconds + 60 << FakeCardGateway::sessionSeconds + 1;
        QTest::newRow("paid, its notice lost") << u"paid"_s << PaymentEndpoints::holdSeconds + 60 << -1;
    }
    void anAbandonedSessionEnds()
    {
        QFETCH(QString, road);
        QFETCH(int, stillOpenAt);
        QFETCH(int, endedAt);
        const QDateTime opened = now;
        const QString session = openSession(booking(u"5"_s));
        QVERIFY(!session.isEmpty());
        QString order;
        if (road != u"no order") {
            service->gateway().setNoticesHeldBack(true);
            std::string gatewaySession;
            std::tie(order, gatewaySession) = openOrder(session);
            QVERIFY(!order.isEmpty());
            if (road == u"paid")
                QVERIFY(pay(gatewaySession));
        }

        now = opened.addSecs(stillOpenAt);
        poke();
        QCOMPARE(statusOf(session), Status::Open);
        QCOMPARE(service->payments().holderOf(u"502"_s, day, u"5"_s), passenger);

        now = opened.addSecs(endedAt > 0 ? endedAt : FakeCardGateway::sessionSeconds + 60);
        poke();
        if (endedAt < 0) {
            // Its notice or the sweep books it; ending it would refund a payment made in time.
            QCOMPARE(statusOf(session), Status::Open);
            QCOMPARE(service->sweepPaidOrders(), 1);
            QCOMPARE(statusOf(session), Status::Confirmed);
            QCOMPARE(service->payments().holderOf(u"502"_s, day, u"5"_s), u"booked"_s);
            return;
        }
        QCOMPARE(statusOf(session), Status::Expired);
        QCOMPARE(service->payments().holderOf(u"502"_s, day, u"5"_s), QString());
        if (!order.isEmpty())
            QCOMPARE(service->gateway().order(order)->status, FakeCardGateway::Status::Cancelled);
        // Ended for good: not held after a restart, and not confirmed later.
        service.reset();
        start();
        const auto sessions = service->payments().sessions();
        QVERIFY(std::none_of(sessions.cbegin(), sessions.cend(), [](const auto &s) { return s.status == Status::Open; }));
        QCOMPARE(confirm(session, order).status, order.isEmpty() ? 422 : 402);
    }

    // What a client sends beyond the booking is not kept, however large.
    void aSessionKeepsWhatItsBookingNames()
    {
        Json body = booking(u"5"_s);
        body["ticket_token"] = std::string(1536 * 1024, 'x');
        body["first_name_new"] = Json::array({std::string(1536 * 1024, 'n'), "Omar"});
        const QString session = openSession(body);
        QVERIFY(!session.isEmpty());
        const auto kept = service->payments().session(session);
        QVERIFY(kept);
        QVERIFY2(kept->request.dump().size() < 2048, kept->request.dump().substr(0, 200).c_str());
        QVERIFY(!kept->request.contains("ticket_token"));
        QCOMPARE(text(kept->request, "pickstand"), u"11"_s);
        QCOMPARE(QString::fromStdString(kept->request["first_name_new"][1].get<std::string>()), u"Omar"_s);
        // Nor in the file, read back after a restart.
        service.reset();
        start();
        const auto reread = service->payments().session(session);
        QVERIFY(reread);
        QCOMPARE(reread->legs.constFirst().seats, QStringList{u"5"_s});
    }

    // Sessions a stopped service left open end as the next one starts,
    // each written with what its booking would have named.
    void sessionsEndedAtAStartKeepTheirRequests()
    {
        QStringList sessions;
        for (const QString &seat : {u"5"_s, u"6"_s, u"7"_s}) {
            Json body = booking(seat);
            body["pickstand"] = (u"stand of "_s + seat).toStdString();
            sessions << openSession(body);
            QVERIFY(!sessions.constLast().isEmpty());
        }
        service.reset();
        now = now.addSecs(FakeCardGateway::sessionSeconds + 60);
        start();
        for (const QString &session : sessions)
            QCOMPARE(statusOf(session), Status::Expired);
        QVERIFY(service->unwrittenRows().isEmpty());
        service.reset();

        ServiceDatabase file(folder->filePath(u"service.sqlite"_s));
        QVERIFY(file.isOpen());
        const QList<StoredRecord> rows = file.rowsOf(u"payment_sessions"_s, sessions);
        QCOMPARE(rows.size(), 3);
        for (const StoredRecord &row : rows) {
            const Json record = row.json();
            QCOMPARE(text(record, "status"), u"expired"_s);
            const QString seat = QString::fromStdString(record["legs"][0]["seats"][0].get<std::string>());
            QCOMPARE(text(record["request"], "pickstand"), u"stand of "_s + seat);
            QCOMPARE(QString::fromStdString(record["request"]["first_name_new"][0].get<std::string>()), u"Mona Adel"_s);
        }
    }

    // A handler that throws after changing things (here the hook that lists
    // a booking) keeps none of it, in memory or in the file; the same
    // confirmation then books once.
    void aThrowingHandlerKeepsNothing()
    {
        service->gateway().setNoticesHeldBack(true);
        const QString session = openSession(booking(u"5"_s));
        const auto [order, gatewaySession] = openOrder(session);
        QVERIFY(pay(gatewaySession));
        service->payments().setOnBooked([](const QString &, const Json &) { throw std::runtime_error("listing failed"); });

        QCOMPARE(confirm(session, order).status, 400);
        QCOMPARE(statusOf(session), Status::Open);
        QCOMPARE(service->payments().holderOf(u"502"_s, day, u"5"_s), passenger);
        QVERIFY(service->payments().bookings().isEmpty());
        QCOMPARE(service->gateway().paidOrders().size(), 1);
        QVERIFY(service->unwrittenRows().isEmpty());

        DemoBookingService *kept = service.get();
        service->payments().setOnBooked(
            [kept](const QString &who, const Json &record) { kept->bookings().add(who, record); });
        const Reply booked = confirm(session, order);
        QCOMPARE(booked.status, 200);
        QCOMPARE(service->payments().bookings().size(), 1);
        const QString bookingId = text(booked.body["data"], "booking_id");
        const QList<Json> tickets = service->bookings().forPassenger(passenger);
        QCOMPARE(std::count_if(tickets.cbegin(), tickets.cend(),
                               [&bookingId](const Json &ticket) { return text(ticket, "booking_id") == bookingId; }),
                 1);
    }

    // The service restarted with another merchant pair: an order paid under
    // the pair it ran with before, whose notice never came, does not stay
    // Paid for ever; it books nothing under the new pair and is given back.
    void aPaidOrderOfThePreviousPairIsSwept()
    {
        service->gateway().setNoticesHeldBack(true);
        const QString session = openSession(booking(u"5"_s));
        const auto [order, gatewaySession] = openOrder(session);
        QVERIFY(pay(gatewaySession));
        service.reset();

        start(u"shop-7"_s, u"pw 7"_s);
        QCOMPARE(service->gateway().order(order)->status, FakeCardGateway::Status::Refunded);
        QVERIFY(service->payments().bookings().isEmpty());
        QVERIFY(service->gateway().paidOrders().isEmpty());
        QCOMPARE(service->sweepPaidOrders(), 0);
    }

    // A confirmation asked again (the app retrying an answer it lost) after
    // the ticket was cancelled answers the booking as it stands.
    void aConfirmationAfterACancelSaysCancelled()
    {
        service->gateway().setNoticesHeldBack(true);
        const QString session = openSession(booking(u"5"_s));
        const auto [order, gatewaySession] = openOrder(session);
        QVERIFY(pay(gatewaySession));
        const Reply booked = confirm(session, order);
        QCOMPARE(booked.status, 200);
        QCOMPARE(text(booked.body["data"], "cancel_status"), u"0"_s);
        const QString bookingId = text(booked.body["data"], "booking_id");
        const QString ticketId = text(booked.body["data"], "id");

        const QByteArray form = "--b\r\nContent-Disposition: form-data; name=\"booking_id\"\r\n\r\n" + bookingId.toUtf8()
            + "\r\n--b\r\nContent-Disposition: form-data; name=\"ticket_id\"\r\n\r\n" + ticketId.toUtf8()
            + "\r\n--b--\r\n";
        QCOMPARE(send(u"passangers/tickets/cancel"_s, {}, token, "multipart/form-data; boundary=b", form).status, 200);

        const Reply again = confirm(session, order);
        QCOMPARE(again.status, 200);
        QCOMPARE(text(again.body["data"], "booking_id"), bookingId);
        QCOMPARE(text(again.body["data"], "cancel_status"), u"1"_s);
        QCOMPARE(text(again.body["data"], "refund"), u"1"_s);
        QCOMPARE(service->payments().bookings().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPaymentLifetime)
#include "tst_payment_lifetime.moc"
