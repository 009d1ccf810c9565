/*
 * Decides whether an offer code applies to a booking and words the refusal when it does not. check
 * finds the offer among those of the service day, then tests its conditions one after another and
 * stops at the first that fails, so a verdict carries one fault. Conditions an offer leaves out do
 * not restrict it. A passed offer gets its discount, held within the fare; refusal turns any other
 * verdict into a sentence in English or Arabic.
 */
#include "OfferTerms.h"

#include "BookingEndpoints.h"
#include "JsonFields.h"
#include "SettingsEndpoints.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {




// "yyyy-MM-dd HH:mm:ss" (or a day alone) in the service's zone.
QDateTime timeOf(const Json &offer, const char *key, QTime ifDayAlone)
{
    // A day alone takes the given time, so "2025-03-01" as a start means 00:00:00 and as an end
    // 23:59:59, which keeps the last day included. Text that is neither form gives an invalid
    // time, which within() takes as no bound.
    const QString text = JsonFields::text(offer, key);
    QDateTime time = QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
    if (time.isValid())
        return QDateTime(time.date(), time.time(), SettingsEndpoints::timeZone());
    const QDate day = QDate::fromString(text.left(10), u"yyyy-MM-dd"_s);
    return day.isValid() ? QDateTime(day, ifDayAlone, SettingsEndpoints::timeZone()) : QDateTime();
}

// Both ends count as inside, and an invalid end leaves that side open.
bool within(const QDateTime &time, const QDateTime &from, const QDateTime &until)
{
    return (!from.isValid() || time >= from) && (!until.isValid() || time <= until);
}

// The ids a list of records names ("subtrips": [{"id": "501"}, ...]).
QStringList idsOf(const Json &offer, const char *key)
{
    QStringList ids;
    for (const Json &item : offer.value(key, Json::array())) {
        const QString id = JsonFields::text(item, "id");
        if (!id.isEmpty())
            ids << id;
    }
    return ids;
}

// Entries that are not strings are skipped, and the rest are trimmed because ofClass trims only
// the seat's side.
QStringList textsOf(const Json &offer, const char *key)
{
    QStringList texts;
    for (const Json &item : offer.value(key, Json::array())) {
        if (item.is_string())
            texts << QString::fromStdString(item.get<std::string>()).trimmed();
    }
    return texts;
}

// "Economy class" is of the offer's "Economy".
bool ofClass(const QString &seatClass, const QStringList &classes)
{
    // Matches whole leading words in either direction: "economy" and "economy class" match,
    // "economyplus" and "economy" do not, because of the space. An empty class matches nothing.
    const QString seat = seatClass.trimmed().toLower();
    return !seat.isEmpty() && std::any_of(classes.cbegin(), classes.cend(), [&seat](const QString &named) {
        const QString name = named.toLower();
        return seat == name || seat.startsWith(name + u' ') || name.startsWith(seat + u' ');
    });
}

// A seat may be given by its name or its number, and the first matching cell decides. A seat the
// plan lacks gives an empty class, which ofClass rejects, so an offer limited to classes refuses
// it.
QString seatClassOf(const Json &plan, const QString &seat)
{
    for (const Json &row : plan.is_object() ? plan.value("seatlayout", Json::array()) : Json::array()) {
        if (!row.is_array())
            continue;
        for (const Json &cell : row) {
            if (JsonFields::text(cell, "seatName") == seat || JsonFields::text(cell, "seatNumber") == seat)
                return JsonFields::text(cell, "seatClassName");
        }
    }
    return {};
}

} // namespace

OfferTerms::Verdict OfferTerms::check(const QString &code, const Json &trip, const QDate &day,
                                      const QStringList &seats, qint64 wholeFare, const QDateTime &now)
{
    Verdict verdict;
    verdict.code = code.trimmed();
    // `list` is a copy held for the whole function; `found` and `offer` point into it.
    const Json offers = BookingEndpoints::offersOn(SettingsEndpoints::serviceDay(now));
    const Json list = offers.is_object() && offers.contains("data") ? offers["data"].value("offers", Json::array())
                                                                     : Json::array();
    // Letter case is ignored, and an empty code matches no offer, not even one without a code.
    const auto found = std::find_if(list.begin(), list.end(), [&verdict](const Json &offer) {
        return !verdict.code.isEmpty() && JsonFields::text(offer, "code").compare(verdict.code, Qt::CaseInsensitive) == 0;
    });
    if (found == list.end())
        return verdict;
    const Json &offer = *found;
    // From here on the messages show the code as the offer spells it, not as it was typed.
    verdict.code = JsonFields::text(offer, "code");

    // Works on the verdict by reference and returns a copy, so whatever was filled in before the
    // call, such as the minimum, goes along with the fault.
    const auto refuse = [&verdict](Fault fault, const QString &detail = {}) {
        verdict.fault = fault;
        verdict.detail = detail;
        return verdict;
    };
    // An offer without is_active counts as active. The booking dates are held against `now`, the
    // travel dates further down against the departure.
    if (!JsonFields::truthy(offer.value("is_active", Json(true)))
        || !within(now, timeOf(offer, "booking_start_date", QTime(0, 0)),
                   timeOf(offer, "booking_end_date", QTime(23, 59, 59))))
        return refuse(Fault::Closed);
    const QStringList subtrips = idsOf(offer, "subtrips");
    const QStringList trips = idsOf(offer, "trips");
    const QString subtrip = JsonFields::text(trip, "subtrip_id").isEmpty() ? JsonFields::text(trip, "id") : JsonFields::text(trip, "subtrip_id");
    // Subtrips, when named, decide alone and the trips list is not consulted: an offer naming
    // subtrip 501 and trip 9 accepts subtrip 501 of trip 7. Trips count only when no subtrips are
    // named, and with neither list every route passes.
    if (!subtrips.isEmpty() ? !subtrips.contains(subtrip) : !trips.isEmpty() && !trips.contains(JsonFields::text(trip, "trip_id")))
        return refuse(Fault::Route);
    const QStringList companies = idsOf(offer, "companies");
    const QString company = JsonFields::text(trip, "companyId").isEmpty() ? JsonFields::text(trip, "company") : JsonFields::text(trip, "companyId");
    if (!companies.isEmpty() && !companies.contains(company))
        return refuse(Fault::Operator);
    const QString dayText = day.toString(u"yyyy-MM-dd"_s);
    // Tested on the departure time, so a travel end with a time of day can rule out a later
    // departure on that same day.
    if (!within(BookingEndpoints::departureOn(trip, day), timeOf(offer, "travel_start_date", QTime(0, 0)),
                timeOf(offer, "travel_end_date", QTime(23, 59, 59))))
        return refuse(Fault::TravelDate, dayText);
    const QStringList categories = textsOf(offer, "trip_categories");
    if (!categories.isEmpty() && !ofClass(JsonFields::text(trip, "trip_category"), categories))
        return refuse(Fault::Category);
    const QStringList classes = textsOf(offer, "seat_classes");
    const Json plan = BookingEndpoints::seatPlanOf(trip);
    // One seat of another class refuses the whole booking, and that seat is named in the message.
    for (const QString &seat : seats) {
        if (!classes.isEmpty() && !ofClass(seatClassOf(plan, seat), classes))
            return refuse(Fault::SeatClass, seat);
    }
    // Stored before the test because the refusal quotes it; an absent minimum is 0, which any
    // number of seats meets.
    verdict.minimum = JsonFields::whole(offer, "min_passengers").value_or(0);
    if (seats.size() < verdict.minimum)
        return refuse(Fault::Passengers);
    verdict.fault = Fault::None;
    // A discount of 100 on a fare of 80 becomes 80, and a negative one 0. The inner max keeps the
    // upper bound from falling below the lower, which std::clamp requires.
    verdict.discount = std::clamp<qint64>(JsonFields::whole(offer, "discount").value_or(0), 0, std::max<qint64>(wholeFare, 0));
    return verdict;
}

// Fault::None gives an empty text. The Arabic and English forms must keep the same placeholders,
// since one set of arguments fills whichever is chosen.
QString OfferTerms::refusal(const Verdict &verdict, bool arabic)
{
    const auto said = [arabic](const QString &english, const QString &inArabic) { return arabic ? inArabic : english; };
    const QString code = verdict.code;
    switch (verdict.fault) {
    case Fault::None:
        return {};
    case Fault::Unknown:
        // Unknown covers two cases: no code given at all, and a code that matches no offer. Only
        // the second has a placeholder to fill.
        return code.isEmpty()
            ? said(u"A discount needs the code of an offer. Book without it, or choose an offer for this trip."_s,
                   u"يحتاج الخصم إلى رمز عرض. احجز بدونه أو اختر عرضًا لهذه الرحلة."_s)
            : said(u"There is no offer with the code %1."_s, u"لا يوجد عرض بالرمز %1."_s).arg(code);
    case Fault::Closed:
        return said(u"The offer %1 cannot be booked now."_s, u"لا يمكن الحجز بالعرض %1 الآن."_s).arg(code);
    case Fault::Route:
        return said(u"The offer %1 does not apply to this trip."_s, u"لا ينطبق العرض %1 على هذه الرحلة."_s).arg(code);
    case Fault::Operator:
        return said(u"The offer %1 does not apply to this operator's trips."_s,
                    u"لا ينطبق العرض %1 على رحلات هذه الشركة."_s).arg(code);
    case Fault::TravelDate:
        // Both texts go in with a single call, so a percent sign followed by a digit inside the
        // first is not taken for a placeholder by the second.
        return said(u"The offer %1 does not apply to trips on %2."_s, u"لا ينطبق العرض %1 على رحلات يوم %2."_s)
            .arg(code, verdict.detail);
    case Fault::Category:
        return said(u"The offer %1 does not apply to this kind of trip."_s,
                    u"لا ينطبق العرض %1 على هذا النوع من الرحلات."_s).arg(code);
    case Fault::SeatClass:
        return said(u"The offer %1 does not apply to seat %2."_s, u"لا ينطبق العرض %1 على المقعد %2."_s)
            .arg(code, verdict.detail);
    case Fault::Passengers:
        return said(u"The offer %1 needs at least %2 seats."_s, u"يتطلب العرض %1 حجز %2 مقاعد على الأقل."_s)
            .arg(code)
            .arg(verdict.minimum);
    }
    return {};
}
