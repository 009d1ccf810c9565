// The seat-check, booking, first-leg, round-trip and confirmation records,
// and the readers of the service's and the gateway's replies.

#include "controllers/online_payment_intregration/CheckoutRecords.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// QTest keeps each data cell in a QVariant, so the types used as columns are declared to Qt's
// meta-type system here. The declarations stand outside the unnamed namespace because the macro
// specialises a Qt template at global scope.
Q_DECLARE_METATYPE(PaymentState)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// Sets just the name and the mobile. The booking records then show this one name as both the first
// and the last name.
Member member(const QString &name, const QString &mobile)
{
    Member m;
    m.name = name;
    m.mobile = mobile;
    return m;
}

// The outbound trip that the other helpers start from. The discount is a Json value and not a
// number, because a trip may give it as a number or as text and the first-leg record passes it on
// in the same form.
FindTicketListModel trip(const QString &company = u"7"_s, Json discount = 10)
{
    FindTicketListModel t;
    t.preferredTripId = u"101"_s;
    t.subtripId = u"501"_s;
    t.pickLocationId = u"1"_s;
    t.dropLocationId = u"2"_s;
    // A null QString leaves the company unset, while an empty but non-null text would be assigned.
    // The round-trip row without a company depends on this difference.
    if (!company.isNull())
        t.companyId = company;
    t.roundTripDiscount = std::move(discount);
    return t;
}

// A complete two-seat leg whose three totals all start at the subtotal. The offer is stored but
// not subtracted here: leg(300.75, 50) still holds 300.75 everywhere, so a booked amount of 250
// must come from the code under test.
CheckoutLeg leg(double subtotal, std::optional<qint64> discount = std::nullopt)
{
    CheckoutLeg l;
    l.trip = trip();
    // The profile's names and mobile differ from those of both passengers, so a test can tell from
    // the value alone which of the two sources a record field was filled from. The values follow
    // the member order of the profile type.
    l.profile = {u"58"_s, u"demo@example.com"_s, u"01000000000"_s, u"Demo"_s, u"Passenger"_s};
    l.passengers = {member(u"Ali"_s, u"01012345678"_s), member(u"Omar"_s, u"01198765432"_s)};
    l.boardingStandId = u"11"_s;
    l.droppingStandId = u"21"_s;
    // The seat count is text, as the form would hold it, and agrees with the two passengers and
    // the two seats. A test that changes one of the three has to keep the others in step, or it
    // also exercises the trimming of surplus passengers.
    l.seatCount = u"2"_s;
    l.selectedSeats = u"A1,A2"_s;
    l.subtotal = subtotal;
    l.grandTotal = subtotal;
    l.finalTotal = subtotal;
    l.offerDiscount = discount;
    l.journeyDate = u"2026-12-20"_s;
    l.returnJourneyDate = u"2026-12-27"_s;
    return l;
}

// The ordered JSON type lists its keys in insertion order, so the returned positions are
// meaningful and tests can check where a key stands as well as that it exists.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (const auto &[key, value] : object.items())
        keys.append(QString::fromStdString(key));
    return keys;
}

// Comparing the compact dump checks the JSON type together with the value: the number 50 gives 50,
// the text gives "50" with its quotes, and a JSON null differs from the text "null".
QString dumped(const Json &value)
{
    return QString::fromStdString(value.dump());
}

} // namespace

// QtTest runs every private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name and is called before it. The test slot then runs once for each row,
// reading the columns by name.
class TestCheckoutRequestRecords : public QObject
{
    Q_OBJECT

private slots:
    // The whole record is compared as one text, so a changed key order, a missing key or a number
    // turned into text fails. The amount is 300.75 - 50 = 250.75, cut to 250. Here the user id and
    // the seat count are numbers while the trip, location and stand ids are texts.
    void oneWayRecordFieldByField()
    {
        const Json record = CheckoutRecords::oneWayBooking(leg(300.75, 50), u"MTAuMC4wLjE="_s);
        QCOMPARE(dumped(record),
                 uR"({"user_id":58,"amount":250,"trip_id":"101","subtrip_id":"501","pick_location_id":"1",)"
                 uR"("drop_location_id":"2","pickstand":"11","dropstand":"21","discount":50,"tax":0,"offerer":"",)"
                 uR"("ticket_token":"MTAuMC4wLjE=","seatnumbers":"A1,A2","totalseat":2,"journeyDate":"2026-12-20",)"
                 uR"("totalprice":250,"grandtotal":250,"email":"demo@example.com","mobile":"01012345678",)"
                 uR"("first_name":"Ali","last_name":"Ali","country_id":"","first_name_new":["Ali","Omar"],)"
                 uR"("last_name_new":["Ali","Omar"],"login_mobile_new":["01012345678","01198765432"]})"_s);
    }

    // The one-way booking names the offer it takes the discount of; an offer
    // code without a discount names nothing.
    void oneWayRecordNamesTheOffer()
    {
        CheckoutLeg offered = leg(300.75, 50);
        offered.offerCode = u"ALEX50"_s;
        QCOMPARE(dumped(CheckoutRecords::oneWayBooking(offered, u"MTAuMC4wLjE="_s)["offerer"]), u"\"ALEX50\""_s);
        // The code stays set and just the discount goes, so the empty offerer that follows is
        // caused by the missing discount.
        offered.offerDiscount.reset();
        QCOMPARE(dumped(CheckoutRecords::oneWayBooking(offered, u"MTAuMC4wLjE="_s)["offerer"]), u"\"\""_s);
    }

    // The expected amount is the subtotal less the offer, held at 0 and cut to its whole part. The
    // discount column holds dumped JSON, because an offer is sent as a number while a booking
    // without one sends the text "0" in quotes.
    void bookedAmount_data()
    {
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<QVariant>("discount"); // null: no offer
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("discountSent");

        QTest::newRow("offer of 50 on 300.75") << 300.75 << QVariant(50) << qint64(250) << u"50"_s;
        QTest::newRow("no offer keeps the whole part") << 300.75 << QVariant() << qint64(300) << u"\"0\""_s;
        // The fraction is cut and not rounded: 0.99 books 0, where rounding would give 1.
        QTest::newRow("fraction below one") << 0.99 << QVariant() << qint64(0) << u"\"0\""_s;
        // 120 - 150 would be -30 and is held at 0, yet the discount is still sent as the full 150
        // and is not reduced to the fare.
        QTest::newRow("offer larger than the fare is never below 0") << 120.0 << QVariant(150) << qint64(0)
                                                                     << u"150"_s;
        QTest::newRow("fare equal to the offer") << 50.0 << QVariant(50) << qint64(0) << u"50"_s;
        // The subtotal already covers both seats and the offer is taken once for the booking: 361
        // - 10 = 351. Taking it per seat would give 341.
        QTest::newRow("two seats of 180.50") << 361.0 << QVariant(10) << qint64(351) << u"10"_s;
    }
    void bookedAmount()
    {
        QFETCH(double, subtotal);
        QFETCH(QVariant, discount);
        QFETCH(qint64, amount);
        QFETCH(QString, discountSent);
        // A null QVariant becomes an empty optional, which keeps "no offer" apart from an offer of
        // 0.
        const auto offer = discount.isNull() ? std::nullopt : std::optional<qint64>(discount.toLongLong());
        const Json record = CheckoutRecords::oneWayBooking(leg(subtotal, offer), u""_s);
        for (const char *key : {"amount", "totalprice", "grandtotal"}) {
            // The type is checked first because get<qint64>() would quietly convert a floating
            // value such as 250.0, and the comparison after it would pass. The key is the failure
            // message, since the loop covers three fields.
            QVERIFY2(record[key].is_number_integer(), key);
            QCOMPARE(record[key].get<qint64>(), amount);
        }
        QCOMPARE(dumped(record["discount"]), discountSent);
        // The gateway is asked for exactly what is booked.
        QCOMPARE(CheckoutRecords::chargeAmount(record), amount);
    }

    // The passengers column selects a case and is not a plain count: 2 keeps the default leg, 0
    // clears the list, -1 puts in one passenger without a mobile, and 3 adds a third passenger
    // while lowering the booking to one seat. The lists column joins the three dumped arrays with
    // a bar.
    void passengersAndProfile_data()
    {
        QTest::addColumn<int>("passengers");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("lastName");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("lists");

        QTest::newRow("two passengers") << 2 << u"\"Ali\""_s << u"\"Ali\""_s << u"\"01012345678\""_s
                                        << uR"(["Ali","Omar"]|["Ali","Omar"]|["01012345678","01198765432"])"_s;
        // With no passengers the single fields come from the profile, but the three arrays stay
        // empty and are not filled from it.
        QTest::newRow("none: the profile") << 0 << u"\"Demo\""_s << u"\"Passenger\""_s << u"\"01000000000\""_s
                                           << u"[]|[]|[]"_s;
        // The fallback works field by field: the single mobile is taken from the profile while the
        // name stays Sara's. The array keeps an empty text in her place, so the entries of the
        // three arrays still line up.
        QTest::newRow("a passenger without mobile") << -1 << u"\"Sara\""_s << u"\"Sara\""_s
                                                    << u"\"01000000000\""_s << uR"(["Sara"]|["Sara"]|[""])"_s;
        // Named for an earlier, larger choice: only those of this booking's one seat go.
        QTest::newRow("more passengers than seats") << 3 << u"\"Ali\""_s << u"\"Ali\""_s << u"\"01012345678\""_s
                                                    << uR"(["Ali"]|["Ali"]|["01012345678"])"_s;
    }
    void passengersAndProfile()
    {
        QFETCH(int, passengers);
        QFETCH(QString, firstName);
        QFETCH(QString, lastName);
        QFETCH(QString, mobile);
        QFETCH(QString, lists);
        CheckoutLeg l = leg(200.0);
        if (passengers == 0)
            l.passengers.clear();
        if (passengers == -1) {
            // Built without the helper so that the mobile is never assigned.
            Member sara;
            sara.name = u"Sara"_s;
            l.passengers = {sara};
        }
        if (passengers == 3) {
            l.passengers.push_back(member(u"Mona"_s, u"01234567890"_s));
            // The seat count and the seat list go down together. With one seat, three named
            // passengers must yield arrays of one entry each.
            l.seatCount = u"1"_s;
            l.selectedSeats = u"A1"_s;
        }
        // The one-way booking and the first leg of a return trip must treat passengers alike, so
        // each row is checked against both.
        for (const Json &record : {CheckoutRecords::oneWayBooking(l, u""_s), CheckoutRecords::firstLeg(l)}) {
            QCOMPARE(dumped(record["first_name"]), firstName);
            QCOMPARE(dumped(record["last_name"]), lastName);
            QCOMPARE(dumped(record["mobile"]), mobile);
            QCOMPARE(dumped(record["first_name_new"]) + u'|' + dumped(record["last_name_new"]) + u'|'
                         + dumped(record["login_mobile_new"]),
                     lists);
        }
    }

    // Absent values do not share one form, and each field's form is fixed here: a JSON null, an
    // empty text or the text "null". Unifying them would change what is sent.
    void absentValuesInTheOneWayRecord()
    {
        CheckoutLeg l = leg(200.0);
        l.trip = FindTicketListModel();
        l.profile = {};
        l.passengers.clear();
        // A seat count that is not a number must become a JSON null and not 0 or an error.
        l.seatCount = u"two"_s;
        const Json record = CheckoutRecords::oneWayBooking(l, u""_s);
        QCOMPARE(dumped(record["user_id"]), u"null"_s);
        QCOMPARE(dumped(record["trip_id"]), u"\"\""_s);
        QCOMPARE(dumped(record["subtrip_id"]), u"\"\""_s);
        // This is the four-letter text in quotes, unlike the user id above, which is a real JSON
        // null without quotes.
        QCOMPARE(dumped(record["pick_location_id"]), u"\"null\""_s);
        QCOMPARE(dumped(record["mobile"]), u"\"null\""_s);
        QCOMPARE(dumped(record["totalseat"]), u"null"_s);
        QCOMPARE(dumped(record["email"]), u"null"_s);
        QCOMPARE(dumped(record["first_name"]), u"null"_s);
    }

    // This record differs from the one-way booking: trip, location and stand ids are numbers,
    // there is no ticket token, and the return date, company and round-trip discount are added.
    // The offer code is carried even though this leg has no discount, and the absent discount is
    // the number 0, not a quoted text.
    void firstLegRecordFieldByField()
    {
        CheckoutLeg l = leg(300.0);
        l.vat = 0.0;
        l.grandTotal = 300.0;
        l.offerCode = u"ALEX50"_s;
        const Json record = CheckoutRecords::firstLeg(l);
        // The round-trip test counts on these 27 keys: it expects the added ones to start at index
        // 27. A key added to the first leg means changing both tests.
        QCOMPARE(keysOf(record).size(), 27);
        QCOMPARE(dumped(record),
                 uR"({"user_id":58,"amount":300,"trip_id":101,"subtrip_id":501,"pick_location_id":1,)"
                 uR"("drop_location_id":2,"pickstand":11,"dropstand":21,"discount":0,"tax":0,"offerer":"ALEX50",)"
                 uR"("seatnumbers":"A1,A2","totalseat":2,"journeyDate":"2026-12-20",)"
                 uR"("return_journeyDate":"2026-12-27","totalprice":300,"grandtotal":300,)"
                 uR"("email":"demo@example.com","mobile":"01012345678","companyId":"7","roundTripDiscount":10,)"
                 uR"("first_name":"Ali","last_name":"Ali","country_id":"","first_name_new":["Ali","Omar"],)"
                 uR"("last_name_new":["Ali","Omar"],"login_mobile_new":["01012345678","01198765432"]})"_s);
        // Without a code the first leg sends a JSON null for the offerer, where the one-way
        // booking sends an empty text.
        l.offerCode.reset();
        l.trip.roundTripDiscount = "12.5";
        const Json other = CheckoutRecords::firstLeg(l);
        QCOMPARE(dumped(other["offerer"]), u"null"_s);
        QCOMPARE(dumped(other["roundTripDiscount"]), u"\"12.5\""_s); // as the trip gave it
    }

    // Each row adds a return leg to a stored first leg of 300. The amount column is the sum before
    // the round-trip discount, 300 plus the return fare less its offer. The grandtotal column is
    // the whole part of the final total handed in, held at 0; it is not worked out from the
    // amount.
    void roundTripRecord_data()
    {
        QTest::addColumn<QString>("returnCompany"); // null: none
        QTest::addColumn<double>("returnSubtotal");
        QTest::addColumn<std::optional<qint64>>("offer");
        QTest::addColumn<double>("finalTotal");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<qint64>("grandtotal");
        QTest::addColumn<QString>("discountSent");

        QTest::newRow("same company") << u"7"_s << 200.0 << std::optional<qint64>() << 450.0 << qint64(500)
                                      << qint64(450) << u"10"_s;
        // A different company on the way back sets the discount to 0. The next row shows that a
        // missing company does not count as a different one, so the stored 10 stays.
        QTest::newRow("another company: no discount") << u"8"_s << 200.0 << std::optional<qint64>() << 500.0
                                                      << qint64(500) << qint64(500) << u"0"_s;
        QTest::newRow("return trip without company keeps the stored value")
            << QString() << 200.0 << std::optional<qint64>() << 500.0 << qint64(500) << qint64(500) << u"10"_s;
        // 300 + 215.5 = 515.5 is cut to 515, and the final total of 464.05 to 464. The return fare
        // in the record is then 515 - 300 = 215.
        QTest::newRow("fractions of the return leg") << u"7"_s << 215.5 << std::optional<qint64>() << 464.05
                                                     << qint64(515) << qint64(464) << u"10"_s;
        // The offer lowers the return leg alone: 200 - 50 = 150, and 300 + 150 = 450.
        QTest::newRow("offer on the return leg") << u"7"_s << 200.0 << std::optional<qint64>(50) << 450.0
                                                 << qint64(450) << qint64(450) << u"10"_s;
        // The return fare is held at 0 by itself, since 0 - 50 would be negative. The offer
        // therefore does not eat into the first leg and the amount stays 300, while the final
        // total of -5 becomes 0.
        QTest::newRow("never below 0") << u"7"_s << 0.0 << std::optional<qint64>(50) << -5.0 << qint64(300)
                                       << qint64(0) << u"10"_s;
    }
    void roundTripRecord()
    {
        QFETCH(QString, returnCompany);
        QFETCH(double, returnSubtotal);
        QFETCH(std::optional<qint64>, offer);
        QFETCH(double, finalTotal);
        QFETCH(qint64, amount);
        QFETCH(qint64, grandtotal);
        QFETCH(QString, discountSent);

        const Json stored = CheckoutRecords::firstLeg(leg(300.0));
        CheckoutLeg back = leg(returnSubtotal, offer);
        back.trip = trip(returnCompany);
        back.trip.preferredTripId = u"109"_s;
        back.trip.subtripId = u"509"_s;
        back.trip.pickLocationId = u"2"_s;
        back.trip.dropLocationId = u"1"_s;
        back.boardingStandId = u"21"_s;
        back.droppingStandId = u"11"_s;
        back.selectedSeats = u"B1,B2"_s;
        back.finalTotal = finalTotal;
        // A day later than the date in the stored leg, so the check on the date below shows which
        // of the two was kept.
        back.returnJourneyDate = u"2026-12-28"_s;
        // The third argument ends up as the ticket token of the booking and the fourth as that of
        // the return trip. Both are plain texts, so swapping them would compile without complaint.
        const Json record = CheckoutRecords::roundTripBooking(stored, back, u"dG9rZW4="_s, u"cmV0dXJu"_s);

        // "return_journeyDate" is already a key of the stored leg: it takes the
        // return leg's date in its place.
        const QStringList keys = keysOf(record);
        // The 27 stored keys, one ticket token and eleven keys for the return trip. The return
        // date is not counted again because its key already exists.
        QCOMPARE(keys.size(), 27 + 1 + 11);
        QCOMPARE(keys.mid(27), QStringList({u"ticket_token"_s, u"return_trip_id"_s, u"return_subtrip_id"_s,
                                            u"return_pick_location_id"_s, u"return_drop_location_id"_s,
                                            u"return_pickstand"_s, u"return_dropstand"_s, u"return_ticket_token"_s,
                                            u"return_seatnumbers"_s, u"return_totalseat"_s, u"fare"_s,
                                            u"return_fare"_s}));
        QCOMPARE(keys.indexOf(u"return_journeyDate"_s), 14);
        // Overwritten in place.
        QCOMPARE(keys.indexOf(u"amount"_s), 1);
        QCOMPARE(keys.indexOf(u"grandtotal"_s), 16);
        // The amount and the total price hold the same sum, while the grand total may be lower. In
        // the first row the two are 500 and the grand total is 450.
        QCOMPARE(record["amount"].get<qint64>(), amount);
        QCOMPARE(record["totalprice"].get<qint64>(), amount);
        QCOMPARE(record["grandtotal"].get<qint64>(), grandtotal);
        QCOMPARE(record["fare"].get<qint64>(), qint64(300));
        QCOMPARE(record["return_fare"].get<qint64>(), amount - 300);
        QCOMPARE(dumped(record["roundTripDiscount"]), discountSent);
        // On a round trip the gateway is charged the grand total and not the amount: 450 and not
        // 500 in the first row.
        QCOMPARE(CheckoutRecords::chargeAmount(record), grandtotal);

        // Crosswise: the return trip boards where the first leg alighted.
        QCOMPARE(dumped(record["return_pick_location_id"]), u"\"1\""_s);
        QCOMPARE(dumped(record["return_drop_location_id"]), u"\"2\""_s);
        QCOMPARE(dumped(record["return_pickstand"]), u"\"11\""_s);
        QCOMPARE(dumped(record["return_dropstand"]), u"\"21\""_s);
        QCOMPARE(dumped(record["return_trip_id"]), u"\"109\""_s);
        QCOMPARE(dumped(record["return_seatnumbers"]), u"\"B1,B2\""_s);
        QCOMPARE(dumped(record["return_journeyDate"]), u"\"2026-12-28\""_s);
        QCOMPARE(dumped(record["return_ticket_token"]), u"\"cmV0dXJu\""_s);
        QCOMPARE(dumped(record["ticket_token"]), u"\"dG9rZW4=\""_s);
        // The stored leg normalised: ids and the mobile as texts, the leading zero kept.
        QCOMPARE(dumped(record["trip_id"]), u"\"101\""_s);
        QCOMPARE(dumped(record["pickstand"]), u"\"11\""_s);
        QCOMPARE(dumped(record["mobile"]), u"\"01012345678\""_s);
    }

    // The code of the applied offer rides on both records of a return trip;
    // without one the stored leg's own stays.
    void roundTripCarriesTheAppliedOffer()
    {
        CheckoutLeg first = leg(300.0);
        first.offerCode = u"ALEX50"_s;
        const Json stored = CheckoutRecords::firstLeg(first);
        QCOMPARE(dumped(stored["offerer"]), u"\"ALEX50\""_s);
        CheckoutLeg back = leg(200.0);
        QCOMPARE(dumped(CheckoutRecords::roundTripBooking(stored, back, u"bmV3"_s, u"cmV0"_s)["offerer"]),
                 u"\"ALEX50\""_s);
        back.offerCode = u"NILE10"_s;
        const Json record = CheckoutRecords::roundTripBooking(stored, back, u"bmV3"_s, u"cmV0"_s);
        QCOMPARE(dumped(record["offerer"]), u"\"NILE10\""_s);
        QCOMPARE(keysOf(record).indexOf(u"offerer"_s), keysOf(stored).indexOf(u"offerer"_s));
    }

    // A token already in the stored leg wins over the one passed in. A blank one counts as missing
    // and is replaced.
    void roundTripKeepsAStoredTicketToken()
    {
        Json stored = CheckoutRecords::firstLeg(leg(300.0));
        stored["ticket_token"] = "c3RvcmVk";
        const Json record = CheckoutRecords::roundTripBooking(stored, leg(200.0), u"bmV3"_s, u"cmV0"_s);
        QCOMPARE(dumped(record["ticket_token"]), u"\"c3RvcmVk\""_s);
        stored["ticket_token"] = " ";
        QCOMPARE(dumped(CheckoutRecords::roundTripBooking(stored, leg(200.0), u"bmV3"_s, u"cmV0"_s)["ticket_token"]),
                 u"\"bmV3\""_s);
    }

    // Ids and the mobile become texts, nulls become empty texts, and id keys that were missing are
    // appended empty at the end while existing keys keep their places. A mobile stored as a number
    // has already lost its leading zero, and normalising does not put it back.
    void normalisedRecord()
    {
        const Json record = CheckoutRecords::normalised(
            Json::parse(R"({"trip_id":101,"subtrip_id":null,"pickstand":11,"mobile":1012345678,"offerer":null})"));
        QCOMPARE(dumped(record), uR"({"trip_id":"101","subtrip_id":"","pickstand":"11","mobile":"1012345678",)"
                                 uR"("offerer":"","pick_location_id":"","drop_location_id":"","dropstand":""})"_s);
    }

    // Just a JSON object counts as a stored leg. Valid JSON of another kind, such as a list or the
    // word null, gives an empty optional, and so does text that cannot be parsed.
    void storedFirstLeg_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("present");
        QTest::newRow("object") << u"{\"totalprice\":300}"_s << true;
        QTest::newRow("empty") << u""_s << false;
        QTest::newRow("null word") << u"null"_s << false;
        QTest::newRow("a list") << u"[1]"_s << false;
        QTest::newRow("unreadable") << u"{\"totalprice\":"_s << false;
    }
    void storedFirstLeg()
    {
        QFETCH(QString, stored);
        QFETCH(bool, present);
        QCOMPARE(CheckoutRecords::decodeFirstLeg(stored).has_value(), present);
    }

    // A list of seats is joined with a bare comma and numbers in it become texts, while seats
    // given as one text pass unchanged, including the blank after the comma. The token is the
    // Base64 form of the address, so an empty address gives an empty token.
    void seatCheckRecord()
    {
        QCOMPARE(dumped(CheckoutRecords::seatCheck(u"501"_s, CheckoutRecords::ticketToken(u"10.0.0.1"_s),
                                                   CheckoutRecords::seatNames(Json::parse(R"(["A1","A2"])")),
                                                   u"2026-12-20"_s)),
                 uR"({"subtrip_id":"501","ticket_token":"MTAuMC4wLjE=","seat_names":"A1,A2","journey_date":"2026-12-20"})"_s);
        QCOMPARE(CheckoutRecords::seatNames(Json("A1, A2")), u"A1, A2"_s);
        QCOMPARE(CheckoutRecords::seatNames(Json::parse("[3,4]")), u"3,4"_s);
        QCOMPARE(CheckoutRecords::ticketToken(u""_s), u""_s);
    }

    // The fallback day is passed in as 5 January 2026, so the rows do not depend on the clock.
    // Surrounding blanks and a time part are dropped, and text that is not a date, the placeholder
    // included, gives the fallback.
    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("iso") << u"2026-12-20"_s << u"2026-12-20"_s;
        QTest::newRow("date-time") << u" 2026-12-20 00:00:00.000 "_s << u"2026-12-20"_s;
        QTest::newRow("day first") << u"20/12/2026"_s << u"2026-12-20"_s;
        QTest::newRow("placeholder") << u"dd/MM/yyyy"_s << u"2026-01-05"_s;
        QTest::newRow("empty") << u""_s << u"2026-01-05"_s;
        QTest::newRow("not a date") << u"tomorrow"_s << u"2026-01-05"_s;
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(CheckoutRecords::convertDateFormat(text, QDate(2026, 1, 5)), expected);
    }

    // The sources are tried in a fixed order: the trip's own date, the form's date, the typed text
    // and then today. Each step below removes one source to reach the next, so the order of the
    // statements matters.
    void journeyDateResolution()
    {
        const QDate today(2026, 1, 5);
        const QDateTime form(QDate(2026, 12, 21), QTime(0, 0));
        FindTicketListModel t = trip();
        t.journeydate = u"2026-12-20 00:00:00"_s;
        QCOMPARE(CheckoutRecords::resolveJourneyDate(t, form, u"dd/MM/yyyy"_s, today), u"2026-12-20"_s);
        // Blanks count as no date. The trip stays without a date until it is set again further
        // down.
        t.journeydate = u"  "_s;
        QCOMPARE(CheckoutRecords::resolveJourneyDate(t, form, u"dd/MM/yyyy"_s, today), u"2026-12-21"_s);
        QCOMPARE(CheckoutRecords::resolveJourneyDate(t, {}, u"22/12/2026"_s, today), u"2026-12-22"_s);
        QCOMPARE(CheckoutRecords::resolveJourneyDate(t, {}, u"dd/MM/yyyy"_s, today), u"2026-01-05"_s);
        const Json stored = Json::parse(R"({"return_journeyDate":"2026-12-27"})");
        // A return date in the stored leg comes before the form's date. When the stored leg lacks
        // one, the trip's date is still blank here and the form decides.
        QCOMPARE(CheckoutRecords::resolveReturnJourneyDate(stored, t, form, u""_s, today), u"2026-12-27"_s);
        QCOMPARE(CheckoutRecords::resolveReturnJourneyDate(Json::object(), t, form, u""_s, today), u"2026-12-21"_s);
        // On the first leg the trip is the outbound one: its own day is not the way back's.
        t.journeydate = u"2026-12-20 00:00:00"_s;
        // With no stored leg the order turns round: the form's 21st beats the trip's 20th. The
        // trip's day is used in the last check because the form and the text are both empty there.
        QCOMPARE(CheckoutRecords::resolveReturnJourneyDate(std::nullopt, t, form, u""_s, today), u"2026-12-21"_s);
        QCOMPARE(CheckoutRecords::resolveReturnJourneyDate(std::nullopt, t, {}, u""_s, today), u"2026-12-20"_s);
    }

    // A null expected text means that no session is found, which an empty text could not express.
    // The id may be a text, a number or an object holding an id, and it comes back as text.
    void sessionIdOf_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("expected"); // null: no session
        QTest::newRow("object with id") << uR"({"sessionId":{"id":77}})"_s << u"77"_s;
        QTest::newRow("text") << uR"({"sessionId":"77"})"_s << u"77"_s;
        QTest::newRow("number") << uR"({"sessionId":77})"_s << u"77"_s;
        // An object without an id still yields a session: its whole compact JSON is used as the
        // id.
        QTest::newRow("object without id") << uR"({"sessionId":{"ref":"x"}})"_s << uR"({"ref":"x"})"_s;
        QTest::newRow("absent") << uR"({"session_id":"77"})"_s << QString();
        QTest::newRow("blank") << uR"({"sessionId":" "})"_s << QString();
        QTest::newRow("data not an object") << uR"("77")"_s << QString();
    }
    void sessionIdOf()
    {
        QFETCH(QString, data);
        QFETCH(QString, expected);
        const auto id = CheckoutRecords::sessionIdOf(Json::parse(data.toStdString()));
        QCOMPARE(id.has_value(), !expected.isNull());
        if (id)
            QCOMPARE(*id, expected);
    }

    // A text in data comes first, then the message or error inside a data object, then the outer
    // message, and last a fixed sentence. Blank texts and the word null are passed over, so
    // neither reaches the user as an error message.
    void apiErrorMessage_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("expected");
        QTest::newRow("data text") << uR"({"data":"Seat A1 is taken","message":"m"})"_s << u"Seat A1 is taken"_s;
        QTest::newRow("data null word") << uR"({"data":"null","message":"m"})"_s << u"m"_s;
        QTest::newRow("data message") << uR"({"data":{"message":"inner"},"message":"m"})"_s << u"inner"_s;
        QTest::newRow("data error") << uR"({"data":{"error":"bad"},"message":"m"})"_s << u"bad"_s;
        QTest::newRow("blank inner") << uR"({"data":{"message":" "},"message":"outer"})"_s << u"outer"_s;
        QTest::newRow("nothing") << uR"({"data":null})"_s << u"Something went wrong. Please try again."_s;
        QTest::newRow("not an object") << uR"([])"_s << u"Something went wrong. Please try again."_s;
    }
    void apiErrorMessage()
    {
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        QCOMPARE(CheckoutRecords::apiErrorMessage(Json::parse(reply.toStdString())), expected);
    }

    // The hyphen and the underscore are removed, and what is left is cut to 30 characters behind
    // the prefix. Forty characters therefore give a reference of 32.
    void merchantReference()
    {
        QCOMPARE(CheckoutRecords::merchantReference(u"ab-12_cd"_s), u"QNab12cd"_s);
        const QString forty(40, u'x');
        QCOMPARE(CheckoutRecords::merchantReference(forty), u"QN"_s + QString(30, u'x'));
    }

    // Accepted forms all end as eleven digits starting with 01. "+20 101 234 5678" loses its sign,
    // blanks and country code and gains the zero, while a bare ten-digit number gains just the
    // zero.
    void phoneNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // null: refused
        QTest::newRow("international") << u"+20 101 234 5678"_s << u"01012345678"_s;
        QTest::newRow("with country code") << u"201012345678"_s << u"01012345678"_s;
        QTest::newRow("local") << u"01012345678"_s << u"01012345678"_s;
        QTest::newRow("without leading zero") << u"1012345678"_s << u"01012345678"_s;
        QTest::newRow("second digit not 1") << u"02012345678"_s << QString();
        // The country code is not accepted together with the local leading zero, so these thirteen
        // digits are refused and not repaired.
        QTest::newRow("country code and zero") << u"2001012345678"_s << QString();
        QTest::newRow("empty") << u""_s << QString();
    }
    void phoneNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const auto phone = CheckoutRecords::normalizeEgyptianPhoneNumber(typed);
        QCOMPARE(phone.has_value(), !expected.isNull());
        if (phone)
            QCOMPARE(*phone, expected);
    }

    // Letter case does not matter, and an order that is paid or captured outweighs the response
    // code, even a declined one. A reply that says nothing usable is unknown, which is kept apart
    // from failed.
    void paymentState_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<PaymentState>("state");
        QTest::newRow("paid in any case despite declined")
            << uR"({"detailedResponseCode":"declined","order":{"status":"PaId"}})"_s << PaymentState::success;
        QTest::newRow("detailed status captured") << uR"({"order":{"status":"x","detailedStatus":"Captured"}})"_s
                                                  << PaymentState::success;
        QTest::newRow("closed card screen") << uR"({"detailedResponseCode":"Payment cancelled"})"_s
                                            << PaymentState::cancelled;
        // A success code does not prove payment: while the order is still at Initiated the result
        // is pending.
        QTest::newRow("success code alone is pending")
            << uR"({"detailedResponseCode":"000","order":{"status":"Initiated"}})"_s << PaymentState::pending;
        QTest::newRow("nothing at all") << uR"({})"_s << PaymentState::unknown;
        QTest::newRow("empty code and status") << uR"({"detailedResponseCode":""})"_s << PaymentState::unknown;
        QTest::newRow("declined") << uR"({"detailedResponseCode":"Declined","order":{"status":"Failed"}})"_s
                                  << PaymentState::failed;
        QTest::newRow("authorized") << uR"({"detailedResponseCode":"authorized"})"_s << PaymentState::pending;
        QTest::newRow("voided") << uR"({"detailedResponseCode":"voided"})"_s << PaymentState::cancelled;
        QTest::newRow("other code") << uR"({"detailedResponseCode":"999"})"_s << PaymentState::unknown;
        QTest::newRow("not an object") << uR"("paid")"_s << PaymentState::unknown;
    }
    void paymentState()
    {
        QFETCH(QString, reply);
        QFETCH(PaymentState, state);
        const auto judged = CheckoutRecords::paymentState(Json::parse(reply.toStdString()));
        // The states are compared through their texts, so a failed row shows readable values. Two
        // states sharing one text would not be told apart here.
        QCOMPARE(paymentStateText(judged), paymentStateText(state));
    }

    // The payment id may come directly on the order or inside its intent object under either of
    // two keys. Without any of these the order id stands in for it, and without an order both are
    // JSON null.
    void confirmationRecord_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("payment");
        QTest::newRow("payment intent id") << uR"({"order":{"orderId":"o1","paymentIntentId":"p1"}})"_s
                                           << u"\"o1\""_s << u"\"p1\""_s;
        QTest::newRow("intent object id") << uR"({"order":{"orderId":"o1","paymentIntent":{"id":"p2"}}})"_s
                                          << u"\"o1\""_s << u"\"p2\""_s;
        QTest::newRow("intent object's own key")
            << uR"({"order":{"orderId":"o1","paymentIntent":{"paymentIntentId":"p3"}}})"_s << u"\"o1\""_s
            << u"\"p3\""_s;
        QTest::newRow("order id only") << uR"({"order":{"orderId":"o1"}})"_s << u"\"o1\""_s << u"\"o1\""_s;
        QTest::newRow("no order") << uR"({})"_s << u"null"_s << u"null"_s;
    }
    void confirmationRecord()
    {
        QFETCH(QString, reply);
        QFETCH(QString, order);
        QFETCH(QString, payment);
        const Json record = CheckoutRecords::confirmation(u"77"_s, Json::parse(reply.toStdString()), 450.0);
        QCOMPARE(keysOf(record), QStringList({u"session_id"_s, u"status"_s, u"payment_intent_id"_s,
                                              u"paymentIntentId"_s, u"order_id"_s, u"orderId"_s, u"payment_id"_s,
                                              u"paymentId"_s, u"id"_s, u"amount"_s}));
        QCOMPARE(dumped(record["session_id"]), u"\"77\""_s);
        QCOMPARE(dumped(record["status"]), u"\"sucess\""_s);
        QCOMPARE(dumped(record["order_id"]), order);
        QCOMPARE(dumped(record["orderId"]), order);
        // One payment id is repeated under five keys, so a change to how it is found must reach
        // all of them.
        for (const char *key : {"payment_intent_id", "paymentIntentId", "payment_id", "paymentId", "id"})
            QCOMPARE(dumped(record[key]), payment);
        // The amount goes out as text with a decimal part, so 450 is sent as "450.0" in quotes.
        QCOMPARE(dumped(record["amount"]), u"\"450.0\""_s);
    }

    // A whole amount keeps one decimal, and a fraction has no more digits than it needs: 0.1 stays
    // "0.1" and does not show its binary rounding.
    void amountText_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 450.0 << u"450.0"_s;
        QTest::newRow("half") << 1234.5 << u"1234.5"_s;
        QTest::newRow("cents") << 0.1 << u"0.1"_s;
        QTest::newRow("zero") << 0.0 << u"0.0"_s;
    }
    void amountText()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(CheckoutRecords::amountText(amount), text);
    }

    // A null value means the text is refused. Outer blanks are allowed, but 12.5 is refused and
    // not cut to 12.
    void integers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("digits") << u"12"_s << QVariant(12);
        QTest::newRow("blanks") << u" 12 "_s << QVariant(12);
        // Read as decimal, the text loses its leading zero and becomes 1012345678, so a mobile
        // number passed through here would not survive as typed.
        QTest::newRow("leading zero") << u"01012345678"_s << QVariant(qint64(1012345678));
        QTest::newRow("fraction") << u"12.5"_s << QVariant();
        QTest::newRow("word") << u"null"_s << QVariant();
        QTest::newRow("empty") << u""_s << QVariant();
    }
    void integers()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, value);
        const auto parsed = CheckoutRecords::parseInteger(text);
        QCOMPARE(parsed.has_value(), !value.isNull());
        if (parsed)
            QCOMPARE(*parsed, value.toLongLong());
    }
};

// This main function creates a QCoreApplication, so the tests run without a display. The moc
// output is included after it because the Q_OBJECT class is declared in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestCheckoutRequestRecords)
#include "tst_checkout_request_records.moc"
