// A bus that has left is sold no more, over real HTTP against the local
// service on a clock of the test's: today's departures that have passed
// (in the service's own time zone) are not listed, and their seat check
// and payment session are refused with a text in the request's language.

#include "DemoBookingService.h"
#include "PaymentEndpoints.h"
#include "RequestRoadEndpoints.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

struct Answer
{
    int status = 0;
    Json body;
};

} // namespace

class TestDepartedTrips : public QObject
{
    Q_OBJECT

    std::unique_ptr<DemoBookingService> service;
    QDateTime now;
    QNetworkAccessManager network;

    Answer post(const QString &path, const Json &body, const QByteArray &language = "en")
    {
        QNetworkRequest request(QUrl(service->apiBase() + path));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Authorization", QByteArray("Bearer ") + RequestRoadEndpoints::demoToken);
        request.setRawHeader("Language", language);
        QNetworkReply *reply = network.post(request, QByteArray::fromStdString(body.dump()));
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 15000))
            return {};
        Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      Json::parse(reply->readAll().toStdString(), nullptr, false)};
        reply->deleteLater();
        return answer;
    }

    static QString today() { return QDate::currentDate().toString(Qt::ISODate); }

    // The Cairo to Alexandria trips listed for today.
    QStringList listedToday()
    {
        const Answer found = post(u"triplist"_s, {{"pick_location_id", "1"}, {"drop_location_id", "2"},
                                                  {"journeydate", today().toStdString()}});
        QStringList subtrips;
        for (const Json &trip : found.body.value("data", Json::array()))
            subtrips << QString::fromStdString(trip.value("subtrip_id", std::string()));
        return subtrips;
    }

private slots:
    void init()
    {
        service = std::make_unique<DemoBookingService>();
        service->payments().setClock([this] { return now; });
        QVERIFY(service->listen());
    }
    void cleanup() { service.reset(); }

    void aTripThatHasLeftIsNotSold_data()
    {
        QTest::addColumn<QTime>("time"); // the service's local time today
        QTest::addColumn<bool>("left");  // trip 502 leaves at 7:00 AM
        QTest::newRow("a minute before it leaves") << QTime(6, 59) << false;
        QTest::newRow("as it leaves") << QTime(7, 0) << true;
        QTest::newRow("in the afternoon") << QTime(15, 37) << true;
    }
    void aTripThatHasLeftIsNotSold()
    {
        QFETCH(QTime, time);
        QFETCH(bool, left);
        now = QDateTime(QDate::currentDate(), time).toUTC();

        const QStringList listed = listedToday();
        QCOMPARE(listed.contains(u"502"_s), !left);
        // Later buses of the day are still listed; earlier ones are not.
        QVERIFY(listed.contains(u"507"_s));
        QVERIFY(!listed.contains(u"501"_s));

        const Json seatCheck = {{"subtrip_id", "502"}, {"seat_names", "5"}, {"journey_date", today().toStdString()}};
        const Json oneWay = {{"trip_id", "2"}, {"subtrip_id", "502"}, {"seatnumbers", "5"}, {"totalseat", 1},
                             {"journeyDate", today().toStdString()}, {"discount", "0"}, {"grandtotal", 215}};
        Json roundTrip = {{"trip_id", "2"}, {"subtrip_id", "502"}, {"seatnumbers", "5"},
                          {"journeyDate", today().toStdString()}, {"return_trip_id", "9"},
                          {"return_subtrip_id", "509"}, {"return_seatnumbers", "5"},
                          {"return_journeyDate", QDate::currentDate().addDays(2).toString(Qt::ISODate).toStdString()},
                          {"grandtotal", 387}};
        const QString english = u"This trip has already left (%1 at 7:00 AM)."_s.arg(today());
        const QString arabic = u"غادرت هذه الرحلة بالفعل (%1 الساعة 7:00 AM)."_s.arg(today());
        for (const auto &[path, body] : {std::pair{u"tickets/checkseats/client"_s, seatCheck},
                                         std::pair{u"tickets/payment-process"_s, oneWay},
                                         std::pair{u"tickets/round-trip-payment-process"_s, roundTrip}}) {
            const Answer answer = post(path, body);
            if (!left) {
                QVERIFY2(answer.status == 200, qPrintable(path + u' ' + QString::fromStdString(answer.body.dump())));
                continue;
            }
            QCOMPARE(answer.status, 422);
            QCOMPARE(QString::fromStdString(answer.body.value("message", std::string())), english);
            const Answer inArabic = post(path, body, "ar");
            QCOMPARE(inArabic.status, 422);
            QCOMPARE(QString::fromStdString(inArabic.body.value("message", std::string())), arabic);
        }
        QCOMPARE(service->payments().sessions().size(), left ? 0 : 2);
        QCOMPARE(service->payments().holderOf(u"502"_s, today(), u"5"_s), left ? QString() : u"58"_s);
    }
};

QTEST_GUILESS_MAIN(TestDepartedTrips)
#include "tst_departed_trips.moc"
