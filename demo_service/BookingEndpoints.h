#pragma once

#include "EndpointCall.h"
#include "EndpointReply.h"

#include <QDate>
#include <QDateTime>

#include <nlohmann/json.hpp>

// The booking road from a search to a seat: the trips between two locations
// on a date, a trip's seat plan, the bus stands and a trip's boarding and
// dropping points, the operators and the offers. Answers come from the
// sample data (trips.json, stands.json, stand_points.json, companies.json,
// offers.json, seat_plans/) in the request's language.
class BookingEndpoints
{
public:
    // POST "triplist" {"pick_location_id", "drop_location_id", "journeydate"
    // ("yyyy-MM-dd", or a date-time), optionally "offer"}: the trips of that
    // route running that day and not yet gone, none for a past day (in the
    // service's zone). The fares are listed whole with an offer code too:
    // an offer's discount comes off the booking, priced by its session.
    static EndpointReply tripList(const EndpointCall &call);
    // GET "tickets/seatnew/<subtrip id>/<yyyy-MM-dd>": the seat plan of the
    // trip's bus layout that day, with the seats booked through the service
    // and those other passengers hold marked taken; for a bus that has left,
    // "departed" true and every seat blocked.
    static EndpointReply seatPlan(const EndpointCall &call);
    static EndpointReply stands(const EndpointCall &call);
    // GET "triplist/boardings/<subtrip id>", "triplist/droppings/<subtrip id>".
    static EndpointReply boardings(const EndpointCall &call);
    static EndpointReply droppings(const EndpointCall &call);
    // GET "company": {"status", "response", "message", "companyList"}.
    static EndpointReply companies(const EndpointCall &call);
    // GET "offers": {"success": "true", "data": {"offers": [...]}}.
    static EndpointReply offers(const EndpointCall &call);

    // The sample trip whose subtrip id (or, for a trip without one, own id)
    // is `key`; null when there is none.
    static nlohmann::ordered_json sampleTrip(const QString &key);
    // The seat-plan sample of a layout code ("2-2", ...; anything else is
    // the 4-1 bus).
    static QString seatPlanSample(const QString &layout);
    // The seat plan of the trip's bus: the sample of its layout, with one
    // cell for each of the trip's "total_seat" seats, numbered 1 to the
    // count (seats beyond the sample's are free and of its last seat's
    // class), in rows as wide as the sample's first.
    static nlohmann::ordered_json seatPlanOf(const nlohmann::ordered_json &trip);
    // The seat plan of the trip on that day ("yyyy-MM-dd") as the call's
    // passenger sees it; null when the trip's layout has no sample.
    static nlohmann::ordered_json seatPlanOn(const nlohmann::ordered_json &trip, const QString &date,
                                             const EndpointCall &call);
    // The seats of a plan that can be chosen: neither booked, held, blocked
    // nor reserved.
    static int freeSeats(const nlohmann::ordered_json &plan);
    // A trip runs on the days its "runs_on" lists (1 Monday ... 7 Sunday),
    // every day when it lists none.
    static bool runsOn(const nlohmann::ordered_json &trip, const QDate &date);
    // When the trip leaves on that day, in the service's own time zone (its
    // "start_time", "7:00 AM"); the day's start when it gives none it reads.
    static QDateTime departureOn(const nlohmann::ordered_json &trip, const QDate &date);
    // Whether the trip of that day has left at `now`: a day before the
    // service's today, or today's once its departure time has passed.
    static bool hasLeft(const nlohmann::ordered_json &trip, const QDate &date, const QDateTime &now);
    // The time departures are measured against: the service's paying clock when it has one.
    static QDateTime now(const EndpointCall &call);
    // The sample offers with their dates around `today` (the service's day).
    static nlohmann::ordered_json offersOn(const QDate &today);
};
