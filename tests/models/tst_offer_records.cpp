// The offer record with its companies, trips and subtrips.

#include "ModelTestUtil.h"
#include "models/Offer.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Json = Offer::Json;
using ModelTestUtil::none;
using ModelTestUtil::parse;
using ModelTestUtil::toVariant;

// The tests go from single rules (numbers, company names, refusals, null lists) to whole offers
// loaded from offers_reply.json, which three of the slots read afresh, so no state passes between
// them.
class TestOfferRecords : public QObject
{
    Q_OBJECT

private slots:
    void onlyAnId();
    void numbers_data();
    void numbers();
    void companyName_data();
    void companyName();
    void failures_data();
    void failures();
    void nullListsAreEmpty();
    void capturedReply();
    void goldenOffer();
    void roundTrip();
};

void TestOfferRecords::onlyAnId()
{
    // An offer's own id may be a number and becomes the text "7". This leniency does not extend to
    // the ids of its trips, which failures_data expects to be refused.
    const auto offer = Offer::fromJson(parse(R"({"id": 7})"_ba));
    QCOMPARE(offer.id, u"7"_s);
    Offer expected;
    expected.id = u"7"_s;
    // Comparing whole records shows that the remaining fields kept their defaults, including those
    // not named below.
    QVERIFY(offer == expected);
    QVERIFY(offer.seat_classes.isEmpty() && offer.trip_categories.isEmpty());
    QVERIFY(offer.companies.empty() && offer.trips.empty() && offer.subtrips.empty());

    // Every key is written back; the lists as empty lists, the rest as null.
    const auto json = offer.toJson();
    // A field added to or removed from toJson changes this count, so the number has to be updated
    // along with it.
    QCOMPARE(json.size(), 26u);
    QCOMPARE(json.at("companies").dump(), "[]");
    QVERIFY(json.at("is_active").is_null());
    QVERIFY(json.at("discount").is_null());
}

void TestOfferRecords::numbers_data()
{
    // An empty array can stand for an absent key because no JSON value is empty text; a null value
    // is the four characters null.
    QTest::addColumn<QByteArray>("value"); // empty: key absent
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("whole number") << "25"_ba << QVariant(qint64(25));
    // Digits in a text are accepted, so "25" and 25 give the same number.
    QTest::newRow("text of digits") << "\"25\""_ba << QVariant(qint64(25));
    QTest::newRow("text with point") << "\"25.0\""_ba << none;
    QTest::newRow("text with fraction") << "\"10.5\""_ba << none;
    QTest::newRow("real with fraction") << "10.5"_ba << none;
    // Stricter than the unread count of a notification: a real is turned down even when it has no
    // fraction, so 10.0 gives no value here while 3.0 reads as 3 there.
    QTest::newRow("real without fraction") << "10.0"_ba << none;
    QTest::newRow("words") << "\"ten\""_ba << none;
    QTest::newRow("truth value") << "true"_ba << none;
    // An unusable kind gives no value and does not fail the offer, in contrast to the text fields,
    // where a wrong kind is refused.
    QTest::newRow("object") << R"({"value": 25})"_ba << none;
    QTest::newRow("null") << "null"_ba << none;
    QTest::newRow("absent") << QByteArray() << none;
}

void TestOfferRecords::numbers()
{
    QFETCH(QByteArray, value);
    QFETCH(QVariant, expected);

    // The same rule for all six numbers, and none of them ever fails.
    using Field = std::optional<qint64> Offer::*;
    // Pointers to members let one loop read a different field of Offer on each pass, paired with
    // the JSON key that fills it. A new number field needs an entry here to be covered.
    const std::pair<const char *, Field> numbers[] = {
        {"min_passengers", &Offer::min_passengers}, {"discount", &Offer::discount},
        {"discount_type", &Offer::discount_type},   {"discount_cap", &Offer::discount_cap},
        {"min_discount", &Offer::min_discount},     {"max_discount", &Offer::max_discount},
    };
    for (const auto &[key, field] : numbers) {
        // A fresh object for each key, so a value set for one number cannot influence the check of
        // the next.
        Json json = Json::object();
        if (!value.isEmpty())
            json[key] = parse(value);
        const auto offer = Offer::fromJson(json);
        QCOMPARE(toVariant(offer.*field), expected);
        // Written back as a JSON integer or as null, not in the form received: the text "25" comes
        // out as 25, and "10.5" comes out as null.
        const auto written = offer.toJson().at(key);
        QCOMPARE(written.is_null(), !expected.isValid());
        QCOMPARE(written.is_number_integer(), expected.isValid());
    }
}

void TestOfferRecords::companyName_data()
{
    QTest::addColumn<QByteArray>("company");
    QTest::addColumn<QVariant>("expected");

    // All three keys hold a text, which fixes the first step of the order: company_name, then
    // name, then companyName.
    QTest::newRow("company_name") << R"({"company_name": "Nile Coaches", "name": "x", "companyName": "y"})"_ba
                                  << QVariant(u"Nile Coaches"_s);
    QTest::newRow("name without company_name") << R"({"name": "Delta Express"})"_ba
                                                << QVariant(u"Delta Express"_s);
    // A null does not end the search. name is passed over and companyName supplies the value.
    QTest::newRow("name null, companyName present") << R"({"name": null, "companyName": "Sinai Lines"})"_ba
                                                    << QVariant(u"Sinai Lines"_s);
    QTest::newRow("none of the three") << R"({"id": 2})"_ba << none;
}

void TestOfferRecords::companyName()
{
    QFETCH(QByteArray, company);
    QFETCH(QVariant, expected);

    const auto decoded = Company::fromJson(parse(company));
    QCOMPARE(toVariant(decoded.name), expected);
    // Always written back under "company_name", whichever key it came from.
    const auto json = decoded.toJson();
    QVERIFY(!json.contains("name") && !json.contains("companyName"));
    // Reading the written form again shows that the name survives the move to company_name, and
    // that a missing name stays missing.
    QCOMPARE(toVariant(Company::fromJson(json).name), expected);
}

void TestOfferRecords::failures_data()
{
    QTest::addColumn<QByteArray>("offer");
    QTest::addColumn<QString>("mentions");

    QTest::newRow("number as code") << R"({"code": 25})"_ba << u"\"code\""_s;
    // The message leads to the innermost key: the list, the position in it, then the field. The
    // valid from_location does not rescue the trip.
    QTest::newRow("number as trip id") << R"({"trips": [{"id": 87, "from_location": "Cairo"}]})"_ba
                                       << u"\"trips\"[0]: \"id\""_s;
    QTest::newRow("number as subtrip time") << R"({"subtrips": [{}, {"departure_time": 830}]})"_ba
                                            << u"\"subtrips\"[1]"_s;
    QTest::newRow("number among seat classes") << R"({"seat_classes": ["Economy class", 2]})"_ba
                                               << u"\"seat_classes\"[1]"_s;
    // A single text is not wrapped into a list of one; only a list or null is accepted for such a
    // field.
    QTest::newRow("text as trip categories") << R"({"trip_categories": "Express"})"_ba
                                             << u"\"trip_categories\" must be a list"_s;
    QTest::newRow("text among companies") << R"({"companies": ["Nile Coaches"]})"_ba << u"\"companies\"[0]"_s;
    QTest::newRow("object as companies") << R"({"companies": {"id": 2}})"_ba << u"\"companies\" must be a list"_s;
    QTest::newRow("number as company logo") << R"({"companies": [{"logo": 1}]})"_ba << u"\"logo\""_s;
    // The message names the key that was actually read, companyName, and not the preferred
    // company_name.
    QTest::newRow("number as company name") << R"({"companies": [{"companyName": 5}]})"_ba
                                            << u"\"companyName\""_s;
    QTest::newRow("text as active flag") << R"({"is_active": "1"})"_ba << u"\"is_active\""_s;
    QTest::newRow("number as active flag") << R"({"is_active": 1})"_ba << u"\"is_active\""_s;
    QTest::newRow("offer that is a list") << R"([])"_ba << u"an offer must be an object"_s;
}

void TestOfferRecords::failures()
{
    QFETCH(QByteArray, offer);
    QFETCH(QString, mentions);

    // Parsing first keeps malformed test input from passing as a refusal by Offer.
    const Json json = parse(offer);
    ModelTestUtil::expectRefusal([&] { Offer::fromJson(json); }, mentions);
}

void TestOfferRecords::nullListsAreEmpty()
{
    const auto offer = Offer::fromJson(parse(
        R"({"seat_classes": null, "trip_categories": null, "companies": null, "trips": null, "subtrips": null,
            "is_active": null, "contact_number": 5})"_ba));
    // Null lists equal absent ones, and the numeric contact_number is neither refused nor leaves a
    // trace that equality can see.
    QVERIFY(offer == Offer());
}

void TestOfferRecords::capturedReply()
{
    const auto reply = ModelTestUtil::loadJson(u"offers_reply.json"_s);
    // Checked before the at() calls, which throw on a value that is not an object; this way a
    // failed load is reported as a plain test failure.
    QVERIFY(reply.is_object());
    std::vector<Offer> offers;
    for (const auto &element : reply.at("data").at("offers"))
        offers.push_back(Offer::fromJson(element));
    // Must come before the indexing below, since operator[] on a vector does not check its range.
    QCOMPARE(offers.size(), 2u);

    const auto &summer = offers[0];
    QCOMPARE(summer.id, u"7"_s);
    QCOMPARE(summer.code, u"SUMMER25"_s);
    QCOMPARE(summer.discount, 25);
    QCOMPARE(summer.min_passengers, 1);
    QCOMPARE(summer.discount_type, 1);
    QCOMPARE(summer.discount_cap, 100);
    QCOMPARE(summer.min_discount, 0);
    QVERIFY(!summer.max_discount); // 25.0 is no whole number
    QCOMPARE(summer.travel_start_date, u"2024-06-01 06:00:00"_s);
    QCOMPARE(summer.isActive, true);
    QCOMPARE(summer.seat_classes, QStringList{u"Economy class"_s});
    QCOMPARE(summer.companies.size(), 2u);
    QCOMPARE(summer.companies[0].id, u"2"_s);
    // A company's contact number and e-mail are kept as raw JSON: the number dumps without quotes,
    // and the second company's e-mail stays the truth value false.
    QCOMPARE(summer.companies[0].contact_number.dump(), "20100000000");
    QCOMPARE(summer.companies[1].name, u"Delta Express"_s);
    QCOMPARE(summer.companies[1].email.dump(), "false");
    QCOMPARE(summer.trips.size(), 1u);
    QCOMPARE(summer.trips[0].from_location, u"Cairo"_s);
    QCOMPARE(summer.trips[0].to_location, u"Alexandria"_s);
    QCOMPARE(summer.subtrips.size(), 1u);
    QCOMPARE(summer.subtrips[0].tripId, u"87"_s);
    QCOMPARE(summer.subtrips[0].arrival_time, u"9:55 AM"_s);

    const auto &comeBack = offers[1];
    QCOMPARE(comeBack.id, u"8"_s);
    QCOMPARE(comeBack.discount, 10);
    QVERIFY(!comeBack.description);
    QCOMPARE(comeBack.isActive, false);
    QVERIFY(comeBack.trips.empty());
}

void TestOfferRecords::goldenOffer()
{
    const auto reply = ModelTestUtil::loadJson(u"offers_reply.json"_s);
    QVERIFY(reply.is_object());
    const auto offer = Offer::fromJson(reply.at("data").at("offers").at(0));
    // Compares the written form with a stored one. A key renamed in both fromJson and toJson would
    // still pass the round trip below, but not this.
    QVERIFY(ModelTestUtil::matchesGolden(offer.toJson(), u"offer_record.json"_s));
}

void TestOfferRecords::roundTrip()
{
    const auto reply = ModelTestUtil::loadJson(u"offers_reply.json"_s);
    QVERIFY(reply.is_object());
    for (const auto &element : reply.at("data").at("offers")) {
        const auto offer = Offer::fromJson(element);
        // The records must match, not the JSON: a max_discount of 25.0 reads as no value, is
        // written as null and reads as no value again.
        QVERIFY(Offer::fromJson(offer.toJson()) == offer);
    }
}

// Builds the program's entry point around this one test class, with no GUI application.
QTEST_GUILESS_MAIN(TestOfferRecords)
#include "tst_offer_records.moc"
