// The booking (ticket) record with its booked seats, and the cancellation
// preview and result.

#include "ModelTestUtil.h"
#include "models/BookingHistoryModel.h"
#include "models/TicketCancelPreviewData.h"
#include "models/TicketCancelResultData.h"
#include "models/TicketCancelSummary.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Json = BookingHistoryModel::Json;
using ModelTestUtil::failureOf;
using ModelTestUtil::none;
using ModelTestUtil::parse;
using ModelTestUtil::toVariant;

namespace {

using TextField = std::optional<QString> BookingHistoryModel::*;

} // namespace

// A test table can only hold types known to Qt's meta-type system, and secondKeys_data stores
// pointers to members in a column. The macro has to stand at global scope, outside the namespace,
// and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(TextField)

class TestTicketRecords : public QObject
{
    Q_OBJECT

private slots:
    void secondKeys_data();
    void secondKeys();
    void cancelStatus_data();
    void cancelStatus();
    void failures_data();
    void failures();
    void cancellationPreview_data();
    void cancellationPreview();
    void seats_data();
    void seats();
    void writtenKeys();
    void returnTripLegs_data();
    void returnTripLegs();
    void capturedTicketList();
    void goldenBooking();
    void summaryDiffers_data();
    void summaryDiffers();
    void preview_data();
    void preview();
    void result_data();
    void result();
};

void TestTicketRecords::secondKeys_data()
{
    QTest::addColumn<QByteArray>("booking");
    // Says which field of the record the row checks, so that one test body serves all the fields
    // that have a second key.
    QTest::addColumn<TextField>("field");
    QTest::addColumn<QVariant>("expected");

    const auto pickName = &BookingHistoryModel::pickLocationName;
    // A null under the first key counts as missing, so the search goes on to the second key and
    // finds Giza.
    QTest::newRow("first key null, second holds a name")
        << R"({"pick_location_name": null, "PickupLocation": "Giza"})"_ba << pickName << QVariant(u"Giza"_s);
    // The order of the keys in the decoder decides, not which of them is filled: with both
    // present, PickupLocation is ignored.
    QTest::newRow("both hold names: the first wins")
        << R"({"pick_location_name": "Cairo", "PickupLocation": "Giza"})"_ba << pickName << QVariant(u"Cairo"_s);
    QTest::newRow("neither") << R"({"id": "1"})"_ba << pickName << none;
    QTest::newRow("drop location name") << R"({"PickDropLocation": "Luxor"})"_ba
                                        << &BookingHistoryModel::dropLocationName << QVariant(u"Luxor"_s);
    QTest::newRow("boarding stand") << R"({"Pickupstand": "Giza Square"})"_ba
                                    << &BookingHistoryModel::pickStandName << QVariant(u"Giza Square"_s);
    QTest::newRow("boarding time") << R"({"PickupLocationTime": "21:00"})"_ba
                                   << &BookingHistoryModel::pickStandTime << QVariant(u"21:00"_s);
    QTest::newRow("dropping stand") << R"({"PickDropstand": "Luxor Station"})"_ba
                                    << &BookingHistoryModel::dropStandName << QVariant(u"Luxor Station"_s);
    // The same precedence for a time: 06:30 under the first key wins over 07:00 under the second.
    QTest::newRow("dropping time") << R"({"drop_stand_time": "06:30", "PickDropLocationTime": "07:00"})"_ba
                                   << &BookingHistoryModel::dropStandTime << QVariant(u"06:30"_s);
    QTest::newRow("booking date from created_at") << R"({"created_at": "2026-11-01"})"_ba
                                                  << &BookingHistoryModel::bookingDate << QVariant(u"2026-11-01"_s);
    // JSON keys are case-sensitive, so facility and Facility are two separate keys and both can
    // appear in one booking.
    QTest::newRow("facility capitalised") << R"({"facility": null, "Facility": "AC"})"_ba
                                          << &BookingHistoryModel::facility << QVariant(u"AC"_s);
    // The price stays a text with its decimals, "360.00" and not 360. A price sent as a number is
    // refused, as failures_data shows.
    QTest::newRow("price as a text") << R"({"price": "360.00"})"_ba << &BookingHistoryModel::price
                                     << QVariant(u"360.00"_s);
}

void TestTicketRecords::secondKeys()
{
    QFETCH(QByteArray, booking);
    QFETCH(TextField, field);
    QFETCH(QVariant, expected);

    // The decoded booking is a temporary that lives until the end of this statement, long enough
    // for toVariant to read the chosen field from it.
    QCOMPARE(toVariant(BookingHistoryModel::fromJson(parse(booking)).*field), expected);
}

void TestTicketRecords::cancelStatus_data()
{
    QTest::addColumn<QByteArray>("booking");
    QTest::addColumn<QVariant>("expected");

    // Unlike the price, the cancel status takes several JSON kinds and turns them into text, so
    // the number 1 and the text "1" read alike.
    QTest::newRow("number 1") << R"({"cancel_status": 1})"_ba << QVariant(u"1"_s);
    QTest::newRow("text 0") << R"({"cancel_status": "0"})"_ba << QVariant(u"0"_s);
    // The text follows the JSON spelling: 1.0 becomes "1.0", not "1". Code that compares the
    // status with "1" would see a different value.
    QTest::newRow("real 1.0") << R"({"cancel_status": 1.0})"_ba << QVariant(u"1.0"_s);
    QTest::newRow("truth value") << R"({"cancel_status": true})"_ba << QVariant(u"true"_s);
    // Null stays without a value; it does not become the text "null".
    QTest::newRow("null") << R"({"cancel_status": null})"_ba << none;
    QTest::newRow("absent") << R"({})"_ba << none;
}

void TestTicketRecords::cancelStatus()
{
    QFETCH(QByteArray, booking);
    QFETCH(QVariant, expected);

    const auto decoded = BookingHistoryModel::fromJson(parse(booking));
    QCOMPARE(toVariant(decoded.cancel_status), expected);
    // Written back as the text it became, so it reads the same again.
    QCOMPARE(toVariant(BookingHistoryModel::fromJson(decoded.toJson()).cancel_status), expected);
}

void TestTicketRecords::failures_data()
{
    QTest::addColumn<QByteArray>("booking");
    QTest::addColumn<QString>("mentions");

    // Expected texts are fragments that name the key at fault, with the quotes that surround it in
    // the message.
    QTest::newRow("price as a number") << R"({"price": 360})"_ba << u"\"price\""_s;
    QTest::newRow("id as a number") << R"({"id": 311})"_ba << u"\"id\""_s;
    QTest::newRow("second key as a number") << R"({"PickupLocation": 5})"_ba << u"\"PickupLocation\""_s;
    // Only null or absence leads on to the second key. A wrong kind under the first key is refused
    // at once, even though the second holds a usable text.
    QTest::newRow("first key wrong, second right") << R"({"drop_stand_name": 5, "PickDropstand": "x"})"_ba
                                                   << u"\"drop_stand_name\""_s;
    // The review status must be a whole JSON number: neither the text "1" nor the real 1.5 is
    // converted, in contrast to cancel_status.
    QTest::newRow("review status as a text") << R"({"review_status": "1"})"_ba << u"\"review_status\""_s;
    QTest::newRow("review status as a real") << R"({"review_status": 1.5})"_ba << u"\"review_status\""_s;
    QTest::newRow("e-mail as a number") << R"({"email": 1})"_ba << u"\"email\""_s;
    QTest::newRow("privacy policy as an object") << R"({"privacy_policy": {"en": "x"}})"_ba
                                                 << u"\"privacy_policy\""_s;
    // The lenient choice between the two seat keys ends at the list itself. Once a list is chosen,
    // an element that is not an object makes the whole booking fail.
    QTest::newRow("seat that is a text") << R"({"seatwithClass": ["3"]})"_ba << u"\"seatwithClass\"[0]"_s;
    // The first seat is valid, so the refusal has to point at position 1.
    QTest::newRow("seat that is a list") << R"({"seat_class": [{"seatnumber": "3"}, []]})"_ba
                                         << u"\"seat_class\"[1]"_s;
    QTest::newRow("mobile as a truth value") << R"({"mobile": false})"_ba << u"\"mobile\""_s;
    QTest::newRow("booking that is a list") << R"([])"_ba << u"a booking must be an object"_s;
    // A text in place of the other leg is an error, whereas cancellation_preview of a wrong kind
    // is silently dropped.
    QTest::newRow("other leg as a text") << R"({"other_leg": "BK-3001-R"})"_ba << u"\"other_leg\" must be an object"_s;
    // Only the outer part of the path is checked here; the trailing colon shows that a more
    // precise message from inside the leg follows it.
    QTest::newRow("other leg's paid amount as a number") << R"({"other_leg": {"paidamount": 161}})"_ba
                                                         << u"\"other_leg\": "_s;
    QTest::newRow("way back's id as a number") << R"({"return_booking_id": 3001})"_ba << u"\"return_booking_id\""_s;
    QTest::newRow("outbound's id as a list") << R"({"outbound_booking_id": ["BK-3001"]})"_ba
                                             << u"\"outbound_booking_id\""_s;
}

void TestTicketRecords::failures()
{
    QFETCH(QByteArray, booking);
    QFETCH(QString, mentions);

    // The parse happens ahead of the lambda, so a typing slip in a row's JSON cannot be mistaken
    // for the expected refusal.
    const Json json = parse(booking);
    ModelTestUtil::expectRefusal([&] { BookingHistoryModel::fromJson(json); }, mentions);
}

void TestTicketRecords::cancellationPreview_data()
{
    QTest::addColumn<QByteArray>("booking");
    // Whether the preview was stored at all, kept apart from its answer: an object without the
    // flag is stored but still says no.
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("canCancel");

    QTest::newRow("truth value true") << R"({"cancellation_preview": {"can_cancel": true}})"_ba << true << true;
    QTest::newRow("truth value false") << R"({"cancellation_preview": {"can_cancel": false}})"_ba << true << false;
    // Only the JSON value true allows cancelling. The text "true" and the number 1 both mean no,
    // so an unexpected form does not open the cancellation.
    QTest::newRow("text true") << R"({"cancellation_preview": {"can_cancel": "true"}})"_ba << true << false;
    QTest::newRow("number 1") << R"({"cancellation_preview": {"can_cancel": 1}})"_ba << true << false;
    QTest::newRow("object without the flag") << R"({"cancellation_preview": {}})"_ba << true << false;
    // Only an object is kept. The list is dropped whole, so the true inside it has no effect, and
    // the booking still decodes.
    QTest::newRow("a list") << R"({"cancellation_preview": [{"can_cancel": true}]})"_ba << false << false;
    QTest::newRow("a text") << R"({"cancellation_preview": "yes"})"_ba << false << false;
    QTest::newRow("absent") << R"({})"_ba << false << false;
}

void TestTicketRecords::cancellationPreview()
{
    QFETCH(QByteArray, booking);
    QFETCH(bool, kept);
    QFETCH(bool, canCancel);

    const auto decoded = BookingHistoryModel::fromJson(parse(booking));
    QCOMPARE(decoded.cancellationPreview.has_value(), kept);
    // Asked even when nothing was kept, as the call must answer false for a booking without a
    // preview.
    QCOMPARE(decoded.cancellationPreviewCanCancel(), canCancel);
}

void TestTicketRecords::seats_data()
{
    QTest::addColumn<QByteArray>("booking");
    // Each seat is flattened to one text, so a row can state the numbers, the classes and their
    // order in one go.
    QTest::addColumn<QStringList>("seats"); // "number/class"
    QTest::addColumn<bool>("hasList");

    // An empty list is still a list and wins, so the VIP seat under the second key is not used.
    QTest::newRow("empty first list beside a full second")
        << R"({"seatwithClass": [], "seat_class": [{"seatnumber": "3", "seatclass": "VIP"}]})"_ba << QStringList()
        << true;
    // A first key that is no list is passed over, here a text and in the next row a null. This
    // differs from the text fields, where a wrong kind under the first key is refused.
    QTest::newRow("first key a text, second a list")
        << R"({"seatwithClass": "3", "seat_class": [{"seatnumber": "3", "seatclass": "VIP"}]})"_ba
        << QStringList{u"3/VIP"_s} << true;
    // The seat has no class, so nothing follows the slash: "5/".
    QTest::newRow("first key null, second a list")
        << R"({"seatwithClass": null, "seat_class": [{"seatnumber": "5"}]})"_ba << QStringList{u"5/"_s} << true;
    QTest::newRow("both, the first wins")
        << R"({"seatwithClass": [{"seatnumber": "1", "seatclass": "A"}, {"seatnumber": "2", "seatclass": "B"}],
               "seat_class": [{"seatnumber": "9"}]})"_ba
        << QStringList{u"1/A"_s, u"2/B"_s} << true;
    // A numeric seat number is turned into text, so 14 reads as "14".
    QTest::newRow("seat number as a number") << R"({"seat_class": [{"seatnumber": 14, "seatclass": "VIP"}]})"_ba
                                             << QStringList{u"14/VIP"_s} << true;
    // A text under the second key is not refused; the booking simply has no seat list.
    QTest::newRow("second key a text") << R"({"seat_class": "3"})"_ba << QStringList() << false;
    QTest::newRow("neither") << R"({})"_ba << QStringList() << false;
}

void TestTicketRecords::seats()
{
    QFETCH(QByteArray, booking);
    QFETCH(QStringList, seats);
    QFETCH(bool, hasList);

    const auto decoded = BookingHistoryModel::fromJson(parse(booking));
    // An empty list and no list would give the same empty result below, so only this check tells
    // them apart.
    QCOMPARE(decoded.seatWithClass.has_value(), hasList);
    QStringList found;
    // value_or returns a vector by value, and the loop keeps that temporary alive until it ends.
    // Without a list the loop runs over an empty vector.
    for (const auto &seat : decoded.seatWithClass.value_or(std::vector<SeatDetailsModel>{}))
        found.append(seat.seatnumber.value_or(QString()) + u'/' + seat.seatclass.value_or(QString()));
    QCOMPARE(found, seats);

    // Written under "seat_class" exactly when there is a list.
    const auto json = decoded.toJson();
    QCOMPARE(json.contains("seat_class"), hasList);
    QVERIFY(!json.contains("seatwithClass"));
    // at() throws when the key is missing, so the size is read only where a list is expected.
    if (hasList)
        QCOMPARE(json.at("seat_class").size(), std::size_t(seats.size()));
}

void TestTicketRecords::writtenKeys()
{
    BookingHistoryModel booking;
    // Four of the five fields set here are ones toJson leaves out. They are filled so that their
    // absence from the output means something.
    booking.roundtrip_discount = u"15"_s;
    booking.fullName = u"Mona Adel"_s;
    booking.mobile = u"01012345678"_s;
    // A braced list of pairs that start with a text becomes a JSON object, so this is an object
    // with one key and not a list.
    booking.cancellationPreview = Json{{"can_cancel", true}};
    booking.review_status = 2;
    const auto json = booking.toJson();

    std::vector<std::string> keys;
    for (const auto &[key, value] : json.items())
        keys.push_back(key);
    // The full output in order. seat_class and the links to another leg are missing because this
    // booking has none; they are written only when present. The spellings, such as passanger_id,
    // chield and startime, are the keys themselves and have to match letter for letter.
    const std::vector<std::string> expected{
        "id", "booking_id", "trip_id", "subtrip_id", "passanger_id", "pick_location_id", "drop_location_id",
        "pick_location_name", "drop_location_name", "pick_stand_id", "drop_stand_id", "price", "discount",
        "totaltax", "paidamount", "pick_stand_name", "pick_stand_time", "drop_stand_time", "drop_stand_name",
        "offerer", "adult", "chield", "special", "seatnumber", "totalseat", "journeydata", "payment_status",
        "vehicle_id", "payment_detail", "startime", "endtime", "refund", "cancel_status", "review_status",
        "booking_date", "facility", "company_name", "company_logo"};
    QCOMPARE(keys, expected);
    // The review status is written as a number, while cancel_status is written as text.
    QVERIFY(json.at("review_status") == Json(2));
    QVERIFY(json.at("id").is_null());

    // The four it leaves out are gone after a trip through it.
    const auto back = BookingHistoryModel::fromJson(json);
    QVERIFY(!back.roundtrip_discount && !back.fullName && !back.mobile && !back.cancellationPreview);
    QCOMPARE(back.review_status, 2);
}

// Each leg of a return trip names the other; a one-way booking, or one kept
// from before the legs were linked, names none or only the id.
void TestTicketRecords::returnTripLegs_data()
{
    QTest::addColumn<QByteArray>("booking");
    // Empty when the booking names no other leg, which is how otherLegBookingId() reports it.
    QTest::addColumn<QString>("otherId");
    // True for a booking that names its outbound leg. An outbound booking and a one-way booking
    // both give false, so this alone does not tell those two apart.
    QTest::addColumn<bool>("wayBack");
    QTest::addColumn<bool>("summary");

    QTest::newRow("one way") << R"({"booking_id": "BK-1001"})"_ba << QString() << false << false;
    // Null links are treated like absent ones, so the booking counts as one-way and the null
    // other_leg is not refused.
    QTest::newRow("null links") << R"({"return_booking_id": null, "other_leg": null})"_ba << QString() << false
                                << false;
    // The leg's cancel status and refund arrive as numbers and are held as the texts "1" and
    // "144.9", which the test checks further down for this row.
    QTest::newRow("outbound")
        << R"({"booking_id": "BK-3001", "return_booking_id": "BK-3001-R", "other_leg": {"booking_id": "BK-3001-R",
              "paidamount": "161", "cancel_status": 1, "refund_amount": 144.9}})"_ba
        << u"BK-3001-R"_s << false << true;
    QTest::newRow("way back") << R"({"booking_id": "BK-3001-R", "outbound_booking_id": "BK-3001",
                                    "other_leg": {"booking_id": "BK-3001", "paidamount": "194"}})"_ba
                              << u"BK-3001"_s << true << true;
    // The spaces around the id are trimmed before it is returned. The booking still counts as the
    // way back although there is no summary of the other leg.
    QTest::newRow("way back kept from before, no summary") << R"({"outbound_booking_id": " BK-3001 "})"_ba
                                                           << u"BK-3001"_s << true << false;
}

void TestTicketRecords::returnTripLegs()
{
    QFETCH(QByteArray, booking);
    QFETCH(QString, otherId);
    QFETCH(bool, wayBack);
    QFETCH(bool, summary);

    const auto decoded = BookingHistoryModel::fromJson(parse(booking));
    QCOMPARE(decoded.otherLegBookingId(), otherId);
    QCOMPARE(decoded.isWayBack(), wayBack);
    // A wrong result ends the row here, so the dereferences below run only when the leg is
    // present.
    QCOMPARE(decoded.otherLeg.has_value(), summary);
    if (summary) {
        // The id inside the summary must agree with the one from the link key, since both name the
        // same booking.
        QCOMPARE(decoded.otherLeg->bookingId, otherId);
        QVERIFY(decoded.otherLeg->paidamount.has_value());
        // The other leg read as a booking keeps what its status is read from.
        const auto asBooking = decoded.otherLeg->asBooking();
        QCOMPARE(asBooking.bookingId, otherId);
        QCOMPARE(asBooking.paidamount, decoded.otherLeg->paidamount);
        QCOMPARE(asBooking.cancel_status, decoded.otherLeg->cancel_status);
    }
    // Picks out the outbound row, the only one whose leg carries a cancel status and a refund; the
    // way-back row has neither.
    if (otherId == u"BK-3001-R") {
        QCOMPARE(decoded.otherLeg->cancel_status, u"1"_s);
        QCOMPARE(decoded.otherLeg->refund_amount, u"144.9"_s);
    }
    // The links are written back only when there are any, and read back the same.
    const Json written = decoded.toJson();
    QCOMPARE(written.contains("other_leg"), summary);
    // One of the two keys is enough, because a leg names either its way back or its outbound. With
    // neither, both keys must be left out and not written as null.
    QCOMPARE(written.contains("return_booking_id") || written.contains("outbound_booking_id"), !otherId.isEmpty());
    // Two absent legs compare as equal, so this also holds for the one-way rows.
    QVERIFY(BookingHistoryModel::fromJson(written).otherLeg == decoded.otherLeg);
    QCOMPARE(BookingHistoryModel::fromJson(written).otherLegBookingId(), otherId);
}

void TestTicketRecords::capturedTicketList()
{
    const auto reply = ModelTestUtil::loadJson(u"ticket_list_reply.json"_s);
    // Ends the test with a clear failure if the file did not give an object; at() would throw
    // instead.
    QVERIFY(reply.is_object());
    std::vector<BookingHistoryModel> tickets;
    for (const auto &element : reply.at("data"))
        tickets.push_back(BookingHistoryModel::fromJson(element));
    // Protects the two indexed accesses below from running past the end of the vector.
    QCOMPARE(tickets.size(), 2u);

    const auto &paid = tickets[0];
    QCOMPARE(paid.id, u"311"_s);
    QCOMPARE(paid.bookingId, u"BK-2041"_s);
    QCOMPARE(paid.pickLocationName, u"Cairo"_s);
    QCOMPARE(paid.dropStandTime, u"11:10 AM"_s);
    QCOMPARE(paid.cancel_status, u"0"_s);
    // A review status of 0 is a real value and differs from an empty one.
    QCOMPARE(paid.review_status, 0);
    QCOMPARE(paid.roundtrip_discount, u"15"_s);
    QCOMPARE(paid.fullName, u"Mona Adel"_s);
    QVERIFY(!paid.offerer);
    QVERIFY(paid.cancellationPreviewCanCancel());
    QCOMPARE(paid.seatWithClass->size(), 2u);
    QCOMPARE(paid.seatWithClass->at(1).seatnumber, u"4"_s);

    const auto &cancelled = tickets[1];
    QCOMPARE(cancelled.pickLocationName, u"Giza"_s);
    QCOMPARE(cancelled.dropLocationName, u"Luxor"_s);
    QCOMPARE(cancelled.pickStandName, u"Giza Square"_s);
    QCOMPARE(cancelled.pickStandTime, u"21:00"_s);
    QCOMPARE(cancelled.dropStandName, u"Luxor Station"_s);
    QCOMPARE(cancelled.dropStandTime, u"06:30"_s);
    QCOMPARE(cancelled.bookingDate, u"2026-11-01T09:00:00Z"_s);
    QCOMPARE(cancelled.facility, u"AC"_s);
    QCOMPARE(cancelled.cancel_status, u"1"_s);
    // A missing preview and a refused cancellation both answer false in the next check, so the
    // absence is verified on its own.
    QVERIFY(!cancelled.cancellationPreview);
    QVERIFY(!cancelled.cancellationPreviewCanCancel());
    QCOMPARE(cancelled.seatWithClass->size(), 1u);
    QCOMPARE(cancelled.seatWithClass->at(0).seatclass, u"VIP"_s);

    // What is written reads back to the same record, less the four it omits.
    for (const auto &ticket : tickets) {
        // A copy, since ticket is a const reference and the fields that toJson omits have to be
        // cleared before comparing. A field newly left out of toJson would need a reset here as
        // well.
        auto expected = ticket;
        expected.roundtrip_discount.reset();
        expected.fullName.reset();
        expected.mobile.reset();
        expected.cancellationPreview.reset();
        QVERIFY(BookingHistoryModel::fromJson(ticket.toJson()) == expected);
    }
}

void TestTicketRecords::goldenBooking()
{
    const auto reply = ModelTestUtil::loadJson(u"ticket_list_reply.json"_s);
    QVERIFY(reply.is_object());
    const auto booking = BookingHistoryModel::fromJson(reply.at("data").at(0));
    // Fixes the written form of the first ticket against a stored file, which catches a key
    // changed in reading and writing alike.
    QVERIFY(ModelTestUtil::matchesGolden(booking.toJson(), u"booking_record.json"_s));
}

void TestTicketRecords::summaryDiffers_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("differ");

    // Amounts are compared as texts after decoding. The number 50 becomes "50", and both spellings
    // of the key fill the same field, so nothing differs.
    QTest::newRow("number 50 and text 50 under either key")
        << R"({"cancel_fee": 50})"_ba << R"({"cancelFee": "50"})"_ba << false;
    // Because texts are compared, "50" and "50.0" count as different although the numbers are
    // equal.
    QTest::newRow("50 and 50.0") << R"({"cancel_fee": 50})"_ba << R"({"cancel_fee": 50.0})"_ba << true;
    // Only the fee and the refund take part in the comparison; ticket amounts of 400 and 500 make
    // no difference when the other two agree.
    QTest::newRow("only the ticket amount differs")
        << R"({"ticket_amount": 400, "cancel_fee": 40, "refund_amount": 360})"_ba
        << R"({"ticket_amount": 500, "cancel_fee": 40, "refund_amount": 360})"_ba << false;
    // Equal fees are not enough: the refunds "360" and "350" differ, though they arrive under
    // different spellings of the key.
    QTest::newRow("refund differs") << R"({"cancel_fee": 40, "refund_amount": 360})"_ba
                                    << R"({"cancel_fee": 40, "refundAmount": 350})"_ba << true;
    QTest::newRow("empty and empty") << R"({})"_ba << R"({"cancel_fee": null})"_ba << false;
    // A missing fee is not a fee of zero: no value against "0" counts as a difference.
    QTest::newRow("empty and zero") << R"({})"_ba << R"({"cancel_fee": 0})"_ba << true;
    // cancel_fee holds 40 and hides the 10 under cancelFee, so the first summary has the fee "40",
    // the same as the second.
    QTest::newRow("snake key wins over camel")
        << R"({"cancel_fee": 40, "cancelFee": 10})"_ba << R"({"cancel_fee": "40"})"_ba << false;
}

void TestTicketRecords::summaryDiffers()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, differ);

    const auto a = TicketCancelSummary::fromJson(parse(first));
    const auto b = TicketCancelSummary::fromJson(parse(second));
    QCOMPARE(a.amountsDifferFrom(b), differ);
    // Asked in both directions, as the answer must not depend on which summary is the older one.
    QCOMPARE(b.amountsDifferFrom(a), differ);
}

void TestTicketRecords::preview_data()
{
    QTest::addColumn<QByteArray>("preview");
    QTest::addColumn<bool>("canCancel");
    QTest::addColumn<bool>("hasSummary");
    QTest::addColumn<QVariant>("refund");
    QTest::addColumn<QVariant>("reason");
    QTest::addColumn<bool>("hasPolicy");

    // Mixed kinds and key spellings in one summary: the refund 360.5 is a number and is read as
    // the text "360.5". A policy with an empty rules list is still an object and is kept.
    QTest::newRow("allowed with amounts")
        << R"({"can_cancel": true, "summary": {"ticket_amount": "400", "cancelFee": 40, "refund_amount": 360.5},
               "global_cancellation_policy": {"rules": []}})"_ba
        << true << true << QVariant(u"360.5"_s) << none << true;
    // A summary that is not an object is dropped without refusing the preview, and the permission
    // to cancel stays true.
    QTest::newRow("allowed, summary a text") << R"({"can_cancel": true, "summary": "n/a"})"_ba << true << false
                                             << none << none << false;
    QTest::newRow("refused with a reason") << R"({"can_cancel": false, "reason": "journey_passed"})"_ba << false
                                           << false << none << QVariant(u"journey_passed"_s) << false;
    QTest::newRow("text true") << R"({"can_cancel": "true"})"_ba << false << false << none << none << false;
    // The two fields treat a number differently: 1 is not accepted as true, but the reason 3 is
    // turned into the text "3".
    QTest::newRow("number 1, reason a number") << R"({"can_cancel": 1, "reason": 3})"_ba << false << false << none
                                               << QVariant(u"3"_s) << false;
    // An empty list is not taken for an empty policy; only an object is kept.
    QTest::newRow("policy a list") << R"({"global_cancellation_policy": []})"_ba << false << false << none << none
                                   << false;
    QTest::newRow("nothing") << R"({})"_ba << false << false << none << none << false;
}

void TestTicketRecords::preview()
{
    QFETCH(QByteArray, preview);
    QFETCH(bool, canCancel);
    QFETCH(bool, hasSummary);
    QFETCH(QVariant, refund);
    QFETCH(QVariant, reason);
    QFETCH(bool, hasPolicy);

    const auto decoded = TicketCancelPreviewData::fromJson(parse(preview));
    QCOMPARE(decoded.canCancel, canCancel);
    QCOMPARE(decoded.summary.has_value(), hasSummary);
    // A missing summary and a summary without a refund both give no value here, which is why
    // hasSummary is checked separately above.
    QCOMPARE(toVariant(decoded.summary ? decoded.summary->refundAmount : std::nullopt), refund);
    QCOMPARE(toVariant(decoded.reason), reason);
    QCOMPARE(decoded.global_cancellation_policy.has_value(), hasPolicy);
    // Compares records, not JSON, so amounts and reasons that became text on the first read must
    // read back as the same text.
    QVERIFY(TicketCancelPreviewData::fromJson(decoded.toJson()) == decoded);
}

void TestTicketRecords::result_data()
{
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QVariant>("fee");
    QTest::addColumn<QVariant>("refund");
    QTest::addColumn<QVariant>("status");

    QTest::newRow("snake keys") << R"({"cancel_fee": "40", "refund_amount": 360, "refund_status": "pending"})"_ba
                                << QVariant(u"40"_s) << QVariant(u"360"_s) << QVariant(u"pending"_s);
    // The camel-case keys fill the same fields. Values turn into text in their JSON spelling: 40.0
    // stays "40.0" and true becomes "true".
    QTest::newRow("camel keys") << R"({"cancelFee": 40.0, "refundAmount": "360", "refundStatus": true})"_ba
                                << QVariant(u"40.0"_s) << QVariant(u"360"_s) << QVariant(u"true"_s);
    // The null under cancel_fee leads on to cancelFee, whose 0 is a real fee and gives "0", not an
    // empty value.
    QTest::newRow("snake null, camel present") << R"({"cancel_fee": null, "cancelFee": 0})"_ba
                                               << QVariant(u"0"_s) << none << none;
    QTest::newRow("nothing") << R"({})"_ba << none << none << none;
}

void TestTicketRecords::result()
{
    QFETCH(QByteArray, result);
    QFETCH(QVariant, fee);
    QFETCH(QVariant, refund);
    QFETCH(QVariant, status);

    const auto decoded = TicketCancelResultData::fromJson(parse(result));
    QCOMPARE(toVariant(decoded.cancelFee), fee);
    QCOMPARE(toVariant(decoded.refundAmount), refund);
    QCOMPARE(toVariant(decoded.refundStatus), status);
    QVERIFY(TicketCancelResultData::fromJson(decoded.toJson()) == decoded);
    // Does not depend on the row: an empty object must give the same record as one that was never
    // filled.
    QVERIFY(TicketCancelResultData() == TicketCancelResultData::fromJson(Json::object()));
    // An empty list has no keys either, but it is not an object and must be refused, not read as
    // an empty result.
    QVERIFY(failureOf([] { TicketCancelResultData::fromJson(Json::array()); }));
}

// Provides main() for this test class, which needs no GUI application.
QTEST_GUILESS_MAIN(TestTicketRecords)
#include "tst_ticket_records.moc"
