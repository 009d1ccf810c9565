// Decoding cost of large trip-search replies: a plain JSON parse of the reply
// bytes beside the parse plus decoding every element into a trip record.
//
// Run: build/bench/bench_trip_decode [repetitions]

#include "models/FindTicketListModel.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

namespace {

// The generators below pick from these fourteen names by index modulo placeCount, so adding or
// removing one changes the bytes of each synthetic reply and the figures can no longer be set
// beside earlier ones.
const char *const places[] = {"Cairo Turgoman", "Cairo Ramses", "Giza Square", "Tanta", "Damanhour",
                              "Alexandria Sidi Gaber", "Alexandria Moharam Bek", "Port Said", "Ismailia",
                              "Suez", "Hurghada", "Luxor", "Aswan", "Sharm El Sheikh"};
constexpr int placeCount = int(sizeof(places) / sizeof(places[0]));

// Turns minutes since midnight into 12-hour text. The hour wraps at 24, so callers may add to a
// late start without care: 1470 minutes is hour 24, which becomes 0, and prints "12:30 AM". The
// minutes must not be negative, because % keeps the sign.
std::string clock(int minutes)
{
    const int hour24 = (minutes / 60) % 24;
    // Hours 0 and 12 both have remainder 0 and must print as 12: minute 5 gives "12:05 AM", minute
    // 725 gives "12:05 PM".
    const int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d %s", hour12, minutes % 60, hour24 < 12 ? "AM" : "PM");
    return text;
}

// Builds `count` stops 20 minutes apart. The stand's id goes under the key the caller names, as
// pickup and drop points differ only there. Names wrap round the table: trip 13 starts at the last
// place with stand "14", then goes on with the first two, "1" and "2".
Json points(int trip, int start, const char *standKey, int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        Json point = Json::object();
        point["id"] = std::to_string(trip * 10 + i);
        point["time"] = clock(start + i * 20);
        point["place"] = places[(trip + i) % placeCount];
        point[standKey] = std::to_string((trip + i) % placeCount + 1);
        list.push_back(point);
    }
    return list;
}

// A trip shaped like the service's: ids in mixed kinds, most values texts,
// fares by class with real discounts, points, rules and stops.
Json syntheticTrip(int i)
{
    // Steps of 37 minutes spread the starts over the day: trip 39 is at minute 1443, which wraps
    // to 3, or "12:03 AM". As 37 and 1440 share no factor, 1440 trips pass before a start repeats.
    const int start = (i * 37) % (24 * 60);
    Json t = Json::object();
    t["id"] = 10000 + i;
    // Integer division gives three neighbouring trips one trip_id (trips 0, 1 and 2 all get
    // "500"), while id and subtrip_id stay different for each trip.
    t["trip_id"] = std::to_string(500 + i / 3);
    t["subtrip_id"] = 20000 + i;
    t["fleet_id"] = std::to_string(i % 9 + 1);
    t["schedule_id"] = std::to_string(i % 40 + 1);
    t["pick_location_id"] = "5";
    t["drop_location_id"] = "9";
    t["vehicle_id"] = std::to_string(100 + i % 60);
    t["distance"] = std::to_string(120 + i % 400);
    t["startdate"] = "2024-05-14";
    t["journey_hour"] = std::to_string(2 + i % 8);
    t["child_seat"] = "0";
    t["special_seat"] = "2";
    t["adult_fair"] = std::to_string(150 + i % 300);
    t["child_fair"] = std::to_string(100 + i % 200);
    t["special_fair"] = std::to_string(200 + i % 300);
    t["weekend"] = "0";
    t["company_name"] = i % 2 ? "Nile Coaches" : "Delta Express";
    t["stoppage"] = "Cairo,Tanta,Damanhour,Alexandria";
    t["facility"] = "WiFi,AC,Charging port,Water";
    t["status"] = "1";
    t["created_at"] = "2024-01-10 09:12:44";
    t["updated_at"] = "2024-04-28 17:03:10";
    t["deleted_at"] = nullptr;
    t["type"] = std::to_string(i % 5 + 1);
    t["layout"] = i % 2 ? "2-2" : "2-1";
    t["last_seat"] = "1";
    t["total_seat"] = i % 2 ? "45" : "33";
    t["seat_number"] = "A1,A2,A3,A4,B1,B2,B3,B4,C1,C2,C3,C4";
    t["luggage_service"] = "1";
    t["start_time"] = clock(start);
    // May fall on the next day, and the text does not say so: trip 38 starts at "11:26 PM" and
    // ends at "2:26 AM".
    t["end_time"] = clock(start + 180);
    t["reg_no"] = "QAH " + std::to_string(1000 + i);
    t["engine_no"] = "EN-" + std::to_string(70000 + i);
    t["model_no"] = "MB-O500";
    t["chasis_no"] = "CH-" + std::to_string(30000 + i);
    t["woner"] = "Nile Coaches";
    t["woner_mobile"] = "+20 100 000 0000";
    t["company"] = std::to_string(i % 6 + 1);
    t["assign"] = "1";
    t["show"] = "1";
    t["imglocation"] = "uploads/fleet/" + std::to_string(i % 60) + ".png";
    t["totalreview"] = i % 500;
    t["rating"] = "4.5";
    t["totalbooking"] = 1000 + i;
    t["available_seat"] = i % 45;
    t["companyName"] = i % 2 ? "Nile Coaches" : "Delta Express";
    t["company_logo"] = "https://cdn.example.test/logos/" + std::to_string(i % 6) + ".png";
    t["privacy_policy"] = "Tickets can be cancelled up to 6 hours before departure.\nNo refund after departure.";
    t["trip_category"] = "Express";
    t["trip_bus_types"] = i % 3 == 0 ? "VIP" : "Standard";
    t["bus_images"] = Json::array({"https://cdn.example.test/buses/" + std::to_string(i % 60) + "-front.jpg",
                                   "https://cdn.example.test/buses/" + std::to_string(i % 60) + "-inside.jpg"});
    Json stops = Json::array();
    for (int s = 0; s < 4; ++s)
        stops.push_back(Json{{"id", s + 1}, {"name", places[(i + s) % placeCount]}, {"time", clock(start + s * 45)}});
    t["stoppage_stand"] = stops;
    // A braced list whose elements are all pairs beginning with a text becomes a JSON object, so
    // each Json{...} here is one rule and the array holds two.
    t["cancelation_policy"] = Json::array({Json{{"charges", "10"}, {"hours", "24"}},
                                           Json{{"charges", "50"}, {"hours", "6"}}});
    // Keep FinalFare equal to fare less discountAmount when editing: 400 - 40.5 = 359.5. The fare
    // is a text while the other two are numbers, one of them whole and one with a fraction.
    t["seatclass_price"] = Json::array(
        {Json{{"seatClass", "Economy class"}, {"seatClassId", "1"}, {"fare", "250"}, {"discountAmount", 0.0},
              {"FinalFare", 250}},
         Json{{"seatClass", "Business class"}, {"seatClassId", "2"}, {"fare", "400"}, {"discountAmount", 40.5},
              {"FinalFare", 359.5}}});
    // The drop points use i + 7, half the table of places away: trip 0 is picked up from "Cairo
    // Turgoman" on and dropped from "Port Said" on.
    t["pickup_points"] = points(i, start, "pickid", 3);
    t["drop_points"] = points(i + 7, start + 150, "dropid", 3);
    t["companyId"] = i % 6 + 1;
    t["roundTripDiscount"] = 10;
    t["journeydate"] = "2024-05-14";
    return t;
}

// The same count gives the same bytes in every run, since nothing here is random. The text is
// built before any timer starts.
std::string syntheticReply(int trips)
{
    Json reply = Json::object();
    reply["status"] = "success";
    reply["response"] = 200;
    reply["message"] = "Trip list";
    Json data = Json::array();
    for (int i = 0; i < trips; ++i)
        data.push_back(syntheticTrip(i));
    reply["data"] = std::move(data);
    return reply.dump();
}

// Sorts its own copy, so the caller's vector keeps its order. For an even number of values it
// takes the upper of the middle two. The vector must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // atoi gives 0 for a text that is not a number, and the floor of 1 then keeps the medians from
    // being taken of nothing.
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::printf("trip-search reply decoding, median of %d runs\n", repetitions);
    std::printf("%8s %10s %12s %14s %12s %14s %10s\n", "trips", "KiB", "parse ms", "parse+rec ms", "records ms",
                "us per trip", "ratio");

    constexpr double goal = 1.5;
    bool met = true;
    for (const int count : {1000, 5000}) {
        const std::string bytes = syntheticReply(count);
        std::vector<double> parseTimes;
        std::vector<double> fullTimes;
        std::size_t decoded = 0;
        for (int r = 0; r < repetitions; ++r) {
            QElapsedTimer timer;
            timer.start();
            // This tree lives until the end of the round, so freeing it falls in neither of the
            // two timings.
            const Json parsedOnly = Json::parse(bytes);
            parseTimes.push_back(timer.nsecsElapsed() / 1e6);
            if (!parsedOnly.is_object())
                return 1;

            // The second timing parses the bytes again, so it holds the whole cost from text to
            // records and can be divided by the parse alone.
            timer.restart();
            const Json reply = Json::parse(bytes);
            std::vector<FindTicketListModel> trips;
            // Room for all the records is made at once, so the timing has no regrowing of the
            // vector in it.
            trips.reserve(reply.at("data").size());
            for (const auto &element : reply.at("data"))
                trips.push_back(FindTicketListModel::fromJson(element));
            fullTimes.push_back(timer.nsecsElapsed() / 1e6);
            decoded = trips.size();
        }
        if (decoded != std::size_t(count)) {
            std::fprintf(stderr, "decoded %zu of %d trips\n", decoded, count);
            return 1;
        }
        const double parse = median(parseTimes);
        const double full = median(fullTimes);
        // A ratio of the two medians, not a median of each round's ratio. With a parse of 20 ms,
        // parse and records together may take up to 30 ms.
        const double ratio = full / parse;
        met = met && ratio <= goal;
        // Milliseconds times 1000 over the count is microseconds per trip: 10 ms more for 5000
        // trips is 2 us each.
        std::printf("%8d %10.0f %12.2f %14.2f %12.2f %14.2f %9.2fx  %s\n", count, bytes.size() / 1024.0, parse, full,
                    full - parse, (full - parse) * 1000.0 / count, ratio, ratio <= goal ? "met" : "NOT met");
    }
    std::printf("ratio: parse and records against the parse alone, each run interleaved (goal <= %.1fx)\n", goal);
    return met ? 0 : 1;
}
