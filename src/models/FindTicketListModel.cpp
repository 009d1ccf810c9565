/*
 * Decodes one trip of a search reply, settles which of its overlapping ids to use, and writes the
 * trip back as JSON. fromJson wraps the local decode, adding a log entry when a value has the
 * wrong kind and then passing the exception on. Some ids arrive under several spellings, so decode
 * keeps more than one candidate and the two effective methods choose between them. toJson writes
 * the stored candidates, not the chosen ids.
 */
#include "FindTicketListModel.h"

#include "models/JsonRead.h"
#include "platform/DebugLog.h"

using namespace Qt::StringLiterals;

namespace {

using JsonRead::anyAsText;
using JsonRead::integer;
using JsonRead::text;

// Enough of the offending object to find it in the reply, without letting one
// odd element flood the log.
constexpr qsizetype maxLoggedObject = 4000;

// Fills the record in one pass and stops at the first value that throws, so no partly filled trip
// gets out. It does no logging itself; that is left to fromJson, which still has the whole object
// at hand.
FindTicketListModel decode(const nlohmann::ordered_json &json)
{
    JsonRead::requireObject(json, "a trip");
    FindTicketListModel t;
    // The same two keys are read again for preferredTripId in the opposite order. With "tripid" 5
    // and "trip_id" 9, this field is "5" and preferredTripId is "9"; when only one key is there,
    // both fields take it.
    t.tripid = anyAsText(json, {"tripid", "trip_id"});
    // Holds the plain "id" key, despite the likeness to tripid. effectiveSubtripId falls back on
    // it.
    t.tripId = anyAsText(json, {"id"});
    t.fleetId = text(json, {"fleet_id"});
    t.scheduleId = text(json, {"schedule_id"});
    t.pickLocationId = text(json, {"pick_location_id"});
    t.dropLocationId = text(json, {"drop_location_id"});
    t.vehicleId = text(json, {"vehicle_id"});
    t.distance = text(json, {"distance"});
    t.startdate = text(json, {"startdate"});
    t.journeyHour = text(json, {"journey_hour"});
    t.childSeat = text(json, {"child_seat"});
    t.specialSeat = text(json, {"special_seat"});
    t.adultFair = text(json, {"adult_fair"});
    t.childFair = text(json, {"child_fair"});
    t.specialFair = text(json, {"special_fair"});
    t.weekend = text(json, {"weekend"});
    t.companyNameAlt = text(json, {"company_name"});
    t.stoppage = text(json, {"stoppage"});
    t.facility = text(json, {"facility"});
    t.status = text(json, {"status"});
    t.createdAt = text(json, {"created_at"});
    t.updatedAt = text(json, {"updated_at"});
    t.deletedAt = text(json, {"deleted_at"});
    t.type = text(json, {"type"});
    t.layout = text(json, {"layout"});
    t.lastSeat = text(json, {"last_seat"});
    t.totalSeat = text(json, {"total_seat"});
    t.seatNumber = text(json, {"seat_number"});
    t.luggageService = text(json, {"luggage_service"});
    t.startTime = text(json, {"start_time"});
    t.endTime = text(json, {"end_time"});
    t.regNo = text(json, {"reg_no"});
    t.engineNo = text(json, {"engine_no"});
    t.modelNo = text(json, {"model_no"});
    t.chasisNo = text(json, {"chasis_no"});
    t.woner = text(json, {"woner"});
    t.wonerMobile = text(json, {"woner_mobile"});
    t.company = text(json, {"company"});
    t.assign = text(json, {"assign"});
    // Three spellings are accepted, the earliest in the list that is present and not null winning.
    // toJson writes the second of them.
    t.subtripId = anyAsText(json, {"subtrip_id", "subtripId", "subtripid"});
    t.preferredTripId = anyAsText(json, {"trip_id", "tripid"});
    t.show = text(json, {"show"});
    t.imglocation = text(json, {"imglocation"});
    t.totalreview = integer(json, "totalreview");
    t.rating = text(json, {"rating"});
    t.totalbooking = integer(json, "totalbooking");
    // An absent or null count becomes "0", so code that reads the field needs no case for a
    // missing count.
    t.availableSeat = anyAsText(json, {"available_seat"}).value_or(u"0"_s);
    // Separate from companyNameAlt, which comes from "company_name". Neither stands in for the
    // other, and toJson writes each under its own key.
    t.companyName = text(json, {"companyName"});
    t.companyLogo = text(json, {"company_logo"});
    t.privacyPolicy = text(json, {"privacy_policy"});
    t.tripCategory = text(json, {"trip_category"});
    t.tripBusTypes = text(json, {"trip_bus_types"});

    // Only the texts of a list are image addresses; anything else (or a list
    // that is not a list) is dropped rather than failing the whole trip.
    const auto &images = JsonRead::firstNonNull(json, {"bus_images"});
    if (images.is_array()) {
        for (const auto &image : images) {
            // The check must come first, since get_ref throws a type_error on another kind and
            // that would fail the trip. The list "a.jpg", null, 3 leaves just "a.jpg".
            if (image.is_string())
                t.busImages.append(QString::fromStdString(image.get_ref<const std::string &>()));
        }
    }

    t.stoppageStand = JsonRead::asDecoded(json, {"stoppage_stand"});
    t.cancelationPolicy = JsonRead::recordList<CancelationPolicy>(json, "cancelation_policy");
    t.seatclassPrice = JsonRead::recordList<SeatClassPrice>(json, "seatclass_price");
    t.pickupPoints = JsonRead::recordList<TripPoint>(json, "pickup_points");
    t.dropPoints = JsonRead::recordList<TripPoint>(json, "drop_points");
    t.companyId = anyAsText(json, {"companyId", "company_id"});
    // Kept in whatever kind it arrives. The first spelling is the one toJson uses, so a written
    // trip reads back the same way.
    t.roundTripDiscount = JsonRead::asDecoded(json, {"roundTripDiscount", "round_trip_discount"});
    t.journeydate = anyAsText(json, {"journeydate"});
    return t;
}

// Returns the trimmed text, or none when the value is absent, empty or only spaces: " 12 " gives
// "12" and "  " gives none. Both effective ids pass through here, so they never yield a blank id.
std::optional<QString> trimmedUnlessBlank(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Adds the key only when the list is present. An empty list that is present still gets its key,
// which keeps "no list" and "a list with nothing in it" apart.
template <typename Record>
void writeListIfPresent(nlohmann::ordered_json &json, const char *key,
                        const std::optional<std::vector<Record>> &records)
{
    if (records)
        json[key] = JsonRead::write(*records);
}

} // namespace

FindTicketListModel FindTicketListModel::fromJson(const Json &json)
{
    try {
        // Only a type_error is logged below; any other exception leaves here without a log entry.
        return decode(json);
    } catch (const Json::type_error &e) {
        QString object = JsonRead::textForm(json);
        // Exactly 4000 characters are logged whole. A text of 5000 is cut to its first 4000 plus
        // the ellipsis, 4001 in all.
        if (object.size() > maxLoggedObject)
            object = object.left(maxLoggedObject) + u"…"_s;
        debugPrint(u"FindTicketListModel: cannot read trip: "_s + QString::fromStdString(JsonRead::reason(e)));
        debugPrint(u"FindTicketListModel: offending trip: "_s + object);
        // Passes on the original exception, so the caller still decides what one unreadable trip
        // means for the rest of the reply.
        throw;
    }
}

// The candidate is picked by presence, before trimming. With preferredTripId absent and tripid " 5
// " the result is "5"; a preferredTripId that is present but blank gives none, and tripid is not
// tried.
std::optional<QString> FindTicketListModel::effectiveTripId() const
{
    return trimmedUnlessBlank(preferredTripId ? preferredTripId : tripid);
}

// Here a blank first choice does fall through, because the trimming comes before the test:
// subtripId "  " with tripId "31" gives "31". None comes back when both are missing or blank.
std::optional<QString> FindTicketListModel::effectiveSubtripId() const
{
    if (auto subtrip = trimmedUnlessBlank(subtripId))
        return subtrip;
    return trimmedUnlessBlank(tripId);
}

FindTicketListModel::Json FindTicketListModel::toJson() const
{
    using JsonRead::write;
    // The assignments below fix the order of the keys, since ordered_json keeps them as inserted.
    Json json = Json::object();
    json["tripid"] = write(tripid);
    json["id"] = write(tripId);
    json["fleet_id"] = write(fleetId);
    json["schedule_id"] = write(scheduleId);
    json["pick_location_id"] = write(pickLocationId);
    json["drop_location_id"] = write(dropLocationId);
    json["vehicle_id"] = write(vehicleId);
    json["distance"] = write(distance);
    json["startdate"] = write(startdate);
    json["journey_hour"] = write(journeyHour);
    json["child_seat"] = write(childSeat);
    json["special_seat"] = write(specialSeat);
    json["adult_fair"] = write(adultFair);
    json["child_fair"] = write(childFair);
    json["special_fair"] = write(specialFair);
    json["weekend"] = write(weekend);
    json["company_name"] = write(companyNameAlt);
    json["stoppage"] = write(stoppage);
    json["facility"] = write(facility);
    json["companyId"] = write(companyId);
    // Already Json, so it is assigned directly; an absent discount is written as null, whereas an
    // absent stoppageStand gets no key at all.
    json["roundTripDiscount"] = roundTripDiscount;
    json["status"] = write(status);
    json["created_at"] = write(createdAt);
    json["updated_at"] = write(updatedAt);
    json["deleted_at"] = write(deletedAt);
    json["type"] = write(type);
    json["layout"] = write(layout);
    json["last_seat"] = write(lastSeat);
    json["total_seat"] = write(totalSeat);
    json["seat_number"] = write(seatNumber);
    json["luggage_service"] = write(luggageService);
    json["start_time"] = write(startTime);
    json["end_time"] = write(endTime);
    json["reg_no"] = write(regNo);
    json["engine_no"] = write(engineNo);
    json["model_no"] = write(modelNo);
    json["chasis_no"] = write(chasisNo);
    json["woner"] = write(woner);
    json["woner_mobile"] = write(wonerMobile);
    json["company"] = write(company);
    json["assign"] = write(assign);
    json["subtripId"] = write(subtripId);
    // Written beside "tripid" so that the two fields stay distinct when read back: "5" and "9"
    // return to the fields they came from.
    json["trip_id"] = write(preferredTripId);
    json["show"] = write(show);
    json["imglocation"] = write(imglocation);
    json["totalreview"] = write(totalreview);
    json["rating"] = write(rating);
    json["totalbooking"] = write(totalbooking);
    json["available_seat"] = write(availableSeat);
    json["company_logo"] = write(companyLogo);
    json["companyName"] = write(companyName);
    json["privacy_policy"] = write(privacyPolicy);
    json["trip_category"] = write(tripCategory);
    json["trip_bus_types"] = write(tripBusTypes);
    json["bus_images"] = write(busImages);
    // From here on an absent value leaves its key out instead of writing null.
    writeListIfPresent(json, "seatclass_price", seatclassPrice);
    if (!stoppageStand.is_null())
        json["stoppage_stand"] = stoppageStand;
    writeListIfPresent(json, "cancelation_policy", cancelationPolicy);
    writeListIfPresent(json, "pickup_points", pickupPoints);
    writeListIfPresent(json, "drop_points", dropPoints);
    return json;
}
