// The money of a return trip, leg by leg, over real HTTP through the local
// service and its card gateway: the round-trip discount is shared between
// the legs in proportion to their fares (whole pounds, the way back taking
// the remainder), so each ticket reads what it was paid, none below 0, and
// cancelling one leg gives back only that leg's money less its fee. Each
// leg's ticket names the other and what it was paid, as it stands now.

#include "BookingEndpoints.h"
#include "DemoBookingService.h"
#include "FakeCardGateway.h"
#include "PaymentEndpoints.h"
#include "RequestRoadEndpoints.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

struct Answer
{
    int status = 0;
    Json body;
};

const QByteArray passenger = QByteArray("Bearer ") + RequestRoadEndpoints::demoToken;
const QByteArray merchant =
    "Basic " + (QByteArray(FakeCardGateway::samplePublicKey) + ':' + FakeCardGateway::samplePassword).toBase64();

QString text(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return {};
}

// The first day from `from` on which the sample trip runs.
QDate runningDay(const QString &subtrip, QDate from)
{
    const Json trip = BookingEndpoints::sampleTrip(subtrip);
    for (int i = 0; i < 14 && !BookingEndpoints::runsOn(trip, from); ++i)
        from = from.addDays(1);
    return from;
}

QString referenceOf(const QString &session)
{
    QString reference = u"QN"_s;
    for (const QChar c : session) {
        if (c.isLetterOrNumber())
            reference.append(c);
    }
    return reference.left(32);
}

} // namespace

class TestReturnTripMoney : public QObject
{
    Q_OBJECT

    std::unique_ptr<DemoBookingService> service;
    QNetworkAccessManager network;

    Answer send(const QString &path, const QByteArray &body, const QByteArray &authorization,
                const QByteArray &contentType = "application/json", const QByteArray &method = "POST")
    {
        const bool outside = path.startsWith(u'/');
        QNetworkRequest request(QUrl(outside ? service->origin() + path.mid(1) : service->apiBase() + path));
        request.setRawHeader("Content-Type", contentType);
        request.setRawHeader("Authorization", authorization);
        QNetworkReply *reply = network.sendCustomRequest(request, method, body);
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 15000))
            return {};
        Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      Json::parse(reply->readAll().toStdString(), nullptr, false)};
        reply->deleteLater();
        return answer;
    }
    Answer post(const QString &path, const Json &body, const QByteArray &authorization = passenger)
    {
        return send(path, QByteArray::fromStdString(body.dump()), authorization);
    }

    // The passenger's ticket of that booking id, with its cancellation preview.
    Json ticket(const QString &bookingId)
    {
        const Answer list = send(u"passangers/tickets?include_cancellation_preview=1"_s, {}, passenger,
                                 "application/json", "GET");
        for (const Json &each : list.body.value("data", Json::array())) {
            if (text(each.value("booking_id", Json())) == bookingId)
                return each;
        }
        return nullptr;
    }

    // The ticket details answer of that booking id.
    Json details(const QString &bookingId)
    {
        const Answer answer = send(u"tickets/bookingid/"_s + bookingId, {}, passenger, "application/json", "GET");
        return answer.status == 200 ? answer.body.value("data", Json()) : Json();
    }

    // The ticket names its other leg, `other`, with what that leg was paid
    // and its cancel state: in the list and in the details alike.
    static void namesItsOtherLeg(const Json &ticket, const QString &other, qint64 otherPaid, bool otherCancelled)
    {
        const Json &leg = ticket["other_leg"];
        QVERIFY2(leg.is_object(), ticket.dump().c_str());
        QCOMPARE(text(leg["booking_id"]), other);
        QCOMPARE(text(leg["paidamount"]).toDouble(), double(otherPaid));
        QCOMPARE(text(leg["cancel_status"]), otherCancelled ? u"1"_s : u"0"_s);
        QCOMPARE(text(leg["refund"]) == u"1", otherCancelled);
        QVERIFY(!text(leg["journeydata"]).isEmpty() && !text(leg["pick_location_name"]).isEmpty()
                && !text(leg["drop_location_name"]).isEmpty());
    }

    Answer cancel(const Json &ticket)
    {
        const QByteArray form = "--B\r\nContent-Disposition: form-data; name=\"booking_id\"\r\n\r\n"
            + text(ticket["booking_id"]).toUtf8()
            + "\r\n--B\r\nContent-Disposition: form-data; name=\"ticket_id\"\r\n\r\n" + text(ticket["id"]).toUtf8()
            + "\r\n--B--\r\n";
        return send(u"passangers/tickets/cancel"_s, form, passenger, "multipart/form-data; boundary=B");
    }

    double refundedSoFar(const QString &orderId) const { return service->gateway().refunded(orderId); }

private slots:
    void init()
    {
        service = std::make_unique<DemoBookingService>();
        QVERIFY(service->listen());
    }
    void cleanup() { service.reset(); }

    void eachLegIsPaidAndRefundedItsOwnPart_data()
    {
        QTest::addColumn<QString>("outSeats");  // trip 502: 1-8 Business (215), 9 on Economy (180)
        QTest::addColumn<QString>("backSeats"); // trip 509, the same layout and fares; 10 % off both
        QTest::addColumn<qint64>("charge");
        QTest::addColumn<qint64>("outPaid");
        QTest::addColumn<qint64>("backPaid");

        // 1,075 + 180 = 1,255, less 10 % = 1,129: 126 off, 107 of it on the way out.
        QTest::newRow("5 Business out, 1 Economy back") << u"1,2,5,6,7"_s << u"9"_s << qint64(1129) << qint64(968)
                                                      << qint64(161);
        // 430 less 43: the odd pound of the discount on the way back.
        QTest::newRow("1 out, 1 back") << u"5"_s << u"5"_s << qint64(387) << qint64(194) << qint64(193);
        // 395 less 39.50 is 355.50, charged 355: 40 off, 21 and 19.
        QTest::newRow("Business out, Economy back") << u"5"_s << u"9"_s << qint64(355) << qint64(194) << qint64(161);
        QTest::newRow("Economy out, Business back") << u"9"_s << u"5"_s << qint64(355) << qint64(162) << qint64(193);
    }
    void eachLegIsPaidAndRefundedItsOwnPart()
    {
        QFETCH(QString, outSeats);
        QFETCH(QString, backSeats);
        QFETCH(qint64, charge);
        QFETCH(qint64, outPaid);
        QFETCH(qint64, backPaid);
        // Far enough ahead that each cancellation costs the 10 % fee.
        const QDate outDay = runningDay(u"502"_s, QDate::currentDate().addDays(4));
        const QDate backDay = runningDay(u"509"_s, outDay.addDays(2));

        const Answer opened = post(u"tickets/round-trip-payment-process"_s,
                                   {{"trip_id", "2"}, {"subtrip_id", "502"}, {"seatnumbers", outSeats.toStdString()},
                                    {"journeyDate", outDay.toString(Qt::ISODate).toStdString()},
                                    {"return_trip_id", "9"}, {"return_subtrip_id", "509"},
                                    {"return_seatnumbers", backSeats.toStdString()},
                                    {"return_journeyDate", backDay.toString(Qt::ISODate).toStdString()},
                                    {"grandtotal", charge}});
        QCOMPARE(opened.status, 200);
        const QString session = text(opened.body["data"]["sessionId"]["id"]);

        // Paid through the gateway's pages: checkout, card, 3-D Secure.
        const Answer checkout = post(u"/gateway/checkout/session"_s,
                                     {{"amount", charge}, {"currency", "EGP"},
                                      {"merchantReferenceId", referenceOf(session).toStdString()}},
                                     merchant);
        QCOMPARE(checkout.status, 200);
        const Json gatewaySession = checkout.body["session"]["id"];
        const QString order = text(checkout.body["order"]["orderId"]);
        QCOMPARE(post(u"/gateway/card/pay"_s,
                      {{"sessionId", gatewaySession}, {"number", "4111111111111111"}, {"expiryMonth", "12"},
                       {"expiryYear", std::to_string(QDate::currentDate().year() + 2)}, {"cvc", "123"}},
                      merchant)
                     .status,
                 200);
        QCOMPARE(post(u"/gateway/card/authenticate"_s,
                      {{"sessionId", gatewaySession}, {"otp", FakeCardGateway::passingCode}}, merchant)
                     .status,
                 200);
        const Answer confirmed = post(u"tickets/payment-sucess-static"_s,
                                      {{"session_id", session.toStdString()}, {"order_id", order.toStdString()},
                                       {"status", "sucess"}, {"amount", std::to_string(charge)}});
        QCOMPARE(confirmed.status, 200);
        QCOMPARE(service->gateway().charges().size(), 1);
        QCOMPARE(service->gateway().order(order)->amount, charge);
        const QString bookingId = text(confirmed.body["data"]["booking_id"]);
        const QString backId = bookingId + u"-R"_s;
        // The confirmation, which the success page's ticket is drawn from, names the way back.
        QCOMPARE(text(confirmed.body["data"]["return_booking_id"]), backId);
        namesItsOtherLeg(confirmed.body["data"], backId, backPaid, false);

        // Each ticket reads its own part; the parts are the charge.
        const Json out = ticket(bookingId);
        const Json back = ticket(bookingId + u"-R"_s);
        QVERIFY(out.is_object() && back.is_object());
        QCOMPARE(text(out["paidamount"]).toDouble(), double(outPaid));
        QCOMPARE(text(back["paidamount"]).toDouble(), double(backPaid));
        QCOMPARE(outPaid + backPaid, charge);
        QVERIFY(outPaid > 0 && backPaid > 0);
        // The legs name each other, in the list and in the details.
        QCOMPARE(text(out["return_booking_id"]), backId);
        QCOMPARE(text(back["outbound_booking_id"]), bookingId);
        QVERIFY(!back.contains("return_booking_id"));
        namesItsOtherLeg(out, backId, backPaid, false);
        namesItsOtherLeg(back, bookingId, outPaid, false);
        namesItsOtherLeg(details(bookingId), backId, backPaid, false);
        namesItsOtherLeg(details(backId), bookingId, outPaid, false);
        QCOMPARE(text(out["other_leg"]["pick_location_name"]), text(back["pick_location_name"]));
        QCOMPARE(text(back["other_leg"]["journeydata"]), text(out["journeydata"]));
        // A one-way booking names none.
        QVERIFY(!ticket(u"BK-1001"_s).contains("other_leg"));
        QVERIFY(!details(u"BK-1001"_s).contains("other_leg"));

        // Each leg's fare less its part of the discount is what it was paid.
        for (const Json &leg : {out, back}) {
            const double fare = text(leg["price"]).toDouble();
            const double discount = text(leg["roundtrip_discount"]).toDouble();
            QVERIFY(discount >= 0 && discount <= fare);
            QCOMPARE(fare - discount, text(leg["paidamount"]).toDouble());
        }

        // Cancelling one leg gives back that leg's money less its fee, and no more.
        double feesAndRefunds = 0;
        double refundedInAll = 0;
        for (const auto &[leg, paid] : {std::pair{back, backPaid}, std::pair{out, outPaid}}) {
            const Json preview = leg["cancellation_preview"]["summary"];
            const double fee = text(preview["cancel_fee"]).toDouble();
            const double refund = text(preview["refund_amount"]).toDouble();
            QCOMPARE(fee, std::round(double(paid) * 10) / 100);
            QVERIFY(fee >= 0 && refund > 0);
            QCOMPARE(fee + refund, double(paid));
            const Answer done = cancel(leg);
            QCOMPARE(done.status, 200);
            QCOMPARE(text(done.body["data"]["cancel_fee"]).toDouble(), fee);
            QCOMPARE(text(done.body["data"]["refund_amount"]).toDouble(), refund);
            QCOMPARE(text(done.body["data"]["refund_status"]), u"refunded"_s);
            refundedInAll += refund;
            feesAndRefunds += fee + refund;
            QCOMPARE(refundedSoFar(order), std::round(refundedInAll * 100) / 100);
            // The leg still standing names the cancelled one, and is itself untouched.
            if (leg == back) {
                const Json kept = ticket(bookingId);
                QCOMPARE(text(kept["cancel_status"]), u"0"_s);
                namesItsOtherLeg(kept, backId, backPaid, true);
                namesItsOtherLeg(details(bookingId), backId, backPaid, true);
                namesItsOtherLeg(ticket(backId), bookingId, outPaid, false);
            }
        }
        QCOMPARE(feesAndRefunds, double(charge));
        QVERIFY(refundedSoFar(order) < double(charge));
        QCOMPARE(service->gateway().refunds().size(), 2);
    }

    // The share itself, at its edges: whole pounds, the remainder on the
    // way back, never a part above its leg's fare.
    void theDiscountIsSharedByFare_data()
    {
        QTest::addColumn<qint64>("outFare");
        QTest::addColumn<qint64>("backFare");
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<qint64>("outShare");
        QTest::addColumn<qint64>("backShare");
        QTest::newRow("equal fares, even discount") << qint64(200) << qint64(200) << qint64(40) << qint64(20) << qint64(20);
        QTest::newRow("equal fares, odd discount") << qint64(215) << qint64(215) << qint64(43) << qint64(21) << qint64(22);
        QTest::newRow("no discount") << qint64(215) << qint64(180) << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("a free way back") << qint64(300) << qint64(0) << qint64(30) << qint64(30) << qint64(0);
        QTest::newRow("the whole fare off") << qint64(215) << qint64(180) << qint64(395) << qint64(215) << qint64(180);
        QTest::newRow("more than the fares") << qint64(10) << qint64(10) << qint64(50) << qint64(10) << qint64(10);
    }
    void theDiscountIsSharedByFare()
    {
        QFETCH(qint64, outFare);
        QFETCH(qint64, backFare);
        QFETCH(qint64, discount);
        QFETCH(qint64, outShare);
        QFETCH(qint64, backShare);
        const auto [out, back] = PaymentEndpoints::shareOfDiscount(outFare, backFare, discount);
        QCOMPARE(out, outShare);
        QCOMPARE(back, backShare);
        QVERIFY(out <= outFare && back <= backFare);
    }
};

QTEST_GUILESS_MAIN(TestReturnTripMoney)
#include "tst_return_trip_money.moc"
