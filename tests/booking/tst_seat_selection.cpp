// The seat map's rules without QML: which taps count, the per-booking limit
// and its cap on a return leg, each seat's fare, the running total, the seat
// images, and the seat page's start and hand-off to checkout.

#include "RequestRoadEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "common/FirstLegStore.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/PickupAndDropPageState.h"
#include "controllers/booking/SeatHoldTimer.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "local_store/DBHelper.h"
#include "platform/Clock.h"
#include "platform/ControllerRegistry.h"
#include "platform/DeploymentSettings.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "services/CardGatewayClient.h"

#include "common/AppGlobals.h"
#include "common/CtmStrings.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using State = PickupAndDropPageState;
using Outcome = State::SeatTap::Outcome;

// Lets an outcome be stored in a QVariant, as a test table column requires. It has to stand
// outside the unnamed namespace and before the first use.
Q_DECLARE_METATYPE(Outcome)

namespace {
// Builds a trip with the given fares. A null argument leaves its key out altogether, which is not
// the same as an empty price list; the tests cover both.
FindTicketListModel tripWith(const Json &adultFare, const Json &classPrices)
{
    Json trip = {{"id", "1"}, {"trip_id", "101"}, {"subtrip_id", "501"}, {"companyName", "Go Bus"}};
    if (!adultFare.is_null())
        trip["adult_fair"] = adultFare;
    if (!classPrices.is_null())
        trip["seatclass_price"] = classPrices;
    return FindTicketListModel::fromJson(trip);
}

Json prices()
{
    // Fares are texts, as in the trip record. Economy costs 100 here, unlike the adult fare of 250
    // in the tap table, so the price shows which source was used. Sleeper has a fare that cannot
    // be read.
    return Json::array({{{"seatClass", "Economy"}, {"fare", "100"}},
                        {{"seatClass", "Business"}, {"fare", "400"}},
                        {{"seatClass", "Sleeper"}, {"fare", "not a fare"}}});
}

// Gives S1 to Sn, and an empty list for 0. None of them equals seat 7, which most taps are made
// on.
QStringList seats(int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << u"S%1"_s.arg(i);
    return out;
}

// Turns a JSON cell into the kind of map that QML passes to the page state. The kind of each value
// is kept, because the rules tell them apart: 1 stays an integer, 1.0 a double and "1" a text. A
// null, a list or an object becomes an invalid QVariant.
QVariantMap cellMap(const Json &cell)
{
    QVariantMap map;
    for (auto it = cell.begin(); it != cell.end(); ++it) {
        const Json &v = it.value();
        QVariant value;
        if (v.is_boolean())
            value = v.get<bool>();
        else if (v.is_number_integer())
            value = QVariant::fromValue(v.get<qint64>());
        else if (v.is_number_float())
            value = v.get<double>();
        else if (v.is_string())
            value = QString::fromStdString(v.get<std::string>());
        map.insert(QString::fromStdString(it.key()), value);
    }
    return map;
}

// The surroundings of a seat page: the test service, a clock under the test's control, the shared
// controllers and one page on the navigator. Tests create it before the page state, so that the
// state is destroyed first.
struct PageFixture
{
    ServiceTestEnvironment env;
    // Only observed. The platform owns the clock once the constructor has handed it over.
    ManualClock *clock = nullptr;
    std::shared_ptr<BookingController> booking;
    std::shared_ptr<FindTicketController> form;

    PageFixture()
    {
        auto manual = std::make_unique<ManualClock>(QDateTime::currentDateTime());
        // The pointer is taken before the move, which leaves the unique_ptr empty.
        clock = manual.get();
        Platform::setClock(std::move(manual));
        auto &registry = ControllerRegistry::instance();
        // Registered before a page opens, so that the page and the test work on the same booking
        // and form objects.
        booking = registry.put(std::make_shared<BookingController>());
        form = registry.put(std::make_shared<FindTicketController>());
        // The tests that store a first leg build their search key from this same form.
        form->setFromLocation(u"1"_s, u"Cairo"_s);
        form->setToLocation(u"2"_s, u"Alexandria"_s);
        Navigator::instance().push(RouteSpec{QUrl(u"qrc:/qml/platform/PlaceholderScreen.qml"_s), {}});
    }

    // Opens the page state and returns once the stored first leg has been read, so callers can
    // look at the seat count straight away. The spy is attached after the opening and still counts
    // one signal, so the reading has to finish later, through the event loop.
    std::shared_ptr<State> open(const Json &trip)
    {
        auto state = State::open(std::make_shared<FindTicketListModel>(FindTicketListModel::fromJson(trip)),
                                 u"501"_s, u"2026-12-20"_s);
        QSignalSpy read(state.get(), &State::firstLegRead);
        // QTRY_COMPARE leaves its function with a plain return, which would not compile in one
        // that returns a value. The lambda gives it a void function to leave.
        [&] { QTRY_COMPARE(read.count(), 1); }();
        return state;
    }
};

// The app language for one test, put back after it.
struct LanguageScope
{
    // Filled in before the constructor's body changes the language, so it holds the old code.
    QString previous = AppGlobals::currentLanguageCode();
    explicit LanguageScope(const QString &language) { AppGlobals::setCurrentLanguageCode(language); }
    ~LanguageScope() { AppGlobals::setCurrentLanguageCode(previous); }
};

Json sampleTrip()
{
    // The only class price is 200 for Business. A seat without a class, or in Economy, costs the
    // adult fare of 150; the totals in the page tests are sums of these two.
    return {{"id", "1"},
            {"trip_id", "101"},
            {"subtrip_id", "501"},
            {"vehicle_id", "41"},
            {"companyName", "Go Bus"},
            {"adult_fair", "150"},
            {"seatclass_price", Json::array({{{"seatClass", "Business"}, {"fare", "200"}}})}};
}
} // namespace

// The first tests call the static rules directly with tables of cells and need no page. The later
// ones open a page through PageFixture and follow a tap into the booking controller, the messages,
// the service and the navigator.
class TestSeatSelection : public QObject
{
    Q_OBJECT

private slots:
    // One tap on a seat: its outcome and, when added, its fare.
    void seatTap_data()
    {
        // Cells and fares travel as JSON text, which lets a row tell a number from a text and a
        // missing value from an empty one.
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QByteArray>("adultFare"); // JSON
        QTest::addColumn<QByteArray>("classPrices"); // JSON
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<double>("price");

        const QByteArray p = QByteArray::fromStdString(prices().dump());
        const QByteArray adult = "\"250\"";
        // A row that gives no fare or list gets the adult fare of 250 and the list from prices().
        // That default applies to a null byte array only: the text "null" is a value of its own,
        // is parsed to JSON null and makes tripWith leave the key out.
        const auto row = [&](const char *tag, const char *cell, QStringList selected, Outcome outcome, double price,
                             int limit = 6, QByteArray fare = {}, QByteArray list = {}) {
            QTest::newRow(tag) << QByteArray(cell) << selected << limit << (fare.isNull() ? adult : fare)
                               << (list.isNull() ? p : list) << outcome << price;
        };
        // Which seats can be taken.
        row("free, no class", R"({"seatNumber":"7"})", {}, Outcome::Added, 250);
        row("booked", R"({"seatNumber":"7","isBooked":1})", {}, Outcome::Ignored, 0);
        row("held", R"({"seatNumber":"7","isHold":1})", {}, Outcome::Ignored, 0);
        row("blocked", R"({"seatNumber":"7","isBlocked":1})", {}, Outcome::Ignored, 0);
        // The flag is compared as a number, so 1.0 blocks the seat just as 1 does.
        row("booked as 1.0", R"({"seatNumber":"7","isBooked":1.0})", {}, Outcome::Ignored, 0);
        // A text is not taken for the flag, whatever it says.
        row("booked as the text 1 is free", R"({"seatNumber":"7","isBooked":"1"})", {}, Outcome::Added, 250);
        row("booked 0 is free", R"({"seatNumber":"7","isBooked":0,"isHold":0,"isBlocked":0})", {}, Outcome::Added,
            250);
        row("reserved", R"({"seatNumber":"7","isReserved":true})", {}, Outcome::Reserved, 0);
        // Booked is looked at before reserved, so the tap is ignored and not answered as reserved.
        row("reserved and booked", R"({"seatNumber":"7","isReserved":true,"isBooked":1})", {}, Outcome::Ignored, 0);
        row("reserved as text is free", R"({"seatNumber":"7","isReserved":"true"})", {}, Outcome::Added, 250);
        // A seat that was selected and then became booked is not dropped by a tap. The flags are
        // checked before the selection.
        row("booked seat already selected stays", R"({"seatNumber":"S1","isBooked":1})", seats(1), Outcome::Ignored,
            0);
        // The limit.
        row("sixth of six", R"({"seatNumber":"7"})", seats(5), Outcome::Added, 250);
        row("seventh of six", R"({"seatNumber":"7"})", seats(6), Outcome::LimitReached, 0);
        // With six of six selected, a tap on one of them still removes it: the selection is
        // checked before the limit.
        row("one of six dropped", R"({"seatNumber":"S3"})", seats(6), Outcome::Removed, 0);
        row("third on a return leg of two", R"({"seatNumber":"7"})", seats(2), Outcome::LimitReached, 0, 2);
        // Fares by class.
        row("Economy is the adult fare", R"({"seatNumber":"7","seatClassName":"Economy"})", {}, Outcome::Added, 250);
        // Only the exact text Economy skips the price list. In lower case it is looked up like
        // other classes, matches the Economy entry regardless of case and costs 100, not 250.
        row("economy in lower case is a class", R"({"seatNumber":"7","seatClassName":"economy"})", {},
            Outcome::Added, 100);
        row("class in other case", R"({"seatNumber":"7","seatClassName":"BUSINESS"})", {}, Outcome::Added, 400);
        // Blanks around the name and its case do not matter for the lookup.
        row("class with blanks", R"({"seatNumber":"7","seatClassName":"  Business "})", {}, Outcome::Added, 400);
        row("class without a price", R"({"seatNumber":"7","seatClassName":"VIP"})", {}, Outcome::Added, 250);
        // The entry is found but its fare is no number, so the adult fare of 250 is used, as for a
        // class that is not listed.
        row("class with an unreadable price", R"({"seatNumber":"7","seatClassName":"Sleeper"})", {},
            Outcome::Added, 250);
        // An empty list here and a missing list in the next row both fall back to the adult fare.
        row("class, trip lists no prices", R"({"seatNumber":"7","seatClassName":"Business"})", {}, Outcome::Added,
            250, 6, adult, "[]");
        row("class, trip has no price list", R"({"seatNumber":"7","seatClassName":"Business"})", {},
            Outcome::Added, 250, 6, adult, "null");
        row("decimal fare", R"({"seatNumber":"7"})", {}, Outcome::Added, 180.5, 6, "\"180.50\"");
        // No fare at all: never added at an unknown price.
        row("no adult fare", R"({"seatNumber":"7"})", {}, Outcome::NoFare, 0, 6, "null");
        row("adult fare not a number", R"({"seatNumber":"7"})", {}, Outcome::NoFare, 0, 6, "\"n/a\"");
        // VIP is not in the list and there is no adult fare to fall back on, so nothing is left to
        // charge.
        row("unpriced class, no adult fare", R"({"seatNumber":"7","seatClassName":"VIP"})", {}, Outcome::NoFare, 0,
            6, "null");
        // The class price is enough by itself: Business costs 400 although the trip has no adult
        // fare.
        row("priced class without an adult fare", R"({"seatNumber":"7","seatClassName":"Business"})", {},
            Outcome::Added, 400, 6, "null");
        // A fare below zero counts as no fare.
        row("negative fare", R"({"seatNumber":"7"})", {}, Outcome::NoFare, 0, 6, "\"-5\"");
    }
    void seatTap()
    {
        QFETCH(QByteArray, cell);
        QFETCH(QStringList, selected);
        QFETCH(int, limit);
        QFETCH(QByteArray, adultFare);
        QFETCH(QByteArray, classPrices);
        QFETCH(Outcome, outcome);
        QFETCH(double, price);

        const Json seat = Json::parse(cell.toStdString());
        const auto trip = tripWith(Json::parse(adultFare.toStdString()), Json::parse(classPrices.toStdString()));
        const QString number = QString::fromStdString(seat["seatNumber"].get<std::string>());
        // The seat number is passed beside the cell and is what the selection is searched for. The
        // call decides only; it changes no selection.
        const auto tap = State::decideSeatTap(seat, number, selected, limit, trip);
        QCOMPARE(tap.outcome, outcome);
        // The limit comes back with every outcome, not just with a refusal.
        QCOMPARE(tap.limit, limit);
        // In the other rows the 0 is a filler and is not compared.
        if (outcome == Outcome::Added)
            QCOMPARE(tap.price, price);
    }

    void limit_data()
    {
        QTest::addColumn<int>("settings");
        QTest::addColumn<bool>("returnTrip");
        QTest::addColumn<int>("firstLeg"); // -1: none
        QTest::addColumn<int>("limit");
        // The limit from the settings holds unless a return trip has a first leg with fewer seats:
        // 6 and 2 give 2, while 6 and 8 stay at 6.
        QTest::newRow("one way") << 6 << false << -1 << 6;
        QTest::newRow("return leg of two") << 6 << true << 2 << 2;
        QTest::newRow("return leg of eight") << 6 << true << 8 << 6;
        // A first leg count has no effect when the trip is not a return trip.
        QTest::newRow("first leg count, one way") << 6 << false << 2 << 6;
        QTest::newRow("return trip, no first leg") << 6 << true << -1 << 6;
        // A count of zero does not cap. Taken literally, it would leave no seat to choose on the
        // way back.
        QTest::newRow("return trip, first leg of zero") << 6 << true << 0 << 6;
    }
    void limit()
    {
        QFETCH(int, settings);
        QFETCH(bool, returnTrip);
        QFETCH(int, firstLeg);
        QFETCH(int, limit);
        // The -1 of the table becomes an empty optional here, the rule's own form of "no first
        // leg".
        QCOMPARE(State::seatLimitFor(settings, returnTrip, firstLeg < 0 ? std::nullopt : std::optional<int>(firstLeg)),
                 limit);
    }

    void seatImages_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("number");
        // The cell's kind decides first, then its state, then its class. The last column says
        // whether the seat number is shown on the image.
        QTest::newRow("steering") << QByteArray(R"({"isSteering":true})") << false
                                  << u"assets/images/driverstaring.png"_s << true;
        QTest::newRow("door") << QByteArray(R"({"isDoor":true})") << false << u"assets/seats/entry_door.png"_s << true;
        QTest::newRow("wc") << QByteArray(R"({"wc":true})") << false << u"assets/seats/icon_wc.png"_s << true;
        QTest::newRow("economy") << QByteArray(R"({"seatClassName":"Economy"})") << false
                                 << u"assets/seats/economy_class.png"_s << true;
        QTest::newRow("economy selected") << QByteArray(R"({"seatClassName":"Economy"})") << true
                                          << u"assets/seats/seat_under_process.png"_s << true;
        // A seat without a class takes the same selected image as an Economy seat.
        QTest::newRow("no class selected") << QByteArray(R"({})") << true << u"assets/seats/seat_under_process.png"_s
                                           << true;
        QTest::newRow("premium") << QByteArray(R"({"seatClassName":"Business"})") << false
                                 << u"assets/seats/platinum_class.png"_s << true;
        QTest::newRow("premium selected") << QByteArray(R"({"seatClassName":"Business"})") << true
                                          << u"assets/seats/under_process_premium_seat.png"_s << true;
        // The image rule compares the class exactly, so lower case economy is drawn like the other
        // classes.
        QTest::newRow("lower-case economy") << QByteArray(R"({"seatClassName":"economy"})") << false
                                            << u"assets/seats/platinum_class.png"_s << true;
        // Reserved goes before the class: the Business image is not used.
        QTest::newRow("reserved") << QByteArray(R"({"isReserved":true,"seatClassName":"Business"})") << false
                                  << u"assets/seats/seat_reserved.png"_s << true;
        // Booked goes before reserved, in the same order as for a tap.
        QTest::newRow("reserved and booked") << QByteArray(R"({"isReserved":true,"isBooked":1})") << false
                                             << u"assets/seats/seat_booked.png"_s << true;
        QTest::newRow("booked") << QByteArray(R"({"isBooked":1,"seatClassName":"Business"})") << false
                                << u"assets/seats/seat_booked.png"_s << true;
        QTest::newRow("held") << QByteArray(R"({"isHold":1})") << false << u"assets/seats/seat_booked.png"_s << true;
        QTest::newRow("blocked") << QByteArray(R"({"isBlocked":1})") << false << u"assets/seats/seat_booked.png"_s
                                 << true;
        // Booked and held together hide the number. Either one alone shows it, and so do all three
        // flags together in the next row.
        QTest::newRow("booked and held") << QByteArray(R"({"isBooked":1,"isHold":1})") << false
                                         << u"assets/seats/seat_booked.png"_s << false;
        QTest::newRow("booked, held, blocked") << QByteArray(R"({"isBooked":1,"isHold":1,"isBlocked":1})") << false
                                               << u"assets/seats/seat_booked.png"_s << true;
    }
    void seatImages()
    {
        QFETCH(QByteArray, cell);
        QFETCH(bool, selected);
        QFETCH(QString, image);
        QFETCH(bool, number);
        const Json seat = Json::parse(cell.toStdString());
        // Selection is no part of the cell, so it is passed in separately. The number rule looks
        // at the cell alone.
        QCOMPARE(State::seatImageOf(seat, selected), image);
        QCOMPARE(State::showsSeatNumberOf(seat), number);
    }

    // What a screen reader says of a seat: number, state and class, in the
    // app language; a class the app does not know is said as the service wrote it.
    void seatNames_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("name");
        QTest::newRow("free sleeper") << u"en"_s << QByteArray(R"({"seatClassName":"Sleeper"})") << false
                                      << u"Seat 7, free, Sleeper"_s;
        // A selected seat is announced as the passenger's own choice instead of as free.
        QTest::newRow("selected") << u"en"_s << QByteArray(R"({"seatClassName":"Economy"})") << true
                                  << u"Seat 7, selected by you, Economy"_s;
        // Without a class the name ends after the state, with no trailing comma.
        QTest::newRow("booked, no class") << u"en"_s << QByteArray(R"({"isBooked":1})") << false
                                          << u"Seat 7, booked"_s;
        QTest::newRow("held by another") << u"en"_s << QByteArray(R"({"isHold":1,"seatClassName":"VIP"})") << false
                                         << u"Seat 7, held for another passenger, VIP"_s;
        // Blocked is spoken before booked when both are set, although the two share one image.
        QTest::newRow("blocked over booked") << u"en"_s << QByteArray(R"({"isBooked":1,"isBlocked":1})") << false
                                             << u"Seat 7, unavailable"_s;
        QTest::newRow("reserved") << u"en"_s << QByteArray(R"({"isReserved":true})") << false
                                  << u"Seat 7, reserved"_s;
        // The spoken state treats a text flag as the tap rule does: the seat is free.
        QTest::newRow("text one is not booked") << u"en"_s << QByteArray(R"({"isBooked":"1"})") << false
                                                << u"Seat 7, free"_s;
        // In Arabic the digits change too: seat 7 is spoken with the Arabic-Indic digit.
        QTest::newRow("Arabic free sleeper") << u"ar"_s << QByteArray(R"({"seatClassName":"Sleeper"})") << false
                                             << u"المقعد ٧، متاح، مقعد نوم"_s;
        // The class is recognised in spite of its blanks and lower case, and is then translated.
        QTest::newRow("Arabic selected business") << u"ar"_s << QByteArray(R"({"seatClassName":" business "})")
                                                  << true << u"المقعد ٧، اخترته، درجة الأعمال"_s;
        QTest::newRow("Arabic booked") << u"ar"_s << QByteArray(R"({"isBooked":1,"seatClassName":"Economy"})")
                                       << false << u"المقعد ٧، محجوز، اقتصادية"_s;
        QTest::newRow("Arabic, the service's own class") << u"ar"_s << QByteArray(R"({"seatClassName":"Panorama"})")
                                                         << false << u"المقعد ٧، متاح، Panorama"_s;
    }
    void seatNames()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, cell);
        QFETCH(bool, selected);
        QFETCH(QString, name);
        // Put back by the destructor, also when the comparison fails and leaves the function
        // early.
        const LanguageScope scope(language);
        QCOMPARE(State::seatSpokenName(Json::parse(cell.toStdString()), u"7"_s, selected), name);
    }

    void assetsAndHandOffRecord()
    {
        // This lookup wants the two words "economy class" in either case. The single word Economy,
        // which seatImageOf draws as economy, gets the platinum image here.
        QCOMPARE(State::getAssetsPath(u"Economy Class"_s), u"assets/seats/economy_class.png"_s);
        QCOMPARE(State::getAssetsPath(u"economy class"_s), u"assets/seats/economy_class.png"_s);
        QCOMPARE(State::getAssetsPath(u"Economy"_s), u"assets/seats/platinum_class.png"_s);

        const auto withVehicle = FindTicketListModel::fromJson(sampleTrip());
        const QVariantMap data = State::seatBookingData({u"B2"_s, u"B3"_s}, 300.0, withVehicle);
        // A QVariantMap keeps its keys sorted, so the expected list is in alphabetical order.
        QCOMPARE(data.keys(), (QStringList{u"aseat"_s, u"cseat"_s, u"partialpay"_s, u"seatnumbers"_s, u"spseat"_s,
                                           u"totalprice"_s, u"totalseat"_s, u"vehicle_id"_s}));
        // Counts and sums are handed over as text, the price with two decimals: 300.0 becomes
        // "300.00" and 450.5 becomes "450.50".
        QCOMPARE(data[u"totalseat"_s], QVariant(u"2"_s));
        QCOMPARE(data[u"totalprice"_s], QVariant(u"300.00"_s));
        QCOMPARE(data[u"partialpay"_s], QVariant(u"0"_s));
        QCOMPARE(data[u"aseat"_s], QVariant(u""_s));
        QCOMPARE(data[u"seatnumbers"_s].toStringList(), (QStringList{u"B2"_s, u"B3"_s}));
        QCOMPARE(data[u"vehicle_id"_s], QVariant(u"41"_s));
        const auto without = tripWith("100", nullptr);
        // A trip without a vehicle hands over the word null as text, not an empty or missing
        // value.
        QCOMPARE(State::seatBookingData({}, 450.5, without)[u"vehicle_id"_s], QVariant(u"null"_s));
        QCOMPARE(State::seatBookingData({}, 450.5, without)[u"totalprice"_s], QVariant(u"450.50"_s));
    }

    // Taps through the page state: the selection and the total in the shared
    // booking controller, and what the passenger is told.
    void selectingKeepsTheTotal()
    {
        PageFixture f;
        const auto state = f.open(sampleTrip());
        const Json economy = {{"seatNumber", "1"}, {"seatClassName", "Economy"}};
        const Json business = {{"seatNumber", "3"}, {"seatClassName", "Business"}};
        // The cell goes through cellMap, so the page state gets the same kinds of values as from
        // QML.
        state->_handleSeatSelection(cellMap(economy), u"1"_s);
        state->_handleSeatSelection(cellMap({{"seatNumber", "2"}}), u"2"_s);
        state->_handleSeatSelection(cellMap(business), u"3"_s);
        QCOMPARE(f.booking->selectedSeats(), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        // Economy and the seat without a class cost 150 each and Business 200, together 500.
        QCOMPARE(f.booking->totalPrice(), 500.0);
        QCOMPARE(state->totalText(), u"EGP 500.00"_s);
        QVERIFY(state->bookingBarVisible());
        // The same tap again takes the seat out, and its own price of 200 leaves the total: 500
        // becomes 300.
        state->_handleSeatSelection(cellMap(business), u"3"_s);
        QCOMPARE(f.booking->selectedSeats(), (QStringList{u"1"_s, u"2"_s}));
        QCOMPARE(f.booking->totalPrice(), 300.0);
        // Booked seats and the QML map's integer kinds.
        state->_handleSeatSelection(cellMap({{"seatNumber", "4"}, {"isBooked", 1}}), u"4"_s);
        // A text flag counts as free on this road too, so seat 5 is added while seat 4, booked
        // with the number 1, is not.
        state->_handleSeatSelection(cellMap({{"seatNumber", "5"}, {"isBooked", "1"}}), u"5"_s);
        QCOMPARE(f.booking->selectedSeats(), (QStringList{u"1"_s, u"2"_s, u"5"_s}));
        state->_handleSeatSelection(cellMap(economy), u"1"_s);
        state->_handleSeatSelection(cellMap({{"seatNumber", "2"}}), u"2"_s);
        state->_handleSeatSelection(cellMap({{"seatNumber", "5"}, {"isBooked", "1"}}), u"5"_s);
        QVERIFY(f.booking->selectedSeats().isEmpty());
        // The prices taken off are the ones that were added, so an empty selection comes to
        // exactly zero and the booking bar goes away.
        QCOMPARE(f.booking->totalPrice(), 0.0);
        QVERIFY(!state->bookingBarVisible());
    }

    // A refused tap changes nothing and says why: the return leg's cap names
    // the first leg's seat count; a seat without a fare is never added.
    void refusedTapsSayWhy_data()
    {
        // Each reason is tried in both languages. For a limit of two the Arabic sentence uses the
        // dual form of the word instead of a digit.
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("returnLegOfTwo");
        QTest::addColumn<bool>("priced");
        QTest::addColumn<QString>("message");
        QTest::newRow("return leg of two") << u"en"_s << true << true
                                           << u"Sorry, you can not book more than 2 seats at a time"_s;
        QTest::newRow("no fare") << u"en"_s << false << false
                                 << u"This seat has no fare yet. Please choose another seat."_s;
        QTest::newRow("return leg of two, Arabic") << u"ar"_s << true << true
                                                   << u"عذراً، لا يمكنك حجز أكثر من مقعدين في المرة الواحدة"_s;
        QTest::newRow("no fare, Arabic") << u"ar"_s << false << false
                                         << u"لا يوجد سعر لهذا المقعد بعد. يرجى اختيار مقعد آخر."_s;
    }
    void refusedTapsSayWhy()
    {
        QFETCH(QString, language);
        QFETCH(bool, returnLegOfTwo);
        QFETCH(bool, priced);
        QFETCH(QString, message);
        PageFixture f;
        // The page reads the first leg while it opens, so the record has to be stored before.
        // Saving finishes later and reports through the callback, hence the wait. The two seats A1
        // and A2 make a limit of two.
        if (returnLegOfTwo) {
            f.form->setReturnDate(QDateTime::currentDateTime().addDays(3));
            bool saved = false;
            FirstLegStore::save(Json{{"seatnumbers", "A1,A2"}}, f.clock->now().addSecs(300),
                                FirstLegStore::searchKeyOf(*f.form), [&saved](const QString &) { saved = true; });
            QTRY_VERIFY(saved);
        }
        Json trip = sampleTrip();
        // Without the adult fare a seat that names no class has no price at all.
        if (!priced)
            trip.erase("adult_fair");
        const auto state = f.open(trip);
        // Tried repeatedly, as the limit may settle only after the first leg has been read.
        QTRY_COMPARE(state->seatLimit(), returnLegOfTwo ? 2 : 6);
        // Fills the return leg up to its limit, so that seat 9 is one too many. In the other case
        // nothing is selected, and the missing fare is the only reason to refuse.
        if (returnLegOfTwo) {
            state->_handleSeatSelection(cellMap({{"seatNumber", "1"}}), u"1"_s);
            state->_handleSeatSelection(cellMap({{"seatNumber", "2"}}), u"2"_s);
        }
        // Taken before the refused tap, which must leave both the selection and the total as they
        // are.
        const QStringList before = f.booking->selectedSeats();
        const double total = f.booking->totalPrice();
        // Messages from opening the page must not be mistaken for the answer to the tap.
        MessageHost::instance().clearHistory();
        // Set once the page has started: the settings it loads apply their own language.
        const LanguageScope scope(language);
        state->_handleSeatSelection(cellMap({{"seatNumber", "9"}}), u"9"_s);
        QCOMPARE(f.booking->selectedSeats(), before);
        QCOMPARE(f.booking->totalPrice(), total);
        QTRY_VERIFY(!MessageHost::instance().snackBarHistory().isEmpty());
        QCOMPARE(MessageHost::instance().snackBarHistory().last().title, CtmStrings::fieldAlert());
        QCOMPARE(MessageHost::instance().snackBarHistory().last().message, message);
    }

    void limitMessageNamesTheLimit()
    {
        PageFixture f;
        const auto state = f.open(sampleTrip());
        QCOMPARE(state->seatLimit(), 6);
        // Cells without a class, so each seat adds the adult fare of 150.
        for (int i = 1; i <= 6; ++i)
            state->_handleSeatSelection(cellMap({{"seatNumber", std::to_string(i)}}), QString::number(i));
        QCOMPARE(f.booking->selectedSeatCount(), 6);
        MessageHost::instance().clearHistory();
        state->_handleSeatSelection(cellMap({{"seatNumber", "7"}}), u"7"_s);
        QCOMPARE(f.booking->selectedSeatCount(), 6);
        // Six times 150; the refused seventh seat has added nothing.
        QCOMPARE(f.booking->totalPrice(), 900.0);
        QTRY_VERIFY(!MessageHost::instance().snackBarHistory().isEmpty());
        QCOMPARE(MessageHost::instance().snackBarHistory().last().message,
                 u"Sorry, you can not book more than 6 seats at a time"_s);
    }

    // The stored first leg caps a return leg at its seat count.
    void firstLegSeatCount_data()
    {
        // Three cases look alike but differ: an empty byte array stores no first leg, the text
        // null stores a record without seat numbers, and a pair of quotes stores one whose seat
        // numbers are an empty text.
        QTest::addColumn<QByteArray>("seatNumbers"); // JSON value, empty: no first leg stored
        QTest::addColumn<int>("count");              // -1: unset
        QTest::addColumn<int>("limit");
        // The text is split at the commas, trimmed, and its empty part dropped, which leaves A1,
        // A2 and B3.
        QTest::newRow("three with blanks and an empty part") << QByteArray(R"(" A1 , ,A2,  B3 ")") << 3 << 3;
        // The count is kept as it is, at eight; only the limit is held at the six of the settings.
        QTest::newRow("eight") << QByteArray(R"("1,2,3,4,5,6,7,8")") << 8 << 6;
        // No seat numbers means that the count is unset, not zero, so there is no cap.
        QTest::newRow("empty") << QByteArray(R"("")") << -1 << 6;
        QTest::newRow("absent") << QByteArray("null") << -1 << 6;
        QTest::newRow("nothing stored") << QByteArray() << -1 << 6;
    }
    void firstLegSeatCount()
    {
        QFETCH(QByteArray, seatNumbers);
        QFETCH(int, count);
        QFETCH(int, limit);
        PageFixture f;
        // A return date makes the search a return trip. Without it the first leg would not limit
        // anything.
        f.form->setReturnDate(QDateTime::currentDateTime().addDays(3));
        if (!seatNumbers.isEmpty()) {
            Json record = {{"trip_id", 101}};
            const Json value = Json::parse(seatNumbers.toStdString());
            // A JSON null leaves the key out of the record; an empty text is stored as it is.
            if (!value.is_null())
                record["seatnumbers"] = value;
            bool saved = false;
            FirstLegStore::save(record, f.clock->now().addSecs(300), FirstLegStore::searchKeyOf(*f.form),
                                [&saved](const QString &) { saved = true; });
            QTRY_VERIFY(saved);
        }
        const auto state = f.open(sampleTrip());
        QCOMPARE(state->firstLegSeatCount().value_or(-1), count);
        // Most rows expect 6, which a one-way trip would give as well. Waiting until checkout
        // knows of the return trip makes sure that the limit is read under the return rule.
        QTRY_VERIFY(ControllerRegistry::instance().find<CheckOutController>()->isReturnTrip());
        QCOMPARE(state->seatLimit(), limit);
    }

    void pageStartsWithNoSeatAndTheTripsStands()
    {
        PageFixture f;
        // Seats and a total left by an earlier visit, which the new page has to clear.
        f.booking->setSelectedSeats({u"A1"_s, u"A2"_s});
        f.booking->setTotalPrice(300.0);
        Json trip = sampleTrip();
        // The trip brings one boarding point of its own and no dropping points, so one list is
        // filled from the record and the other has to be fetched.
        trip["pickup_points"] = Json::array({{{"id", "p1"}, {"stand_id", "11"}, {"time", "8:30 AM"}, {"place", "Ramses"}}});
        const auto state = f.open(trip);
        QTRY_VERIFY(f.booking->selectedSeats().isEmpty());
        QCOMPARE(f.booking->totalPrice(), 0.0);
        const auto checkout = ControllerRegistry::instance().find<CheckOutController>();
        QCOMPARE(checkout->tripId(), u"101"_s);
        QVERIFY(checkout->onCheckoutRoad());
        // The checkout road is tied to this page by its entry id.
        QCOMPARE(checkout->checkoutRoadEntryId(), state->entryId());
        QCOMPARE(int(f.booking->boardingPoints().size()), 1);
        // No dropping points of its own: the service is asked for them.
        QTRY_COMPARE(f.env.service().requestsTo(u"triplist/droppings/501"_s, u"GET"_s).size(), 1);
        // Checked after the droppings request has arrived, so the page has had its chance to ask
        // for boardings too.
        QVERIFY(f.env.service().requestsTo(u"triplist/boardings/501"_s).isEmpty());
    }

    void gatewayClientFromTheDeployment()
    {
        PageFixture f;
        // Set before the page opens, because the page sets up its gateway client from these values
        // while opening.
        auto &settings = DeploymentSettings::instance();
        settings.set(u"gateway_public_key"_s, u"11111111-2222-3333-4444-555555555555"_s);
        settings.set(u"gateway_api_password"_s, u"66666666-7777-8888-9999-000000000000"_s);
        const auto state = f.open(sampleTrip());
        QVERIFY(state->gatewayClient()->isInitialized());
        QVERIFY(state->gatewayClient()->hasCredentials());
        QCOMPARE(state->gatewayClient()->baseUrl(), QUrl(settings.value(u"gateway_merchant_api_url"_s)));
        // A second initialisation changes nothing.
        state->gatewayClient()->initialize({QUrl(u"https://other.example/"_s), u"x"_s, u"y"_s});
        // The address from the first initialisation is still in force.
        QCOMPARE(state->gatewayClient()->baseUrl(), QUrl(settings.value(u"gateway_merchant_api_url"_s)));
        // Takes the two values away again before the second page opens, which therefore gets a
        // client without credentials.
        settings.reset();
        // Shipped empty: initialised, but it cannot pay.
        const auto plain = f.open(sampleTrip());
        QVERIFY(plain->gatewayClient()->isInitialized());
        QVERIFY(!plain->gatewayClient()->hasCredentials());
        // Neither value may appear in the log; the beginning of each is enough to find it.
        for (const QString &line : f.env.log())
            QVERIFY2(!line.contains(u"11111111-2222"_s) && !line.contains(u"66666666-7777"_s), qPrintable(line));
    }

    void proceeding()
    {
        PageFixture f;
        const auto state = f.open(sampleTrip());
        auto &navigator = Navigator::instance();
        // Depths are compared with this starting point, as the fixture has already put a page on
        // the navigator.
        const int depth = navigator.depth();
        MessageHost::instance().clearHistory();
        // With no seat selected the call stops with a message and pushes no page.
        state->openAddMembersAndAddressDetails();
        QCOMPARE(navigator.depth(), depth);
        QTRY_VERIFY(!MessageHost::instance().snackBarHistory().isEmpty());
        QCOMPARE(MessageHost::instance().snackBarHistory().last().title, u"Alert"_s);
        QCOMPARE(MessageHost::instance().snackBarHistory().last().message, u"Please select at least one seat"_s);

        // Two seats without a class at 150 each, which gives the 300.00 expected in the record for
        // checkout.
        state->_handleSeatSelection(cellMap({{"seatNumber", "B2"}}), u"B2"_s);
        state->_handleSeatSelection(cellMap({{"seatNumber", "B3"}}), u"B3"_s);
        // A value from elsewhere, so that the check for 501 further down shows that the hand-off
        // wrote it.
        f.booking->setStandSubtripId(u"other"_s);
        // Attached before the first request, so a hand-off after the refusal would be counted as
        // well.
        QSignalSpy handedOff(state.get(), &State::handedOff);

        // The service is asked to hold the seats first: refused, the page stays
        // and says which seat went.
        const QString check = u"tickets/checkseats/client"_s;
        // The refusal answers one request only; the second attempt gets the reply scripted after
        // it.
        f.env.service().script(u"POST"_s, check,
                               ScriptedReply::json(409, {{"status", "error"}, {"response", 409},
                                                         {"message", "Seat B3 is no longer available."}})
                                   .withTimes(1));
        state->openAddMembersAndAddressDetails();
        QTRY_COMPARE(f.env.service().requestsTo(check, u"POST"_s).size(), 1);
        // The history already holds the message about selecting a seat, so last() is valid while
        // the answer is on its way.
        QTRY_VERIFY(MessageHost::instance().snackBarHistory().last().message.contains(u"B3"_s));
        QCOMPARE(navigator.depth(), depth);
        // A refused hold must neither move on nor report a hand-off.
        QCOMPARE(handedOff.count(), 0);

        // Held: on to checkout.
        f.env.service().script(u"POST"_s, check,
                               ScriptedReply::json(200, {{"status", "success"}, {"response", 200},
                                                         {"data", {{"available", true}}}}));
        state->openAddMembersAndAddressDetails();
        QTRY_COMPARE(navigator.depth(), depth + 1);
        // The last request belongs to the second attempt. It carries both seat names joined by a
        // comma.
        const Json sent = f.env.service().requestsTo(check, u"POST"_s).last().json();
        QCOMPARE(sent.value("seat_names", ""), "B2,B3");
        QCOMPARE(sent.value("subtrip_id", ""), "501");
        QCOMPARE(navigator.topPage()->screen.source, State::checkOutPage());
        // Checkout gets the booking record as a page property, in the form that seatBookingData
        // builds.
        const QVariantMap data = navigator.topPage()->screen.properties.value(u"seatBookingData"_s).toMap();
        QCOMPARE(data[u"totalseat"_s], QVariant(u"2"_s));
        QCOMPARE(data[u"totalprice"_s], QVariant(u"300.00"_s));
        QCOMPARE(data[u"seatnumbers"_s].toStringList(), (QStringList{u"B2"_s, u"B3"_s}));
        // Compares addresses: checkout has to use the page's own gateway client, not another one.
        QCOMPARE(navigator.topPage()->screen.properties.value(u"paymentPlugin"_s).value<QObject *>(),
                 state->gatewayClient().get());
        QCOMPARE(handedOff.count(), 1);
        QCOMPARE(f.booking->standSubtripId(), u"501"_s);
        // Back from checkout the selection is as it was, and the road goes on.
        navigator.pop();
        // Going back must not clear the seats; the clearing belongs to the opening of a new page.
        QCOMPARE(f.booking->selectedSeats(), (QStringList{u"B2"_s, u"B3"_s}));
        QVERIFY(ControllerRegistry::instance().find<CheckOutController>()->onCheckoutRoad());
    }

    void detailsTilesOpenThePanel()
    {
        PageFixture f;
        const auto state = f.open(sampleTrip());
        const QVariantList tiles = state->infoTiles();
        QCOMPARE(tiles.size(), 5);
        // Tiles are found by position, and the position is also the number of the tab that a tile
        // opens.
        QCOMPARE(tiles[2].toMap()[u"label"_s], QVariant(u"Policy"_s));
        QCOMPARE(tiles[4].toMap()[u"icon"_s], QVariant(u"qrc:/assets/images/icon_photos.png"_s));
        // Attached after the page has opened, so only the panel is counted.
        QSignalSpy pushed(&Navigator::instance(), &Navigator::pagePushed);
        state->_openDetailsPanel(1);
        QCOMPARE(pushed.count(), 1);
        // The signal's second argument is the page's address and its third the properties it is
        // given.
        const QUrl source = pushed.first().at(1).toUrl();
        const QVariantMap properties = pushed.first().at(2).toMap();
        // The trip's details panel on the tile's tab, with the trip's own record.
        QCOMPARE(source, State::detailsPanelPage());
        QCOMPARE(properties.value(u"initialTab"_s).toInt(), 1);
        const QByteArray sent = properties.value(u"tripJson"_s).toString().toUtf8();
        // Parses without exceptions: a text that is no JSON gives a discarded value, which fails
        // the next check and prints the text.
        const auto record = nlohmann::ordered_json::parse(sent.constBegin(), sent.constEnd(), nullptr, false);
        QVERIFY2(record.is_object(), sent.constData());
        // The whole record has to survive the trip through text. With ordered_json even the order
        // of the keys counts.
        QVERIFY(record == state->trip().toJson());
    }
};

// Runs with a core application only, as no test here opens a window; no display is needed.
QTEST_GUILESS_MAIN(TestSeatSelection)
#include "tst_seat_selection.moc"
