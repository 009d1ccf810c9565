// The service prices a one-way booking's discount from the offer its code
// names, over real HTTP on a clock of the test's: only within the offer's
// trips, booking and travel dates and seat classes; a discount asked for
// without an offer that applies is refused 422 with the reason, in the
// request's language, and no session opens.

#include "BookingEndpoints.h"
#include "DemoBookingService.h"
#include "PaymentEndpoints.h"
#include "RequestRoadEndpoints.h"
#include "SettingsEndpoints.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// Each data row becomes one payment request, posted to a newly started service and checked against
// both the HTTP answer and the payment state the service keeps. init() fixes the day and the
// moment before the service listens; the data table gives the code, trip, seats, day offset and
// expected refusal. The test body works out the fares itself, so the expected amount does not come
// from the reply. An empty refusal takes the accepted path; otherwise the row must be refused,
// leave nothing behind, and then sell at full fare.
class TestOfferPricing : public QObject
{
    Q_OBJECT

    std::unique_ptr<DemoBookingService> service;
    // The service's clock reads this member through a captured this, so it has to outlive the
    // service; cleanup() sees to that by destroying the service first.
    QDateTime now;
    QDate today; // the service's
    QNetworkAccessManager network;

    // A timeout returns status 0 and null JSON, so the caller's status check fails rather than the
    // test hanging. The caller must compare the status before it looks into the body.
    std::pair<int, Json> post(const Json &body, const QByteArray &language)
    {
        QNetworkRequest request(QUrl(service->apiBase() + u"tickets/payment-process"_s));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Authorization", QByteArray("Bearer ") + RequestRoadEndpoints::demoToken);
        request.setRawHeader("Language", language);
        std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray::fromStdString(body.dump())));
        // The wait runs the event loop, without which the reply would never finish.
        if (!QTest::qWaitFor([&reply] { return reply->isFinished(); }, 15000))
            return {};
        // With exceptions turned off, a body that is not JSON gives a discarded value instead of
        // throwing, and the HTTP status still reaches the caller.
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                Json::parse(reply->readAll().toStdString(), nullptr, false)};
    }

private slots:
    void init()
    {
        // Any day will do: the offers' dates follow the service's clock.
        today = SettingsEndpoints::serviceDay(QDateTime::currentDateTimeUtc()).addDays(2);
        // Before trip 502 leaves (7:00 AM), so that today has it.
        now = QDateTime(today, QTime(6, 0), SettingsEndpoints::timeZone());
        // init() runs before every data row, so no session or held seat carries over; the check
        // for exactly one session relies on this.
        service = std::make_unique<DemoBookingService>();
        // Set before listen(), so that no request is priced by the real time.
        service->setClock([this] { return now; });
        QVERIFY(service->listen());
    }
    void cleanup() { service.reset(); }

    void aDiscountIsTheOffersWithinItsTerms_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("subtrip");
        QTest::addColumn<QString>("seats");
        // An offset rather than a date, because this table is built before init() sets today. For
        // the same reason the date in a refusal is left as %1.
        QTest::addColumn<int>("daysAhead"); // of the trip
        // The rows cast to qint64 because QTest requires each value to have exactly its column's
        // type; a plain 50 would be an int.
        QTest::addColumn<qint64>("discount"); // asked for
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("refusal"); // empty: priced with the discount
        // ALEX50: 50 off trips 501/502 travelling 1 to 27 days ahead, Economy and Business.
        QTest::newRow("within its terms") << u"ALEX50"_s << u"502"_s << u"9"_s << 3 << qint64(50) << QByteArray("en")
                                          << QString();
        QTest::newRow("its Business seats too") << u"ALEX50"_s << u"502"_s << u"5,9"_s << 3 << qint64(50)
                                                << QByteArray("en") << QString();
        QTest::newRow("another route") << u"ALEX50"_s << u"513"_s << u"9"_s << 3 << qint64(50) << QByteArray("en")
                                       << u"The offer ALEX50 does not apply to this trip."_s;
        QTest::newRow("another route, in Arabic") << u"ALEX50"_s << u"513"_s << u"9"_s << 3 << qint64(50)
                                                  << QByteArray("ar") << u"لا ينطبق العرض ALEX50 على هذه الرحلة."_s;
        QTest::newRow("a day after its travel dates")
            << u"ALEX50"_s << u"502"_s << u"9"_s << 28 << qint64(50) << QByteArray("en")
            << u"The offer ALEX50 does not apply to trips on %1."_s;
        QTest::newRow("today, before its travel dates")
            << u"ALEX50"_s << u"502"_s << u"9"_s << 0 << qint64(50) << QByteArray("en")
            << u"The offer ALEX50 does not apply to trips on %1."_s;
        // NILE10: 10 off trip 519's Sleeper seats (1 to 12), travelling 3 days ahead or later.
        QTest::newRow("a sleeper seat") << u"NILE10"_s << u"519"_s << u"5"_s << 5 << qint64(10) << QByteArray("en")
                                        << QString();
        // Seat 5 is within 1 to 12 and seat 14 is not: one seat outside the class refuses the
        // whole booking, and the message names that seat alone.
        QTest::newRow("a seat of another class") << u"NILE10"_s << u"519"_s << u"5,14"_s << 5 << qint64(10)
                                                 << QByteArray("en") << u"The offer NILE10 does not apply to seat 14."_s;
        // SINAI40 opens for booking tomorrow.
        QTest::newRow("not open for booking yet") << u"SINAI40"_s << u"517"_s << u"5"_s << 5 << qint64(40)
                                                  << QByteArray("en") << u"The offer SINAI40 cannot be booked now."_s;
        QTest::newRow("a code no offer has") << u"FREE50"_s << u"502"_s << u"9"_s << 3 << qint64(50)
                                             << QByteArray("en") << u"There is no offer with the code FREE50."_s;
        QTest::newRow("no code") << QString() << u"502"_s << u"9"_s << 3 << qint64(50) << QByteArray("en")
                                 << u"A discount needs the code of an offer. Book without it, or choose an offer for this trip."_s;
        QTest::newRow("no code, in Arabic") << QString() << u"502"_s << u"9"_s << 3 << qint64(50) << QByteArray("ar")
                                            << u"يحتاج الخصم إلى رمز عرض. احجز بدونه أو اختر عرضًا لهذه الرحلة."_s;
    }
    void aDiscountIsTheOffersWithinItsTerms()
    {
        QFETCH(QString, code);
        QFETCH(QString, subtrip);
        QFETCH(QString, seats);
        QFETCH(int, daysAhead);
        QFETCH(qint64, discount);
        QFETCH(QByteArray, language);
        QFETCH(QString, refusal);
        const QString day = today.addDays(daysAhead).toString(u"yyyy-MM-dd"_s);
        const Json trip = BookingEndpoints::sampleTrip(subtrip);
        qint64 fares = 0;
        // Each fare is truncated before it is added: two seats at 100.75 make 200, not 201. A seat
        // without a fare adds 0.
        for (const QString &seat : seats.split(u','))
            fares += qint64(std::trunc(PaymentEndpoints::seatFare(trip, seat).value_or(0)));
        // Keeps the discounted total above zero, and stops the row here if the fares were not
        // found.
        QVERIFY(fares > discount);
        const Json body = {{"trip_id", trip["trip_id"]}, {"subtrip_id", subtrip.toStdString()},
                           {"seatnumbers", seats.toStdString()}, {"totalseat", seats.split(u',').size()},
                           {"journeyDate", day.toStdString()}, {"discount", discount},
                           {"offerer", code.toStdString()}, {"grandtotal", fares - discount}};

        const auto [status, reply] = post(body, language);
        if (refusal.isEmpty()) {
            QCOMPARE(status, 200);
            QCOMPARE(reply["data"]["amount"].get<qint64>(), fares - discount);
            // The stored session is checked as well as the reply, so an amount that is right only
            // in the answer does not pass.
            const auto sessions = service->payments().sessions();
            QCOMPARE(sessions.size(), 1);
            QCOMPARE(sessions.first().amount, fares - discount);
            QCOMPARE(sessions.first().legs.first().discount, double(discount));
            QCOMPARE(QString::fromStdString(sessions.first().request.value("offerer", std::string())), code);
            return;
        }
        QCOMPARE(status, 422);
        QCOMPARE(QString::fromStdString(reply.value("message", std::string())), refusal.arg(day));
        QVERIFY(service->payments().sessions().isEmpty());
        // In the row with seats 5 and 14 this looks at seat 5, which is within the offer's class
        // and must still not stay held once seat 14 is refused.
        QCOMPARE(service->payments().holderOf(subtrip, day, seats.section(u',', 0, 0)), QString());
        // The same booking at its full fare is sold.
        Json fullFare = body;
        // The code stays in the body, so this also shows that naming an offer that does not apply
        // is no obstacle when no discount is asked for.
        fullFare["discount"] = 0;
        fullFare["grandtotal"] = fares;
        QCOMPARE(post(fullFare, language).first, 200);
    }
};

QTEST_GUILESS_MAIN(TestOfferPricing)
#include "tst_offer_pricing.moc"
