#pragma once

#include "models/CancelationPolicy.h"
#include "models/SeatClassPrice.h"
#include "models/TripPoint.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

// One trip of a trip-search answer, and the only trip record of the app.
//
// Nearly every value is kept as text. Most keys must already hold a text; the
// ids (and the journey date and free seats) are taken in their text form
// whatever kind the service sends, because different service versions send
// them as numbers or texts and under different keys. The return-trip discount
// and the stops are kept exactly as decoded.
struct FindTicketListModel
{
    using Json = nlohmann::ordered_json;

    std::optional<QString> tripid;          // "tripid", else "trip_id"
    std::optional<QString> tripId;          // "id": the record's own id
    std::optional<QString> fleetId;
    std::optional<QString> scheduleId;
    std::optional<QString> pickLocationId;  // replaced by the searched start location
    std::optional<QString> dropLocationId;  // replaced by the searched end location
    std::optional<QString> vehicleId;
    std::optional<QString> distance;        // kilometres
    std::optional<QString> startdate;
    std::optional<QString> journeyHour;     // travel time in hours
    std::optional<QString> childSeat;
    std::optional<QString> specialSeat;
    std::optional<QString> adultFair;
    std::optional<QString> childFair;
    std::optional<QString> specialFair;
    std::optional<QString> weekend;
    std::optional<QString> companyNameAlt;  // "company_name"
    std::optional<QString> stoppage;        // the stops, comma separated
    std::optional<QString> facility;
    std::optional<QString> status;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<QString> deletedAt;
    std::optional<QString> type;
    std::optional<QString> layout;
    std::optional<QString> lastSeat;
    std::optional<QString> totalSeat;
    std::optional<QString> seatNumber;
    std::optional<QString> luggageService;
    std::optional<QString> startTime;       // departure time of day, "h:mm a"
    std::optional<QString> endTime;         // arrival time of day, "h:mm a"
    std::optional<QString> regNo;
    std::optional<QString> engineNo;
    std::optional<QString> modelNo;
    std::optional<QString> chasisNo;
    std::optional<QString> woner;
    std::optional<QString> wonerMobile;
    std::optional<QString> company;
    std::optional<QString> assign;
    std::optional<QString> subtripId;       // "subtrip_id", else "subtripId", else "subtripid"
    std::optional<QString> preferredTripId; // "trip_id", else "tripid": checkout's trip id
    std::optional<QString> show;
    std::optional<QString> imglocation;
    std::optional<qint64> totalreview;
    std::optional<QString> rating;
    std::optional<qint64> totalbooking;
    QString availableSeat = QStringLiteral("0");
    std::optional<QString> companyName;     // "companyName": what cards and filters show
    std::optional<QString> companyLogo;
    std::optional<QString> privacyPolicy;
    std::optional<QString> tripCategory;
    std::optional<QString> tripBusTypes;    // the bus type's name
    QStringList busImages;                  // image addresses
    Json stoppageStand;                     // as decoded; null when absent
    std::optional<std::vector<CancelationPolicy>> cancelationPolicy;
    std::optional<std::vector<SeatClassPrice>> seatclassPrice;
    std::optional<std::vector<TripPoint>> pickupPoints;
    std::optional<std::vector<TripPoint>> dropPoints;
    std::optional<QString> companyId;       // "companyId", else "company_id"
    Json roundTripDiscount;                 // as decoded; "roundTripDiscount", else "round_trip_discount"
    std::optional<QString> journeydate;

    // Fails with nlohmann's type_error (after logging the reason and the
    // offending object) when a text or whole-number key holds another kind, a
    // sub-list is not a list, or a sub-list element is not an object. Absent
    // keys never fail.
    static FindTicketListModel fromJson(const Json &json);
    // Keys in the service's order; "journeydate" and the alternative id keys
    // are not written, the four sub-lists and the stops only when present.
    Json toJson() const;

    // The checkout trip id, or "tripid" only when that is null, trimmed; a
    // blank preferred id does not fall back and gives null.
    std::optional<QString> effectiveTripId() const;
    // The trimmed subtrip id when not blank, else the trimmed own id when not
    // blank, else null. Keys the seat plan, stands, seat hold and booking.
    std::optional<QString> effectiveSubtripId() const;

    bool operator==(const FindTicketListModel &) const = default;
};
