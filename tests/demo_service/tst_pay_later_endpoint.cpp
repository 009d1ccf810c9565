// The local booking service's pay-later report over real HTTP: a booking is
// marked paid only for a payment its own card processor or PayPal stand-in
// took, for the amount the service works out and in its currency, from the
// token's own passenger; each gateway reference pays one booking once.

#include "AccountStore.h"
#include "BookingStore.h"
#include "DemoBookingService.h"
#include "FakeCardProcessor.h"
#include "FakePayPal.h"
#include "PayLaterEndpoints.h"
#include "RequestRoadEndpoints.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

struct Answer
{
    int status = 0;
    Json body;
};

const QString owner = QString::fromLatin1(AccountStore::demoUserId);

QString text(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) && object[key].is_string()
               ? QString::fromStdString(object[key].get<std::string>())
               : QString();
}
const QString unpaid = u"BK-1003"_s;

} // namespace

class TestPayLaterEndpoint : public QObject
{
    Q_OBJECT

    std::unique_ptr<DemoBookingService> service;
    QNetworkAccessManager network;

    Answer send(const QString &url, const QByteArray &body, const QList<std::pair<QByteArray, QByteArray>> &headers)
    {
        QNetworkRequest request{QUrl(url)};
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        request.setTransferTimeout(5000);
        QNetworkReply *reply = network.post(request, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(10000);
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = Json::parse(reply->readAll().toStdString(), nullptr, false);
        reply->deleteLater();
        return answer;
    }

    // A card payment of `minor` units, confirmed with the paying card unless `confirm` is false.
    QString cardPayment(qint64 minor, bool confirm = true)
    {
        const QString intents = service->origin() + u"stripe/v1/payment_intents"_s;
        const QByteArray form = "amount=" + QByteArray::number(minor) + "&currency=egp";
        const Answer created = send(intents, form, {{"Authorization", "Bearer sk_test_FAKE_stripe_0000"},
                                                    {"Content-Type", "application/x-www-form-urlencoded"}});
        const QString id = QString::fromStdString(created.body.value("id", std::string()));
        const QString secret = QString::fromStdString(created.body.value("client_secret", std::string()));
        if (confirm) {
            QUrlQuery fields{{u"client_secret"_s, secret},
                             {u"card[number]"_s, QString::fromLatin1(FakeCardProcessor::payingCard)},
                             {u"card[exp]"_s, u"12/34"_s},
                             {u"card[cvc]"_s, u"123"_s}};
            send(intents + u'/' + id + u"/confirm"_s, fields.toString(QUrl::FullyEncoded).toUtf8(),
                 {{"Authorization", "Bearer pk_test_FAKE_stripe_0000"},
                  {"Content-Type", "application/x-www-form-urlencoded"}});
        }
        return id;
    }

    // A PayPal payment of `total` in `currency`, executed as `state` ("approved" by default).
    QString payPalPayment(const QString &total, const QString &currency, const QString &state = {})
    {
        const QString api = service->origin() + u"paypal/v1/"_s;
        const QByteArray basic = QByteArray(FakePayPal::clientId).append(':').append(FakePayPal::clientSecret).toBase64();
        const Answer token = send(api + u"oauth2/token?grant_type=client_credentials"_s, "grant_type=client_credentials",
                                  {{"Authorization", "Basic " + basic}});
        const QByteArray bearer = "Bearer " + QByteArray::fromStdString(token.body.value("access_token", std::string()));
        const Json order = {{"intent", "sale"},
                            {"transactions", Json::array({{{"amount", {{"total", total.toStdString()},
                                                                       {"currency", currency.toStdString()}}}}})},
                            {"redirect_urls", {{"return_url", "http://127.0.0.1:1/return"},
                                               {"cancel_url", "http://127.0.0.1:1/cancel"}}}};
        const Answer created = send(api + u"payments/payment"_s, QByteArray::fromStdString(order.dump()),
                                    {{"Authorization", bearer}, {"Content-Type", "application/json"}});
        const QString id = QString::fromStdString(created.body.value("id", std::string()));
        if (!state.isEmpty())
            service->payPal().setNextExecutionState(state);
        send(api + u"payments/payment/"_s + id + u"/execute"_s,
             QByteArray::fromStdString(Json{{"payer_id", FakePayPal::payerId}}.dump()),
             {{"Authorization", bearer}, {"Content-Type", "application/json"}});
        return id;
    }

    Answer report(const QString &bookingId, const QString &gateway, const QString &reference,
                  const QString &currency = u"EGP"_s, const QString &token = {})
    {
        const Json detail = {{"status", "success"}, {"amount", "1.00"}, {"currency", currency.toStdString()},
                             {"gateway", gateway.toStdString()}, {"payment_reference", reference.toStdString()}};
        // The app's amount is a claim the service does not use.
        const Json body = {{"booking_id", bookingId.toStdString()}, {"paydetail", detail.dump()},
                           {"paidamount", "1.00"}, {"pay_method", "3"}};
        const QString bearer = token.isEmpty() ? QString::fromLatin1(RequestRoadEndpoints::demoToken) : token;
        return send(service->apiBase() + u"tickets/laterpay"_s, QByteArray::fromStdString(body.dump()),
                    {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + bearer.toUtf8()}});
    }

    QString status(const QString &bookingId)
    {
        const auto booking = service->bookings().find(owner, bookingId);
        return booking ? QString::fromStdString(booking->value("payment_status", std::string())) : QString();
    }

private slots:
    void init()
    {
        service = std::make_unique<DemoBookingService>();
        QVERIFY(service->listen());
    }

    void cleanup() { service.reset(); }

    void reportIsCheckedWithTheGateway_data()
    {
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QString>("booking");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<bool>("otherPassenger");
        QTest::addColumn<int>("httpStatus");

        QTest::newRow("card, the amount owed") << u"card 30000"_s << unpaid << u"EGP"_s << false << 200;
        QTest::newRow("PayPal, approved") << u"paypal approved"_s << unpaid << u"EGP"_s << false << 200;
        QTest::newRow("card, less than owed") << u"card 10000"_s << unpaid << u"EGP"_s << false << 402;
        QTest::newRow("card, not confirmed") << u"card unconfirmed"_s << unpaid << u"EGP"_s << false << 402;
        QTest::newRow("PayPal, executed as failed") << u"paypal failed"_s << unpaid << u"EGP"_s << false << 402;
        QTest::newRow("PayPal, another currency") << u"paypal usd"_s << unpaid << u"USD"_s << false << 422;
        QTest::newRow("a made-up reference") << u"made up"_s << unpaid << u"EGP"_s << false << 402;
        QTest::newRow("a booking already paid") << u"card 25000"_s << u"BK-1001"_s << u"EGP"_s << false << 409;
        QTest::newRow("another passenger's booking") << u"card 30000"_s << unpaid << u"EGP"_s << true << 404;
        QTest::newRow("no such booking") << u"card 30000"_s << u"BK-0000"_s << u"EGP"_s << false << 404;
    }

    void reportIsCheckedWithTheGateway()
    {
        QFETCH(QString, payment);
        QFETCH(QString, booking);
        QFETCH(QString, currency);
        QFETCH(bool, otherPassenger);
        QFETCH(int, httpStatus);

        QString gateway = u"stripe"_s;
        QString reference;
        if (payment.startsWith(u"card "_s)) {
            const QString amount = payment.mid(5);
            reference = amount == u"unconfirmed" ? cardPayment(30000, false) : cardPayment(amount.toLongLong());
        } else if (payment.startsWith(u"paypal "_s)) {
            gateway = u"paypal"_s;
            const QString how = payment.mid(7);
            reference = how == u"usd" ? payPalPayment(u"300.00"_s, u"USD"_s)
                                      : payPalPayment(u"300.00"_s, u"EGP"_s, how == u"failed" ? how : QString());
        } else {
            reference = u"pi_demo_404"_s;
        }
        QVERIFY(!reference.isEmpty());
        const QString wasStatus = status(booking);

        const QString token =
            otherPassenger ? service->accounts().issueToken(QString::fromLatin1(AccountStore::secondUserId)) : QString();
        const Answer answer = report(booking, gateway, reference, currency, token);
        QCOMPARE(answer.status, httpStatus);
        QCOMPARE(answer.body.value("response", 0), httpStatus);
        if (httpStatus == 200) {
            QCOMPARE(text(answer.body, "status"), u"success"_s);
            QCOMPARE(text(answer.body["data"], "booking_id"), booking);
            QCOMPARE(text(answer.body["data"], "payment_status"), u"paid"_s);
            QCOMPARE(text(answer.body["data"], "paidamount"), u"300.00"_s);
            QCOMPARE(status(booking), u"paid"_s);
            QCOMPARE(service->payLater().recorded().size(), 1);
            QCOMPARE(service->payLater().recorded().first().reference, reference);
            QCOMPARE(service->payLater().recorded().first().amount, u"300.00"_s);
        } else {
            QVERIFY(answer.body["data"].is_null());
            QCOMPARE(status(booking), wasStatus);
            QCOMPARE(service->payLater().recorded().size(), 0);
        }
    }

    void eachReferencePaysOneBookingOnce()
    {
        service->bookings().add(owner, {{"booking_id", "BK-9002"}, {"payment_status", "unpaid"},
                                        {"price", "300.00"}, {"discount", "0"}, {"totaltax", "0.00"},
                                        {"paidamount", "0.00"}});
        // The service keeps what an unpaid booking owes, whatever it was given.
        QCOMPARE(text(*service->bookings().find(owner, u"BK-9002"_s), "paidamount"), u"300.00"_s);
        const QString reference = cardPayment(30000);

        const Answer first = report(unpaid, u"stripe"_s, reference);
        QCOMPARE(first.status, 200);
        // The same report again (a retry after a lost answer): the same booking, nothing new.
        const Answer again = report(unpaid, u"stripe"_s, reference);
        QCOMPARE(again.status, 200);
        QVERIFY(again.body["data"] == first.body["data"]);
        // The same payment for another booking.
        const Answer reused = report(u"BK-9002"_s, u"stripe"_s, reference);
        QCOMPARE(reused.status, 409);
        QCOMPARE(status(u"BK-9002"_s), u"unpaid"_s);
        // Another passenger cannot even see the booking.
        const QString second = service->accounts().issueToken(QString::fromLatin1(AccountStore::secondUserId));
        QCOMPARE(report(unpaid, u"stripe"_s, reference, u"EGP"_s, second).status, 404);
        QCOMPARE(service->payLater().recorded().size(), 1);

        // A payment detail without a gateway reference, such as a fixed card record.
        const Json fixed = {{"booking_id", "BK-9002"},
                            {"paydetail", Json{{"status", "success"}, {"amount", "300"}, {"card_holder", "Test customer"}}.dump()},
                            {"paidamount", "300.00"}, {"pay_method", "3"}};
        const Answer refused = send(service->apiBase() + u"tickets/laterpay"_s, QByteArray::fromStdString(fixed.dump()),
                                    {{"Content-Type", "application/json"},
                                     {"Authorization", "Bearer " + QByteArray(RequestRoadEndpoints::demoToken)}});
        QCOMPARE(refused.status, 422);
        QCOMPARE(status(u"BK-9002"_s), u"unpaid"_s);
    }
};

QTEST_GUILESS_MAIN(TestPayLaterEndpoint)
#include "tst_pay_later_endpoint.moc"
