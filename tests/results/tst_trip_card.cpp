/*
 * Checks the texts and flags that TripCardModel::build() makes from a trip record, without a
 * window or a service. Most tests are tables: a _data function lists short JSON records with the
 * expected results, and its partner turns each record into a FindTicketListModel through record(),
 * builds the card and compares. The language and text settings are global, so init() clears them
 * before each row, and a test that needs others sets them before it builds the card. The expected
 * texts are written out in full and so fix the exact wording.
 */
#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "controllers/booking/TripCardModel.h"
#include "models/LanguageModel.h"
#include "platform/DeploymentSettings.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {
// Records are written with single quotes, which stand for double ones.
FindTicketListModel record(QByteArray json)
{
    // Every single quote is replaced, so a record's texts cannot contain an apostrophe.
    json.replace('\'', '"');
    Json object = Json::parse(json.constBegin(), json.constEnd());
    // The tables leave the id out, as no expected result depends on it. A record that names its
    // own keeps it.
    if (!object.contains("id"))
        object["id"] = "1";
    return FindTicketListModel::fromJson(object);
}

// Takes zero or more entries already joined by commas. With none it gives an empty price list,
// which is a different case from the record "{}" that has no list at all.
QByteArray prices(const QByteArray &entries)
{
    return "{'seatclass_price':[" + entries + "]}";
}
} // namespace

// What a trip card shows, from trip records: the offer badge and fares, the
// seats, stops and times, the bus type, and the operator.
class TestTripCard : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each row of a table and not just once per function, so no row sees
    // the language or texts left by an earlier one.
    void init()
    {
        AppGlobals::reset();
        // With an empty language object the built-in texts are used, which is why the tables can
        // expect "EGP", "Stops" or "Standard Bus".
        CtmStrings::setLanguageObject(LanguageModel());
        // The default operator logo expected further down depends on these settings having their
        // initial values.
        DeploymentSettings::instance().reset();
    }

    // The rules behind the rows: without an offer the "Economy class" entry is priced, and with
    // one the first entry is. The badge appears for an applied offer or for an entry with a
    // discount of its own. The old fare is filled in when a discount really lowers the price.
    void fares_data()
    {
        QTest::addColumn<QByteArray>("trip");
        QTest::addColumn<bool>("offerApplied");
        QTest::addColumn<qint64>("offerDiscount"); // 0: none
        QTest::addColumn<bool>("badge");
        QTest::addColumn<QString>("oldFare");
        QTest::addColumn<QString>("fare");

        const QByteArray economy = "{'seatClass':'Economy class','fare':'200','discountAmount':'0','FinalFare':'200'}";
        // Business is put first in the lists below, so a fare of 200 proves that economy was found
        // by its class and not by its place.
        const QByteArray business = "{'seatClass':'Business','fare':'300','discountAmount':'0','FinalFare':'300'}";
        QTest::newRow("economy, no discount") << prices(business + "," + economy) << false << qint64(0) << false << u""_s
                                              << u"EGP 200.00"_s;
        // An applied offer without a discount strikes nothing: the same fare twice says nothing.
        QTest::newRow("applied offer: first entry") << prices(business + "," + economy) << true << qint64(0) << true
                                                    << u""_s << u"EGP 300.00"_s;
        // With an offer the first entry counts, here business at 300, so the card shows 300 − 50 =
        // 250 and strikes out 300.
        QTest::newRow("applied offer of 50: one seat's fare less it")
            << prices(business + "," + economy) << true << qint64(50) << true << u"EGP 300.00"_s << u"EGP 250.00"_s;
        // 200 − 500 would be −300, but the fare stops at zero.
        QTest::newRow("offer above the fare: nothing to pay for the seat")
            << prices(economy) << true << qint64(500) << true << u"EGP 200.00"_s << u"EGP 0.00"_s;
        // The entry already went from 200 to 180. The offer's 50 is left out, so the card says 180
        // and not 130.
        QTest::newRow("the service's own discount is not taken twice")
            << prices("{'seatClass':'Economy class','fare':'200','discountAmount':'20','FinalFare':'180'}") << true
            << qint64(50) << true << u"EGP 200.00"_s << u"EGP 180.00"_s;
        // The amount counts only together with an applied offer. Here it is passed without one, so
        // the fare stays 200 and no badge appears.
        QTest::newRow("a discount with no offer applied is not taken")
            << prices(economy) << false << qint64(50) << false << u""_s << u"EGP 200.00"_s;
        QTest::newRow("discounted entry shows the badge")
            << prices("{'seatClass':'Economy class','fare':'200','discountAmount':'20','FinalFare':'180'}")
            << false << qint64(0) << true << u"EGP 200.00"_s << u"EGP 180.00"_s;
        // This discount is a JSON number while most rows give it as text. Both forms have to work,
        // and the fare keeps two decimals.
        QTest::newRow("discount with a fraction")
            << prices("{'seatClass':'Economy class','fare':'200','discountAmount':12.5,'FinalFare':'187.5'}")
            << false << qint64(0) << true << u"EGP 200.00"_s << u"EGP 187.50"_s;
        // Zero means no discount whether it arrives as the text "0" or as the number 0.0, so there
        // is no badge and nothing struck out.
        QTest::newRow("zero discount as a real") << prices("{'seatClass':'Economy class','fare':'200','discountAmount':0.0,'FinalFare':'200'}")
                                                 << false << qint64(0) << false << u""_s << u"EGP 200.00"_s;
        QTest::newRow("absent discount is no discount") << prices("{'seatClass':'Economy class','fare':'200','FinalFare':'200'}")
                                                        << false << qint64(0) << false << u""_s << u"EGP 200.00"_s;
        // Without a discount the plain fare can stand in for the missing final one. The next row
        // shows that this ends once there is a discount.
        QTest::newRow("absent final fare shows the fare") << prices("{'seatClass':'Economy class','fare':'200','discountAmount':'0'}")
                                                          << false << qint64(0) << false << u""_s << u"EGP 200.00"_s;
        // The card does not work out 200 − 20 by itself. It strikes out the known fare and shows a
        // dash for the unknown final one.
        QTest::newRow("absent final fare of a discount") << prices("{'seatClass':'Economy class','fare':'200','discountAmount':'20'}")
                                                         << false << qint64(0) << true << u"EGP 200.00"_s << u"—"_s;
        // The badge depends on the offer and not on the prices, so it is shown even when there is
        // no fare to go with it.
        QTest::newRow("nothing priced, offer applied") << prices("{'seatClass':'Economy class'}") << true << qint64(0) << true
                                                       << u""_s << u"—"_s;
        // The class name must match exactly. When it does not, the card shows a dash and does not
        // fall back to the first entry.
        QTest::newRow("class differs in case") << prices("{'seatClass':'economy class','fare':'200','discountAmount':'0','FinalFare':'200'}")
                                               << false << qint64(0) << false << u""_s << u"—"_s;
        // This row and the two after it cover a missing and an empty price list: the fare is a
        // dash in each, and the badge follows the offer alone.
        QTest::newRow("no price list") << QByteArray("{}") << false << qint64(0) << false << u""_s << u"—"_s;
        QTest::newRow("no price list, offer applied") << QByteArray("{}") << true << qint64(0) << true << u""_s << u"—"_s;
        QTest::newRow("empty price list, offer applied") << prices("") << true << qint64(0) << true << u""_s << u"—"_s;
    }
    void fares()
    {
        QFETCH(QByteArray, trip);
        QFETCH(bool, offerApplied);
        QFETCH(qint64, offerDiscount);
        QFETCH(bool, badge);
        QFETCH(QString, oldFare);
        QFETCH(QString, fare);
        // The table writes 0 for "no discount given", which is turned into an empty optional here
        // because build() takes one.
        const auto card = TripCardModel::build(record(trip), offerApplied, u"en"_s,
                                               offerDiscount ? std::optional<qint64>(offerDiscount) : std::nullopt);
        QCOMPARE(card.offerShown, badge);
        QCOMPARE(card.oldFareText, oldFare);
        QCOMPARE(card.fareText, fare);
        // A missing JSON value must become a dash or an empty text, not the word "null" on the
        // card.
        QVERIFY(!card.fareText.contains(u"null"_s));
        QVERIFY(!card.oldFareText.contains(u"null"_s));
    }

    void stops_data()
    {
        QTest::addColumn<QByteArray>("trip");
        QTest::addColumn<int>("stops");
        // The first and last parts of "stoppage" are the ends of the route, so the stops are the
        // parts less two: two parts give 0, three give 1 and five give 3.
        QTest::newRow("two parts") << QByteArray("{'stoppage':'A, B'}") << 0;
        QTest::newRow("three parts") << QByteArray("{'stoppage':'A, B, C'}") << 1;
        QTest::newRow("five parts") << QByteArray("{'stoppage':'A,B,C,D,E'}") << 3;
        QTest::newRow("no stoppage") << QByteArray("{}") << 0;
        // The text alone would give 5 − 2 = 3, but the list has two entries and takes precedence.
        // Its entries are counted in full, with nothing taken off for the ends.
        QTest::newRow("list wins") << QByteArray("{'stoppage':'A,B,C,D,E','stoppage_stand':[{},{}]}") << 2;
        // An object in place of a list is accepted as well and counts by its members.
        QTest::newRow("object") << QByteArray("{'stoppage_stand':{'a':1,'b':2,'c':3}}") << 3;
        // Four parts would give 2 stops, yet the result is 0: once "stoppage_stand" is there the
        // text is not consulted, even if its value cannot be counted.
        QTest::newRow("text under stoppage_stand") << QByteArray("{'stoppage':'A,B,C,D','stoppage_stand':'x'}") << 0;
    }
    void stops()
    {
        QFETCH(QByteArray, trip);
        QFETCH(int, stops);
        const auto card = TripCardModel::build(record(trip), false, u"en"_s);
        QCOMPARE(card.stopCount, stops);
        // The singular is for exactly one, so none reads "0 Stops".
        QCOMPARE(card.stopsText, QString::number(stops) + (stops == 1 ? u" Stop"_s : u" Stops"_s));
    }

    // The "morning" flags really mean daytime: they are true from 6:00 AM up to 5:59 PM and false
    // from 6:00 PM up to 5:59 AM. The rows "midday is day", "past midnight is night" and "dawn"
    // sit on those limits.
    void times_data()
    {
        QTest::addColumn<QByteArray>("trip");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("departure");
        QTest::addColumn<bool>("departureMorning");
        QTest::addColumn<QString>("arrival");
        QTest::addColumn<bool>("arrivalMorning");
        const QByteArray plain = "{'start_time':'8:30 AM','end_time':'11:45 PM'}";
        QTest::newRow("English") << plain << u"en"_s << u"8:30 AM"_s << true << u"11:45 PM"_s << false;
        // Only the text changes with the language; the flags are the same as in the English row.
        QTest::newRow("Arabic digits and markers") << plain << u"ar"_s << u"٨:٣٠ ص"_s << true << u"١١:٤٥ م"_s << false;
        // The first pickup point's time replaces the start time and is tidied from "09:05 am" to
        // "9:05 AM". The drop point has no time of its own, and the arrival is the record's end
        // time.
        QTest::newRow("points win")
            << QByteArray("{'start_time':'8:30 AM','end_time':'11:45 AM','pickup_points':[{'time':'09:05 am'}],"
                          "'drop_points':[{'place':'x'}]}")
            << u"en"_s << u"9:05 AM"_s << true << u"11:45 AM"_s << true;
        // The trip ends where its record says, not at the first drop point.
        QTest::newRow("arrival is the trip's end, not its first drop")
            << QByteArray("{'start_time':'5:30 AM','end_time':'8:30 AM','journey_hour':'3',"
                          "'pickup_points':[{'time':'5:30 AM'},{'time':'6:10 AM'}],"
                          "'drop_points':[{'time':'7:50 AM'},{'time':'8:30 AM'}]}")
            << u"en"_s << u"5:30 AM"_s << false << u"8:30 AM"_s << true;
        // With no end time the last drop point counts, so the arrival is 8:10 and not 7:50. There
        // are no pickup points, so the departure falls back to the start time.
        QTest::newRow("no end time: the last drop point")
            << QByteArray("{'start_time':'5:30 AM','drop_points':[{'time':'7:50 AM'},{'time':'8:10 AM'}]}")
            << u"en"_s << u"5:30 AM"_s << false << u"8:10 AM"_s << true;
        QTest::newRow("midday is day") << QByteArray("{'start_time':'12:15 PM','end_time':'5:59 PM'}") << u"en"_s
                                       << u"12:15 PM"_s << true << u"5:59 PM"_s << true;
        QTest::newRow("past midnight is night") << QByteArray("{'start_time':'12:30 AM','end_time':'6:00 PM'}")
                                                << u"en"_s << u"12:30 AM"_s << false << u"6:00 PM"_s << false;
        QTest::newRow("dawn") << QByteArray("{'start_time':'5:59 AM','end_time':'6:00 AM'}") << u"en"_s
                              << u"5:59 AM"_s << false << u"6:00 AM"_s << true;
        // A missing time shows dashes and counts as not daytime, so the flag is false on both
        // sides.
        QTest::newRow("no times") << QByteArray("{}") << u"en"_s << u"--:--"_s << false << u"--:--"_s << false;
        // A text that is no clock time is shown as it came. The flag is true for the one that
        // contains "AM" and false for "late".
        QTest::newRow("unreadable, English") << QByteArray("{'start_time':'about 8 AM','end_time':'late'}")
                                             << u"en"_s << u"about 8 AM"_s << true << u"late"_s << false;
        // Even in an unreadable text the digits and the AM or PM marker are replaced where they
        // stand, while the other words stay: "8 PM-ish" becomes "٨ م-ish".
        QTest::newRow("unreadable, Arabic") << QByteArray("{'start_time':'about 8 AM','end_time':'8 PM-ish'}")
                                            << u"ar"_s << u"about ٨ ص"_s << true << u"٨ م-ish"_s << false;
    }
    void times()
    {
        QFETCH(QByteArray, trip);
        QFETCH(QString, language);
        QFETCH(QString, departure);
        QFETCH(bool, departureMorning);
        QFETCH(QString, arrival);
        QFETCH(bool, arrivalMorning);
        // The language is set globally as well as passed to build(), and this has to happen before
        // the card is built. init() clears it again for the next row.
        AppGlobals::setCurrentLanguageCode(language);
        const auto card = TripCardModel::build(record(trip), false, language);
        QCOMPARE(card.departure.text, departure);
        QCOMPARE(card.departure.morning, departureMorning);
        QCOMPARE(card.arrival.text, arrival);
        QCOMPARE(card.arrival.morning, arrivalMorning);
    }

    // A known type is recognised whatever its capitals, gets its Arabic name when the language is
    // Arabic, and selects a picture. Anything else keeps its own text and gets the ordinary bus.
    void busTypes_data()
    {
        QTest::addColumn<QByteArray>("trip");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("icon");
        QTest::newRow("hiace old") << QByteArray("{'trip_bus_types':'Hiace old design'}") << u"en"_s
                                   << u"Hiace old design"_s << u"qrc:/assets/bus/hiace.png"_s;
        // This type is recognised and translated, but its picture is still the ordinary bus,
        // unlike the old design's.
        QTest::newRow("hiace new, Arabic") << QByteArray("{'trip_bus_types':'hiace new design'}") << u"ar"_s
                                           << u"هايس الجديد"_s << u"qrc:/assets/bus/normal_bus.png"_s;
        QTest::newRow("coaster in capitals, Arabic") << QByteArray("{'trip_bus_types':'COASTER'}") << u"ar"_s
                                                     << u"كوستر"_s << u"qrc:/assets/bus/coaster.png"_s;
        QTest::newRow("double decker") << QByteArray("{'trip_bus_types':'Double decker bus'}") << u"ar"_s
                                       << u"حافلة طابقين"_s << u"qrc:/assets/bus/double_decker_bus.png"_s;
        // Only the name is translated. The seat count in brackets is carried over unchanged, in
        // Western digits even in Arabic.
        QTest::newRow("mini bus with seats") << QByteArray("{'trip_bus_types':'Mani bus (33)'}") << u"ar"_s
                                             << u"ميني باص (33)"_s << u"qrc:/assets/bus/mini_bus.png"_s;
        // The leading blank is not trimmed, so the type counts as unknown: the text is kept, blank
        // included, and the ordinary bus is shown.
        QTest::newRow("surrounding blank") << QByteArray("{'trip_bus_types':' Coaster'}") << u"ar"_s
                                           << u" Coaster"_s << u"qrc:/assets/bus/normal_bus.png"_s;
        QTest::newRow("mini bus as the service sends it") << QByteArray("{'trip_bus_types':'Mani bus'}") << u"ar"_s
                                                          << u"ميني باص"_s << u"qrc:/assets/bus/mini_bus.png"_s;
        QTest::newRow("unknown type kept") << QByteArray("{'trip_bus_types':'Sleeper coach'}") << u"ar"_s
                                           << u"Sleeper coach"_s << u"qrc:/assets/bus/normal_bus.png"_s;
        QTest::newRow("no type, English") << QByteArray("{}") << u"en"_s << u"Standard Bus"_s
                                          << u"qrc:/assets/bus/normal_bus.png"_s;
        // The default text is the same in both languages here, because init() left no service
        // texts to replace it.
        QTest::newRow("no type, Arabic") << QByteArray("{}") << u"ar"_s << u"Standard Bus"_s
                                         << u"qrc:/assets/bus/normal_bus.png"_s;
    }
    void busTypes()
    {
        QFETCH(QByteArray, trip);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        QFETCH(QString, icon);
        const auto card = TripCardModel::build(record(trip), false, language);
        QCOMPARE(card.busTypeText, shown);
        QCOMPARE(card.busIcon, icon);
        // QFile does not read "qrc:" addresses. Dropping those four characters and putting ":" in
        // front turns "qrc:/assets/bus/hiace.png" into ":/assets/bus/hiace.png". The pictures must
        // therefore be built into this test program.
        QVERIFY(QFile::exists(u":"_s + icon.mid(4)));
    }

    void operatorAndDetails_data()
    {
        QTest::addColumn<QByteArray>("trip");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("logo");
        QTest::addColumn<QString>("seats");
        QTest::addColumn<QString>("journey");
        QTest::addColumn<QString>("distance");
        QTest::addColumn<QString>("rating");
        QTest::addColumn<bool>("images");
        // Numbers arrive as texts here and are put into the card with their units. A logo that is
        // a full address is passed on unchanged.
        QTest::newRow("full record")
            << QByteArray("{'companyName':'Go Bus','company_logo':'https://x.example/go.png','total_seat':'40',"
                          "'available_seat':'12','journey_hour':'3','distance':'220','rating':'4.5',"
                          "'bus_images':['https://x.example/1.png']}")
            << u"Go Bus"_s << u"https://x.example/go.png"_s << u"40 Seats (12 Available)"_s << u"3h"_s
            << u"220 KM"_s << u"4.5"_s << true;
        // An empty logo is treated like a missing one and gives the default picture. Missing
        // counts and distance read as 0, whereas a missing journey time or rating shows dashes,
        // since 0 would look like a real value.
        QTest::newRow("bare record")
            << QByteArray("{'company_logo':''}") << u"Bus Operator"_s
            << u"http://127.0.0.1:8478/booking_service/public/image/websetting/default_operator_logo.png"_s
            << u"0 Seats (0 Available)"_s << u"--h"_s << u"0 KM"_s << u"--"_s << false;
    }
    void operatorAndDetails()
    {
        QFETCH(QByteArray, trip);
        QFETCH(QString, name);
        QFETCH(QString, logo);
        QFETCH(QString, seats);
        QFETCH(QString, journey);
        QFETCH(QString, distance);
        QFETCH(QString, rating);
        QFETCH(bool, images);
        const auto card = TripCardModel::build(record(trip), false, u"en"_s);
        QCOMPARE(card.operatorName, name);
        QCOMPARE(card.operatorLogo, logo);
        QCOMPARE(card.seatsText, seats);
        QCOMPARE(card.journeyText, journey);
        QCOMPARE(card.distanceText, distance);
        QCOMPARE(card.ratingText, rating);
        QCOMPARE(card.hasImages, images);
    }

    // The service's own texts take the place of the defaults.
    void textsFromTheService()
    {
        // This replaces the empty language object set by init(), and must come before build(),
        // which reads the texts while it makes the card.
        CtmStrings::setLanguageObject(LanguageModel::fromJson({{"key_currency_egp", "ج.م"}, {"key_stops", "محطات"}}));
        const auto card = TripCardModel::build(
            record(prices("{'seatClass':'Economy class','fare':'90','discountAmount':'0','FinalFare':'90'}")),
            false, u"ar"_s);
        // In Arabic the amount comes before the currency, unlike "EGP 200.00", and uses
        // Arabic-Indic digits with their own decimal separator.
        QCOMPARE(card.fareText, u"٩٠٫٠٠ ج.م"_s);
    }

    // Arabic writes a count with the noun's form the number asks for, in
    // its own digits, on the card's seats and stops alike.
    void arabicCounts_data()
    {
        QTest::addColumn<QByteArray>("trip");
        QTest::addColumn<QString>("seats");
        QTest::addColumn<QString>("stops");
        // For one the noun carries the number, so no digit is written. The available seats stand
        // in brackets as a plain count and keep their digit.
        QTest::newRow("one") << QByteArray("{'total_seat':'1','available_seat':'1','stoppage':'A,B,C'}")
                             << u"مقعد واحد (المتاح ١)"_s << u"محطة واحدة"_s;
        // Two has a dual form of its own, again without a digit. Four parts in "stoppage" give 4 −
        // 2 = 2 stops, so the same rule shows on both texts.
        QTest::newRow("two") << QByteArray("{'total_seat':'2','available_seat':'0','stoppage':'A,B,C,D'}")
                             << u"مقعدان (المتاح ٠)"_s << u"محطتان"_s;
        // Three to ten take the plural after the digits. The seats test the upper limit with 10,
        // and the stops the lower one with 5 − 2 = 3.
        QTest::newRow("three to ten") << QByteArray("{'total_seat':'10','available_seat':'3','stoppage':'A,B,C,D,E'}")
                                      << u"١٠ مقاعد (المتاح ٣)"_s << u"٣ محطات"_s;
        // From eleven the noun is singular again, and the word for seat gains an ending. Thirteen
        // parts give 13 − 2 = 11 stops, the lower limit of this range.
        QTest::newRow("eleven to ninety-nine")
            << QByteArray("{'total_seat':'14','available_seat':'12','stoppage':'A,B,C,D,E,F,G,H,I,J,K,L,M'}")
            << u"١٤ مقعدًا (المتاح ١٢)"_s << u"١١ محطة"_s;
        // Whole hundreds and zero share the bare singular: 100 seats, and 2 − 2 = 0 stops.
        QTest::newRow("a hundred and none") << QByteArray("{'total_seat':'100','available_seat':'40','stoppage':'A,B'}")
                                            << u"١٠٠ مقعد (المتاح ٤٠)"_s << u"٠ محطة"_s;
        // Above a hundred the last two digits decide: 103 leaves 3, so it takes the plural used
        // for three to ten. With no "stoppage" the card counts 0 stops.
        QTest::newRow("a hundred and three") << QByteArray("{'total_seat':'103','available_seat':'1'}")
                                             << u"١٠٣ مقاعد (المتاح ١)"_s << u"٠ محطة"_s;
    }
    void arabicCounts()
    {
        QFETCH(QByteArray, trip);
        QFETCH(QString, seats);
        QFETCH(QString, stops);
        // The language is handed to build() alone here, and that is enough for the counts to come
        // out in Arabic.
        const auto card = TripCardModel::build(record(trip), false, u"ar"_s);
        QCOMPARE(card.seatsText, seats);
        QCOMPARE(card.stopsText, stops);
    }
};

// The guiless main creates no GUI application, so these tests run without a display. The moc
// output is included below because the class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestTripCard)
#include "tst_trip_card.moc"
