// The local service's card gateway over real HTTP: it serves only its own
// merchant pair, keeps each order to the merchant that opened it under an
// id nobody can guess, tells the booking service of every paid order at the
// order's callback address (signed), and pays a wallet-QR order from its
// wallet page. A paid order ends booked (or refunded) whether or not the app
// comes back to confirm it.

#include "AccountStore.h"
#include "BookingEndpoints.h"
#include "BookingStore.h"
#include "DemoBookingService.h"
#include "FakeCardGateway.h"
#include "PaymentEndpoints.h"
#include "RequestRoadEndpoints.h"

#include "repository/HttpClient.h"

#include <QCryptographicHash>
#include <QHttpMultiPart>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// What one call of send() brought back. The status stays -1 when no HTTP answer came (the
// transport failed or the wait ran out), so a comparison with an HTTP code fails instead of
// passing by chance. The raw bytes are kept beside the parsed body because the wallet pages are
// HTML, for which the parse, told not to throw, gives only a discarded value.
struct Reply
{
    int status = -1;
    Json body;
    QByteArray bytes;
    QByteArray contentType;
};

// The sample passenger's session token, sent by default. The gateway's routes take a merchant pair
// instead, so calls to them name their authorization.
const QByteArray token = QByteArray("Bearer ") + RequestRoadEndpoints::demoToken;

// HTTP Basic credentials: the key and the password joined by a colon, in base64. The first colon
// ends the key, so a key with a colon in it could not be sent this way.
QByteArray basic(const QByteArray &publicKey, const QByteArray &password)
{
    return "Basic " + (publicKey + ':' + password).toBase64();
}

const QByteArray sampleMerchant = basic(FakeCardGateway::samplePublicKey, FakeCardGateway::samplePassword);
// A second merchant that start() registers with the gateway. Its pair is valid, which lets the
// tests tell a request refused for unknown credentials (401) from one about another merchant's
// order (404).
const QByteArray otherKey = "another-shop";
const QByteArray otherPassword = "another-shop-password";

// The first coming day on which the sample trip runs.
QString runningDay(const QString &subtrip)
{
    // The search begins with tomorrow, so a bus of today that may have left is not picked, and its
    // 14 days hold each weekday twice. A trip that runs on none of them gives an empty string,
    // which initTestCase() turns into a failure.
    const Json trip = BookingEndpoints::sampleTrip(subtrip);
    for (int day = 1; day <= 14; ++day) {
        const QDate date = QDate::currentDate().addDays(day);
        if (BookingEndpoints::runsOn(trip, date))
            return date.toString(u"yyyy-MM-dd"_s);
    }
    return {};
}

// The merchant reference the app gives the gateway for a payment session.
QString referenceOf(const QString &session)
{
    // Punctuation is dropped and the whole is cut to 32 characters, the two of the prefix
    // included, so at most 30 come from the session id: "ab-12_c" gives "QNab12c". The service
    // finds the session of a paid order by this text, so a different rule here would leave orders
    // without a session.
    QString reference = u"QN"_s;
    for (const QChar c : session) {
        if (c.isLetterOrNumber())
            reference.append(c);
    }
    return reference.left(32);
}

QByteArray signatureOf(const QByteArray &body, const QByteArray &password)
{
    // The key of the HMAC is the raw SHA-256 digest of the password, not the password itself, and
    // the result is 64 hex digits. It has to agree with the gateway's own signing: the notice test
    // relies on a signature made here being accepted.
    const QByteArray key = QCryptographicHash::hash(password, QCryptographicHash::Sha256);
    return QMessageAuthenticationCode::hash(body, key, QCryptographicHash::Sha256).toHex();
}

} // namespace

// Each test, and each row of its data, gets a new folder with its own database file and a service
// listening on it. The tests act through HTTP as the app, the merchant or the wallet's browser
// would, then look straight into the service's payments, bookings and gateway for the outcome. The
// members are destroyed in reverse order, so the service goes before the folder its file is in.
class TestGatewayNotices : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;
    // Read by start(), which installs the clock only when this is valid. It must therefore be set
    // before start() is called; setting it on a running service that began on the wall clock
    // changes nothing.
    QDateTime clockAt; // the service's time when set; the wall clock when not
    std::unique_ptr<DemoBookingService> service;
    // Found once in initTestCase() and then only read, as is the fare, so the tests share them
    // without depending on each other's order.
    QString day;
    qint64 fare = 0; // seat 5 of subtrip 502

    // Sends one request and waits for its answer. An empty authorization sends no such header,
    // extra headers are added to the usual ones, and the body, parsed or raw, is ignored unless
    // the method is POST.
    Reply send(const QString &path, const Json &body, const QByteArray &authorization = token,
               const QByteArray &method = "POST", QList<QPair<QString, QString>> extra = {},
               const QByteArray &raw = {})
    {
        HttpClient::Request request;
        request.method = method;
        // A leading slash means the path counts from the service's root, as the gateway's routes
        // do; other paths are the booking service's and go under its API base. The origin already
        // ends in a slash, so the path's own is cut off: "/gateway/card/pay" is appended as
        // "gateway/card/pay".
        request.url = QUrl(path.startsWith(u'/') ? service->origin() + path.mid(1) : service->apiBase() + path);
        request.headers = {{u"Content-Type"_s, u"application/json"_s}};
        if (!authorization.isEmpty())
            request.headers.append({u"Authorization"_s, QString::fromLatin1(authorization)});
        request.headers += extra;
        // Raw bytes win over the JSON body. A signature covers exact bytes, and dumping parsed
        // JSON again could change them. Empty raw bytes mean "not given", so an empty POST body
        // cannot be sent this way.
        if (method == "POST")
            request.body = raw.isEmpty() ? QByteArray::fromStdString(body.dump()) : raw;
        // Bound to this call: a reply that comes after the wait gave up
        // finds it gone, not the caller's frame.
        QObject context;
        std::optional<Reply> got;
        HttpClient::instance().send(std::move(request), &context, [&got](HttpResult r) {
            Reply reply;
            // An answer such as 401 or 409 counts as ok here and keeps its code; the tests depend
            // on that to read refusals. Otherwise the reply is stored with its status still at -1,
            // which ends the wait at once instead of after 30 seconds.
            if (r.ok()) {
                reply.status = r->statusCode;
                reply.bytes = r->body;
                reply.contentType = r->contentType();
                reply.body = Json::parse(r->body.toStdString(), nullptr, false);
            }
            got = reply;
        });
        // The wait keeps the event loop running, which is needed because the service answers from
        // this same process; a blocking wait would stop both sides.
        if (!QTest::qWaitFor([&got] { return got.has_value(); }, 30000))
            return {};
        return *got;
    }

    // A payment session of the sample passenger for seat 5; its id.
    QString openSession(const QString &seat = u"5"_s)
    {
        // The total is the fare of one seat, so the price fits the default seat 5. An empty id
        // means the service refused, which the tests use to find out whether a seat can still be
        // paid for.
        const Json body = {{"trip_id", "2"}, {"subtrip_id", "502"}, {"discount", "0"},
                           {"seatnumbers", seat.toStdString()}, {"totalseat", 1},
                           {"journeyDate", day.toStdString()}, {"grandtotal", fare}};
        const Reply opened = send(u"tickets/payment-process"_s, body);
        if (opened.status != 200)
            return {};
        return QString::fromStdString(opened.body["data"]["sessionId"].value("id", std::string()));
    }

    // A gateway order of the session, with the app's callback address unless
    // told otherwise: {order id, gateway session id}.
    std::pair<QString, std::string> openOrder(const QString &session, const char *method = "card",
                                              const QByteArray &merchant = sampleMerchant, bool callback = true,
                                              std::optional<qint64> amount = {}, const QString &callbackUrl = {})
    {
        // The reference ties the order to the session, while the amount is the caller's to choose:
        // an order of one pound less still names the right session, and the service has to notice
        // the difference itself.
        Json body = {{"amount", amount.value_or(fare)}, {"currency", "EGP"},
                     {"merchantReferenceId", referenceOf(session).toStdString()}, {"paymentMethod", method}};
        // Without a callback address the gateway has nobody to tell, and a paid order waits until
        // the app confirms it or a sweep finds it. With one, the default is this service's own
        // notice endpoint.
        if (callback)
            body["callbackUrl"] = (callbackUrl.isEmpty() ? service->apiBase() + u"tickets/payment-sucess"_s
                                                         : callbackUrl)
                                      .toStdString();
        const Reply created = send(u"/gateway/checkout/session"_s, body, merchant);
        // A refused order comes back as an empty pair rather than a test failure, because one test
        // expects the refusal for a session that is already booked. Other callers check the order
        // id, or fail at the next step.
        if (created.status != 200)
            return {};
        return {QString::fromStdString(created.body["order"].value("orderId", std::string())),
                created.body["session"].value("id", std::string())};
    }

    // Gives the card's details for the order, which then waits for the one-time code: its status
    // is AwaitingChallenge and nothing is charged until authenticate(). The expiry lies two years
    // ahead so the card does not run out as time passes.
    int cardPay(const std::string &gatewaySession, const QByteArray &merchant = sampleMerchant)
    {
        return send(u"/gateway/card/pay"_s,
                    {{"sessionId", gatewaySession}, {"number", "4111 1111 1111 1111"}, {"expiryMonth", "12"},
                     {"expiryYear", QString::number(QDate::currentDate().year() + 2).toStdString()},
                     {"cvc", "123"}},
                    merchant)
            .status;
    }

    // Passes the challenge, which makes the order paid and sends its notice if it has a callback.
    // The tests read the bookings right after this returns, without waiting, so they need the
    // notice to be dealt with before the 200 is answered. It speaks for the sample merchant alone;
    // orders of the other one need their own request.
    int authenticate(const std::string &gatewaySession)
    {
        return send(u"/gateway/card/authenticate"_s,
                    {{"sessionId", gatewaySession}, {"otp", FakeCardGateway::passingCode}}, sampleMerchant)
            .status;
    }

    // The amount sent is the fare whatever the order was opened for. When an order of one pound
    // less is confirmed through this, the mismatch can therefore be found only in the gateway's
    // record of the order, not in what the app says.
    Reply confirm(const QString &session, const QString &order)
    {
        return send(u"tickets/payment-sucess-static"_s, {{"session_id", session.toStdString()}, {"status", "sucess"},
                                                          {"order_id", order.toStdString()},
                                                          {"amount", QString::number(fare).toStdString()}});
    }

    // How often the booking shows in the passenger's tickets.
    int timesListed(const QString &bookingId)
    {
        // Counts instead of stopping at the first match, so a booking entered twice, once by the
        // notice and once by the confirmation, shows as 2.
        int count = 0;
        for (const Json &ticket : service->bookings().forPassenger(QString::fromLatin1(AccountStore::demoUserId)))
            count += QString::fromStdString(ticket.value("booking_id", std::string())) == bookingId ? 1 : 0;
        return count;
    }

    // A service on the test's file, as a restart finds it.
    void start(int sweepIntervalMs = DemoBookingService::defaultSweepIntervalMs)
    {
        // Opens the same file each time within a test, so sessions, orders and holds survive a
        // restart. Reset the old service before calling this: the assignment builds the new one
        // first, and otherwise two services would have the file open together.
        service = std::make_unique<DemoBookingService>(folder->filePath(u"service.sqlite"_s));
        // Set before listen(), because the sweep of paid orders at start judges by this clock
        // whether the bus has left. The function reads the member at each call, so later changes
        // to it are seen.
        if (clockAt.isValid())
            service->payments().setClock([this] { return clockAt; });
        // Repeated at each start, along with the recording and the sweep interval, so that a
        // restarted service is set up like the first one. Recording has to be on for requestsTo()
        // to have anything to report.
        service->gateway().addMerchant(QString::fromLatin1(otherKey), QString::fromLatin1(otherPassword));
        service->setRecordingRequests(true);
        service->setSweepIntervalMs(sweepIntervalMs);
        QVERIFY(service->listen());
    }

private slots:
    void initTestCase()
    {
        day = runningDay(u"502"_s);
        QVERIFY(!day.isEmpty());
        const auto seatFare = PaymentEndpoints::seatFare(BookingEndpoints::sampleTrip(u"502"_s), u"5"_s);
        QVERIFY(seatFare);
        // The gateway's amounts are whole pounds here, so a fraction is cut off, not rounded:
        // 215.75 would give 215. The check below keeps a fare under one pound from turning the
        // amounts into zero.
        fare = qint64(std::trunc(*seatFare));
        QVERIFY(fare > 0);
    }

    void init()
    {
        // Runs before each data row as well, so the exact counts of orders, bookings, charges and
        // refunds in the tests start from zero.
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        start();
    }

    void cleanup()
    {
        // The service goes first, since it has its database open in the folder that is removed
        // next. The clock is cleared last so that the next test starts on the wall clock again.
        service.reset();
        folder.reset();
        clockAt = {};
    }

    void onlyItsMerchantPairsAreServed_data()
    {
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<int>("status");
        // The refused rows differ from a good pair in one respect at a time: the password, the
        // key, a single blank, or the scheme. The bearer token is a good one for the booking
        // service, which shows that it opens nothing at the gateway.
        QTest::newRow("the sample pair") << sampleMerchant << 200;
        QTest::newRow("a second merchant it serves") << basic(otherKey, otherPassword) << 200;
        QTest::newRow("the sample key, another's password")
            << basic(FakeCardGateway::samplePublicKey, otherPassword) << 401;
        QTest::newRow("a key it does not serve") << basic("local-sample-merchant2", FakeCardGateway::samplePassword)
                                                 << 401;
        QTest::newRow("the password with a blank more")
            << basic(FakeCardGateway::samplePublicKey, QByteArray(FakeCardGateway::samplePassword) + ' ') << 401;
        QTest::newRow("no password") << basic(FakeCardGateway::samplePublicKey, {}) << 401;
        QTest::newRow("a bearer token") << token << 401;
        QTest::newRow("nothing") << QByteArray() << 401;
    }
    void onlyItsMerchantPairsAreServed()
    {
        QFETCH(QByteArray, authorization);
        QFETCH(int, status);
        const Reply created = send(u"/gateway/checkout/session"_s,
                                   {{"amount", 100}, {"currency", "EGP"}, {"merchantReferenceId", "QNx1"}},
                                   authorization);
        QCOMPARE(created.status, status);
        // A refusal must come before the order is made: the code alone would not show an order
        // left behind by a request answered with 401.
        QCOMPARE(service->gateway().orders().size(), status == 200 ? 1 : 0);
        if (status != 200)
            QCOMPARE(created.body.value("detailedResponseCode", std::string()), "Unauthorized");
    }

    // The service's own start: a pair of its choosing replaces the sample one.
    void aMerchantPairGivenReplacesTheSample()
    {
        // Replaces the whole list, not just the sample pair: the second merchant that start()
        // added is refused afterwards too. Use addMerchant() to keep the others.
        service->gateway().setMerchant(u"shop-7"_s, u"pw 7"_s);
        const Json body = {{"amount", 100}, {"currency", "EGP"}, {"merchantReferenceId", "QNx1"}};
        QCOMPARE(send(u"/gateway/checkout/session"_s, body, sampleMerchant).status, 401);
        QCOMPARE(send(u"/gateway/checkout/session"_s, body, basic(otherKey, otherPassword)).status, 401);
        QCOMPARE(send(u"/gateway/checkout/session"_s, body, basic("shop-7", "pw 7")).status, 200);
    }

    void anotherMerchantCannotReachAnOrder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("method");
        // Read and cancel name the order in the path, while the card and wallet requests name its
        // gateway session in the body. Ownership has to be checked on both ways to an order.
        QTest::newRow("read") << u"/gateway/orders/%1"_s << QByteArray("GET");
        QTest::newRow("cancel") << u"/gateway/orders/%1/cancel"_s << QByteArray("POST");
        QTest::newRow("pay by card") << u"/gateway/card/pay"_s << QByteArray("POST");
        QTest::newRow("ask for the wallet") << u"/gateway/meeza/qr"_s << QByteArray("POST");
    }
    void anotherMerchantCannotReachAnOrder()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, method);
        const QString session = openSession();
        QVERIFY(!session.isEmpty());
        // The wallet request needs an order opened for the wallet, or its own merchant could not
        // be served at the end of the test.
        const bool wallet = path.contains(u"meeza"_s);
        const auto [order, gatewaySession] = openOrder(session, wallet ? "MeezaQR" : "card");
        QVERIFY(!order.isEmpty());
        // One body for the four rows, with the card's fields and the wallet's phone together; the
        // GET row sends none of it.
        const Json body = {{"sessionId", gatewaySession}, {"number", "4111111111111111"}, {"expiryMonth", "12"},
                           {"expiryYear", "2099"}, {"cvc", "123"}, {"phone", "01012345678"}};

        const QString address = path.contains(u"%1"_s) ? path.arg(order) : path;
        const Reply refused = send(address, body, basic(otherKey, otherPassword), method);
        // The pair is valid, so this is no 401. The order is reported as unknown, and the answer
        // must not carry its id, so the other merchant does not learn that it exists.
        QCOMPARE(refused.status, 404);
        QVERIFY(!refused.bytes.contains(order.toUtf8()));
        // The refused request must leave no trace: the order has not moved on and no card digits
        // were stored with it.
        QCOMPARE(service->gateway().order(order)->status, FakeCardGateway::Status::Initiated);
        QVERIFY(service->gateway().order(order)->cardLast4.isEmpty());

        // Its own merchant reaches it as before.
        const Reply own = send(address, body, sampleMerchant, method);
        // The very same request succeeds with the right pair. That proves the 404 came from the
        // merchant and not from a faulty path or body.
        QCOMPARE(own.status, 200);
        QCOMPARE(QString::fromStdString(own.body["order"].value("orderId", std::string())), order);
    }

    void orderIdsCannotBeGuessed()
    {
        // Thirty-two hex digits are 128 bits, too many to try out. The pattern fixes just the
        // form; the checks after it look for ids that count up.
        static const QRegularExpression orderId(u"^ord_[0-9a-f]{32}$"_s);
        static const QRegularExpression sessionId(u"^gs_[0-9a-f]{32}$"_s);
        QStringList orders;
        QStringList sessions;
        for (int i = 0; i < 4; ++i) {
            const Reply created = send(u"/gateway/checkout/session"_s,
                                       {{"amount", 100}, {"currency", "EGP"}, {"merchantReferenceId", "QNx1"}},
                                       sampleMerchant);
            QCOMPARE(created.status, 200);
            orders << QString::fromStdString(created.body["order"].value("orderId", std::string()));
            sessions << QString::fromStdString(created.body["session"].value("id", std::string()));
            QVERIFY2(orderId.match(orders.constLast()).hasMatch(), qPrintable(orders.constLast()));
            QVERIFY2(sessionId.match(sessions.constLast()).hasMatch(), qPrintable(sessions.constLast()));
            // Not the next of a count: the earlier ones' numbers are no guide.
            QVERIFY(!orders.constLast().endsWith(u"_"_s + QString::number(i + 1)));
        }
        // removeDuplicates() returns how many entries it took out, so 0 means the four ids differ.
        // It changes the list it is called on, hence the copy.
        QCOMPARE(QStringList(orders).removeDuplicates(), 0);
        QCOMPARE(QStringList(sessions).removeDuplicates(), 0);
        // Neither counts up: two ids in a row differ in more than their end.
        QVERIFY(orders.at(0).left(20) != orders.at(1).left(20) || orders.at(1).left(20) != orders.at(2).left(20));
        // A guessed id is unknown to the merchant too.
        QCOMPARE(send(u"/gateway/orders/ord_1"_s, {}, sampleMerchant, "GET").status, 404);
    }

    // The app pays and never comes back (closed, crashed, offline): the
    // gateway's notice books the seat. Its confirmation later finds the same
    // booking; nothing is booked or charged twice, and no seat stays held.
    void aPaidOrderIsBookedWithoutTheApp_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("booked");
        QTest::addColumn<int>("charges");
        QTest::addColumn<int>("refunds");
        QTest::addColumn<int>("confirmStatus");
        // The numbers read as bookings, charges and refunds. A second payment for a booked seat
        // gives 1, 2 and 1: both payments are charged and one is given back. A seat lost to
        // another passenger gives 0, 1 and 1.
        QTest::newRow("card with 3-D Secure") << u"card"_s << 1 << 1 << 0 << 200;
        QTest::newRow("wallet QR, paid on its page") << u"wallet"_s << 1 << 1 << 0 << 200;
        QTest::newRow("a second order paid for the booked seat") << u"twice"_s << 1 << 2 << 1 << 200;
        QTest::newRow("the seat went to another passenger first") << u"taken"_s << 0 << 1 << 1 << 409;
    }
    void aPaidOrderIsBookedWithoutTheApp()
    {
        QFETCH(QString, way);
        QFETCH(int, booked);
        QFETCH(int, charges);
        QFETCH(int, refunds);
        QFETCH(int, confirmStatus);
        const QString session = openSession();
        QVERIFY(!session.isEmpty());
        const auto [order, gatewaySession] = openOrder(session, way == u"wallet" ? "MeezaQR" : "card");
        QVERIFY(!order.isEmpty());
        // A second order is opened while the session is still open: once it
        // is booked, the gateway opens none for it.
        std::pair<QString, std::string> again;
        // Opened without being paid. Its payment comes after the first order has booked, so its
        // notice meets a session that is already confirmed.
        if (way == u"twice")
            again = openOrder(session);
        if (way == u"wallet") {
            QCOMPARE(send(u"/gateway/meeza/qr"_s, {{"sessionId", gatewaySession}, {"phone", "01012345678"}},
                          sampleMerchant)
                         .status,
                     200);
            // The wallet's page is a browser's: no merchant pair, no session token.
            const Reply paid = send(FakeCardGateway::walletPagePath(order) + u"/pay"_s, {}, {});
            QCOMPARE(paid.status, 200);
        } else {
            QCOMPARE(cardPay(gatewaySession), 200);
            // Seat 5 passes to passenger 61 between the card's details and the code. The payment
            // still goes through, and its notice then finds the seat held by someone else, so it
            // has to end in a refund.
            if (way == u"taken")
                service->payments().hold(u"61"_s, {u"502"_s, u"2"_s, day, {u"5"_s}});
            QCOMPARE(authenticate(gatewaySession), 200);
        }
        QString secondOrder;
        if (way == u"twice") {
            // The session is booked by now, so the gateway refuses a new order for it; this is why
            // the second one had to be opened earlier.
            QVERIFY(openOrder(session).first.isEmpty());
            secondOrder = again.first;
            QCOMPARE(cardPay(again.second), 200);
            QCOMPARE(authenticate(again.second), 200);
        }

        // The app has not said a word since it paid.
        QCOMPARE(service->requestsTo(u"tickets/payment-process"_s).size(), 1);
        // With no confirmation among the recorded requests, the booking or refund checked below
        // can have come only from the gateway's notice.
        QVERIFY(service->requestsTo(u"tickets/payment-sucess-static"_s).isEmpty());
        const auto sessionNow = service->payments().session(session);
        QVERIFY(sessionNow);
        QCOMPARE(service->payments().bookings().size(), booked);
        QCOMPARE(service->gateway().charges().size(), charges);
        QCOMPARE(service->gateway().refunds().size(), refunds);
        QString bookingId;
        if (booked == 1) {
            QCOMPARE(sessionNow->status, PaymentEndpoints::Session::Status::Confirmed);
            // The session keeps the order that booked it, also after the second one is paid; that
            // later payment must not take its place.
            QCOMPARE(sessionNow->orderId, order);
            bookingId = sessionNow->bookingId;
            QCOMPARE(timesListed(bookingId), 1);
            // For a sold seat the holder is the word "booked"; for a seat that is merely held it
            // is the passenger's id, as with "61" below.
            QCOMPARE(service->payments().holderOf(u"502"_s, day, u"5"_s), u"booked"_s);
        } else {
            QCOMPARE(sessionNow->status, PaymentEndpoints::Session::Status::Refunded);
            QCOMPARE(service->gateway().order(order)->status, FakeCardGateway::Status::Refunded);
            // Nothing of ours holds the seat.
            QCOMPARE(service->payments().holderOf(u"502"_s, day, u"5"_s), u"61"_s);
        }
        if (!secondOrder.isEmpty()) {
            // The refund goes to the payment that bought nothing. Giving back the first one would
            // leave a booking nobody paid for.
            QCOMPARE(service->gateway().refunds().constFirst().orderId, secondOrder);
            QCOMPARE(service->gateway().order(secondOrder)->status, FakeCardGateway::Status::Refunded);
            QCOMPARE(service->gateway().order(order)->status, FakeCardGateway::Status::Paid);
        }

        // The app comes back after all: the same answer, nothing new.
        for (int time = 0; time < 2; ++time) {
            // Asked twice because the app may repeat its confirmation: once after the notice
            // settled the order, and once after a confirmation did. Both answers must name the
            // booking already made, or repeat the refusal.
            const Reply confirmed = confirm(session, order);
            QCOMPARE(confirmed.status, confirmStatus);
            if (confirmStatus == 200) {
                QCOMPARE(QString::fromStdString(confirmed.body["data"].value("booking_id", std::string())), bookingId);
            } else {
                QVERIFY2(confirmed.body.value("message", std::string()).find("was refunded") != std::string::npos,
                         confirmed.body.dump().c_str());
            }
        }
        QCOMPARE(service->payments().bookings().size(), booked);
        QCOMPARE(service->gateway().charges().size(), charges);
        QCOMPARE(service->gateway().refunds().size(), refunds);
        if (booked == 1)
            QCOMPARE(timesListed(bookingId), 1);
    }

    // Every order paid to this service ends booked or refunded, whatever
    // keeps it from booking and whoever tells the service of it: the app's
    // confirmation, the gateway's notice, or the sweep of orders no notice
    // reached (at start, and by the minute). The seats never stay waiting
    // for a payment that was given back.
    void aPaidOrderEndsBookedOrRefunded_data()
    {
        // "second" is another order of a booked session, "less" one pound under the fare,
        // "merchant" an order of the other merchant, "taken" one whose seat has gone, and "right"
        // has nothing wrong with it. It is told by the app, by its notice, by the sweep at a
        // restart ("late" moves the clock as well), or by the sweep on the timer.
        QTest::addColumn<QString>("order");  // what is paid
        QTest::addColumn<QString>("toldBy"); // how the service learns of it
        QTest::addColumn<int>("booked");
        QTest::addColumn<int>("charges");
        QTest::addColumn<int>("refunds");
        QTest::addColumn<QString>("message"); // the passenger's last word on the order

        // In these texts %1 is the amount actually paid, which for "less" is not the fare, and %2
        // is the day of the trip. An empty message stands for a confirmation that succeeds.
        const QString alreadyPaid = u"This booking is already paid. Your payment of %1 EGP was refunded."_s;
        const QString otherAmount = u"The payment does not match the booking's amount. Your payment of %1 EGP was refunded."_s;
        const QString otherMerchant = u"This payment was not made to this service. Your payment of %1 EGP was refunded."_s;
        QTest::newRow("a second order of a booked session, the app confirms it")
            << u"second"_s << u"app"_s << 1 << 2 << 1 << alreadyPaid;
        QTest::newRow("a second order of a booked session, its notice sent elsewhere, swept by the minute")
            << u"second"_s << u"timer"_s << 1 << 2 << 1 << alreadyPaid;
        QTest::newRow("one pound less, told by its notice") << u"less"_s << u"notice"_s << 0 << 1 << 1 << otherAmount;
        QTest::newRow("one pound less, the app confirms it") << u"less"_s << u"app"_s << 0 << 1 << 1 << otherAmount;
        QTest::newRow("one pound less, no callback, swept at start")
            << u"less"_s << u"restart"_s << 0 << 1 << 1 << otherAmount;
        QTest::newRow("paid to another merchant, told by its notice")
            << u"merchant"_s << u"notice"_s << 0 << 1 << 1 << otherMerchant;
        QTest::newRow("paid to another merchant, the app confirms it")
            << u"merchant"_s << u"app"_s << 0 << 1 << 1 << otherMerchant;
        QTest::newRow("the right order, no callback, swept at start")
            << u"right"_s << u"restart"_s << 1 << 1 << 0 << QString();
        QTest::newRow("the right order, its notice sent elsewhere, swept by the minute")
            << u"right"_s << u"timer"_s << 1 << 1 << 0 << QString();
        QTest::newRow("the right order, no callback, swept at start after the bus left")
            << u"right"_s << u"late"_s << 0 << 1 << 1
            << u"This trip has already left (%2 at 7:00 AM). Your payment of %1 EGP was refunded."_s;
        QTest::newRow("the seat lost with the hold, swept at start")
            << u"taken"_s << u"restart"_s << 0 << 1 << 1
            << u"Seat 5 was taken by another passenger. Your payment of %1 EGP was refunded."_s;
    }
    void aPaidOrderEndsBookedOrRefunded()
    {
        QFETCH(QString, order);
        QFETCH(QString, toldBy);
        QFETCH(int, booked);
        QFETCH(int, charges);
        QFETCH(int, refunds);
        QFETCH(QString, message);
        // init() has already started a service with the default interval. It is replaced by one
        // that sweeps every 200 ms, so the row need not wait a minute; the old one is reset first
        // because both use the same file.
        if (toldBy == u"timer") {
            service.reset();
            start(200);
        }
        const QString session = openSession();
        QVERIFY(!session.isEmpty());
        // Card and code in one step for either merchant, which authenticate() cannot do. A failed
        // check inside returns from this function only: the test is marked as failed but runs on.
        const auto pay = [this](const std::pair<QString, std::string> &opened, const QByteArray &merchant) {
            QVERIFY(!opened.first.isEmpty());
            QCOMPARE(cardPay(opened.second, merchant), 200);
            QCOMPARE(send(u"/gateway/card/authenticate"_s,
                          {{"sessionId", opened.second}, {"otp", FakeCardGateway::passingCode}}, merchant)
                         .status,
                     200);
        };
        // A second order of one session: both opened while it is open.
        std::pair<QString, std::string> first;
        if (order == u"second")
            first = openOrder(session);

        // The order under test: the app's callback only when its notice tells.
        const QString elsewhere = u"http://127.0.0.1:9/booking_service/modules/api/v1/tickets/payment-sucess"_s;
        const bool callback = toldBy == u"notice" || toldBy == u"timer";
        const QByteArray merchant = order == u"merchant" ? basic(otherKey, otherPassword) : sampleMerchant;
        // One pound under the fare, 214 for a fare of 215. The order is paid in full as far as the
        // gateway is concerned; only the comparison with the session's price shows that it is too
        // little.
        const qint64 amount = order == u"less" ? fare - 1 : fare;
        const auto opened = openOrder(session, "card", merchant, callback, amount,
                                      toldBy == u"timer" ? elsewhere : QString());
        const QString paid = opened.first;
        // The first order has this service's callback whatever the row says, so its booking stands
        // before the second order is paid.
        if (order == u"second")
            pay(first, sampleMerchant); // books through its notice
        QCOMPARE(service->payments().bookings().size(), order == u"second" ? 1 : 0);
        pay(opened, merchant);
        // The payment is complete but the service has not been told, so the seat can still go to
        // passenger 61. The hold is in the file and meets the sweep after the restart.
        if (order == u"taken")
            service->payments().hold(u"61"_s, {u"502"_s, u"2"_s, day, {u"5"_s}});

        Reply told;
        if (toldBy == u"app") {
            told = confirm(session, paid);
        } else if (toldBy == u"restart" || toldBy == u"late") {
            // Not a word yet: the order waits, paid.
            QCOMPARE(service->gateway().order(paid)->status, FakeCardGateway::Status::Paid);
            QCOMPARE(service->payments().bookings().size(), 0);
            service.reset();
            // Set while the service is down, as start() looks at it just once. The payment itself
            // was made on the wall clock, before the day of the trip, so it is the delay and not
            // the sale that comes too late.
            if (toldBy == u"late")
                clockAt = QDateTime(QDate::fromString(day, Qt::ISODate), QTime(9, 0));
            start();
        } else if (toldBy == u"timer") {
            // Two waits because a row may end in a refund or in a booking. With no refund expected
            // the first passes at once and the second does the waiting. Five seconds leave room
            // for about 25 sweeps.
            QTRY_COMPARE_WITH_TIMEOUT(service->gateway().refunds().size(), qsizetype(refunds), 5000);
            QTRY_COMPARE_WITH_TIMEOUT(service->payments().bookings().size(), qsizetype(booked), 5000);
        }
        QCOMPARE(service->payments().bookings().size(), booked);
        QCOMPARE(service->gateway().charges().size(), charges);
        QCOMPARE(service->gateway().refunds().size(), refunds);
        const auto after = service->gateway().order(paid);
        QVERIFY(after);
        if (refunds > 0) {
            QCOMPARE(after->status, FakeCardGateway::Status::Refunded);
            QCOMPARE(service->gateway().refunds().constLast().orderId, paid);
            // What is given back is what was paid, so for "less" it is fare - 1; a refund of the
            // session's price would be a pound too much.
            QCOMPARE(service->gateway().refunds().constLast().amount, double(amount));
        } else {
            QCOMPARE(after->status, FakeCardGateway::Status::Paid);
            // The sweep must do the same work as a notice: the session names the order, and the
            // passenger has the ticket once.
            QCOMPARE(service->payments().session(session)->orderId, paid);
            QCOMPARE(timesListed(service->payments().session(session)->bookingId), 1);
        }

        // What the passenger reads when the app asks about the order (again).
        if (toldBy != u"app")
            told = confirm(session, paid);
        if (message.isEmpty()) {
            QCOMPARE(told.status, 200);
            QCOMPARE(QString::fromStdString(told.body["data"].value("booking_id", std::string())),
                     service->payments().session(session)->bookingId);
        } else {
            QCOMPARE(told.status, 409);
            // Each arg() fills the lowest marker left, so the amount goes in first and the day
            // second. The two cases are kept apart because a second arg() on a text without %2
            // would find no marker to fill.
            QCOMPARE(QString::fromStdString(told.body.value("message", std::string())),
                     message.contains(u"%2"_s) ? message.arg(amount).arg(day) : message.arg(amount));
        }
        // Nothing more happened for being asked.
        QCOMPARE(service->gateway().refunds().size(), refunds);
        QCOMPARE(service->payments().bookings().size(), booked);

        // A payment given back leaves nothing waiting: the seat is paid for
        // anew (its session, or a new one), and books.
        if (order == u"less" || order == u"merchant") {
            // A wrong payment is refunded without closing the session, since it never counted as
            // the session's own. This differs from a lost seat, where the session itself ends as
            // Refunded.
            QCOMPARE(service->payments().session(session)->status, PaymentEndpoints::Session::Status::Open);
            const QString again = openSession();
            QVERIFY2(!again.isEmpty(), "the seat waits for a payment that was refunded");
            // A right order with the usual callback, so the booking comes through its notice. The
            // refund count must stay as it was: the earlier mismatch may not spoil the new
            // payment.
            pay(openOrder(again), sampleMerchant);
            QCOMPARE(service->payments().bookings().size(), 1);
            QCOMPARE(service->gateway().refunds().size(), refunds);
        }
        QVERIFY(service->unwrittenRows().isEmpty());
    }

    // A notice answers no passenger's request: its refusal is in the
    // language the order was paid in, whatever the last request asked for;
    // the app's confirmation afterwards is answered wholly in its own.
    void aNoticeSpeaksTheOrdersLanguage_data()
    {
        QTest::addColumn<QString>("paidIn");
        QTest::addColumn<QByteArray>("lastAsked");
        QTest::newRow("paid in English after an Arabic request") << u"en"_s << QByteArray("ar");
        QTest::newRow("paid in Arabic after an English request") << u"ar"_s << QByteArray("en");
    }
    void aNoticeSpeaksTheOrdersLanguage()
    {
        QFETCH(QString, paidIn);
        QFETCH(QByteArray, lastAsked);
        // The expected refusal in either language. Both rows use both texts, because the session
        // stores the two whichever language the order was paid in.
        const auto inLanguage = [this](const QString &language) {
            return (language == u"ar" ? u"حجز راكب آخر المقعد 5. تم رد مبلغ %1 جنيه الذي دفعته."_s
                                      : u"Seat 5 was taken by another passenger. Your payment of %1 EGP was refunded."_s)
                .arg(fare);
        };
        const QString session = openSession();
        QVERIFY(!session.isEmpty());
        // Written out instead of calling openOrder(), which has no way to name the order's
        // language.
        const Reply created = send(u"/gateway/checkout/session"_s,
                                   {{"amount", fare}, {"currency", "EGP"}, {"language", paidIn.toStdString()},
                                    {"merchantReferenceId", referenceOf(session).toStdString()},
                                    {"callbackUrl", (service->apiBase() + u"tickets/payment-sucess"_s).toStdString()}},
                                   sampleMerchant);
        QCOMPARE(created.status, 200);
        const std::string gatewaySession = created.body["session"].value("id", std::string());
        QCOMPARE(cardPay(gatewaySession), 200);
        // The seat is lost after the card's details are given and before the code, so the notice
        // sent by authenticate() is refused and there is a text to check.
        service->payments().hold(u"61"_s, {u"502"_s, u"2"_s, day, {u"5"_s}});
        // Another request, in the other language, just before the notice.
        const Reply other = send(u"tickets/checkseats/client"_s,
                                 {{"subtrip_id", "502"}, {"seat_names", "9"}, {"journey_date", day.toStdString()}},
                                 token, "POST", {{u"Language"_s, QString::fromLatin1(lastAsked)}});
        QCOMPARE(other.status, 200);
        QCOMPARE(authenticate(gatewaySession), 200);
        const auto refunded = service->payments().session(session);
        QCOMPARE(refunded->status, PaymentEndpoints::Session::Status::Refunded);
        // Both texts are kept with the session at the moment of the refund. A later confirmation
        // can then be answered in the language it asks for, with none of it left in the language
        // of the order.
        QCOMPARE(refunded->refusal, inLanguage(u"en"_s));
        QCOMPARE(refunded->refusalArabic, inLanguage(u"ar"_s));

        const QString orderId = service->gateway().ordersByReference(referenceOf(session)).constLast().orderId;
        const QString asked = QString::fromLatin1(lastAsked);
        const Reply confirmed = send(u"tickets/payment-sucess-static"_s,
                                     {{"session_id", session.toStdString()}, {"order_id", orderId.toStdString()},
                                      {"amount", fare}},
                                     token, "POST", {{u"Language"_s, asked}});
        QCOMPARE(confirmed.status, 409);
        QCOMPARE(QString::fromStdString(confirmed.body.value("message", std::string())), inLanguage(asked));
        // The gateway's reason for the refund is the English sentence in both rows, without the
        // part about the money; it does not follow the order's language.
        QCOMPARE(service->gateway().refunds().constLast().reason, u"Seat 5 was taken by another passenger."_s);
    }

    // The notice's endpoint is reachable by anyone local: only what the
    // gateway signed and its own record of the order count.
    void aNoticeCountsOnlyWhenTheGatewaySignedIt()
    {
        const QString session = openSession();
        // Opened without a callback, so the gateway sends no notice of its own and each one in
        // this test is sent by hand.
        const auto [order, gatewaySession] = openOrder(session, "card", sampleMerchant, false);
        QVERIFY(!order.isEmpty());
        const QByteArray unpaidNotice =
            QByteArray::fromStdString(Json{{"orderId", order.toStdString()}, {"status", "Paid"}}.dump());
        // Sends the given bytes unchanged, as the signature covers them, and without a passenger's
        // token, because the gateway has none.
        const auto notify = [this](const QByteArray &body, const QByteArray &signature) {
            return send(u"tickets/payment-sucess"_s, {}, {}, "POST",
                        {{QString::fromLatin1(FakeCardGateway::signatureHeader), QString::fromLatin1(signature)}},
                        body);
        };
        // Said paid, signed right, but the gateway has it unpaid: nothing is booked.
        QCOMPARE(notify(unpaidNotice, signatureOf(unpaidNotice, FakeCardGateway::samplePassword)).status, 402);
        QCOMPARE(service->payments().bookings().size(), 0);

        QCOMPARE(cardPay(gatewaySession), 200);
        QCOMPARE(authenticate(gatewaySession), 200);
        // No callback address: nobody was told yet.
        QCOMPARE(service->payments().bookings().size(), 0);
        // The body and signature the gateway would have sent for this order, taken from it
        // directly because the order has no callback address.
        const auto notice = service->gateway().notice(order);
        QVERIFY(notice);
        QByteArray altered = notice->body;
        // Puts a 1 in front of the amount, so 215 would read 1215. The text is still valid JSON
        // and only the signature can give the change away.
        altered.replace("\"amount\":", "\"amount\":1");
        QCOMPARE(notify(notice->body, {}).status, 401);
        QCOMPARE(notify(notice->body, signatureOf(notice->body, otherPassword)).status, 401);
        QCOMPARE(notify(altered, notice->signature).status, 401);
        QCOMPARE(notify("not json", notice->signature).status, 401);
        QCOMPARE(service->payments().bookings().size(), 0);

        // The untouched notice books, which shows that the refusals before it were due to the
        // signature or the altered bytes and left the order usable.
        const Reply booked = notify(notice->body, notice->signature);
        QCOMPARE(booked.status, 200);
        QCOMPARE(booked.body.value("status", std::string()), "success");
        QCOMPARE(service->payments().bookings().size(), 1);
        // Told again (a gateway retries): the same booking.
        const Reply again = notify(notice->body, notice->signature);
        QCOMPARE(again.status, 200);
        QCOMPARE(again.body["data"].value("booking_id", std::string()),
                 booked.body["data"].value("booking_id", std::string()));
        QCOMPARE(service->payments().bookings().size(), 1);
        QCOMPARE(confirm(session, order).body["data"].value("booking_id", std::string()),
                 booked.body["data"].value("booking_id", std::string()));
    }

    // A wallet-QR order can be paid by hand: its page's address is announced
    // (the console prints it) and its Pay button pays it.
    void theWalletPagePaysItsOrder()
    {
        // Created before the wallet is asked for, since a spy records only signals sent after it
        // exists. It listens to the current service and would hear nothing from one started later.
        QSignalSpy announced(service.get(), &DemoBookingService::walletPaymentWaiting);
        const QString session = openSession();
        const auto [order, gatewaySession] = openOrder(session, "MeezaQR");
        QVERIFY(!order.isEmpty());
        const QString page = FakeCardGateway::walletPagePath(order);

        // Before the wallet is asked for, there is nothing to pay.
        const Reply early = send(page, {}, {}, "GET");
        QCOMPARE(early.status, 200);
        // The page can be opened early but offers no button, and the payment address refuses on
        // its own with 409. Hiding the button would not be enough, as the address can be called
        // without the page.
        QVERIFY(!early.bytes.contains("<button"));
        QCOMPARE(send(page + u"/pay"_s, {}, {}).status, 409);
        QCOMPARE(service->gateway().order(order)->status, FakeCardGateway::Status::Initiated);
        QCOMPARE(announced.size(), 0);

        QCOMPARE(send(u"/gateway/meeza/qr"_s, {{"sessionId", gatewaySession}, {"phone", "01012345678"}},
                      sampleMerchant)
                     .status,
                 200);
        QCOMPARE(announced.size(), 1);
        // The signal carries the order id, the amount in pounds and the page's full address, which
        // has to be complete because it is meant to be opened in a browser by hand.
        QCOMPARE(announced.first().at(0).toString(), order);
        QCOMPARE(announced.first().at(1).toLongLong(), fare);
        QCOMPARE(announced.first().at(2).toString(), service->origin() + page.mid(1));

        const Reply waiting = send(page, {}, {}, "GET");
        QCOMPARE(waiting.status, 200);
        QVERIFY(waiting.contentType.startsWith("text/html"));
        QVERIFY(waiting.bytes.contains("Pending"));
        QVERIFY(waiting.bytes.contains(QByteArray::number(fare) + " EGP"));
        // A plain form that posts to the page's own address plus "/pay", so the button works
        // without any script. The test presses it by sending the same request.
        QVERIFY(waiting.bytes.contains("<form method=\"post\" action=\"" + page.toUtf8() + "/pay\">"));
        QVERIFY(waiting.bytes.contains("id=\"pay\""));

        const Reply paid = send(page + u"/pay"_s, {}, {});
        QCOMPARE(paid.status, 200);
        QVERIFY(paid.bytes.contains("Paid"));
        QCOMPARE(service->gateway().order(order)->status, FakeCardGateway::Status::Paid);
        QCOMPARE(service->payments().bookings().size(), 1);

        // Paid once: the button is gone and a second press pays nothing.
        QVERIFY(!send(page, {}, {}, "GET").bytes.contains("<button"));
        // The second press gets 409 since the order is no longer pending, and the single charge
        // below shows that no money was taken again.
        QCOMPARE(send(page + u"/pay"_s, {}, {}).status, 409);
        QCOMPARE(service->gateway().charges().size(), 1);
    }

    void theWalletPageServesWalletOrdersOnly_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("method");
        // The rows share one expected answer, 404 as an HTML page, whether the order is unknown,
        // is a card order, or the method is wrong. The page thus does not tell a visitor which ids
        // exist.
        QTest::newRow("an unknown order") << u"/gateway/wallet/ord_00000000000000000000000000000000"_s
                                          << QByteArray("GET");
        QTest::newRow("a card order") << u"/gateway/wallet/%1"_s << QByteArray("GET");
        QTest::newRow("a card order, paid") << u"/gateway/wallet/%1/pay"_s << QByteArray("POST");
        QTest::newRow("markup as the id") << u"/gateway/wallet/%3Cscript%3E"_s << QByteArray("GET");
        QTest::newRow("paying by GET") << u"/gateway/wallet/%1/pay"_s << QByteArray("GET");
    }
    void theWalletPageServesWalletOrdersOnly()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, method);
        const QString session = openSession();
        const auto [order, gatewaySession] = openOrder(session, "card");
        // Leaves the card order waiting for its code. That is the state in which a wallet page
        // that took card orders could pay one without the challenge.
        QCOMPARE(cardPay(gatewaySession), 200);
        // The id is filled in only where the path has %1. The markup row must skip arg(), which
        // would take the "%3" of its encoded bracket for a marker and replace it with the order
        // id.
        const Reply answer = send(path.contains(u"%1"_s) ? path.arg(order) : path, {}, {}, method);
        QCOMPARE(answer.status, 404);
        QVERIFY(answer.contentType.startsWith("text/html"));
        QVERIFY(!answer.bytes.contains("<script>"));
        // The order still waits for its code and nothing was charged, so the refusal came before
        // any change to it.
        QCOMPARE(service->gateway().order(order)->status, FakeCardGateway::Status::AwaitingChallenge);
        QCOMPARE(service->gateway().charges().size(), 0);
    }
};

// Runs the tests with a core application and no GUI, enough for the event loop that the HTTP
// traffic needs. The include after it brings in the meta-object code, required because the
// Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestGatewayNotices)
#include "tst_gateway_notices.moc"
