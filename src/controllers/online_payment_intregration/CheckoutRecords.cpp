/*
 * Builds the JSON bodies a check-out sends and reads the replies that come back. A one-way booking
 * is made straight from one CheckoutLeg. A round trip takes two steps: firstLeg makes the record
 * to keep, decodeFirstLeg reads it back from text, and roundTripBooking normalises it and lays the
 * return leg's keys over it. chargeAmount reads the grand total out of a finished record, and
 * confirmation takes its ids from the gateway's reply. Small helpers decide whether an absent
 * value becomes JSON null, the word "null" or "", and that choice differs from key to key.
 */
#include "CheckoutRecords.h"
#include "common/CtmStrings.h"

#include "models/JsonRead.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

// Text that is not a whole number becomes null just as an absent one does, so "12" gives 12 while
// "12a" and "" give null.
Json integerOrNull(const std::optional<QString> &text)
{
    if (!text)
        return nullptr;
    const auto value = CheckoutRecords::parseInteger(*text);
    return value ? Json(*value) : Json(nullptr);
}

// "null" for an absent value, as the service has always been sent it.
std::string textOrNullWord(const std::optional<QString> &text)
{
    return text ? text->toStdString() : std::string("null");
}

// The pointer points into `leg` and holds only while the leg and its passenger list stay
// unchanged; it is null when nobody is named.
const Member *firstPassenger(const CheckoutLeg &leg)
{
    return leg.passengers.empty() ? nullptr : &leg.passengers.front();
}

// The first passenger's number wins over the profile's. An engaged but empty number still counts
// as present, so the profile is used only when the optional itself is empty.
std::optional<QString> passengerMobile(const CheckoutLeg &leg)
{
    if (const Member *first = firstPassenger(leg); first && first->mobile)
        return first->mobile;
    return leg.profile.loginMobile;
}

// Called once with the profile's first name and once with its last name. As soon as the first
// passenger has a name, both calls return that same name and the profile's two names are left out.
std::optional<QString> passengerName(const CheckoutLeg &leg, const std::optional<QString> &profileName)
{
    if (const Member *first = firstPassenger(leg); first && first->name)
        return first->name;
    return profileName;
}

// The passengers named for this leg's seats: one a seat, in the order named.
// A list longer than the seats (named for an earlier, larger choice) sends
// no one who is not travelling.
std::vector<Member> seated(const CheckoutLeg &leg)
{
    // Empty parts are skipped, so "A1,A2," counts as two seats. With three passengers named, the
    // first two are then returned.
    const auto seats = leg.selectedSeats.split(u',', Qt::SkipEmptyParts).size();
    // No seats, or at least as many seats as passengers, returns the whole list. This also keeps
    // the iterator sum below within the vector.
    if (seats == 0 || std::size_t(seats) >= leg.passengers.size())
        return leg.passengers;
    return {leg.passengers.begin(), leg.passengers.begin() + seats};
}

Json names(const CheckoutLeg &leg)
{
    Json list = Json::array();
    // A member without a name still adds "", so entry i here and entry i of mobiles() belong to
    // the same passenger.
    for (const Member &member : seated(leg))
        list.push_back(member.name.value_or(QString()).toStdString());
    return list;
}

Json mobiles(const CheckoutLeg &leg)
{
    Json list = Json::array();
    for (const Member &member : seated(leg))
        list.push_back(member.mobile.value_or(QString()).toStdString());
    return list;
}

// None for a non-object, a missing key or a null value, so callers need no checks of their own.
// The key is tested before it is read because operator[] on a const JSON object requires the key
// to exist.
std::optional<QString> textOfKey(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || object[key].is_null())
        return std::nullopt;
    return JsonRead::textForm(object[key]);
}

QString trimmedText(const Json &value)
{
    return value.is_null() ? QString() : JsonRead::textForm(value).trimmed();
}

} // namespace

// Base64 output is plain ASCII, so the Latin-1 conversion loses nothing. The same address gives
// the same token each time: "abc" becomes "YWJj".
QString CheckoutRecords::ticketToken(const QString &publicIp)
{
    return QString::fromLatin1(publicIp.toUtf8().toBase64());
}

QString CheckoutRecords::convertDateFormat(const QString &text, const QDate &today)
{
    const QString trimmed = text.trimmed();
    const QString fallback = today.toString(u"yyyy-MM-dd"_s);
    if (trimmed.isEmpty() || trimmed == u"dd/MM/yyyy")
        return fallback;
    // Only the part before the first blank is read, so "2025-03-05 10:30" gives "2025-03-05".
    const QDate iso = QDate::fromString(trimmed.section(u' ', 0, 0), Qt::ISODate);
    if (iso.isValid())
        return iso.toString(u"yyyy-MM-dd"_s);
    // Here the whole trimmed text must match: "05/03/2025" gives "2025-03-05", but the same date
    // followed by a time falls back to today.
    const QDate dayFirst = QDate::fromString(trimmed, u"dd/MM/yyyy"_s);
    return dayFirst.isValid() ? dayFirst.toString(u"yyyy-MM-dd"_s) : fallback;
}

QString CheckoutRecords::resolveJourneyDate(const FindTicketListModel &trip, const QDateTime &formDate,
                                            const QString &bookingJourneyDate, const QDate &today)
{
    // A trip date that is present but unreadable ends in today's date through convertDateFormat;
    // the form's date is not tried after it.
    if (trip.journeydate && !trip.journeydate->trimmed().isEmpty())
        return convertDateFormat(trip.journeydate->trimmed(), today);
    if (formDate.isValid())
        return formDate.date().toString(u"yyyy-MM-dd"_s);
    return convertDateFormat(bookingJourneyDate, today);
}

QString CheckoutRecords::resolveReturnJourneyDate(const std::optional<Json> &firstLeg, const FindTicketListModel &trip,
                                                  const QDateTime &formReturnDate, const QString &bookingJourneyDate,
                                                  const QDate &today)
{
    if (firstLeg) {
        // Any stored value that is not null decides the result, so an empty or unreadable one
        // gives today rather than the form's return date.
        if (const auto stored = textOfKey(*firstLeg, "return_journeyDate"))
            return convertDateFormat(*stored, today);
    }
    // The form's return date before the trip's own: on the first leg the
    // trip is the outbound one, and its day would hold the return seat on
    // the outbound day.
    if (formReturnDate.isValid())
        return formReturnDate.date().toString(u"yyyy-MM-dd"_s);
    // The form's return date is invalid at this point, so resolveJourneyDate passes over its form
    // step and uses the trip's date or else the booking text.
    return resolveJourneyDate(trip, formReturnDate, bookingJourneyDate, today);
}

// A list such as ["A1","A2"] becomes "A1,A2", and null becomes "". The comma matters because
// seated() counts seats by splitting the selected seats at commas.
QString CheckoutRecords::seatNames(const Json &seatnumbers)
{
    if (!seatnumbers.is_array())
        return seatnumbers.is_null() ? QString() : JsonRead::textForm(seatnumbers);
    QStringList parts;
    for (const Json &seat : seatnumbers)
        parts.append(JsonRead::textForm(seat));
    return parts.join(u',');
}

// The pattern must cover the whole trimmed text, so "12.0" and "1e3" are refused rather than cut
// short. Digits that pass the pattern but overflow 64 bits are refused by the conversion's `ok`
// flag.
std::optional<qint64> CheckoutRecords::parseInteger(const QString &text)
{
    static const QRegularExpression whole(QRegularExpression::anchoredPattern(u"[+-]?[0-9]+"_s));
    const QString trimmed = text.trimmed();
    if (!whole.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Not-a-number, the infinities and negative amounts all give 0. The fraction is dropped, not
// rounded: 450.99 gives 450.
qint64 CheckoutRecords::wholeAmount(double amount)
{
    if (!std::isfinite(amount) || amount <= 0)
        return 0;
    return qint64(std::trunc(amount));
}

Json CheckoutRecords::seatCheck(const QString &subtripId, const QString &ticketToken, const QString &seatNames,
                                const QString &journeyDate)
{
    return {{"subtrip_id", subtripId.toStdString()},
            {"ticket_token", ticketToken.toStdString()},
            {"seat_names", seatNames.toStdString()},
            {"journey_date", journeyDate.toStdString()}};
}

// The fraction goes before the discount is taken: 450.75 less 50 is 400. A negative discount
// counts as 0 and so cannot raise the amount, and a discount above the fare gives 0.
qint64 CheckoutRecords::bookedAmount(double subtotal, const std::optional<qint64> &offerDiscount)
{
    return std::max<qint64>(0, wholeAmount(subtotal) - std::max<qint64>(0, offerDiscount.value_or(0)));
}

// Each leg is cut to whole pounds before the sum. With fares of 255.9 and 250, an offer of 50 and
// 10 percent, fares is 505, 455 is left after the offer, 409.5 is cut to 409, and the round-trip
// discount is 46. The figures add up exactly: 505 - 50 - 46 = 409.
CheckoutTotals CheckoutRecords::totals(double subtotal, const std::optional<qint64> &offerDiscount,
                                       const std::optional<double> &firstLegFare, double roundTripPercentage)
{
    CheckoutTotals figures;
    figures.fares = wholeAmount(subtotal) + (firstLegFare ? wholeAmount(*firstLegFare) : 0);
    // Capped at the fares, so the summary never shows more taken off than there was to pay and the
    // remainder stays at 0 or above.
    figures.offerDiscount = std::min(figures.fares, std::max<qint64>(0, offerDiscount.value_or(0)));
    const qint64 afterOffer = figures.fares - figures.offerDiscount;
    // A percentage outside 0 to 100 is pulled to the nearer end and a non-finite one counts as 0,
    // which keeps the discount between 0 and what is left after the offer.
    const double percentage = std::isfinite(roundTripPercentage) ? std::clamp(roundTripPercentage, 0.0, 100.0) : 0.0;
    // The discount is the difference to the rounded-down total, so the lost fraction of a pound
    // lands in the discount and the rows still sum to the total.
    if (percentage > 0.0)
        figures.roundTripDiscount = afterOffer - wholeAmount(double(afterOffer) - percentage / 100.0 * double(afterOffer));
    figures.total = afterOffer - figures.roundTripDiscount;
    return figures;
}

// amount, totalprice and grandtotal all carry the same figure, the subtotal less the offer, so
// chargeAmount reads exactly what is booked here. Absent values keep different forms by key: trip
// ids become "", location ids and the mobile the word "null", the email and names a JSON null.
Json CheckoutRecords::oneWayBooking(const CheckoutLeg &leg, const QString &ticketToken)
{
    const qint64 amount = bookedAmount(leg.subtotal, leg.offerDiscount);
    Json record;
    record["user_id"] = integerOrNull(leg.profile.userId);
    record["amount"] = amount;
    record["trip_id"] = leg.trip.effectiveTripId().value_or(QString()).toStdString();
    record["subtrip_id"] = leg.trip.effectiveSubtripId().value_or(QString()).toStdString();
    record["pick_location_id"] = textOrNullWord(leg.trip.pickLocationId);
    record["drop_location_id"] = textOrNullWord(leg.trip.dropLocationId);
    record["pickstand"] = leg.boardingStandId.toStdString();
    record["dropstand"] = leg.droppingStandId.toStdString();
    // A number when an offer is applied, but the text "0" without one.
    record["discount"] = leg.offerDiscount ? Json(*leg.offerDiscount) : Json("0");
    record["tax"] = 0;
    // The code of the offer whose discount is taken off, so the booking
    // names it; "" without one.
    record["offerer"] = leg.offerDiscount && leg.offerCode ? leg.offerCode->toStdString() : std::string();
    record["ticket_token"] = ticketToken.toStdString();
    record["seatnumbers"] = leg.selectedSeats.toStdString();
    record["totalseat"] = integerOrNull(leg.seatCount);
    record["journeyDate"] = leg.journeyDate.toStdString();
    record["totalprice"] = amount;
    record["grandtotal"] = amount;
    record["email"] = textOrNull(leg.profile.loginEmail);
    record["mobile"] = textOrNullWord(passengerMobile(leg));
    record["first_name"] = textOrNull(passengerName(leg, leg.profile.firstName));
    record["last_name"] = textOrNull(passengerName(leg, leg.profile.lastName));
    record["country_id"] = "";
    record["first_name_new"] = names(leg);
    record["last_name_new"] = names(leg);
    record["login_mobile_new"] = mobiles(leg);
    return record;
}

// Unlike the one-way record, ids and stands go in as integers or null; normalised() turns them
// back into texts when the round trip is booked. Two keys are read again later: "totalprice" by
// roundTripBooking as the first leg's fare, and "return_journeyDate" by resolveReturnJourneyDate.
Json CheckoutRecords::firstLeg(const CheckoutLeg &leg)
{
    Json record;
    record["user_id"] = integerOrNull(leg.profile.userId);
    record["amount"] = wholeAmount(leg.grandTotal);
    record["trip_id"] = integerOrNull(leg.trip.effectiveTripId());
    record["subtrip_id"] = integerOrNull(leg.trip.effectiveSubtripId());
    record["pick_location_id"] = integerOrNull(leg.trip.pickLocationId);
    record["drop_location_id"] = integerOrNull(leg.trip.dropLocationId);
    record["pickstand"] = integerOrNull(leg.boardingStandId);
    record["dropstand"] = integerOrNull(leg.droppingStandId);
    record["discount"] = 0;
    record["tax"] = wholeAmount(leg.vat);
    record["offerer"] = textOrNull(leg.offerCode);
    record["seatnumbers"] = leg.selectedSeats.toStdString();
    record["totalseat"] = integerOrNull(leg.seatCount);
    record["journeyDate"] = leg.journeyDate.toStdString();
    record["return_journeyDate"] = leg.returnJourneyDate.toStdString();
    // The seat fares alone, before VAT or any discount, because roundTripBooking takes this as the
    // first leg's fare.
    record["totalprice"] = wholeAmount(leg.subtotal);
    record["grandtotal"] = wholeAmount(leg.grandTotal);
    record["email"] = textOrNull(leg.profile.loginEmail);
    // Kept as text: a number would lose the leading zero of 01012345678.
    record["mobile"] = textOrNull(passengerMobile(leg));
    record["companyId"] = textOrNull(leg.trip.companyId);
    record["roundTripDiscount"] = leg.trip.roundTripDiscount;
    record["first_name"] = textOrNull(passengerName(leg, leg.profile.firstName));
    record["last_name"] = textOrNull(passengerName(leg, leg.profile.lastName));
    record["country_id"] = "";
    record["first_name_new"] = names(leg);
    record["last_name_new"] = names(leg);
    record["login_mobile_new"] = mobiles(leg);
    return record;
}

// Works on its own copy of the record. Each listed key exists afterwards: one that was missing or
// null is added as "". Anything that is not an object comes back unchanged.
Json CheckoutRecords::normalised(Json record)
{
    if (!record.is_object())
        return record;
    for (const char *key : {"trip_id", "subtrip_id", "pick_location_id", "drop_location_id", "pickstand",
                            "dropstand", "mobile"}) {
        const auto text = textOfKey(record, key);
        record[key] = text.value_or(QString()).toStdString();
    }
    if (!record.contains("offerer") || record["offerer"].is_null())
        record["offerer"] = "";
    return record;
}

Json CheckoutRecords::roundTripBooking(const Json &storedFirstLeg, const CheckoutLeg &returnLeg,
                                       const QString &ticketToken, const QString &returnTicketToken)
{
    // A stored value that is not an object starts as {}, so the result is still an object with the
    // listed keys empty and a first fare of 0.
    Json record = normalised(storedFirstLeg.is_object() ? storedFirstLeg : Json::object());
    // firstLeg writes no ticket token, so a record made by it gets one here; a token already
    // present and not blank is kept.
    if (trimmedText(record.value("ticket_token", Json())).isEmpty())
        record["ticket_token"] = ticketToken.toStdString();

    const qint64 returnFare = bookedAmount(returnLeg.subtotal, returnLeg.offerDiscount);
    // Read from the stored record, not from `record`, whose "totalprice" is replaced below by the
    // sum of both legs. A missing, unreadable or negative fare counts as 0.
    const qint64 firstFare = std::max<qint64>(
        0, parseInteger(textOfKey(storedFirstLeg, "totalprice").value_or(QString())).value_or(0));
    const FindTicketListModel &trip = returnLeg.trip;

    // The return trip runs the other way: its drop is where the passenger boards.
    record["return_trip_id"] = trip.effectiveTripId().value_or(QString()).toStdString();
    record["return_subtrip_id"] = trip.effectiveSubtripId().value_or(QString()).toStdString();
    record["return_pick_location_id"] = textOrNullWord(trip.dropLocationId);
    record["return_drop_location_id"] = textOrNullWord(trip.pickLocationId);
    record["return_pickstand"] = returnLeg.droppingStandId.toStdString();
    record["return_dropstand"] = returnLeg.boardingStandId.toStdString();
    record["return_ticket_token"] = returnTicketToken.toStdString();
    record["return_seatnumbers"] = returnLeg.selectedSeats.toStdString();
    record["return_totalseat"] = integerOrNull(returnLeg.seatCount);
    // Replaces the value the first leg stored under the same key; the first leg's own
    // "journeyDate" stays as it was.
    record["return_journeyDate"] = returnLeg.returnJourneyDate.toStdString();
    // Without a return code the first leg's "offerer", made "" by normalised() when absent,
    // remains.
    if (returnLeg.offerCode && !returnLeg.offerCode->isEmpty())
        record["offerer"] = returnLeg.offerCode->toStdString();
    record["fare"] = firstFare;
    record["return_fare"] = returnFare;

    // With a stored fare of 250 and a return subtotal of 255.9 less an offer of 50, this is 205 +
    // 250 = 455.
    record["amount"] = returnFare + firstFare;
    record["totalprice"] = returnFare + firstFare;
    // Taken from the leg's finalTotal, which already includes the first leg, so the stored fare
    // must not be added again. chargeAmount reads this key.
    record["grandtotal"] = wholeAmount(returnLeg.finalTotal);

    const QString firstCompany = textOfKey(storedFirstLeg, "companyId").value_or(QString());
    const QString returnCompany = trip.companyId.value_or(QString());
    // Both companies must be known and differ before the value is set to 0; if either is missing,
    // the stored one stays.
    if (!firstCompany.isEmpty() && !returnCompany.isEmpty() && firstCompany != returnCompany)
        record["roundTripDiscount"] = 0;
    return record;
}

// Empty text, the word "null", text that fails to parse and valid JSON of another kind, such as a
// list, all mean that no first leg is stored. A parse exception ends here, so callers need not
// catch one.
std::optional<Json> CheckoutRecords::decodeFirstLeg(const QString &stored)
{
    if (stored.isEmpty() || stored == u"null")
        return std::nullopt;
    try {
        Json value = JsonRead::parse(stored.toStdString());
        if (value.is_object())
            return value;
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

// Going through text lets the total be a JSON number or a numeric string. Only whole numbers are
// read, so "450.5" gives 0, as does a negative total.
qint64 CheckoutRecords::chargeAmount(const Json &bookingRecord)
{
    const auto text = textOfKey(bookingRecord, "grandtotal");
    return std::max<qint64>(0, parseInteger(text.value_or(QString())).value_or(0));
}

// Accepts {"sessionId": "abc"} as well as {"sessionId": {"id": "abc"}}. An object without a usable
// "id" gives its whole text form. A blank id counts as none, but any other is returned untrimmed.
std::optional<QString> CheckoutRecords::sessionIdOf(const Json &data)
{
    if (!data.is_object() || !data.contains("sessionId") || data["sessionId"].is_null())
        return std::nullopt;
    const Json &session = data["sessionId"];
    QString id;
    if (session.is_object())
        id = session.contains("id") && !session["id"].is_null() ? JsonRead::textForm(session["id"])
                                                                 : JsonRead::textForm(session);
    else
        id = JsonRead::textForm(session);
    if (id.trimmed().isEmpty())
        return std::nullopt;
    return id;
}

// The first text that is not blank wins: "data" as a string, then "message" or "error" inside
// "data", then the reply's own "message", and last the general text in English or Arabic. A string
// "data" holding the word "null" is passed over.
QString CheckoutRecords::apiErrorMessage(const Json &reply)
{
    if (reply.is_object()) {
        const Json data = reply.value("data", Json());
        if (data.is_string()) {
            const QString text = QString::fromStdString(data.get<std::string>()).trimmed();
            if (!text.isEmpty() && text != u"null")
                return QString::fromStdString(data.get<std::string>());
        }
        if (data.is_object()) {
            const Json &inner = JsonRead::firstNonNull(data, {"message", "error"});
            if (!trimmedText(inner).isEmpty())
                return JsonRead::textForm(inner);
        }
        const Json message = reply.value("message", Json());
        if (!trimmedText(message).isEmpty())
            return JsonRead::textForm(message);
    }
    return CtmStrings::_getStr(std::nullopt, u"Something went wrong. Please try again."_s, u"حدث خطأ ما. يرجى المحاولة مرة أخرى."_s);
}

// Characters outside ASCII letters and digits are dropped, so "ab-12" gives "QNab12". The cut to
// 32 counts the "QN", leaving room for 30 characters of the id.
QString CheckoutRecords::merchantReference(const QString &sessionId)
{
    QString reference = u"QN"_s;
    for (const QChar c : sessionId) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            reference.append(c);
    }
    return reference.left(32);
}

// Separators and a plus sign are dropped first, so "+20 101 234 5678" becomes 201012345678 and
// then "01012345678". Three lengths are accepted: 12 digits with the country code, 11 with the
// leading zero, and 10 without it. The digit after the prefix must be 1; anything else gives none.
std::optional<QString> CheckoutRecords::normalizeEgyptianPhoneNumber(const QString &text)
{
    QString d;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            d.append(c);
    }
    if (d.size() == 12 && d.startsWith(u"20") && d.at(2) == u'1')
        return u"0"_s + d.mid(2);
    if (d.size() == 11 && d.startsWith(u'0') && d.at(1) == u'1')
        return d;
    if (d.size() == 10 && d.startsWith(u'1'))
        return u"0"_s + d;
    return std::nullopt;
}

namespace {
QString lowered(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || object[key].is_null())
        return {};
    return JsonRead::textForm(object[key]).toLower();
}
} // namespace

// The order's two status fields are asked first, and either one alone can prove payment, whatever
// the response code says. After that only the response code separates pending, failed and
// cancelled; a code not listed is unknown.
PaymentState CheckoutRecords::paymentState(const Json &reply)
{
    // value() throws on anything but an object, so this test has to come before the reads below.
    if (!reply.is_object())
        return PaymentState::unknown;
    const Json order = reply.value("order", Json());
    const QString s = lowered(order, "status");
    const QString d = lowered(order, "detailedStatus");
    const QString c = JsonRead::textForm(reply.value("detailedResponseCode", Json())).toLower();
    static const QStringList paid = {u"success"_s, u"paid"_s, u"captured"_s, u"complete"_s, u"completed"_s};
    if (paid.contains(s) || paid.contains(d))
        return PaymentState::success;
    if (c.isEmpty() && s.isEmpty())
        return PaymentState::unknown;
    // A successful response code without a paid order status is only pending: "000" alone never
    // reports success.
    if (QStringList{u"000"_s, u"success"_s, u"successful"_s}.contains(c))
        return PaymentState::pending;
    if (QStringList{u"failed"_s, u"failure"_s, u"error"_s, u"declined"_s, u"rejected"_s}.contains(c))
        return PaymentState::failed;
    if (QStringList{u"payment cancelled"_s, u"cancelled"_s, u"canceled"_s, u"user_cancelled"_s, u"voided"_s}
            .contains(c))
        return PaymentState::cancelled;
    if (QStringList{u"pending"_s, u"processing"_s, u"authorized"_s}.contains(c))
        return PaymentState::pending;
    return PaymentState::unknown;
}

Json CheckoutRecords::orderIdOf(const Json &reply)
{
    if (!reply.is_object())
        return nullptr;
    const Json order = reply.value("order", Json());
    if (!order.is_object())
        return nullptr;
    return order.value("orderId", Json());
}

// Each place is tried only when the one before is missing or null, so an order that has nothing
// but "orderId" yields that id as its payment id.
Json CheckoutRecords::paymentIdOf(const Json &reply)
{
    const Json order = reply.is_object() ? reply.value("order", Json()) : Json();
    if (order.is_object()) {
        if (!order.value("paymentIntentId", Json()).is_null())
            return order["paymentIntentId"];
        const Json intent = order.value("paymentIntent", Json());
        if (intent.is_object()) {
            if (!intent.value("id", Json()).is_null())
                return intent["id"];
            if (!intent.value("paymentIntentId", Json()).is_null())
                return intent["paymentIntentId"];
        }
    }
    return orderIdOf(reply);
}

QString CheckoutRecords::amountText(double amount)
{
    if (!std::isfinite(amount))
        return u"0.0"_s;
    std::array<char, 64> buffer{};
    // Fixed notation keeps large amounts free of an exponent, and to_chars ignores the locale, so
    // the separator is a point in every language. It writes the shortest digits that read back as
    // the same number, which is why a whole amount arrives without a point and gets ".0" below.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), amount, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer.data(), int(result.ptr - buffer.data()));
    if (!text.contains(u'.'))
        text += u".0"_s;
    return text;
}

// The ids are repeated under several spellings of the same key. They are null when the reply names
// none, and the payment ids equal the order id when only that is present. The amount goes out as
// text, 450 as "450.0".
Json CheckoutRecords::confirmation(const QString &sessionId, const Json &gatewayReply, double amount)
{
    const Json orderId = orderIdOf(gatewayReply);
    const Json paymentId = paymentIdOf(gatewayReply);
    return {{"session_id", sessionId.toStdString()},
            {"status", "sucess"},
            {"payment_intent_id", paymentId},
            {"paymentIntentId", paymentId},
            {"order_id", orderId},
            {"orderId", orderId},
            {"payment_id", paymentId},
            {"paymentId", paymentId},
            {"id", paymentId},
            {"amount", amountText(amount).toStdString()}};
}
