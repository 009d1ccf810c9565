/*
 * Builds the flat JSON record of one leg of a booking, mostly as strings, from the booking request
 * and a leg that is already priced. The leg's subtrip id leads to the sample trip, and the request
 * supplies stands, places and passengers, with the trip filling in places the request leaves out.
 * Ids are then turned into names and times through lookups in the sample data. These reads go
 * through field(), which yields an empty string for whatever is absent, and textOrNull() turns
 * that into JSON null in the record. The code keeps no state of its own, so the result depends on
 * the arguments and the sample data alone.
 */
#include "BookingRecord.h"

#include "BookingEndpoints.h"
#include "SampleData.h"

#include <cmath>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Brings strings and numbers to one text form, so that an id sent as 12 matches one stored as "12"
// or " 12 ". Null, booleans, arrays, objects and non-finite numbers give an empty string.
QString textOf(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).trimmed();
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number_float() && std::isfinite(value.get<double>()))
        return QString::number(value.get<double>());
    return {};
}

// A missing key, a null value and a parent that is no object all come back empty, so callers can
// chain lookups on a trip that was not found and test isEmpty() once.
QString field(const Json &object, const std::string &key)
{
    if (!object.is_object())
        return {};
    const auto found = object.find(key);
    return found == object.end() ? QString() : textOf(*found);
}

Json textOrNull(const QString &text)
{
    return text.isEmpty() ? Json() : Json(text.toStdString());
}

// Whole pounds as a whole number ("395"), as the service has always sent a
// paid booking's amounts; anything else with two decimals.
QString amount(double value)
{
    // This has to come before the cast below, because converting NaN or infinity to an integer is
    // undefined.
    if (!std::isfinite(value))
        value = 0;
    // The bound keeps the value well inside what qint64 holds and what a double represents
    // exactly. 395.0 gives "395", while 12.5 falls through and gives "12.50".
    if (value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'f', 2);
}

// The texts of a list (the passengers' names or mobiles), or of a lone text.
QStringList textsOf(const Json &request, const char *key)
{
    QStringList texts;
    if (!request.is_object() || !request.contains(key))
        return texts;
    // The const operator[] has no fallback for a missing key, so the contains() test above must
    // stay ahead of it.
    const Json &value = request[key];
    if (value.is_array()) {
        for (const Json &item : value) {
            const QString text = textOf(item);
            if (!text.isEmpty() && text != u"null")
                texts.append(text);
        }
    } else if (const QString text = textOf(value); !text.isEmpty() && text != u"null") {
        texts.append(text);
    }
    return texts;
}

// Returns a pointer into `list` itself, not a copy, so it holds only as long as that list does. An
// empty id is refused up front, since it would otherwise match an entry that lacks the key, whose
// field also reads as empty.
const Json *findById(const Json &list, const char *key, const QString &id)
{
    if (!list.is_array() || id.isEmpty())
        return nullptr;
    for (const Json &entry : list) {
        if (field(entry, key) == id)
            return &entry;
    }
    return nullptr;
}

// The trip's boarding or dropping point at a stand: its time, and its
// description when the stand has no name of its own.
const Json *pointOf(const QString &subtripId, const char *kind, const QString &standId)
{
    const Json &points = SampleData::json(u"stand_points.json"_s);
    const std::string key = subtripId.toStdString();
    // A subtrip without an entry of its own simply has no points; the caller then writes null for
    // the stand's time.
    if (!points.is_object() || !points.contains(key) || !points[key].is_object())
        return nullptr;
    if (!points[key].contains(kind))
        return nullptr;
    const Json &list = points[key][kind];
    // The id of the stand takes precedence; the point's own id is tried only when no point of this
    // list carries that stand id.
    if (const Json *point = findById(list, "stand_id", standId))
        return point;
    return findById(list, "id", standId);
}

// Looks each chosen seat up in the trip's plan by number or by name and pairs it with its class. A
// seat the plan does not have stays in the list with a null class, so the result has one entry per
// chosen seat, in the same order. If several cells match, the last one decides.
Json seatsWithClass(const Json &trip, const QStringList &seats)
{
    const Json plan = BookingEndpoints::seatPlanOf(trip);
    Json list = Json::array();
    for (const QString &seat : seats) {
        QString seatClass;
        // The checks on the plan and its rows replace anything of the wrong shape with an empty
        // array, so a trip without a plan yields null classes instead of an exception.
        for (const Json &row : plan.is_object() ? plan.value("seatlayout", Json::array()) : Json::array()) {
            for (const Json &cell : row.is_array() ? row : Json::array()) {
                if (field(cell, "seatNumber") == seat || field(cell, "seatName") == seat)
                    seatClass = field(cell, "seatClassName");
            }
        }
        list.push_back({{"seatnumber", seat.toStdString()}, {"seatclass", textOrNull(seatClass)}});
    }
    return list;
}

} // namespace

QString BookingRecord::standName(const QString &standId)
{
    const Json *stand = findById(SampleData::json(u"stands.json"_s), "id", standId);
    return stand ? field(*stand, "name") : QString();
}

QString BookingRecord::placeName(const QString &locationId)
{
    const Json *place = findById(SampleData::json(u"locations.json"_s), "id", locationId);
    return place ? field(*place, "name") : QString();
}

Json BookingRecord::of(const Json &request, const Leg &leg, bool returnLeg)
{
    const std::string prefix = returnLeg ? "return_" : "";
    // May be null for an unknown subtrip id. The fields taken from the trip then become null,
    // while the amounts, seats and date still come from the leg.
    const Json trip = BookingEndpoints::sampleTrip(leg.subtripId);
    // A request that names no places takes them from the trip.
    // The way back's keys are sent crosswise, named from the first leg's
    // side: its "return_pick..." is where the way back ends.
    QString pickPlace = field(request, prefix + (returnLeg ? "drop_location_id" : "pick_location_id"));
    QString dropPlace = field(request, prefix + (returnLeg ? "pick_location_id" : "drop_location_id"));
    if (pickPlace.isEmpty() || pickPlace == u"null")
        pickPlace = field(trip, "pick_location_id");
    if (dropPlace.isEmpty() || dropPlace == u"null")
        dropPlace = field(trip, "drop_location_id");
    // Stands are crossed like the places: on the way back the boarding stand is read from
    // "return_dropstand" and the final one from "return_pickstand". On the first leg they are
    // plain "pickstand" and "dropstand".
    const QString pickStand = field(request, prefix + (returnLeg ? "dropstand" : "pickstand"));
    const QString dropStand = field(request, prefix + (returnLeg ? "pickstand" : "dropstand"));
    const Json *boarding = pointOf(leg.subtripId, "boardings", pickStand);
    const Json *dropping = pointOf(leg.subtripId, "droppings", dropStand);
    const auto nameOf = [](const QString &stand, const Json *point) {
        const QString name = standName(stand);
        return name.isEmpty() && point ? field(*point, "detail") : name;
    };

    const QStringList names = textsOf(request, "first_name_new");
    const QStringList mobiles = textsOf(request, "login_mobile_new");
    QString fullName = names.join(u", "_s);
    // Requests without the passenger list fall back to the single name fields. Trimming removes
    // the space that join() leaves when just one of the two is given.
    if (fullName.isEmpty())
        fullName = QStringList{field(request, "first_name"), field(request, "last_name")}.join(u' ').trimmed();
    QString mobile = mobiles.join(u", "_s);
    if (mobile.isEmpty())
        mobile = field(request, "mobile");
    // The single "mobile" field has not been through textsOf(), so the literal text "null" is
    // filtered here.
    if (mobile == u"null")
        mobile.clear();
    Json passengers = Json::array();
    // Runs to the longer of the two lists. value(i) gives an empty string past the end, so two
    // names with one mobile make two passengers, the second with a null mobile.
    for (qsizetype i = 0; i < std::max(names.size(), mobiles.size()); ++i) {
        passengers.push_back({{"name", textOrNull(names.value(i))}, {"mobile", textOrNull(mobiles.value(i))}});
    }

    const QString offer = field(request, "offerer");
    // The leg's discount goes into one of two fields, because BookingStore::amountOwed() subtracts
    // both. A discount of 2.5 on a one-way leg gives "discount" "2.50" and a null
    // "roundtrip_discount"; on a leg of a return trip it gives "0" and "2.50". Filling both would
    // take it off twice. "adult" and "totalseat" are both the number of seats, with the other two
    // passenger kinds fixed at "0".
    Json record = {
        {"trip_id", textOrNull(field(trip, "trip_id"))},
        {"subtrip_id", leg.subtripId.toStdString()},
        {"pick_location_id", textOrNull(pickPlace)},
        {"drop_location_id", textOrNull(dropPlace)},
        {"pick_location_name", textOrNull(placeName(pickPlace))},
        {"drop_location_name", textOrNull(placeName(dropPlace))},
        {"pick_stand_id", textOrNull(pickStand)},
        {"drop_stand_id", textOrNull(dropStand)},
        {"price", amount(leg.fare).toStdString()},
        {"discount", returnLeg || leg.roundTrip ? "0" : amount(leg.discount).toStdString()},
        {"roundtrip_discount", returnLeg || leg.roundTrip ? Json(amount(leg.discount).toStdString()) : Json()},
        {"totaltax", "0.00"},
        {"paidamount", amount(leg.paid).toStdString()},
        {"pick_stand_name", textOrNull(nameOf(pickStand, boarding))},
        {"pick_stand_time", textOrNull(boarding ? field(*boarding, "time") : QString())},
        {"drop_stand_name", textOrNull(nameOf(dropStand, dropping))},
        {"drop_stand_time", textOrNull(dropping ? field(*dropping, "time") : QString())},
        {"offerer", offer.isEmpty() || offer == u"null" ? Json() : Json(offer.toStdString())},
        {"adult", QString::number(leg.seats.size()).toStdString()},
        {"chield", "0"},
        {"special", "0"},
        {"seatnumber", leg.seats.join(u", "_s).toStdString()},
        {"totalseat", QString::number(leg.seats.size()).toStdString()},
        {"journeydata", leg.date.toStdString()},
        {"vehicle_id", textOrNull(field(trip, "vehicle_id"))},
        {"startime", textOrNull(field(trip, "start_time"))},
        {"endtime", textOrNull(field(trip, "end_time"))},
        {"facility", textOrNull(field(trip, "facility"))},
        {"company_name", textOrNull(field(trip, "companyName"))},
        {"company_logo", textOrNull(field(trip, "company_logo"))},
        {"fullName", textOrNull(fullName)},
        {"mobile", textOrNull(mobile)},
        {"passengers", passengers},
        {"booking_type", "online"},
        {"seatwithClass", seatsWithClass(trip, leg.seats)},
    };
    return record;
}
