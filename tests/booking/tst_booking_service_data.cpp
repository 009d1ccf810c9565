// The local booking service's trips, operators and their checks, read over
// HTTP the way the app reads them: the sample must give the screens every
// kind of trip they handle.

#include "BookingEndpoints.h"
#include "BookingTestSupport.h"
#include "SampleData.h"
#include "RequestRoadEndpoints.h"
#include "ServiceTestEnvironment.h"

#include "common/AppGlobals.h"
#include "repository/Repository.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTime>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace BookingTestSupport;

namespace {

// Keeps two failures apart: a request without a reply gives a null value, while a body that is not
// JSON gives a discarded one.
Json replyOf(const HttpResult &result)
{
    if (!result)
        return nullptr;
    // The last argument turns exceptions off, so an unreadable body ends in a failed comparison
    // instead of a throw out of the test.
    return Json::parse(result->body.constBegin(), result->body.constEnd(), nullptr, false);
}

// Turns a repository call with a callback into a plain return value: the caller passes the
// callback on as the call's last argument, and the event loop runs until it has been called or 15
// seconds are over.
template <typename Call>
HttpResult await(Call call)
{
    std::optional<HttpResult> result;
    call([&](HttpResult r) { result = std::move(r); });
    // On a timeout QTRY_VERIFY executes a bare return, which does not compile in a function that
    // returns a value. The void lambda takes that return, and the function carries on below.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 15000); }();
    // After a timeout the caller gets a failure instead of an empty optional, so there is always
    // an HttpResult to check.
    return result.value_or(HttpResult::failure(std::make_exception_ptr(std::runtime_error("no reply"))));
}

// Takes Qt's numbering, Monday 1 to Sunday 7, and returns the first such day from travelDay(1) on,
// at most six steps later. A number outside 1 to 7 would never match and the loop would not end.
QDate nextDay(int dayOfWeek)
{
    QDate day = travelDay(1);
    while (day.dayOfWeek() != dayOfWeek)
        day = day.addDays(1);
    return day;
}

// Sorts by the hour alone: "12:15 PM" is hour 12 and afternoon, "8:59 PM" is hour 20 and evening,
// "5:30 AM" is hour 5 and night. A time that cannot be read has hour -1 and also ends up as night.
QString band(const QString &startTime)
{
    const int hour = QTime::fromString(startTime, u"h:mm AP"_s).hour();
    if (hour >= 6 && hour <= 11)
        return u"morning"_s;
    if (hour >= 12 && hour <= 16)
        return u"afternoon"_s;
    if (hour >= 17 && hour <= 20)
        return u"evening"_s;
    return u"night"_s;
}

// A trip that leaves its points out differs from one that sends an empty list, and the sample must
// contain both, so the two get separate names.
QString listState(const std::optional<std::vector<TripPoint>> &points)
{
    return !points ? u"absent"_s : points->empty() ? u"empty"_s : u"present"_s;
}

} // namespace

// Searches go through a controller where the parsed trips matter, and through the repository with
// await where the raw status code and body do.
class TestBookingServiceData : public QObject
{
    Q_OBJECT

private slots:
    void everySampleTripReachesTheAppReadable()
    {
        ServiceTestEnvironment env;
        const Json &sample = SampleData::json(u"trips.json"_s);
        // The minimum size keeps an empty or shortened sample from passing, since the loops below
        // would then have little or nothing to check.
        QVERIFY(sample.is_array() && sample.size() >= 20);

        // Many trips share a route. The set makes sure that each pair of places is searched only
        // once a day.
        QSet<QPair<QString, QString>> routes;
        for (const Json &trip : sample)
            routes.insert({QString::fromStdString(trip["pick_location_id"]), QString::fromStdString(trip["drop_location_id"])});

        // A week of searches on every route finds every trip, weekly ones too.
        BookingController controller;
        // Keyed by trip id, because a daily trip is found on all seven days and must count once. A
        // later find simply replaces the earlier one.
        std::map<QString, BookingController::TripPtr> seen;
        for (const auto &route : std::as_const(routes)) {
            for (int day = 1; day <= 7; ++day) {
                const Json body = {{"pick_location_id", route.first.toStdString()},
                                   {"drop_location_id", route.second.toStdString()},
                                   {"journeydate", isoDate(travelDay(day)).toStdString()}};
                QVERIFY(runSearch(controller, body));
                // This text is expected of searches that find trips as well, so it cannot be used
                // to tell whether a search was empty.
                QCOMPARE(controller.message(), u"no data found!"_s);
                for (const auto &trip : controller.tripList()) {
                    QCOMPARE(trip->pickLocationId, route.first);
                    QCOMPARE(trip->journeydate, isoDate(travelDay(day)));
                    seen[*trip->tripId] = trip;
                }
            }
        }
        // Equal sizes mean that each sample trip was found under an id of its own. A trip that was
        // lost, unreadable or shared its id with another would make the map smaller.
        QCOMPARE(seen.size(), sample.size());
        QVERIFY(!env.logContains(u"unreadable"_s));

        QSet<QString> busTypes, bands, layouts, pickups, drops, operators;
        int discounted = 0, withoutFares = 0, withoutAdultFare = 0, withPolicy = 0;
        for (const auto &[id, trip] : seen) {
            busTypes.insert(trip->tripBusTypes.value_or(QString()));
            bands.insert(band(*trip->startTime));
            layouts.insert(*trip->layout);
            pickups.insert(listState(trip->pickupPoints));
            drops.insert(listState(trip->dropPoints));
            operators.insert(*trip->companyName);
            withPolicy += trip->cancelationPolicy.has_value();
            withoutAdultFare += !trip->adultFair.has_value();
            // Trips without fares skip the price, seat plan and stand point checks below. The
            // later check that withoutFares is 0 makes sure that none slipped past them this way.
            if (!trip->seatclassPrice) {
                ++withoutFares;
                continue;
            }
            for (const auto &price : *trip->seatclassPrice)
                discounted += price.discountAmount != u"0"_s;

            // Every trip has its seat plan and its points at the service.
            const QString key = *trip->effectiveSubtripId();
            QVERIFY2(SampleData::exists(BookingEndpoints::seatPlanSample(*trip->layout)), qPrintable(key));
            QVERIFY2(SampleData::json(u"stand_points.json"_s).contains(key.toStdString()), qPrintable(key));
        }
        // Compared as whole sets: a bus type that disappears from the sample fails, and so does a
        // new one that is not listed here.
        QCOMPARE(busTypes, QSet<QString>({u"Hiace new design"_s, u"Hiace old design"_s, u"Coaster"_s,
                                          u"Double decker bus"_s, u"Mani bus"_s, u"Normal bus"_s}));
        QCOMPARE(bands, QSet<QString>({u"morning"_s, u"afternoon"_s, u"evening"_s, u"night"_s}));
        QCOMPARE(layouts, QSet<QString>({u"2-2"_s, u"2-1"_s, u"1-2"_s, u"1-1"_s, u"4-1"_s}));
        QCOMPARE(pickups, QSet<QString>({u"absent"_s, u"empty"_s, u"present"_s}));
        QCOMPARE(drops, QSet<QString>({u"absent"_s, u"empty"_s, u"present"_s}));
        QVERIFY(operators.size() >= 5);
        // No trip shows a discount of its own: its card's price is what its seats cost.
        QCOMPARE(discounted, 0);
        // An offer's code comes off the booking, not each seat: the cards' prices stay the seats'.
        QVERIFY(runSearch(controller, {{"pick_location_id", "1"},
                                       {"drop_location_id", "2"},
                                       {"journeydate", isoDate(travelDay(1)).toStdString()},
                                       {"offer", "ALEX50"}}));
        int offered = 0;
        // The search with the offer has replaced the controller's list, so these are the trips as
        // priced under ALEX50, not those gathered during the week.
        for (const auto &trip : controller.tripList()) {
            for (const auto &price : trip->seatclassPrice.value_or(std::vector<SeatClassPrice>{}))
                offered += price.discountAmount != u"0"_s || price.finalFare != price.fare;
        }
        QCOMPARE(offered, 0);
        QVERIFY(!env.logContains(u"unreadable"_s));
        // Every sample trip is priced; a trip without fares is a record test's fixture.
        QCOMPARE(withoutFares, 0);
        QCOMPARE(withoutAdultFare, 0);
        QVERIFY(withPolicy > 0);
    }

    // Each JSON body leaves out or spoils a single field, so the message can only be about that
    // field.
    void searchesTheServiceRefuses_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("not JSON") << QByteArray("pick=1") << u"The search needs a JSON body."_s;
        QTest::newRow("no end location") << QByteArray(R"({"pick_location_id": "1", "journeydate": "2030-01-01"})")
                                         << u"Choose where the trip starts and ends."_s;
        QTest::newRow("no date") << QByteArray(R"({"pick_location_id": "1", "drop_location_id": "2"})")
                                 << u"The journey date must be a date (yyyy-MM-dd)."_s;
        QTest::newRow("a date in another form")
            << QByteArray(R"({"pick_location_id": "1", "drop_location_id": "2", "journeydate": "09/03/2030"})")
            << u"The journey date must be a date (yyyy-MM-dd)."_s;
    }

    void searchesTheServiceRefuses()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        ServiceTestEnvironment env;
        // A body that does not parse becomes a discarded value here instead of throwing; the
        // request below depends on telling the two apart.
        const Json request = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
        const auto result = await([&](auto done) {
            // The repository takes JSON only, so the unparsable text is sent as a JSON string. The
            // service receives valid JSON that is not an object, and must refuse it with the
            // message for a missing JSON body.
            Repository::bookingFindTicketsTripRep(request.is_discarded() ? Json(body.toStdString()) : request, &env.service(),
                                                  done);
        });
        // A refusal is still a reply: ok() is true although the status is 422, so the status needs
        // its own check.
        QVERIFY(result.ok());
        QCOMPARE(result->statusCode, 422);
        const Json reply = replyOf(result);
        QCOMPARE(reply["status"], "error");
        QCOMPARE(QString::fromStdString(reply["message"]), message);
    }

    void weeklyTripsRunOnTheirDays()
    {
        ServiceTestEnvironment env;
        BookingController controller;
        // Alexandria to Marsa Matrouh runs Thursday to Saturday.
        QVERIFY(runSearch(controller, search("2", "21", nextDay(3))));
        // Day 3 is Wednesday, just before the trip's first day, and day 4 is Thursday. The pair
        // tests the edge of the running days.
        QCOMPARE(controller.tripCount(), 0);
        QVERIFY(runSearch(controller, search("2", "21", nextDay(4))));
        QCOMPARE(controller.tripCount(), 1);

        // Taken from the Thursday search, the only one of the two that has a trip to read.
        const QString key = *controller.trip(0)->effectiveSubtripId();
        // The key is valid, but the date is a Wednesday. The 404 therefore comes from the day and
        // not from an unknown trip.
        const auto plan = await([&](auto done) { Repository::seatPlanDynamicRepo(key, isoDate(nextDay(3)), &env.service(), done); });
        QCOMPARE(plan->statusCode, 404);
        QCOMPARE(replyOf(plan)["status"], "error");
    }

    // The search prices an offer as the booking is charged: its discount
    // comes off the booking once, whatever its seats, so each class's
    // "FinalFare" is the seat's fare. The card, the fare summary (seats'
    // fares less the discount) and the charge agree: two seats with the
    // offer cost twice the card's price less the discount, once. An offer
    // of other trips takes nothing off this one's.
    void anOfferIsTakenOffTheBookingNotEachSeat_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("discount");
        QTest::addColumn<bool>("applies"); // to trip 502
        QTest::newRow("ALEX50, of the trips' own operators") << u"ALEX50"_s << 50 << true;
        QTest::newRow("SINAI40, of another operator") << u"SINAI40"_s << 40 << false;
        QTest::newRow("NILE10, of another route") << u"NILE10"_s << 10 << false;
    }
    void anOfferIsTakenOffTheBookingNotEachSeat()
    {
        QFETCH(QString, code);
        QFETCH(int, discount);
        QFETCH(bool, applies);
        ServiceTestEnvironment env;
        BookingController controller;
        const QDate day = travelDay(3);
        Json body = search("1", "2", day);
        body["offer"] = code.toStdString();
        QVERIFY(runSearch(controller, body));
        int priced = 0;
        // Stays 0 if the Economy seat of trip 502 is not found; the check against the discount
        // after the loop then fails.
        qint64 economy = 0; // the card's price of an Economy seat of trip 502
        for (const auto &trip : controller.tripList()) {
            if (!trip->seatclassPrice)
                continue;
            for (const auto &price : *trip->seatclassPrice) {
                // Holds for all three codes, whether the offer applies to the trip or not: the
                // search must show no discount in either case.
                QCOMPARE(price.discountAmount, u"0"_s);
                QCOMPARE(price.finalFare, price.fare);
                ++priced;
                if (trip->effectiveSubtripId() == u"502"_s && price.seatClass == u"Economy class"_s)
                    economy = price.finalFare->toLongLong();
            }
        }
        QVERIFY(priced > 0);
        // Also keeps both totals below above zero, so a refusal cannot be due to a negative
        // amount.
        QVERIFY(economy > discount);

        // Two Economy seats with the offer, as the service charges them.
        QNetworkAccessManager network;
        // Posts a booking of two seats with the given total and returns the HTTP status, or 0 if
        // no reply came in time. Only the total differs between the two calls.
        const auto open = [&](qint64 grandtotal) {
            QNetworkRequest request(QUrl(env.service().apiBase() + u"tickets/payment-process"_s));
            request.setRawHeader("Content-Type", "application/json");
            request.setRawHeader("Authorization", QByteArray("Bearer ") + RequestRoadEndpoints::demoToken);
            const Json session = {{"trip_id", "2"}, {"subtrip_id", "502"}, {"seatnumbers", "9,11"}, {"totalseat", 2},
                                  {"journeyDate", isoDate(day).toStdString()}, {"discount", discount},
                                  {"offerer", code.toStdString()}, {"grandtotal", grandtotal}};
            std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray::fromStdString(session.dump())));
            if (!QTest::qWaitFor([&reply] { return reply->isFinished(); }, 15000))
                return 0;
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        };
        // With a fare of 200 and a discount of 50, this asks for 300, the discount taken from each
        // seat, and must be refused. The next line asks for 350, the discount taken once.
        QCOMPARE(open(2 * (economy - discount)), 422);
        // If the offer does not belong to the trip, even the total with a single discount is
        // refused, because the session still claims a discount the trip does not get.
        QCOMPARE(open(2 * economy - discount), applies ? 200 : 422);
    }

    void theOperatorsAreTheTripsOperators()
    {
        ServiceTestEnvironment env;
        // Set before both the operator list and the search, so the names compared at the end come
        // from requests made under the same language.
        AppGlobals::setCurrentLanguageCode(u"ar"_s);
        const auto result = await([&](auto done) { Repository::getCompanyListRepository(&env.service(), done); });
        QCOMPARE(result->statusCode, 200);
        const Json reply = replyOf(result);
        QCOMPARE(reply["status"], "success");
        QSet<QString> names;
        for (const Json &company : reply["companyList"])
            names.insert(QString::fromStdString(company["name"]));
        // The names are in a set, so this asks for five different operators; a name listed twice
        // would leave fewer.
        QCOMPARE(names.size(), 5);

        // The company filter compares these names with the trips' own.
        BookingController controller;
        QVERIFY(runSearch(controller, search("1", "2")));
        // Checks one direction only: each trip's operator must be in the list, but an operator
        // without a trip on this route is fine.
        for (const auto &trip : controller.tripList())
            QVERIFY2(names.contains(*trip->companyName), qPrintable(*trip->companyName));
    }
};

QTEST_GUILESS_MAIN(TestBookingServiceData)
#include "tst_booking_service_data.moc"
