#include "TripCardModel.h"

#include "common/AppLocale.h"
#include "common/CountPhrase.h"
#include "common/CtmStrings.h"
#include "common/MoneyText.h"
#include "platform/DeploymentSettings.h"

#include <QLocale>
#include <algorithm>
#include <QTime>

using namespace Qt::StringLiterals;

namespace {
const SeatClassPrice &emptyEntry()
{
    static const SeatClassPrice entry(u""_s, u""_s, u""_s, u""_s, u""_s);
    return entry;
}

QString timeOfPoints(const std::optional<std::vector<TripPoint>> &points, const std::optional<QString> &tripTime)
{
    std::optional<QString> time = tripTime;
    if (points && !points->empty() && points->front().time)
        time = points->front().time;
    return time.value_or(QString::fromLatin1(TripCardModel::noTime));
}

const TripCardModel::BusType *busTypeRow(const QString &busType)
{
    const QString lower = busType.toLower();
    for (const auto &row : TripCardModel::busTypeTable()) {
        if (row.lowerName == lower)
            return &row;
    }
    return nullptr;
}
} // namespace

QVariantMap TripCardModel::Card::toVariantMap() const
{
    return {
        {u"offerShown"_s, offerShown},
        {u"operatorName"_s, operatorName},
        {u"operatorLogo"_s, operatorLogo},
        {u"busTypeText"_s, busTypeText},
        {u"busIcon"_s, busIcon},
        {u"oldFareText"_s, oldFareText},
        {u"fareText"_s, fareText},
        {u"stopCount"_s, stopCount},
        {u"seatsText"_s, seatsText},
        {u"stopsText"_s, stopsText},
        {u"departureText"_s, departure.text},
        {u"departureMorning"_s, departure.morning},
        {u"arrivalText"_s, arrival.text},
        {u"arrivalMorning"_s, arrival.morning},
        {u"journeyText"_s, journeyText},
        {u"distanceText"_s, distanceText},
        {u"ratingText"_s, ratingText},
        {u"hasImages"_s, hasImages},
    };
}

const QList<TripCardModel::BusType> &TripCardModel::busTypeTable()
{
    // "hiace new design" has no picture of its own and borrows the normal bus.
    static const QList<BusType> table{
        {u"hiace old design"_s, u"assets/bus/hiace.png"_s, u"هايس القديم"_s},
        {u"hiace new design"_s, u"assets/bus/normal_bus.png"_s, u"هايس الجديد"_s},
        {u"coaster"_s, u"assets/bus/coaster.png"_s, u"كوستر"_s},
        {u"double decker bus"_s, u"assets/bus/double_decker_bus.png"_s, u"حافلة طابقين"_s},
        {u"mani bus (33)"_s, u"assets/bus/mini_bus.png"_s, u"ميني باص (33)"_s},
        // What the service's trips send: the same bus without its seat count.
        {u"mani bus"_s, u"assets/bus/mini_bus.png"_s, u"ميني باص"_s},
        {u"normal bus"_s, u"assets/bus/normal_bus.png"_s, u"حافلة عادية"_s},
    };
    return table;
}

bool TripCardModel::countsAsDiscount(const std::optional<QString> &discount)
{
    if (!discount)
        return false;
    bool ok = false;
    const double value = QLocale::c().toDouble(discount->trimmed(), &ok);
    return ok && value != 0.0;
}

bool TripCardModel::isOfferShown(const FindTicketListModel &trip, bool offerApplied)
{
    if (offerApplied)
        return true;
    if (!trip.seatclassPrice)
        return false;
    for (const auto &price : *trip.seatclassPrice) {
        if (countsAsDiscount(price.discountAmount))
            return true;
    }
    return false;
}

SeatClassPrice TripCardModel::fareEntry(const FindTicketListModel &trip, bool offerShown)
{
    if (!trip.seatclassPrice || trip.seatclassPrice->empty())
        return emptyEntry();
    if (offerShown)
        return trip.seatclassPrice->front();
    for (const auto &price : *trip.seatclassPrice) {
        if (price.seatClass && *price.seatClass == QLatin1StringView(economyClass))
            return price;
    }
    return emptyEntry();
}

QString TripCardModel::amountText(const std::optional<QString> &amount)
{
    if (!amount || amount->trimmed().compare(u"null"_s, Qt::CaseInsensitive) == 0)
        return {};
    return *amount;
}

QString TripCardModel::finalAmount(const SeatClassPrice &entry)
{
    const QString final = amountText(entry.finalFare);
    if (!final.isEmpty() || countsAsDiscount(entry.discountAmount))
        return final;
    return amountText(entry.fare);
}

int TripCardModel::stopCount(const FindTicketListModel &trip)
{
    if (!trip.stoppageStand.is_null()) {
        if (trip.stoppageStand.is_array() || trip.stoppageStand.is_object())
            return int(trip.stoppageStand.size());
        return 0;
    }
    if (!trip.stoppage)
        return 0;
    // The first and last parts are the trip's own ends.
    const auto parts = trip.stoppage->split(u',');
    return parts.size() >= 3 ? int(parts.size()) - 2 : 0;
}

QString TripCardModel::departureTime(const FindTicketListModel &trip)
{
    return timeOfPoints(trip.pickupPoints, trip.startTime);
}

QString TripCardModel::arrivalTime(const FindTicketListModel &trip)
{
    // Where the trip ends, as its record says: the first drop point is only
    // the bus's first stop on the way in, and would put the arrival before
    // the journey's hours are up.
    if (trip.endTime && !trip.endTime->trimmed().isEmpty())
        return *trip.endTime;
    if (trip.dropPoints && !trip.dropPoints->empty() && trip.dropPoints->back().time)
        return *trip.dropPoints->back().time;
    return QString::fromLatin1(noTime);
}

QString TripCardModel::stopsText(int count, const QString &languageCode)
{
    // One stop is no "Stops"; the service's text table has only the plural,
    // and Arabic has a form for each kind of number, which no table row holds.
    if (languageCode == u"ar"_s)
        return CountPhrase::arabic(count, CountPhrase::stops());
    return QString::number(count) + u' ' + (count == 1 ? u"Stop"_s : CtmStrings::keyStops());
}

QString TripCardModel::seatsText(const QString &total, const QString &available, const QString &languageCode)
{
    bool counted = false;
    const qint64 seats = total.trimmed().toLongLong(&counted);
    if (languageCode == u"ar"_s && counted) {
        return CountPhrase::arabic(seats, CountPhrase::seats()) + u" ("_s + u"المتاح "_s
            + AppLocale::shownDigits(available, languageCode) + u')';
    }
    return AppLocale::shownDigits(total + u' ' + CtmStrings::keySeat() + u" ("_s + available + u' '
                                      + CtmStrings::bookingCardTitleSeatAvailable() + u')',
                                  languageCode);
}

TripCardModel::TimeColumn TripCardModel::timeColumn(const QString &time, const QString &languageCode)
{
    TimeColumn column;
    column.morning = time.toUpper().contains(u"AM"_s);
    const QTime parsed = QLocale(QLocale::English, QLocale::UnitedStates).toTime(time.trimmed(), u"h:mm a"_s);
    if (parsed.isValid()) {
        // The sun by daylight, the moon by night: 12:15 PM is midday, and
        // 3:00 AM is no morning one would draw a sun for.
        column.morning = parsed.hour() >= daylightFromHour && parsed.hour() < daylightUntilHour;
        // "AP": the locale's own day-period marker, in capitals where it has them.
        column.text = AppLocale::localeFor(languageCode).toString(parsed, u"h:mm AP"_s);
        return column;
    }
    column.text = time;
    if (languageCode == u"ar"_s) {
        column.text.replace(u"AM"_s, CtmStrings::keyAM());
        column.text.replace(u"PM"_s, CtmStrings::keyPM());
    }
    column.text = AppLocale::shownDigits(column.text, languageCode);
    return column;
}

QString TripCardModel::getBusIcon(const QString &busType)
{
    if (const auto *row = busTypeRow(busType))
        return row->iconAsset;
    return u"assets/bus/normal_bus.png"_s;
}

QString TripCardModel::localizedBusType(const QString &busType, const QString &languageCode)
{
    if (languageCode != u"ar"_s)
        return busType;
    if (const auto *row = busTypeRow(busType))
        return row->arabicName;
    return busType;
}

QString TripCardModel::defaultOperatorLogo()
{
    QString host = DeploymentSettings::instance().value(u"operator_logo_host"_s);
    if (host.isEmpty())
        host = DeploymentSettings::instance().serviceOrigin();
    if (!host.endsWith(u'/'))
        host += u'/';
    return host + QLatin1StringView(defaultOperatorLogoPath);
}

TripCardModel::Card TripCardModel::build(const FindTicketListModel &trip, bool offerApplied,
                                         const QString &languageCode, std::optional<qint64> offerDiscount)
{
    Card card;
    card.offerShown = isOfferShown(trip, offerApplied);
    card.operatorName = trip.companyName.value_or(u"Bus Operator"_s);
    card.operatorLogo = trip.companyLogo && !trip.companyLogo->isEmpty() ? *trip.companyLogo : defaultOperatorLogo();
    card.busTypeText = localizedBusType(trip.tripBusTypes.value_or(u"Standard Bus"_s), languageCode);
    card.busIcon = u"qrc:/"_s + getBusIcon(trip.tripBusTypes.value_or(u"null"_s));

    const SeatClassPrice entry = fareEntry(trip, card.offerShown);
    // The fares as the service's search gives them: what one seat of the
    // class costs. The booking's own total, offer included, is the seat map's
    // and the check-out's.
    QString fare = finalAmount(entry);
    // The service prices no offer into a class's fare (it comes off the
    // booking once): a seat alone on this trip costs the fare less the
    // offer, never below nothing. A fare the service discounted itself is
    // shown as it sent it.
    if (offerApplied && offerDiscount && *offerDiscount > 0 && !countsAsDiscount(entry.discountAmount)) {
        if (const auto amount = MoneyText::parse(fare))
            fare = QString::number(std::max(0.0, *amount - double(*offerDiscount)), 'f', 2);
    }
    card.fareText = MoneyText::formatText(fare, languageCode);
    if (card.offerShown) {
        card.oldFareText = MoneyText::formatText(amountText(entry.fare), languageCode);
        if (card.oldFareText == card.fareText)
            card.oldFareText.clear();
    }

    card.stopCount = stopCount(trip);
    // Counts, hours and distances in the language's digits.
    const auto digits = [&languageCode](const QString &text) { return AppLocale::shownDigits(text, languageCode); };
    card.seatsText = seatsText(trip.totalSeat.value_or(u"0"_s), trip.availableSeat, languageCode);
    card.stopsText = digits(stopsText(card.stopCount, languageCode));
    card.departure = timeColumn(departureTime(trip), languageCode);
    card.arrival = timeColumn(arrivalTime(trip), languageCode);
    card.journeyText = digits(trip.journeyHour.value_or(u"--"_s) + CtmStrings::keyHours());
    card.distanceText = digits(trip.distance.value_or(u"0"_s) + u' ' + CtmStrings::keyKilometer());
    card.ratingText = digits(trip.rating.value_or(u"--"_s));
    card.hasImages = !trip.busImages.isEmpty();
    return card;
}
