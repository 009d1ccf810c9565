// The money a check-out shows against the money the local booking service
// charges, over real HTTP through the service's own card gateway page: a
// return trip with its round-trip discount (the service takes whole
// pounds), the way back booked with the stands and times chosen for it, and
// the applied offer's roads. Charges, sessions and bookings are counted in
// the service's own records.

#include "BookingEndpoints.h"
#include "BookingStore.h"
#include "CheckoutTestSupport.h"
#include "FakeCardGateway.h"
#include "PaymentEndpoints.h"
#include "RequestRoadEndpoints.h"
#include "SampleData.h"
#include "ServiceTestEnvironment.h"

#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "common/FirstLegStore.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/BookingFlowHelper.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/SeatHoldTimer.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "controllers/online_payment_intregration/CheckOutScreenState.h"
#include "controllers/payment_method/PaymentMethodSelectionState.h"
#include "controllers/tickets/BookingDetailsPageState.h"
#include "controllers/tickets/TicketInvoice.h"
#include "local_store/DBHelper.h"
#include "models/BookingHistoryModel.h"
#include "models/JsonRead.h"
#include "models/LanguageModel.h"
#include "platform/Clock.h"
#include "platform/ControllerRegistry.h"
#include "platform/DeploymentSettings.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "services/HostedCardCheckout.h"
#include "services/HostedCardGatewayClient.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using namespace CheckoutTestSupport;

namespace {

// The fare summary's value of a row.
QString rowValue(const CheckOutScreenState &screen, const QString &key)
{
    for (const QVariant &row : screen.fareRows()) {
        const QVariantMap map = row.toMap();
        if (map.value(u"key"_s) == key)
            return map.value(u"value"_s).toString();
    }
    return {};
}

QString pdfText(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QString all;
    for (int i = 0; i < document.pageCount(); ++i)
        all += document.getAllText(i).text() + u'\n';
    return all;
}

QString sampleText(const Json &value)
{
    return JsonRead::textForm(value);
}

// A stand's name and its time on a trip, as the sample data gives them.
QString standName(const QString &standId)
{
    for (const Json &stand : SampleData::json(u"stands.json"_s)) {
        if (sampleText(stand["id"]) == standId)
            return sampleText(stand["name"]);
    }
    return {};
}

QString standTime(const QString &subtripId, const char *kind, const QString &standId)
{
    for (const Json &point : SampleData::json(u"stand_points.json"_s)[subtripId.toStdString()][kind]) {
        if (sampleText(point["stand_id"]) == standId)
            return sampleText(point["time"]);
    }
    return {};
}

QString placeName(const Json &locationId)
{
    for (const Json &place : SampleData::json(u"locations.json"_s)) {
        if (sampleText(place["id"]) == sampleText(locationId))
            return sampleText(place["name"]);
    }
    return {};
}

// The first day from `from` the sample trip runs on.
QDate runningDay(const Json &trip, QDate from)
{
    while (!BookingEndpoints::runsOn(trip, from))
        from = from.addDays(1);
    return from;
}

// The local service, the passenger signed in, the search form and the
// booking controller; each check-out on its road of pages from home.
struct Road
{
    ServiceTestEnvironment env;
    std::shared_ptr<BookingController> booking;
    std::shared_ptr<FindTicketController> form;
    std::shared_ptr<CheckOutController> checkout;

    Road()
    {
        Platform::setClock(std::make_unique<ManualClock>(QDateTime::currentDateTime()));
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        DeploymentSettings::instance().set(u"public_ip_url"_s, env.service().origin() + u"ip"_s);
        AppGlobals::setCurrentLanguageCode(u"en"_s);
        TicketInvoice::setResources(TicketInvoice::defaultResources());
        HostedCardCheckout::setPollIntervalMs(30);
        auto &registry = ControllerRegistry::instance();
        booking = registry.put(std::make_shared<BookingController>());
        booking->seatHold()->setTickIntervalMs(5);
        form = registry.put(std::make_shared<FindTicketController>());
        form->setFromLocation(u"1"_s, u"Cairo"_s);
        form->setToLocation(u"2"_s, u"Alexandria"_s);
        Navigator::instance().push(plainPage("home"));
    }

    static FindTicketListModel trip(const QString &subtripId, const QDate &day)
    {
        Json sample = BookingEndpoints::sampleTrip(subtripId);
        sample["journeydate"] = day.toString(u"yyyy-MM-dd"_s).toStdString();
        return FindTicketListModel::fromJson(sample);
    }

    static Json handOff(const QString &seat, double fare)
    {
        return {{"seatnumbers", Json::array({seat.toStdString()})}, {"totalprice", fare}, {"totalseat", 1}};
    }

    // A fresh check-out for `seat` on its seat page, its screen initialised.
    std::unique_ptr<CheckOutScreenState> openCheckout(const FindTicketListModel &trip, const Json &handOff,
                                                      const QString &seat)
    {
        auto &registry = ControllerRegistry::instance();
        registry.remove<CheckOutController>();
        booking->setSelectedSeats({seat});
        auto made = std::make_shared<CheckOutController>();
        QSignalSpy loaded(made.get(), &CheckOutController::firstLegLoaded);
        checkout = registry.put(made);
        if (!QTest::qWaitFor([&] { return loaded.count() >= 1; }, 5000))
            return nullptr;
        checkout->setConfirmationRetryMs(20);
        checkout->beginCheckoutRoad(Navigator::instance().push(plainPage("seats")));
        Navigator::instance().push(plainPage("checkout"));
        auto gateway = std::make_shared<HostedCardGatewayClient>();
        gateway->initialize({QUrl(env.service().origin() + u"gateway"_s), QString::fromLatin1(FakeCardGateway::samplePublicKey), QString::fromLatin1(FakeCardGateway::samplePassword)});
        auto screen = std::make_unique<CheckOutScreenState>(gateway, trip, handOff);
        QSignalSpy settled(checkout.get(), &CheckOutController::firstLegLoaded);
        screen->_initializeControllerData();
        if (!QTest::qWaitFor([&] { return settled.count() >= 1; }, 5000))
            return nullptr;
        return screen;
    }

    // Chooses the stands by id in the screen's pickers.
    bool choose(CheckOutScreenState &screen, const QString &boardingStand, const QString &droppingStand)
    {
        const auto indexOf = [](const std::vector<StandDroppingBoardModel> &points, const QString &stand) {
            for (std::size_t i = 0; i < points.size(); ++i) {
                if (points[i].standId.value_or(QString()) == stand)
                    return int(i);
            }
            return -1;
        };
        const int boarding = indexOf(booking->boardingPoints(), boardingStand);
        const int dropping = indexOf(booking->droppingPoints(), droppingStand);
        if (boarding < 0 || dropping < 0)
            return false;
        screen.chooseBoarding(boarding);
        screen.chooseDropping(dropping);
        return checkout->boardingStandId() == boardingStand && checkout->droppingStandId() == droppingStand;
    }
};

// The sample card and its 3-D Secure code on the gateway's page: the
// booking ends on the success page, charged `charged` once and booked once.
void paySampleCard(Road &road, HostedCardCheckout *page, double charged)
{
    page->submitCard(u"4111 1111 1111 1111"_s, u"12"_s, u"2099"_s, u"123"_s, u"Test Passenger"_s);
    QTRY_COMPARE_WITH_TIMEOUT(page->step(), u"challenge"_s, 10000);
    page->submitChallenge(QString::fromLatin1(FakeCardGateway::passingCode));
    QTRY_VERIFY_WITH_TIMEOUT(onSuccessPage(), 10000);
    const auto charges = road.env.service().gateway().charges();
    QCOMPARE(charges.size(), 1);
    QCOMPARE(double(charges.first().amount), charged);
    QCOMPARE(road.env.service().payments().bookings().size(), 1);
}

} // namespace

class TestCheckoutAmounts : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { CardGatewayClient::setFactory({}); }

    // Trip 502 out (a Business seat, 215) and 509 back (an Economy seat,
    // 180), one operator with a 10 % round-trip discount: 395 less 39.50
    // is 355.50, and the service takes 355. Every figure shown is 355 (the
    // fares 395, the discount 40), the session, the gateway page and the
    // charge too. The way back is booked with its own stands and times.
    void returnTripShownIsCharged_data()
    {
        QTest::addColumn<QString>("backBoarding"); // stand ids on trip 509
        QTest::addColumn<QString>("backDropping");
        QTest::newRow("the way back's end stands") << u"121"_s << u"101"_s;
        QTest::newRow("the way back's middle stands") << u"122"_s << u"102"_s;
    }
    void returnTripShownIsCharged()
    {
        QFETCH(QString, backBoarding);
        QFETCH(QString, backDropping);
        Road road;
        const Json outSample = BookingEndpoints::sampleTrip(u"502"_s);
        const Json backSample = BookingEndpoints::sampleTrip(u"509"_s);
        const QDate outDay = runningDay(outSample, QDate::currentDate().addDays(3));
        const QDate backDay = runningDay(backSample, outDay.addDays(2));
        road.form->setDepartDate(QDateTime(outDay, QTime(0, 0)));
        road.form->setReturnDate(QDateTime(backDay, QTime(0, 0)));
        const double outFare = PaymentEndpoints::seatFare(outSample, u"5"_s).value_or(0);
        const double backFare = PaymentEndpoints::seatFare(backSample, u"9"_s).value_or(0);
        QCOMPARE(outFare, 215.0);
        QCOMPARE(backFare, 180.0);

        // The first leg: held and stored, with its own stands.
        const FindTicketListModel out = Road::trip(u"502"_s, outDay);
        auto first = road.openCheckout(out, Road::handOff(u"5"_s, outFare), u"5"_s);
        QVERIFY(first);
        QVERIFY(road.checkout->isReturnTrip() && !road.checkout->isSecondLeg());
        QVERIFY(road.choose(*first, u"101"_s, u"121"_s));
        bool held = false;
        bool heldAnswered = false;
        road.checkout->holdSeatsForTrip(out, Road::handOff(u"5"_s, outFare), [&](bool ok) {
            held = ok;
            heldAnswered = true;
        });
        QTRY_VERIFY(heldAnswered);
        QVERIFY(held);
        bool stored = false;
        FirstLegStore::saveForCurrentBooking(road.checkout->firstLegRecord(out), [&](const QString &) { stored = true; });
        QTRY_VERIFY(stored);

        // The way back: both legs paid at once.
        const FindTicketListModel back = Road::trip(u"509"_s, backDay);
        auto second = road.openCheckout(back, Road::handOff(u"9"_s, backFare), u"9"_s);
        QVERIFY(second);
        QTRY_VERIFY(road.checkout->hasSavedFirstLeg() && road.checkout->isSecondLeg());
        QVERIFY(road.choose(*second, backBoarding, backDropping));
        road.checkout->totalAmountWithVatTex();

        const double charged = 355.0;
        QCOMPARE(shownAmount(rowValue(*second, CtmStrings::keySideBarTotalAmmount())), charged);
        QCOMPARE(shownAmount(rowValue(*second, CtmStrings::keySideBarTotalDiscount())), 40.0);
        const auto texts = CtmStrings::languageObject();
        const QString baseFare = texts->sideBarBaseFareTitle.value_or(u"Base Fare"_s);
        QCOMPARE(shownAmount(rowValue(*second, baseFare)), 395.0);
        QCOMPARE(road.checkout->finalTotalAmount(), charged);
        QCOMPARE(road.checkout->roundTripDiscount(), 40.0);
        // Every row adds up: the fares less the discount are the total.
        QCOMPARE(road.checkout->chargedFares() - road.checkout->roundTripDiscount(), road.checkout->finalTotalAmount());

        road.checkout->setPaymentMethod(u"card"_s);
        Navigator::instance().push(plainPage("payment method"));
        PaymentMethodSelectionState methods(road.checkout, {}, {});
        QCOMPARE(shownAmount(methods.amountText()), charged);
        road.checkout->bookingProcess(Road::handOff(u"9"_s, backFare), back);
        QTRY_VERIFY_WITH_TIMEOUT(gatewayPage(), 10000);
        HostedCardCheckout *page = gatewayPage();
        QCOMPARE(shownAmount(page->amountText()), charged);
        const Json sent = road.env.service().lastRequest(u"tickets/round-trip-payment-process"_s)->json();
        QVERIFY2(sent["grandtotal"] == Json(355), sent.dump().c_str());
        // The way back's stands, crosswise as the record carries them.
        QVERIFY2(sent["return_pickstand"] == Json(backDropping.toStdString()), sent.dump().c_str());
        QVERIFY2(sent["return_dropstand"] == Json(backBoarding.toStdString()), sent.dump().c_str());
        const auto sessions = road.env.service().payments().sessions();
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(double(sessions.first().amount), charged);

        paySampleCard(road, page, charged);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(road.env.service().gateway().refunds().isEmpty());

        // Each leg read back from the service, on its details page and its PDF.
        const Json outBooking = road.env.service().payments().bookings().first();
        const QString outId = sampleText(outBooking["booking_id"]);
        const QString backId = sampleText(outBooking["return_booking_id"]);
        QCOMPARE(backId, outId + u"-R"_s);
        struct Leg
        {
            QString id;
            QString subtrip;
            Json sample;
            QString boarding;
            QString dropping;
        };
        double paidInAll = 0;
        for (const Leg &leg : {Leg{outId, u"502"_s, outSample, u"101"_s, u"121"_s},
                               Leg{backId, u"509"_s, backSample, backBoarding, backDropping}}) {
            const auto kept = road.env.service().bookings().find(sessions.first().passenger, leg.id);
            QVERIFY2(kept.has_value(), qPrintable(leg.id));
            BookingDetailsPageState details(BookingHistoryModel::fromJson({{"booking_id", leg.id.toStdString()}}));
            QTRY_VERIFY_WITH_TIMEOUT(!details.loading() && details.pdfReady(), 15000);
            const QString boardingName = standName(leg.boarding);
            const QString boardingTime = standTime(leg.subtrip, "boardings", leg.boarding);
            const QString droppingName = standName(leg.dropping);
            const QString droppingTime = standTime(leg.subtrip, "droppings", leg.dropping);
            QVERIFY(!boardingName.isEmpty() && !boardingTime.isEmpty() && !droppingName.isEmpty()
                    && !droppingTime.isEmpty());
            QCOMPARE(details.pickName(), placeName(leg.sample["pick_location_id"]));
            QCOMPARE(details.dropName(), placeName(leg.sample["drop_location_id"]));
            QCOMPARE(details.pickStand(), boardingName);
            QCOMPARE(details.pickTime(), boardingTime);
            QCOMPARE(details.dropStand(), droppingName);
            QCOMPARE(details.dropTime(), droppingTime);
            paidInAll += details.current().paidamount.value_or(QString()).toDouble();
            // Each leg names the other, with what that leg was paid: the two are the charge.
            const QString otherId = leg.id == outId ? backId : outId;
            QCOMPARE(details.otherLegBookingId(), otherId);
            QVERIFY(details.current().otherLeg.has_value());
            QCOMPARE(details.current().paidamount.value_or(QString()).toDouble()
                         + details.current().otherLeg->paidamount.value_or(QString()).toDouble(),
                     charged);
            const QString pdf = pdfText(*details.preparedPdf());
            for (const QString &expected : {u"#"_s + leg.id, u"Stand: "_s + boardingName, u"Time: "_s + boardingTime,
                                            u"Stand: "_s + droppingName, u"Time: "_s + droppingTime,
                                            u"#"_s + otherId, CtmStrings::keyPaidThisJourney()}) {
                QVERIFY2(pdf.contains(expected), qPrintable(expected + u" missing from:\n"_s + pdf));
            }
            QVERIFY2(!pdf.contains(u"Time: \n"_s), qPrintable(pdf));
        }
        // The legs' amounts add up to the charge.
        QCOMPARE(paidInAll, charged);
    }

    // The applied offer on a one-way booking, where the sample fares cannot
    // reach: a fare with a fraction of a pound and an offer above the fare.
    // The summary, the payment-method screen and the booking record sent
    // carry one figure: the whole part of the fare less the offer's
    // discount, never below 0; "discount" is the offer's own.
    void offerRecordIsWhatIsShown_data()
    {
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<int>("offerDiscount"); // 0: no offer
        QTest::addColumn<double>("shownDiscount");
        QTest::addColumn<double>("amount");
        QTest::newRow("no offer") << 300.75 << 0 << 0.0 << 300.0;
        QTest::newRow("50 on 300.75") << 300.75 << 50 << 50.0 << 250.0;
        QTest::newRow("a discount above the fare") << 300.75 << 400 << 300.0 << 0.0;
    }
    void offerRecordIsWhatIsShown()
    {
        QFETCH(double, subtotal);
        QFETCH(int, offerDiscount);
        QFETCH(double, shownDiscount);
        QFETCH(double, amount);
        Road road;
        const Json sample = BookingEndpoints::sampleTrip(u"501"_s);
        const QDate day = runningDay(sample, QDate::currentDate().addDays(3));
        road.form->setDepartDate(QDateTime(day, QTime(0, 0)));
        if (offerDiscount > 0) {
            // An offer of another operator, with a type that once meant per cent.
            road.booking->setSelectedOffer(Offer::fromJson({{"id", 90}, {"code", "WIDE"}, {"discount", offerDiscount},
                                                            {"discount_type", "2"},
                                                            {"companies", {{{"id", 99}}}}}));
        }
        const FindTicketListModel trip = Road::trip(u"501"_s, day);
        auto screen = road.openCheckout(trip, Road::handOff(u"7"_s, subtotal), u"7"_s);
        QVERIFY(screen);
        QVERIFY(!road.checkout->isReturnTrip());
        QVERIFY(road.choose(*screen, road.booking->boardingPoints().front().standId.value_or(QString()),
                            road.booking->droppingPoints().back().standId.value_or(QString())));

        QCOMPARE(shownAmount(rowValue(*screen, CtmStrings::keySideBarTotalAmmount())), amount);
        QCOMPARE(shownAmount(rowValue(*screen, CtmStrings::keySideBarTotalDiscount())), shownDiscount);
        PaymentMethodSelectionState methods(road.checkout, {}, {});
        QCOMPARE(shownAmount(methods.amountText()), amount);

        road.checkout->setPaymentMethod(u"card"_s);
        road.checkout->bookingProcess(Road::handOff(u"7"_s, subtotal), trip);
        QTRY_VERIFY_WITH_TIMEOUT(road.env.service().lastRequest(u"tickets/payment-process"_s).has_value(), 10000);
        const Json sent = road.env.service().lastRequest(u"tickets/payment-process"_s)->json();
        for (const char *key : {"amount", "totalprice", "grandtotal"})
            QVERIFY2(sent[key] == Json(qint64(amount)), sent.dump().c_str());
        QVERIFY2(sent["discount"] == (offerDiscount > 0 ? Json(offerDiscount) : Json("0")), sent.dump().c_str());
        // The service prices the seat at its own fare (200), not 300.75: it
        // opens nothing for a record that does not match, and charges nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!road.checkout->isBooking(), 10000);
        QVERIFY(road.env.service().payments().sessions().isEmpty());
        QVERIFY(road.env.service().gateway().charges().isEmpty());
    }

    // The offer roads the sample fares reach, through the gateway page:
    // what every screen shows is what the service opens the session for and
    // the gateway charges, whatever operators the offer lists.
    void offerShownIsCharged_data()
    {
        QTest::addColumn<QString>("offerId"); // the sample offer applied; empty for none
        QTest::addColumn<double>("charged");
        // Trip 501 (operator 1) at 200 an Economy seat; ALEX50 is its offer.
        // The service refuses an offer of other trips (the paying road's
        // offerOfOtherTripsIsRefused()).
        QTest::newRow("no offer") << QString() << 200.0;
        QTest::newRow("50 off") << u"1"_s << 150.0;
    }
    void offerShownIsCharged()
    {
        QFETCH(QString, offerId);
        QFETCH(double, charged);
        Road road;
        const Json sample = BookingEndpoints::sampleTrip(u"501"_s);
        const QDate day = runningDay(sample, QDate::currentDate().addDays(3));
        road.form->setDepartDate(QDateTime(day, QTime(0, 0)));
        const double fare = PaymentEndpoints::seatFare(sample, u"7"_s).value_or(0);
        QCOMPARE(fare, 200.0);
        road.booking->getOfferListAPI();
        QTRY_VERIFY(!road.booking->offersLoading() && !road.booking->offerList().empty());
        if (!offerId.isEmpty())
            QVERIFY(road.booking->selectOfferById(offerId));
        const FindTicketListModel trip = Road::trip(u"501"_s, day);
        auto screen = road.openCheckout(trip, Road::handOff(u"7"_s, fare), u"7"_s);
        QVERIFY(screen);
        QVERIFY(road.choose(*screen, road.booking->boardingPoints().front().standId.value_or(QString()),
                            road.booking->droppingPoints().back().standId.value_or(QString())));

        QCOMPARE(shownAmount(rowValue(*screen, CtmStrings::keySideBarTotalAmmount())), charged);
        QCOMPARE(shownAmount(rowValue(*screen, CtmStrings::keySideBarTotalDiscount())), fare - charged);
        Navigator::instance().push(plainPage("payment method"));
        PaymentMethodSelectionState methods(road.checkout, {}, {});
        QCOMPARE(shownAmount(methods.amountText()), charged);
        road.checkout->setPaymentMethod(u"card"_s);
        road.checkout->bookingProcess(Road::handOff(u"7"_s, fare), trip);
        QTRY_VERIFY_WITH_TIMEOUT(gatewayPage(), 10000);
        HostedCardCheckout *page = gatewayPage();
        QCOMPARE(shownAmount(page->amountText()), charged);
        const auto sessions = road.env.service().payments().sessions();
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(double(sessions.first().amount), charged);

        paySampleCard(road, page, charged);
        if (QTest::currentTestFailed())
            return;
        const Json booked = road.env.service().payments().bookings().first();
        QCOMPARE(shownAmount(sampleText(booked["paidamount"])), charged);
        QCOMPARE(shownAmount(sampleText(booked["discount"])), fare - charged);
        // The booking names the offer whose discount it took.
        const Json expectedOfferer = offerId.isEmpty() ? Json() : Json(road.booking->selectedOffer()->code->toStdString());
        QVERIFY2(booked["offerer"] == expectedOfferer, booked.dump().c_str());
    }
};

QTEST_MAIN(TestCheckoutAmounts)
#include "tst_checkout_amounts.moc"
