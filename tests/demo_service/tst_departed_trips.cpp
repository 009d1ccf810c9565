// A bus that has left is sold no more, over real HTTP against the local
// service on a clock of the test's, whatever zone the machine is in: the
// service judges "has it left" in its own zone (the settings' Africa/Cairo).
// Today's departures that have passed are not listed, their seat plan says
// so with every seat blocked, their seat check and payment session are
// refused with a text in the request's language, and such a booking is
// neither paid later nor cancelled; a bus not yet gone is sold.

#include "BookingStore.h"
#include "DemoBookingService.h"
#include "PaymentEndpoints.h"
#include "RequestRoadEndpoints.h"
#include "SettingsEndpoints.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

struct Answer
{
    int status = 0;
    Json body;
};

// The machine's own zone, as a service started under TZ=<zone> has it.
void useMachineZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}

} // namespace

class TestDepartedTrips : public QObject
{
    Q_OBJECT

    std::unique_ptr<DemoBookingService> service;
    QDateTime now;
    QDate today; // the service's
    QNetworkAccessManager network;
    QByteArray machineZone = qgetenv("TZ");

    Answer send(const QByteArray &method, const QString &path, const Json &body = {},
                const QByteArray &language = "en")
    {
        QNetworkRequest request(QUrl(service->apiBase() + path));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Authorization", QByteArray("Bearer ") + RequestRoadEndpoints::demoToken);
        request.setRawHeader("Language", language);
        QNetworkReply *reply = method == "GET" ? network.get(request)
                                               : network.post(request, QByteArray::fromStdString(body.dump()));
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 15000))
            return {};
        Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      Json::parse(reply->readAll().toStdString(), nullptr, false)};
        reply->deleteLater();
        return answer;
    }
    Answer post(const QString &path, const Json &body, const QByteArray &language = "en")
    {
        return send("POST", path, body, language);
    }

    QString day(int ahead = 0) const { return today.addDays(ahead).toString(Qt::ISODate); }

    // The Cairo to Alexandria trips listed for the service's today.
    QStringList listedToday()
    {
        const Answer found = post(u"triplist"_s, {{"pick_location_id", "1"}, {"drop_location_id", "2"},
                                                  {"journeydate", day().toStdString()}});
        QStringList subtrips;
        for (const Json &trip : found.body.value("data", Json::array()))
            subtrips << QString::fromStdString(trip.value("subtrip_id", std::string()));
        return subtrips;
    }

    // Whether today's seat plan of the trip says it has left, every seat blocked.
    bool planSaysDeparted(const QString &subtrip)
    {
        const Answer plan = send("GET", u"tickets/seatnew/%1/%2"_s.arg(subtrip, day()));
        if (plan.status != 200 || !plan.body.is_object())
            return false;
        bool allBlocked = true;
        for (const Json &row : plan.body.value("seatlayout", Json::array())) {
            for (const Json &cell : row)
                allBlocked = allBlocked && cell.value("isBlocked", Json()) == Json(1);
        }
        return plan.body.value("departed", false) && allBlocked;
    }

private slots:
    void init()
    {
        service = std::make_unique<DemoBookingService>();
        service->setClock([this] { return now; });
        QVERIFY(service->listen());
    }
    void cleanup()
    {
        service.reset();
        if (machineZone.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", machineZone);
        tzset();
    }

    void aTripThatHasLeftIsNotSold_data()
    {
        QTest::addColumn<QByteArray>("machineZone");
        QTest::addColumn<QTime>("time"); // the service's own time, in Cairo
        QTest::addColumn<bool>("left");  // trip 502 leaves at 7:00 AM
        for (const QByteArray zone : {"UTC", "America/New_York", "Asia/Tokyo"}) {
            QTest::addRow("%s, a minute before it leaves", zone.constData()) << zone << QTime(6, 59) << false;
            QTest::addRow("%s, as it leaves", zone.constData()) << zone << QTime(7, 0) << true;
            QTest::addRow("%s, in the afternoon", zone.constData()) << zone << QTime(15, 37) << true;
        }
    }
    void aTripThatHasLeftIsNotSold()
    {
        QFETCH(QByteArray, machineZone);
        QFETCH(QTime, time);
        QFETCH(bool, left);
        useMachineZone(machineZone);
        const QDateTime cairoNoon(QDate(2026, 1, 15), QTime(12, 0), SettingsEndpoints::timeZone());
        QCOMPARE(cairoNoon.toLocalTime().offsetFromUtc(), QTimeZone(machineZone).offsetFromUtc(cairoNoon));
        // Any day will do: the service's clock says which.
        today = SettingsEndpoints::serviceDay(QDateTime::currentDateTimeUtc()).addDays(1);
        now = QDateTime(today, time, SettingsEndpoints::timeZone()).toUTC();

        const QStringList listed = listedToday();
        QCOMPARE(listed.contains(u"502"_s), !left);
        // Later buses of the day are still listed; earlier ones are not.
        QVERIFY(listed.contains(u"507"_s));
        QVERIFY(!listed.contains(u"501"_s));
        QCOMPARE(planSaysDeparted(u"502"_s), left);
        QVERIFY(planSaysDeparted(u"501"_s));
        QVERIFY(!planSaysDeparted(u"507"_s));

        const Json seatCheck = {{"subtrip_id", "502"}, {"seat_names", "5"}, {"journey_date", day().toStdString()}};
        const Json oneWay = {{"trip_id", "2"}, {"subtrip_id", "502"}, {"seatnumbers", "5"}, {"totalseat", 1},
                             {"journeyDate", day().toStdString()}, {"discount", "0"}, {"grandtotal", 215}};
        Json roundTrip = {{"trip_id", "2"}, {"subtrip_id", "502"}, {"seatnumbers", "5"},
                          {"journeyDate", day().toStdString()}, {"return_trip_id", "9"},
                          {"return_subtrip_id", "509"}, {"return_seatnumbers", "5"},
                          {"return_journeyDate", day(2).toStdString()}, {"grandtotal", 387}};
        const QString english = u"This trip has already left (%1 at 7:00 AM)."_s.arg(day());
        const QString arabic = u"غادرت هذه الرحلة بالفعل (%1 الساعة 7:00 AM)."_s.arg(day());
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
        QCOMPARE(service->payments().holderOf(u"502"_s, day(), u"5"_s), left ? QString() : u"58"_s);
    }

    // A booking of a bus that leaves at 7:00 AM Cairo time: cancelled up to
    // 3 hours before, paid later until it leaves, whatever the machine's zone.
    void aBookingOfATripThatHasLeft_data()
    {
        QTest::addColumn<QByteArray>("machineZone");
        QTest::addColumn<QTime>("time");     // the service's own time
        QTest::addColumn<QString>("reason"); // why it cannot be cancelled; empty when it can
        QTest::addColumn<bool>("left");
        for (const QByteArray zone : {"UTC", "America/New_York"}) {
            QTest::addRow("%s, over 3 hours before", zone.constData()) << zone << QTime(3, 59) << QString() << false;
            QTest::addRow("%s, within 3 hours", zone.constData())
                << zone << QTime(4, 1) << u"too_close_to_departure"_s << false;
            QTest::addRow("%s, once it has left", zone.constData())
                << zone << QTime(7, 0) << u"journey_passed"_s << true;
        }
    }
    void aBookingOfATripThatHasLeft()
    {
        QFETCH(QByteArray, machineZone);
        QFETCH(QTime, time);
        QFETCH(QString, reason);
        QFETCH(bool, left);
        useMachineZone(machineZone);
        today = SettingsEndpoints::serviceDay(QDateTime::currentDateTimeUtc()).addDays(1);
        now = QDateTime(today, time, SettingsEndpoints::timeZone()).toUTC();
        const auto booking = [this](const char *id, const char *status) {
            return Json{{"booking_id", id}, {"id", id}, {"subtrip_id", "502"}, {"journeydata", day().toStdString()},
                        {"startime", "7:00 AM"}, {"payment_status", status}, {"paidamount", "215.00"},
                        {"price", "215.00"}, {"booking_type", "online"}, {"seatnumber", "5"}};
        };
        service->bookings().add(u"58"_s, booking("BK-7001", "paid"));
        service->bookings().add(u"58"_s, booking("BK-7002", "unpaid"));

        const Answer preview = send("GET", u"passangers/tickets/cancel-preview?booking_id=BK-7001&ticket_id=BK-7001"_s);
        QCOMPARE(preview.status, reason.isEmpty() ? 200 : 422);
        const Json why = preview.body["data"].value("reason", Json());
        QCOMPARE(why.is_string() ? QString::fromStdString(why.get<std::string>()) : QString(), reason);

        const Json detail = {{"gateway", "stripe"}, {"payment_reference", "pi_unknown"}, {"currency", "EGP"}};
        const Answer paid = post(u"tickets/laterpay"_s, {{"booking_id", "BK-7002"}, {"paydetail", detail.dump()}});
        // Not yet gone, it is paid if the gateway took the money (here it did not).
        QCOMPARE(paid.status, left ? 422 : 402);
        if (left)
            QCOMPARE(QString::fromStdString(paid.body.value("message", std::string())), u"This trip has already left."_s);
    }
};

QTEST_GUILESS_MAIN(TestDepartedTrips)
#include "tst_departed_trips.moc"
