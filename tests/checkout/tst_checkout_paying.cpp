// The check-out controller's paying road over real HTTP against the local
// booking service: seat check, payment session, the gateway's call (the
// service's own fake gateway, or a scripted client), judging its answer,
// confirming a paid order until the service answers, the end of the booking,
// and the release of held seats, never under an open payment.

#include "AccountStore.h"
#include "BookingEndpoints.h"
#include "BookingStore.h"
#include "CheckoutTestSupport.h"
#include "FakeCardGateway.h"
#include "PaymentEndpoints.h"
#include "RequestRoadEndpoints.h"
#include "ScriptedCardGatewayClient.h"
#include "ServiceEnvelope.h"
#include "SettingsEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "common/AppGlobals.h"
#include "common/CtmAlertDialog.h"
#include "controllers/fcm/FCMService.h"
#include "controllers/notifications/NotificationListState.h"
#include "controllers/widgets/CustomDrawerWidget.h"
#include "common/PaymentsUnderWay.h"
#include "common/UserPreferences.h"
#include "TestSession.h"
#include "platform/KeyValueBox.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/BookingFlowHelper.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/SeatHoldTimer.h"
#include "controllers/booking/TripCardModel.h"
#include "controllers/offers/OfferController.h"
#include "controllers/offers/OfferDetailsScreenState.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "controllers/online_payment_intregration/CheckOutScreenState.h"
#include "controllers/payment_method/PaymentMethodSelectionState.h"
#include "common/CtmStrings.h"
#include "controllers/online_payment_intregration/PhoneInputDialogState.h"
#include "controllers/profile/ProfileController.h"
#include "local_store/DBHelper.h"
#include "models/JsonRead.h"
#include "platform/Clock.h"
#include "platform/DeploymentSettings.h"
#include "platform/LocalNotifications.h"
#include "platform/PreferencesStore.h"
#include "platform/PushMessaging.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "repository/HttpClient.h"
#include "repository/Repository.h"
#include "services/HostedCardCheckout.h"
#include "services/HostedCardGatewayClient.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using namespace CheckoutTestSupport;

Q_DECLARE_METATYPE(CardGatewayOutcome)

namespace {
const QString paid = u"paid"_s;

Json paidReply(const char *orderId = "ORD-1")
{
    return {{"detailedResponseCode", "000"}, {"order", {{"status", "Paid"}, {"orderId", orderId}}}};
}

bool snackShown(const QString &title, const QString &message = {})
{
    for (const auto &snack : MessageHost::instance().snackBarHistory()) {
        if (snack.title == title && (message.isNull() || snack.message == message))
            return true;
    }
    return false;
}

std::optional<MessageHost::SnackBar> lastSnack()
{
    const auto history = MessageHost::instance().snackBarHistory();
    if (history.isEmpty())
        return std::nullopt;
    return history.constLast();
}

QStringList snackTitles()
{
    QStringList titles;
    for (const auto &snack : MessageHost::instance().snackBarHistory())
        titles << snack.title;
    return titles;
}

// The sample trip 502 (trip 2) on its first running day, one seat taken.
struct Fixture
{
    ServiceTestEnvironment env;
    ManualClock *clock = nullptr;
    std::shared_ptr<BookingController> booking;
    std::shared_ptr<FindTicketController> form;
    std::shared_ptr<CheckOutController> checkout;
    FindTicketListModel trip;
    QString day;
    double fare = 0.0;
    QString tripId;
    int seatPage = -1;

    explicit Fixture(const QString &seat = u"7"_s, const QString &subtrip = u"502"_s)
    {
        auto manual = std::make_unique<ManualClock>(QDateTime::currentDateTime());
        clock = manual.get();
        Platform::setClock(std::move(manual));
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        DeploymentSettings::instance().set(u"public_ip_url"_s, env.service().origin() + u"ip"_s);
        Json sample = BookingEndpoints::sampleTrip(subtrip);
        // Counted from the service's own today, as its offers' dates are.
        const QDate today = SettingsEndpoints::serviceDay(QDateTime::currentDateTimeUtc());
        for (int d = 1; d <= 14 && day.isEmpty(); ++d) {
            const QDate date = today.addDays(d);
            if (BookingEndpoints::runsOn(sample, date))
                day = date.toString(u"yyyy-MM-dd"_s);
        }
        sample["journeydate"] = day.toStdString();
        trip = FindTicketListModel::fromJson(sample);
        fare = PaymentEndpoints::seatFare(sample, seat).value_or(0.0);

        auto &registry = ControllerRegistry::instance();
        booking = registry.put(std::make_shared<BookingController>());
        booking->seatHold()->setTickIntervalMs(5);
        booking->setSelectedSeats({seat});
        form = registry.put(std::make_shared<FindTicketController>());
        form->setFromLocation(u"1"_s, u"Cairo"_s);
        form->setToLocation(u"2"_s, u"Alexandria"_s);

        tripId = JsonRead::textForm(sample["trip_id"]);
        openCheckout();
    }

    // The check-out of the seat on its page, as the passenger reaches it from home.
    void openCheckout()
    {
        auto &registry = ControllerRegistry::instance();
        auto &navigator = Navigator::instance();
        navigator.push(plainPage("home"));
        auto made = std::make_shared<CheckOutController>();
        QSignalSpy loaded(made.get(), &CheckOutController::firstLegLoaded);
        checkout = registry.put(made);
        [&] { QTRY_COMPARE(loaded.count(), 1); }();
        checkout->setTripId(tripId);
        checkout->setSeatCount(u"1"_s);
        checkout->setSubtotal(fare);
        checkout->totalAmountWithVatTex();
        checkout->setPaymentMethod(u"card"_s);
        checkout->setConfirmationRetryMs(20);
        seatPage = navigator.push(plainPage("seats"));
        checkout->beginCheckoutRoad(seatPage);
        navigator.push(plainPage("checkout"));
        navigator.push(plainPage("payment method"));
        MessageHost::instance().clearHistory();
    }

    Json handOff() const
    {
        Json seats = Json::array();
        for (const QString &seat : booking->selectedSeats())
            seats.push_back(seat.toStdString());
        return {{"seatnumbers", seats}, {"totalprice", fare}};
    }

    std::shared_ptr<ScriptedCardGatewayClient> scripted()
    {
        auto client = std::make_shared<ScriptedCardGatewayClient>();
        checkout->setPaymentPlugin(client);
        return client;
    }

    std::shared_ptr<HostedCardGatewayClient> hosted()
    {
        auto client = std::make_shared<HostedCardGatewayClient>();
        client->initialize({QUrl(env.service().origin() + u"gateway"_s), QString::fromLatin1(FakeCardGateway::samplePublicKey), QString::fromLatin1(FakeCardGateway::samplePassword)});
        checkout->setPaymentPlugin(client);
        HostedCardCheckout::setPollIntervalMs(30);
        return client;
    }

    qsizetype count(const char *path) { return env.service().requestsTo(QString::fromLatin1(path), u"POST"_s).size(); }

    void confirmWith(const ScriptedReply &reply)
    {
        env.service().script(u"POST"_s, u"tickets/payment-sucess-static"_s, reply);
    }

    bool onSuccessPage() const { return CheckoutTestSupport::onSuccessPage(); }
};

// The sample card paid on the gateway's card page once that is on top, with
// its 3-D Secure code once asked for.
void payOnGatewayPage()
{
    QTRY_VERIFY(gatewayPage());
    HostedCardCheckout *page = gatewayPage();
    page->submitCard(u"4111 1111 1111 1111"_s, u"12"_s, u"2099"_s, u"123"_s, u"Test Passenger"_s);
    QTRY_COMPARE(page->step(), u"challenge"_s);
    page->submitChallenge(QString::fromLatin1(FakeCardGateway::passingCode));
}

} // namespace

class TestCheckoutPaying : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        CardGatewayClient::setFactory({});
        HttpClient::setTransferTimeoutMs(0);
    }

    // Card with 3-D Secure on the service's own gateway: the seat is held,
    // the session opens at the amount the service works out, the gateway
    // charges exactly that, the paid order is confirmed once and the
    // booking ends on the success page with its ticket.
    void cardPaymentEndsOnTheSuccessPage()
    {
        Fixture f;
        QVERIFY(f.fare > 0.0);
        f.hosted();
        f.booking->setLastBooking(BookingHistoryModel::fromJson(Json{{"booking_id", "OLDER"}}));
        f.checkout->bookingProcess(f.handOff(), f.trip);
        QVERIFY(!f.booking->hasLastBooking()); // an older ticket is never this one's
        QVERIFY(f.checkout->isBooking());

        QTRY_VERIFY(gatewayPage());
        HostedCardCheckout *page = gatewayPage();
        QVERIFY(!f.checkout->sessionId().isEmpty());
        QVERIFY(!f.checkout->isBooking());
        QVERIFY(f.checkout->isGatewayCallOpen());
        // Nothing sits over the gateway's own page.
        QTRY_VERIFY(!MessageHost::instance().isLoadingVisible());
        QCOMPARE(f.count("tickets/checkseats/client"), 1);
        QCOMPARE(f.count("tickets/payment-process"), 1);
        QCOMPARE(f.checkout->chargedAmount(), std::floor(f.fare));

        page->submitCard(u"4111 1111 1111 1111"_s, u"12"_s, u"2099"_s, u"123"_s, u"Test Passenger"_s);
        QTRY_COMPARE(page->step(), u"challenge"_s);
        page->submitChallenge(QString::fromLatin1(FakeCardGateway::passingCode));

        QTRY_VERIFY(f.onSuccessPage());
        QVERIFY(f.booking->hasLastBooking());
        QCOMPARE(Navigator::instance().topPage()->screen.properties.value(u"openTicket"_s).toBool(), true);
        QCOMPARE(f.env.service().payments().bookings().size(), 1);
        const auto charges = f.env.service().gateway().charges();
        QCOMPARE(charges.size(), 1);
        QCOMPARE(double(charges.first().amount), std::floor(f.fare));
        QCOMPARE(f.count("tickets/payment-sucess-static"), 1);
        const Json sent = f.env.service().lastRequest(u"tickets/payment-sucess-static"_s)->json();
        QCOMPARE(sent["session_id"].get<std::string>(), f.checkout->sessionId().toStdString());
        QCOMPARE(sent["order_id"].get<std::string>(), charges.first().orderId.toStdString());
        QVERIFY(!f.checkout->onCheckoutRoad());
        QVERIFY(!f.checkout->hasUnconfirmedPayment());
        // No seat was released on the way.
        QCOMPARE(f.count("tickets/deleteHoldSeat/2"), 0);
    }

    // The signed-in passenger's profile fills the booking record where no
    // passenger is named, the gateway's customer e-mail and the wallet
    // number's first guess; a profile without an e-mail leaves the gateway
    // the deployment's default address.
    void recordsCarryTheSignedInProfile_data()
    {
        QTest::addColumn<bool>("withEmail");
        QTest::newRow("profile with its e-mail") << true;
        QTest::newRow("profile without an e-mail") << false;
    }
    void recordsCarryTheSignedInProfile()
    {
        QFETCH(bool, withEmail);
        Fixture f;
        const auto profile = f.checkout->profileController();
        QVERIFY(profile);
        if (!withEmail) {
            Json body = {{"status", "success"},
                         {"response", 200},
                         {"message", "Profile"},
                         {"data",
                          {{"user_id", "58"}, {"login_email", nullptr}, {"login_mobile", "01000000001"},
                           {"first_name", "Demo"}, {"last_name", "Passenger"}}}};
            f.env.service().script(u"GET"_s, u"passangers/info"_s, ScriptedReply::json(200, body));
            profile->profileInfoCTR();
        }
        QTRY_VERIFY(profile->isLoaded() && !profile->isLoading());
        QCOMPARE(f.checkout->checkoutProfile().userId, std::optional<QString>(u"58"_s));
        DeploymentSettings::instance().set(u"gateway_customer_email"_s, u"desk@example.org"_s);

        auto client = f.scripted();
        client->script.push_back(CardGatewayOutcome::of({{"detailedResponseCode", "Payment cancelled"}}));
        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_COMPARE(client->cardCalls.size(), 1);
        const Json sent = f.env.service().lastRequest(u"tickets/payment-process"_s)->json();
        QVERIFY(sent["user_id"] == Json(58));
        QVERIFY(sent["first_name"] == Json("Demo"));
        QVERIFY(sent["last_name"] == Json("Passenger"));
        QVERIFY(sent["mobile"] == Json(RequestRoadEndpoints::demoMobile)); // text: the leading 0 stays
        QVERIFY(sent["email"] == (withEmail ? Json(RequestRoadEndpoints::demoEmail) : Json(nullptr)));
        QVERIFY(client->cardCalls.first()["customerEmail"]
                == Json(withEmail ? RequestRoadEndpoints::demoEmail : "desk@example.org"));
        QTRY_VERIFY(!f.checkout->isGatewayCallOpen());

        // The wallet's number dialog starts from the profile's login mobile.
        f.checkout->setPaymentMethod(u"mobile_wallet"_s);
        f.checkout->bookingProcess(f.handOff(), f.trip);
        PhoneInputDialogState *dialog = nullptr;
        QTRY_VERIFY([&dialog] {
            const auto *top = Navigator::instance().top();
            if (!top || top->kind != Navigator::Kind::Dialog)
                return false;
            const QVariantMap custom = CtmAlertDialog::shownDialog(top->id).value(u"customProperties"_s).toMap();
            dialog = qobject_cast<PhoneInputDialogState *>(custom.value(u"dialogState"_s).value<QObject *>());
            return dialog != nullptr;
        }());
        QCOMPARE(dialog->initialPhone(), QString::fromLatin1(RequestRoadEndpoints::demoMobile));
        CtmAlertDialog::pressButton(Navigator::instance().topEntryId(), 0);
        DeploymentSettings::instance().reset();
    }

    // The wallet road: the number dialog (cancel stops quietly), then the
    // gateway's QR page, paid from the wallet, confirmed.
    void walletPaymentAsksTheNumberFirst()
    {
        Fixture f;
        f.hosted();
        f.checkout->setPaymentMethod(u"mobile_wallet"_s);

        const auto dialogState = [] {
            const auto *top = Navigator::instance().top();
            if (!top || top->kind != Navigator::Kind::Dialog)
                return static_cast<PhoneInputDialogState *>(nullptr);
            const QVariantMap custom = CtmAlertDialog::shownDialog(top->id).value(u"customProperties"_s).toMap();
            return qobject_cast<PhoneInputDialogState *>(custom.value(u"dialogState"_s).value<QObject *>());
        };

        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY(dialogState());
        QVERIFY(!MessageHost::instance().isLoadingVisible());
        CtmAlertDialog::pressButton(Navigator::instance().topEntryId(), 0); // Cancel
        QTRY_VERIFY(!dialogState());
        QTest::qWait(50);
        QVERIFY(!gatewayPage());
        QVERIFY(MessageHost::instance().snackBarHistory().isEmpty());

        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY(dialogState());
        PhoneInputDialogState *state = dialogState();
        const int dialog = Navigator::instance().topEntryId();
        state->setTyped(u"0201012345678"_s); // both 20 and the leading 0
        CtmAlertDialog::pressButton(dialog, 1);
        QCOMPARE(state->errorText(), u"Invalid phone format (must be 01XXXXXXXXX)"_s);
        QVERIFY(Navigator::instance().entry(dialog)); // still open
        state->setTyped(u"+20 101 234 5678"_s);
        CtmAlertDialog::pressButton(dialog, 1);

        QTRY_VERIFY2(gatewayPage(), qPrintable(snackTitles().join(u", "_s)));
        HostedCardCheckout *page = gatewayPage();
        QCOMPARE(page->walletPhone(), u"01012345678"_s);
        QTRY_COMPARE(page->step(), u"qr"_s);
        const auto orders = f.env.service().gateway().orders();
        QCOMPARE(orders.size(), 1);
        QTRY_VERIFY2(!page->qrCode().isEmpty(), qPrintable(page->errorText() + u" "_s + FakeCardGateway::statusText(f.env.service().gateway().orders().first().status)));
        QVERIFY(f.env.service().gateway().payWallet(orders.first().orderId));

        QTRY_VERIFY(f.onSuccessPage());
        QCOMPARE(f.env.service().payments().bookings().size(), 1);
        QCOMPARE(f.count("tickets/payment-process"), 2); // the cancelled number ask opened one too
    }

    // The paying road under faults, each row through the gateway's own card
    // or wallet page against the local service: the page's buttons are
    // driven as the passenger presses them, the fault is made where it
    // happens, and the outcome is read from the service's own records
    // (gateway charges and refunds, bookings) and from what the passenger
    // is told last. Every row ends with charges = bookings + refunds, one
    // gateway order, and the pay button busy exactly once, from the tap to
    // the end of the road.
    void faultsOnThePayingRoad_data()
    {
        QTest::addColumn<QString>("method"); // "card" or "wallet"
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("charges");
        QTest::addColumn<int>("bookings");
        QTest::addColumn<int>("refunds");
        QTest::addColumn<QString>("title"); // null: the booking ends on the success page
        QTest::addColumn<QString>("message"); // %1: the amount charged

        const QString cancelled = u"Payment Cancelled"_s;
        const QString youCancelled = u"You cancelled the payment."_s;
        QTest::newRow("card: Close on the card form") << u"card"_s << u"close on the form"_s << 0 << 0 << 0
                                                      << cancelled << youCancelled;
        QTest::newRow("card: Close while the card step is on its way")
            << u"card"_s << u"close during the card step"_s << 0 << 0 << 0 << cancelled << youCancelled;
        QTest::newRow("card: Close on the 3-D Secure step") << u"card"_s << u"close on the challenge"_s << 0 << 0
                                                            << 0 << cancelled << youCancelled;
        QTest::newRow("card: back while the 3-D Secure answer is on its way")
            << u"card"_s << u"back during the challenge"_s << 1 << 1 << 0 << QString() << QString();
        QTest::newRow("card: Close while the 3-D Secure answer is on its way")
            << u"card"_s << u"close during the challenge"_s << 1 << 1 << 0 << QString() << QString();
        QTest::newRow("wallet: closed before the wallet paid")
            << u"wallet"_s << u"close before paying"_s << 0 << 0 << 0 << cancelled << youCancelled;
        QTest::newRow("wallet: closed after the wallet paid, before the next poll")
            << u"wallet"_s << u"close after paying"_s << 1 << 1 << 0 << QString() << QString();
        QTest::newRow("card: confirmation answered 500 with the service's error envelope")
            << u"card"_s << u"confirmation 500"_s << 1 << 1 << 0 << QString() << QString();
        QTest::newRow("wallet: confirmation answered 503 with the service's error envelope")
            << u"wallet"_s << u"confirmation 503"_s << 1 << 1 << 0 << QString() << QString();
        QTest::newRow("card: confirmation dropped") << u"card"_s << u"confirmation dropped"_s << 1 << 1 << 0
                                                    << QString() << QString();
        QTest::newRow("card: confirmation unanswered") << u"card"_s << u"confirmation unanswered"_s << 1 << 1
                                                       << 0 << QString() << QString();
        QTest::newRow("card: the hold's ten minutes pass under the gateway's page")
            << u"card"_s << u"hold time passes"_s << 1 << 1 << 0 << QString() << QString();
        QTest::newRow("wallet: the hold's ten minutes pass under the gateway's page")
            << u"wallet"_s << u"hold time passes"_s << 1 << 1 << 0 << QString() << QString();
        QTest::newRow("card: the seat is lost while paying")
            << u"card"_s << u"seat lost"_s << 1 << 0 << 1 << u"Booking Failed"_s
            << u"Seat 7 was taken by another passenger. Your payment of %1 EGP was refunded."_s;
        QTest::newRow("card: taps as the payment session answers")
            << u"card"_s << u"taps at the session"_s << 1 << 1 << 0 << QString() << QString();
        QTest::newRow("wallet: taps as the payment session answers")
            << u"wallet"_s << u"taps at the session"_s << 1 << 1 << 0 << QString() << QString();
        // The whole stack replaced while a payment is under way: booked all
        // the same, and told without replacing the pages now up.
        QTest::newRow("card: the stack is replaced after a confirmation answered 503")
            << u"card"_s << u"replaced after confirmation 503"_s << 1 << 1 << 0 << u""_s
            << CtmStrings::keyEarlierPaymentBooked();
        QTest::newRow("card: the stack is replaced while the 3-D Secure answer is on its way")
            << u"card"_s << u"replaced during the challenge"_s << 1 << 1 << 0 << u""_s
            << CtmStrings::keyEarlierPaymentBooked();
        // Answers lost after the gateway took the step (sent twice: the
        // network stack may send a POST again once on a closed connection).
        QTest::newRow("wallet: the wallet code's answer is lost")
            << u"wallet"_s << u"wallet code lost"_s << 1 << 1 << 0 << QString() << QString();
        QTest::newRow("card: the card step's answer is lost")
            << u"card"_s << u"card answer lost"_s << 1 << 1 << 0 << QString() << QString();
        QTest::newRow("card: the 3-D Secure step sent again is refused 404")
            << u"card"_s << u"challenge 404 after paying"_s << 1 << 1 << 0 << QString() << QString();
        QTest::newRow("card: confirmation answered 401, signed in again")
            << u"card"_s << u"confirmation 401"_s << 1 << 1 << 0 << QString() << QString();
        QTest::newRow("card: the hold runs out while the payment session is asked for")
            << u"card"_s << u"hold runs out at the session"_s << 1 << 1 << 0 << QString() << QString();
        QTest::newRow("card: Close, and the order's state can never be read")
            << u"card"_s << u"order never read"_s << 0 << 0 << 0 << CtmStrings::keyPaymentBeingCheckedTitle()
            << CtmStrings::keyPaymentBeingChecked();
    }
    void faultsOnThePayingRoad()
    {
        QFETCH(QString, method);
        QFETCH(QString, fault);
        QFETCH(int, charges);
        QFETCH(int, bookings);
        QFETCH(int, refunds);
        QFETCH(QString, title);
        QFETCH(QString, message);

        Fixture f;
        f.hosted();
        auto &service = f.env.service();
        QDateTime now = QDateTime::currentDateTimeUtc();
        service.payments().setClock([&now] { return now; });
        const bool wallet = method == u"wallet"_s;
        f.checkout->setPaymentMethod(wallet ? u"mobile_wallet"_s : u"card"_s);
        const qint64 amount = qint64(std::floor(f.fare));
        QObject taps;
        if (fault == u"confirmation 500"_s || fault == u"confirmation 503"_s) {
            const int status = fault.endsWith(u"500"_s) ? 500 : 503;
            f.confirmWith(ScriptedReply::json(status, ServiceEnvelope::failure(status, u"Server Error"_s)).withTimes(1));
        } else if (fault == u"confirmation dropped"_s) {
            f.confirmWith(ScriptedReply::dropped().withTimes(1));
        } else if (fault == u"confirmation unanswered"_s) {
            HttpClient::setTransferTimeoutMs(500);
            f.confirmWith(ScriptedReply::silent().withTimes(1));
        } else if (fault == u"replaced after confirmation 503"_s) {
            f.confirmWith(ScriptedReply::json(503, ServiceEnvelope::failure(503, u"Server Error"_s)).withTimes(1));
            f.checkout->setConfirmationRetryMs(400); // the stack is replaced before the next try
        } else if (fault == u"wallet code lost"_s) {
            service.script(u"POST"_s, u"/gateway/meeza/qr"_s, ScriptedReply::dropped().onceHandled().withTimes(2));
        } else if (fault == u"card answer lost"_s) {
            service.script(u"POST"_s, u"/gateway/card/pay"_s, ScriptedReply::dropped().onceHandled().withTimes(2));
        } else if (fault == u"challenge 404 after paying"_s) {
            // What the gateway answers a 3-D Secure step it has already taken.
            const Json refusal = {{"responseCode", "404"},
                                  {"detailedResponseCode", "SessionNotFound"},
                                  {"responseMessage", "No 3-D Secure step waits under this session."}};
            service.script(u"POST"_s, u"/gateway/card/authenticate"_s,
                           ScriptedReply::json(404, refusal).onceHandled().withTimes(1));
        } else if (fault == u"order never read"_s) {
            service.script(u"POST"_s, u"/gateway/orders/"_s, ScriptedReply::dropped());
        } else if (fault == u"hold runs out at the session"_s) {
            service.script(u"POST"_s, u"tickets/payment-process"_s, ScriptedReply::handled().withDelay(300).withTimes(1));
            connect(&service, &DemoBookingService::requestRecorded, &taps, [&f](const QString &, const QString &path) {
                if (path == u"tickets/payment-process"_s)
                    f.clock->advanceSecs(PaymentEndpoints::holdSeconds + 1);
            });
        }
        if (fault == u"taps at the session"_s) {
            // In the very turn the session's answer lands, and in the next one.
            connect(f.checkout.get(), &CheckOutController::sessionIdChanged, &taps, [&f] {
                f.checkout->bookingProcess(f.handOff(), f.trip);
                QTimer::singleShot(0, f.checkout.get(), [&f] { f.checkout->bookingProcess(f.handOff(), f.trip); });
            });
        }
        QList<bool> paying;
        connect(f.checkout.get(), &CheckOutController::isPayingChanged, &taps,
                [&paying, &f] { paying.append(f.checkout->isPaying()); });

        f.checkout->bookingProcess(f.handOff(), f.trip);
        if (wallet) {
            QTRY_VERIFY(Navigator::instance().top() && Navigator::instance().top()->kind == Navigator::Kind::Dialog);
            const int dialog = Navigator::instance().topEntryId();
            const QVariantMap custom = CtmAlertDialog::shownDialog(dialog).value(u"customProperties"_s).toMap();
            auto *number = qobject_cast<PhoneInputDialogState *>(custom.value(u"dialogState"_s).value<QObject *>());
            QVERIFY(number);
            QVERIFY(f.checkout->isPaying()); // also while the number is asked for
            number->setTyped(u"01012345678"_s);
            CtmAlertDialog::pressButton(dialog, 1);
        }
        QTRY_VERIFY2(gatewayPage(), qPrintable(snackTitles().join(u", "_s)));
        const QPointer<HostedCardCheckout> page = gatewayPage();
        const int pageEntry = Navigator::instance().topEntryId();
        QCOMPARE(service.gateway().orders().size(), 1);
        const QString orderId = service.gateway().orders().constFirst().orderId;

        const QString passenger = service.payments().session(f.checkout->sessionId())->passenger;
        if (fault == u"confirmation 401"_s) {
            // Signed out on the service's side while paying: the gateway
            // takes the merchant's credentials, the confirmation the passenger's.
            DBHelper::setStore(u"ended-session"_s);
        }
        if (fault == u"hold time passes"_s) {
            now = now.addSecs(PaymentEndpoints::holdSeconds + 1);
            f.clock->advanceSecs(PaymentEndpoints::holdSeconds + 1);
            QCOMPARE(service.payments().holderOf(u"502"_s, f.day, u"7"_s), passenger);
        } else if (fault == u"seat lost"_s) {
            // Taken from under the payment (sold at the counter, say).
            service.payments().hold(u"77"_s, {u"502"_s, u"2"_s, f.day, {u"7"_s}});
        }

        const auto waitsForTheGateway = [&] {
            QVERIFY(page->busy());
            QCOMPARE(Navigator::instance().topEntryId(), pageEntry); // still open
            QCOMPARE(page->leavingText(),
                     u"Your payment is being processed. This page closes when the gateway answers."_s);
        };
        if (wallet && fault == u"wallet code lost"_s) {
            // The wallet was asked all the same: the page waits for it.
            QTRY_VERIFY(service.gateway().order(orderId)->status == FakeCardGateway::Status::AwaitingWallet
                        && !page->busy());
            QVERIFY(page->errorText().isEmpty());
            QCOMPARE(page->step(), u"qr"_s);
            // Something payable on screen: the order's own wallet code.
            QCOMPARE(page->qrCode(), FakeCardGateway::walletReference(*service.gateway().order(orderId)));
            QVERIFY(service.gateway().payWallet(orderId));
        } else if (wallet) {
            QTRY_VERIFY(!page->qrCode().isEmpty());
            if (fault == u"close after paying"_s)
                HostedCardCheckout::setPollIntervalMs(60 * 1000); // no poll comes before the close
            if (fault == u"hold time passes"_s) {
                now = now.addSecs(FakeCardGateway::sessionSeconds - PaymentEndpoints::holdSeconds - 60);
                QCOMPARE(service.payments().holderOf(u"502"_s, f.day, u"7"_s), passenger);
            }
            if (fault == u"close before paying"_s) {
                page->cancel();
                QTRY_VERIFY(!page || page->step() == u"done"_s);
                QVERIFY(!service.gateway().payWallet(orderId)); // the order is cancelled at the gateway
            } else {
                QVERIFY(service.gateway().payWallet(orderId));
                if (fault == u"close after paying"_s)
                    page->cancel();
            }
        } else if (fault == u"close on the form"_s || fault == u"order never read"_s) {
            page->cancel();
        } else if (fault == u"close during the card step"_s) {
            page->submitCard(u"4111 1111 1111 1111"_s, u"12"_s, u"2099"_s, u"123"_s, u"Test Passenger"_s);
            page->cancel();
            waitsForTheGateway();
            if (QTest::currentTestFailed())
                return;
        } else {
            page->submitCard(u"4111 1111 1111 1111"_s, u"12"_s, u"2099"_s, u"123"_s, u"Test Passenger"_s);
            QTRY_COMPARE(page->step(), u"challenge"_s);
            if (fault == u"close on the challenge"_s) {
                page->cancel();
            } else {
                const bool leaves = fault == u"back during the challenge"_s || fault == u"close during the challenge"_s;
                const bool replaced = fault == u"replaced during the challenge"_s;
                if (leaves || replaced)
                    service.gateway().setChallengeDelayMs(300);
                page->submitChallenge(QString::fromLatin1(FakeCardGateway::passingCode));
                if (fault == u"back during the challenge"_s) {
                    // Back asks first; Yes leaves.
                    Navigator::instance().back();
                    QVERIFY(CtmAlertDialog::pressButton(Navigator::instance().topEntryId(), 1));
                } else if (leaves)
                    page->cancel();
                if (leaves)
                    waitsForTheGateway();
                if (replaced) {
                    Navigator::instance().replaceAll(plainPage("notifications"));
                    QVERIFY(!Navigator::instance().entry(pageEntry));
                    QVERIFY(page); // its state waits for the gateway's answer
                }
                if (QTest::currentTestFailed())
                    return;
            }
        }

        if (fault == u"replaced after confirmation 503"_s) {
            QTRY_VERIFY(f.count("tickets/payment-sucess-static") >= 1 && !f.checkout->isConfirmingPayment());
            QVERIFY(f.checkout->hasUnconfirmedPayment());
            QCOMPARE(f.count("tickets/payment-sucess-static"), 1);
            Navigator::instance().replaceAll(plainPage("notifications"));
        }
        if (fault == u"confirmation 401"_s) {
            QTRY_COMPARE(Navigator::instance().currentRoute(), u"/login"_s);
            QVERIFY(snackShown(CtmStrings::keySignInAgainTitle(), CtmStrings::keySignInToConfirmBooking()));
            QVERIFY(f.checkout->hasUnconfirmedPayment());
            QCOMPARE(f.count("tickets/payment-sucess-static"), 1);
            // The gateway's notice has booked the paid order already; the
            // confirmation after signing in again finds that booking.
            QCOMPARE(service.payments().bookings().size(), 1);
            DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
            Navigator::instance().pop();
        }

        if (title.isNull()) {
            QTRY_VERIFY2(f.onSuccessPage(), qPrintable(snackTitles().join(u", "_s)));
            QVERIFY(f.booking->hasLastBooking());
            for (const QString &failure : {u"Payment Cancelled"_s, u"Payment Failed"_s, u"Booking Failed"_s,
                                           u"Booking Error"_s, u"Payment Status Unknown"_s,
                                           CtmStrings::keyTimeoutTitle(),
                                           CtmStrings::keyPaymentBeingCheckedTitle()})
                QVERIFY2(!snackShown(failure), qPrintable(failure));
            // Every confirmation sent was this order's, under its own session.
            const auto confirmations = service.requestsTo(u"tickets/payment-sucess-static"_s, u"POST"_s);
            QVERIFY(!confirmations.isEmpty());
            for (const auto &sent : confirmations) {
                QCOMPARE(sent.json()["session_id"].get<std::string>(), f.checkout->sessionId().toStdString());
                QCOMPARE(sent.json()["order_id"].get<std::string>(), orderId.toStdString());
            }
        } else {
            const QString expected = message.arg(amount);
            QTRY_VERIFY2(snackShown(title, expected), qPrintable(snackTitles().join(u", "_s)));
            QCOMPARE(lastSnack()->title, title);
            QCOMPARE(lastSnack()->message, expected);
            QVERIFY(!f.onSuccessPage());
            QTRY_VERIFY(Navigator::instance().entry(pageEntry) == nullptr); // the gateway's page went
        }
        QTRY_VERIFY(!f.checkout->isPaying());
        QCOMPARE(paying, QList<bool>({true, false}));

        QCOMPARE(service.gateway().orders().size(), 1);
        QCOMPARE(service.gateway().charges().size(), charges);
        QCOMPARE(service.payments().bookings().size(), bookings);
        QCOMPARE(service.gateway().refunds().size(), refunds);
        if (charges > 0)
            QCOMPARE(service.gateway().charges().constFirst().amount, amount);
        if (refunds > 0) {
            QCOMPARE(service.gateway().refunds().constFirst().orderId, orderId);
            QCOMPARE(service.gateway().order(orderId)->status, FakeCardGateway::Status::Refunded);
        }
        if (charges == 0 && fault != u"order never read"_s)
            QCOMPARE(service.gateway().order(orderId)->status, FakeCardGateway::Status::Cancelled);
        QCOMPARE(f.count("tickets/payment-process"), 1);
        QCOMPARE(f.count("tickets/deleteHoldSeat/2"), 0);
        // A booking's seat is the service's, not held any more.
        if (bookings > 0)
            QCOMPARE(service.payments().holderOf(u"502"_s, f.day, u"7"_s), u"booked"_s);
    }

    // A notification tapped while paying opens its list above the payment
    // (back returns to the gateway's page, the payment ends as paid); once
    // the payment has ended, a tap opens the list in place of the stack.
    void notificationTappedWhilePaying()
    {
        Fixture f;
        f.hosted();
        Platform::preferences().setString(u"uId"_s, u"58"_s);
        auto client = std::make_unique<LocalPushMessaging>();
        auto *push = client.get();
        Platform::setPushMessaging(std::move(client));
        auto desktop = std::make_unique<DesktopLocalNotifications>();
        auto *notifications = desktop.get();
        Platform::setLocalNotifications(std::move(desktop));
        bool ready = false;
        push->initialize(PushOptions{}, [&](const QString &) { ready = true; });
        QTRY_VERIFY(ready);
        connect(&f.env.service(), &DemoBookingService::notificationSent, push,
                [push](const QString &, const QString &id, const QString &subject, const QString &message) {
                    RemoteMessage m;
                    m.messageId = id;
                    m.notification = RemoteNotification{subject, message};
                    push->inject(m);
                });
        FCMService fcm;
        std::optional<QString> started;
        fcm.initFCM([&started](const QString &error) { started = error; });
        QTRY_VERIFY(started.has_value());
        QCOMPARE(*started, QString());
        const auto tap = [&](const QString &subject) {
            const qsizetype before = notifications->shown().size();
            f.env.service().sendNotification(u"58"_s, subject, u"Your seat is now 14."_s);
            QTRY_COMPARE(notifications->shown().size(), before + 1);
            QVERIFY(notifications->tap(notifications->shown().constLast().id));
        };

        auto &nav = Navigator::instance();
        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY(gatewayPage());
        const QPointer<HostedCardCheckout> page = gatewayPage();
        const int pageEntry = nav.topEntryId();
        const int depth = nav.depth();
        tap(u"Seat changed"_s);
        QTRY_COMPARE(nav.currentRoute(), u"/notification_list"_s);
        QCOMPARE(nav.depth(), depth + 1);
        QVERIFY(nav.entry(pageEntry));
        QVERIFY(f.checkout->isGatewayCallOpen());

        // Back through the list page's own Back handler, as the page wires it.
        const auto backFromTheList = [&] {
            NotificationListState list;
            list.open(nav.topEntryId(), true);
            MessageHost::instance().closeSnackBar();
            nav.back();
        };
        backFromTheList();
        QCOMPARE(nav.topEntryId(), pageEntry);
        page->submitCard(u"4111 1111 1111 1111"_s, u"12"_s, u"2099"_s, u"123"_s, u"Test Passenger"_s);
        QTRY_COMPARE(page->step(), u"challenge"_s);
        // Again on the 3-D Secure step.
        tap(u"Seat changed on the way"_s);
        QTRY_COMPARE(nav.currentRoute(), u"/notification_list"_s);
        backFromTheList();
        QCOMPARE(nav.topEntryId(), pageEntry);
        QVERIFY(page);
        QCOMPARE(page->step(), u"challenge"_s);
        const QString orderId = f.env.service().gateway().orders().constFirst().orderId;
        QCOMPARE(f.env.service().gateway().order(orderId)->status, FakeCardGateway::Status::AwaitingChallenge);
        page->submitChallenge(QString::fromLatin1(FakeCardGateway::passingCode));
        QTRY_VERIFY(f.onSuccessPage());
        QCOMPARE(f.env.service().gateway().charges().size(), 1);
        QCOMPARE(f.env.service().payments().bookings().size(), 1);
        QCOMPARE(f.env.service().gateway().refunds().size(), 0);
        QVERIFY(!snackShown(u"Payment Cancelled"_s));
        QTRY_VERIFY(!CheckOutController::paymentUnderWay());

        tap(u"Seat changed again"_s);
        QTRY_COMPARE(nav.routeNames(), QStringList{u"/notification_list"_s});
    }

    // A check-out held for its payment while its confirmation keeps getting
    // 503; the passenger leaves (Support: the stack replaced) and starts a
    // new booking. The new check-out gets a controller of its own; the held
    // one books on its own, and the passenger hears it without losing the
    // road they are on.
    void heldCheckoutAndANewBooking()
    {
        Fixture f;
        f.hosted();
        auto &service = f.env.service();
        auto &nav = Navigator::instance();
        f.confirmWith(ScriptedReply::json(503, ServiceEnvelope::failure(503, u"Server Error"_s)).withTimes(3));
        f.checkout->setConfirmationRetryMs(200);
        f.checkout->bookingProcess(f.handOff(), f.trip);
        payOnGatewayPage();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(f.count("tickets/payment-sucess-static") >= 1 && f.checkout->hasUnconfirmedPayment());
        const auto held = f.checkout;

        nav.replaceAll(plainPage("support"));
        f.openCheckout();
        const auto fresh = f.checkout;
        QVERIFY(fresh != held);
        QVERIFY(!fresh->hasUnconfirmedPayment() && !fresh->isPaying());
        QCOMPARE(held->tripId(), f.tripId);
        const int newRoadTop = nav.topEntryId();

        QTRY_VERIFY(!held->isPaying());
        QTRY_VERIFY(held->isClosed());
        QTRY_VERIFY(lastSnack().has_value());
        QCOMPARE(lastSnack()->message, CtmStrings::keyEarlierPaymentBooked());
        // The new road is where it was, with its own controller.
        QCOMPARE(nav.topEntryId(), newRoadTop);
        QVERIFY(!f.onSuccessPage());
        QVERIFY(!fresh->isClosed());
        QVERIFY(fresh->onCheckoutRoad());
        QCOMPARE(ControllerRegistry::instance().find<CheckOutController>(), fresh);
        QCOMPARE(service.gateway().charges().size(), 1);
        QCOMPARE(service.payments().bookings().size(), 1);
        QCOMPARE(service.gateway().refunds().size(), 0);
        QVERIFY(PaymentsUnderWay::instance().isEmpty());
    }

    // Signed out from the side menu while a paid order's confirmation is
    // retried: one sign-in page, no confirmation without a session, and
    // none under another passenger's. The same passenger back, it is
    // confirmed; another passenger, the gateway's notice has booked it for
    // the passenger who paid.
    void signedOutWhileConfirming_data()
    {
        QTest::addColumn<bool>("samePassenger");
        QTest::newRow("the same passenger signs in again") << true;
        QTest::newRow("another passenger signs in") << false;
    }
    void signedOutWhileConfirming()
    {
        QFETCH(bool, samePassenger);
        Fixture f;
        f.hosted();
        auto &service = f.env.service();
        auto &nav = Navigator::instance();
        const QString payer = QString::fromLatin1(AccountStore::demoUserId);
        Platform::preferences().setString(QString::fromLatin1(UserPreferences::userIdKey), payer);
        f.confirmWith(ScriptedReply::json(503, ServiceEnvelope::failure(503, u"Server Error"_s)).withTimes(1));
        f.checkout->setConfirmationRetryMs(200);
        f.checkout->bookingProcess(f.handOff(), f.trip);
        payOnGatewayPage();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(f.count("tickets/payment-sucess-static") == 1 && !f.checkout->isConfirmingPayment()
                    && f.checkout->hasUnconfirmedPayment());

        CustomDrawerWidget::logout();
        QTRY_COMPARE(nav.routeNames(), QStringList{u"/login"_s});
        // The retries find no session: nothing is sent, no second sign-in page.
        f.checkout->paymentSuccessAPI();
        f.checkout->paymentSuccessAPI();
        QCOMPARE(nav.routeNames(), QStringList{u"/login"_s});
        QCOMPARE(f.count("tickets/payment-sucess-static"), 1);
        QVERIFY(f.checkout->hasUnconfirmedPayment());
        // The gateway's notice has booked the paid order meanwhile.
        QCOMPARE(service.payments().bookings().size(), 1);

        const QString token = samePassenger ? TestSession::signIn(service) : TestSession::signInSecond(service);
        QVERIFY(!token.isEmpty());
        nav.replaceAll(plainPage("home")); // the sign-in page goes home

        if (samePassenger) {
            // Confirmed under the payer's new session, and told on the page now up.
            QTRY_VERIFY(!f.checkout->isPaying());
            QTRY_VERIFY(lastSnack().has_value());
            QCOMPARE(lastSnack()->message, CtmStrings::keyEarlierPaymentBooked());
            QVERIFY(!f.onSuccessPage());
            QCOMPARE(f.count("tickets/payment-sucess-static"), 2);
            QCOMPARE(service.lastRequest(u"tickets/payment-sucess-static"_s)->header("Authorization"),
                     (u"Bearer "_s + token).toUtf8());
        } else {
            QTRY_VERIFY(!f.checkout->isPaying());
            // Nothing of the first passenger's payment is shown to the second.
            for (const auto &snack : MessageHost::instance().snackBarHistory())
                QVERIFY2(snack.message != CtmStrings::keySignInAsPayer(), qPrintable(snack.message));
            QVERIFY(!f.onSuccessPage());
            QCOMPARE(f.count("tickets/payment-sucess-static"), 1);
        }
        QCOMPARE(nav.routeNames().count(u"/login"_s), 0);
        QCOMPARE(service.gateway().charges().size(), 1);
        QCOMPARE(service.payments().bookings().size(), 1);
        QCOMPARE(service.gateway().refunds().size(), 0);
        const QString bookingId =
            QString::fromStdString(service.payments().bookings().constFirst().value("booking_id", std::string()));
        QVERIFY(service.bookings().find(payer, bookingId).has_value());
    }

    // Closed, and the order's state could never be read: the seats' payment
    // stays under way, on disk. After a restart a new check-out of the same
    // seats asks first and opens no second payment.
    void seatsPaymentUnderWayOutlivesARestart()
    {
        Fixture f;
        f.hosted();
        auto &service = f.env.service();
        service.script(u"POST"_s, u"/gateway/orders/"_s, ScriptedReply::dropped());
        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY(gatewayPage());
        gatewayPage()->cancel();
        QTRY_VERIFY(!f.checkout->isPaying());
        QTRY_VERIFY(snackShown(CtmStrings::keyPaymentBeingCheckedTitle(), CtmStrings::keyPaymentBeingChecked()));

        // The app restarts: its boxes are read again from disk.
        Navigator::instance().replaceAll(plainPage("home"));
        KeyValueBox::closeAll();
        service.clearScripts();
        f.openCheckout();
        const qsizetype sessions = f.count("tickets/payment-process");
        f.checkout->bookingProcess(f.handOff(), f.trip);
        // Shown, not hidden: which seats, how it stands (its order cannot be
        // read here), until when, and a way to check again.
        QTRY_VERIFY(Navigator::instance().top() && Navigator::instance().top()->kind == Navigator::Kind::Dialog);
        const QVariantMap shown = CtmAlertDialog::shownDialog(Navigator::instance().topEntryId());
        QCOMPARE(shown.value(u"title"_s).toString(), CtmStrings::keyPaymentUnderWayTitle());
        const QString said = shown.value(u"message"_s).toString();
        QVERIFY2(said.contains(u"7"_s) && said.contains(CtmStrings::keyPaymentStandsUnknown()), qPrintable(said));
        QCOMPARE(shown.value(u"buttons"_s).toList().at(1).toMap().value(u"label"_s).toString(), CtmStrings::keyCheckAgain());
        QVERIFY(!f.checkout->isPaying());
        QCOMPARE(f.count("tickets/payment-process"), sessions);
        QCOMPARE(service.gateway().orders().size(), 1);
        QCOMPARE(service.gateway().charges().size(), 0);
        QCOMPARE(service.payments().bookings().size(), 0);
    }

    // The card step's answer is lost and the gateway never says how the
    // order stands: the page says at once that the payment is being checked
    // (and what to do), Close starts no second round of asking, and the
    // check ends at its limit in "Payment Being Checked".
    void slowGatewayIsShownAsSuch()
    {
        Fixture f;
        f.hosted();
        auto &service = f.env.service();
        QCOMPARE(HostedCardCheckout::checkLimitMs(), 60 * 1000); // the app's limit
        HostedCardCheckout::setPollIntervalMs(2000); // the read backs' pauses: 2 s, 4 s, ...
        HostedCardCheckout::setCheckLimitMs(1500);
        const auto restore = qScopeGuard([] { HostedCardCheckout::setCheckLimitMs(60 * 1000); });
        service.script(u"POST"_s, u"/gateway/card/pay"_s, ScriptedReply::dropped().onceHandled().withTimes(2));
        service.script(u"GET"_s, u"/gateway/orders/"_s, ScriptedReply::dropped());
        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY(gatewayPage());
        const QPointer<HostedCardCheckout> page = gatewayPage();
        page->submitCard(u"4111 1111 1111 1111"_s, u"12"_s, u"2099"_s, u"123"_s, u"Test Passenger"_s);
        QTRY_COMPARE_WITH_TIMEOUT(page->leavingText(), CtmStrings::keyPaymentBeingCheckedWait(), 2000);
        page->cancel();
        QCOMPARE(page->leavingText(), CtmStrings::keyPaymentBeingCheckedWait());
        QTRY_VERIFY_WITH_TIMEOUT(!f.checkout->isPaying(), 5000);
        QTRY_VERIFY(lastSnack().has_value());
        QCOMPARE(lastSnack()->title, CtmStrings::keyPaymentBeingCheckedTitle());
        QCOMPARE(lastSnack()->message, CtmStrings::keyPaymentBeingChecked());
        const QString orderId = service.gateway().orders().constFirst().orderId;
        QCOMPARE(service.requestsTo(u"/gateway/orders/"_s + orderId + u"/cancel"_s, u"POST"_s).size(), 0);
        QCOMPARE(service.gateway().charges().size(), 0);
        QCOMPARE(service.payments().bookings().size(), 0);
        QCOMPARE(service.gateway().refunds().size(), 0);
        QCOMPARE(f.count("tickets/deleteHoldSeat/2"), 0);
    }

    // The same passenger pays for the same seats on two devices at once:
    // device B's session replaces A's, and the service cancels A's order
    // while A is typing the card. A is told the payment was replaced,
    // never that they cancelled it; B pays once.
    void twoDevicesOnTheSameSeats()
    {
        Fixture f;
        f.hosted();
        auto &service = f.env.service();
        auto &nav = Navigator::instance();
        const QString deviceA = f.env.boxDirectory();
        QTemporaryDir deviceB;
        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY(gatewayPage());
        const QPointer<HostedCardCheckout> pageA = gatewayPage();
        const auto a = f.checkout;
        QCOMPARE(service.gateway().orders().size(), 1);
        const QString orderA = service.gateway().orders().constFirst().orderId;

        // Device B: its own disk, screen and session of the same passenger.
        // A's page leaves this one screen, but A's page state stays with the
        // passenger typing the card (its watch of the order set far off).
        HostedCardCheckout::setPollIntervalMs(60 * 1000);
        KeyValueBox::setDirectory(deviceB.path());
        const QString tokenB = TestSession::signIn(service);
        nav.replaceAll(plainPage("device B"));
        f.openCheckout();
        f.hosted();
        const auto b = f.checkout;
        QVERIFY(b != a);
        b->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY2(gatewayPage() && gatewayPage() != pageA, qPrintable(snackTitles().join(u", "_s)));
        const QPointer<HostedCardCheckout> pageB = gatewayPage();
        QCOMPARE(service.gateway().orders().size(), 2);
        QCOMPARE(service.gateway().order(orderA)->status, FakeCardGateway::Status::Cancelled);

        KeyValueBox::setDirectory(deviceA);
        QVERIFY(pageA);
        // Leaving A's screen cancelled nothing.
        QVERIFY(a->isGatewayCallOpen());
        QCOMPARE(service.requestsTo(u"/gateway/orders/"_s + orderA + u"/cancel"_s, u"POST"_s).size(), 0);
        pageA->submitCard(u"4111 1111 1111 1111"_s, u"12"_s, u"2099"_s, u"123"_s, u"Test Passenger"_s);
        QTRY_VERIFY(!a->isPaying());
        QTRY_VERIFY(lastSnack().has_value());
        QCOMPARE(lastSnack()->title, CtmStrings::keyPaymentReplacedTitle());
        QCOMPARE(lastSnack()->message, CtmStrings::keyPaymentReplaced());
        QVERIFY(!snackShown(u"Payment Cancelled"_s));

        KeyValueBox::setDirectory(deviceB.path());
        QVERIFY(pageB);
        pageB->submitCard(u"4111 1111 1111 1111"_s, u"12"_s, u"2099"_s, u"123"_s, u"Test Passenger"_s);
        QTRY_COMPARE(pageB->step(), u"challenge"_s);
        pageB->submitChallenge(QString::fromLatin1(FakeCardGateway::passingCode));
        QTRY_VERIFY(f.onSuccessPage());
        QCOMPARE(service.gateway().charges().size(), 1);
        QVERIFY(service.gateway().charges().constFirst().orderId != orderA);
        QCOMPARE(service.payments().bookings().size(), 1);
        QCOMPARE(service.gateway().refunds().size(), 0);
        QCOMPARE(service.lastRequest(u"tickets/payment-sucess-static"_s)->header("Authorization"),
                 (u"Bearer "_s + tokenB).toUtf8());
    }

    // Every answer of the gateway that is not a payment: the passenger is
    // told, nothing is confirmed, the session stays, and paying can start again.
    void gatewayAnswers_data()
    {
        QTest::addColumn<CardGatewayOutcome>("outcome");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        using K = CardGatewayOutcome::ErrorKind;
        QTest::newRow("page closed") << CardGatewayOutcome::of({{"detailedResponseCode", "Payment cancelled"}})
                                     << u"Payment Cancelled"_s << u"You cancelled the payment."_s;
        QTest::newRow("declined, with the gateway's message")
            << CardGatewayOutcome::of({{"detailedResponseCode", "declined"}, {"responseMessage", "Card declined"}})
            << u"Payment Failed"_s << u"Card declined"_s;
        QTest::newRow("success code, order only initiated")
            << CardGatewayOutcome::of({{"detailedResponseCode", "000"}, {"order", {{"status", "Initiated"}}}})
            << u"Payment Pending"_s << u"Your payment is pending confirmation. Please check again in a while."_s;
        QTest::newRow("nothing readable") << CardGatewayOutcome::of(Json::object()) << u"Payment Status Unknown"_s
                                          << u"We couldn't determine the status of your payment. Please contact support."_s;
        QTest::newRow("no reply") << CardGatewayOutcome::nothing() << u"Payment Failed"_s
                                  << u"Null response from payment gateway."_s;
        QTest::newRow("client error with message") << CardGatewayOutcome::failure(K::Platform, u"E7"_s, u"Merchant blocked"_s)
                                                   << u"Payment Failed"_s << u"Payment failed: Merchant blocked"_s;
        QTest::newRow("client error, code only") << CardGatewayOutcome::failure(K::Platform, u"E7"_s, {})
                                                 << u"Payment Failed"_s << u"Payment failed: E7"_s;
        QTest::newRow("gateway unreachable") << CardGatewayOutcome::failure(K::Socket, {}, u"refused"_s)
                                             << u"Payment Failed"_s << u"No internet connection. Please try again."_s;
    }
    void gatewayAnswers()
    {
        QFETCH(CardGatewayOutcome, outcome);
        QFETCH(QString, title);
        QFETCH(QString, message);
        Fixture f;
        auto client = f.scripted();
        client->script.push_back(outcome);
        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY2(snackShown(title, message), qPrintable(snackTitles().join(u", "_s)));
        QCOMPARE(client->cardCalls.size(), 1);
        QVERIFY(!f.checkout->isGatewayCallOpen());
        QVERIFY(!MessageHost::instance().isLoadingVisible());
        QVERIFY(!f.checkout->sessionId().isEmpty());
        QCOMPARE(f.count("tickets/payment-sucess-static"), 0);
        QVERIFY(!f.booking->hasLastBooking());

        // The card options: the booked amount, in pounds, in the app's language.
        const Json &options = client->cardCalls.first();
        QCOMPARE(options["amount"].get<double>(), std::floor(f.fare));
        QCOMPARE(options["currency"].get<std::string>(), "EGP");
        QCOMPARE(options["language"].get<std::string>(), "en");
        QVERIFY(QString::fromStdString(options["callbackUrl"].get<std::string>()).endsWith(u"tickets/payment-sucess"_s));

        // The passenger may try again: a new seat check and session.
        client->script.push_back(CardGatewayOutcome::of({{"detailedResponseCode", "Payment cancelled"}}));
        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_COMPARE(client->cardCalls.size(), 2);
        QCOMPARE(f.count("tickets/checkseats/client"), 2);
    }

    // Seat check and payment session that do not open a payment.
    void startRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message"); // null: no snack bar at all
        QTest::addColumn<int>("sessions");
        const ScriptedReply none;
        QTest::newRow("trip without its subtrip") << u"no subtrip"_s << none
                                                  << u"Trip information is missing. Please search and select a trip again."_s
                                                  << 0;
        QTest::newRow("return leg without its first leg") << u"return leg"_s << none
                                                          << u"Outbound trip details are missing. Please start round trip booking again."_s
                                                          << 0;
        QTest::newRow("seat check refused")
            << u"tickets/checkseats/client"_s
            << ScriptedReply::json(200, {{"status", "error"}, {"message", "Seat 7 is taken"}}) << u"Seat 7 is taken"_s << 0;
        QTest::newRow("seat check with another code")
            << u"tickets/checkseats/client"_s << ScriptedReply::json(200, {{"status", "success"}, {"response", 201}})
            << QString() << 0;
        QTest::newRow("seat check unreadable") << u"tickets/checkseats/client"_s << ScriptedReply::html(502)
                                               << u""_s << 0;
        QTest::newRow("session refused")
            << u"tickets/payment-process"_s
            << ScriptedReply::json(200, {{"status", "error"}, {"data", "The amount does not match"}})
            << u"The amount does not match"_s << 1;
        QTest::newRow("session without its id")
            << u"tickets/payment-process"_s
            << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", Json::object()}})
            << u"Something went wrong. Please try again."_s << 1;
    }
    void startRefused()
    {
        QFETCH(QString, path);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        QFETCH(int, sessions);
        Fixture f;
        auto client = f.scripted();
        if (path == u"no subtrip"_s) {
            f.trip.subtripId.reset();
            f.trip.tripId.reset();
        } else if (path == u"return leg"_s) {
            f.checkout->setIsReturnTrip(true);
            f.checkout->setIsSecondLeg(true);
        } else {
            f.env.service().script(u"POST"_s, path, reply);
        }
        QSignalSpy busy(f.checkout.get(), &CheckOutController::isBookingChanged);
        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY(!f.checkout->isBooking());
        QVERIFY(!busy.isEmpty());
        if (message.isNull()) {
            QTest::qWait(50);
            QVERIFY(MessageHost::instance().snackBarHistory().isEmpty());
        } else {
            QTRY_VERIFY2(snackShown(u"Server Error :"_s, message.isEmpty() ? QString() : message),
                         qPrintable(snackTitles().join(u", "_s)));
        }
        QVERIFY(!MessageHost::instance().isLoadingVisible());
        QVERIFY(f.checkout->sessionId().isEmpty());
        QCOMPARE(f.count("tickets/payment-process") + f.count("tickets/round-trip-payment-process"), sessions);
        QVERIFY(client->cardCalls.isEmpty());
    }

    // A second tap while the first start runs starts nothing.
    void doubleTapStartsOnce()
    {
        Fixture f;
        auto client = f.scripted();
        client->script.push_back(std::nullopt); // the gateway's page stays open
        f.checkout->bookingProcess(f.handOff(), f.trip);
        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_COMPARE(client->cardCalls.size(), 1);
        // While the gateway's page is open, another start is refused with a word.
        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY(snackShown(u"Payment Pending"_s,
                               QString::fromLatin1(CheckOutController::paymentInProgressMessage)));
        QTest::qWait(50);
        QCOMPARE(f.count("tickets/checkseats/client"), 1);
        QCOMPARE(f.count("tickets/payment-process"), 1);
        QCOMPARE(client->cardCalls.size(), 1);
        client->answerHeld(CardGatewayOutcome::of({{"detailedResponseCode", "Payment cancelled"}}));
        QTRY_VERIFY(!f.checkout->isGatewayCallOpen());
    }

    // A paid order whose confirmation got no answer is confirmed again,
    // under the same session and order, until the service answers; the
    // passenger hears the payment arrived, and no second payment opens.
    void paidOrderConfirmedUntilAnswered()
    {
        Fixture f;
        auto client = f.scripted();
        client->script.push_back(CardGatewayOutcome::of(paidReply()));
        f.checkout->setConfirmationRetryMs(60 * 1000); // only the passenger's tap sends it again here
        // The first try gets no answer, the next the booking.
        f.confirmWith(ScriptedReply::html(502).withTimes(1));
        f.confirmWith(ScriptedReply::json(200, {{"status", "success"}, {"response", 200},
                                                {"data", {{"booking_id", "BK-9"}}}}));

        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY(snackShown(QString::fromLatin1(CheckOutController::paymentReceivedTitle)));
        QCOMPARE(f.count("tickets/payment-sucess-static"), 1);
        QVERIFY(f.checkout->hasUnconfirmedPayment());
        QVERIFY(!f.onSuccessPage());

        // Releasing now would free seats that are paid for.
        std::optional<QString> released;
        f.checkout->requestToSessionEnd([&released](const QString &r) { released = r; });
        QCOMPARE(released, std::optional<QString>(u"Failed"_s));

        // Paying again confirms the paid order instead.
        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY(f.onSuccessPage());
        QCOMPARE(f.count("tickets/payment-sucess-static"), 2);
        QCOMPARE(f.count("tickets/payment-process"), 1);
        QCOMPARE(f.count("tickets/checkseats/client"), 1);
        QCOMPARE(f.count("tickets/deleteHoldSeat/2"), 0);
        QCOMPARE(client->cardCalls.size(), 1);
        const auto sent = f.env.service().requestsTo(u"tickets/payment-sucess-static"_s, u"POST"_s);
        QVERIFY(sent.at(0).json() == sent.at(1).json());
        QCOMPARE(sent.at(0).json()["order_id"].get<std::string>(), "ORD-1");
        QCOMPARE(f.booking->lastBooking()->bookingId, std::optional<QString>(u"BK-9"_s));
    }

    // Without a tap, the confirmation is sent again by itself.
    void confirmationRetriedByItself()
    {
        Fixture f;
        auto client = f.scripted();
        client->script.push_back(CardGatewayOutcome::of(paidReply()));
        f.confirmWith(ScriptedReply::html(503).withTimes(2));
        f.confirmWith(ScriptedReply::json(200, {{"status", "success"}, {"response", 200},
                                                {"data", {{"booking_id", "BK-10"}}}}));
        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY(f.onSuccessPage());
        QCOMPARE(f.count("tickets/payment-sucess-static"), 3);
        QCOMPARE(f.booking->lastBooking()->bookingId, std::optional<QString>(u"BK-10"_s));
    }

    // The passenger pays and the app is gone before the gateway's answer
    // comes (closed, crashed, out of battery): the gateway's notice books
    // the seat all the same, once, and the ticket is in the passenger's list.
    void aPaymentTheAppNeverConfirmsIsBooked()
    {
        Fixture f;
        f.hosted();
        auto &service = f.env.service();
        const int listed = service.bookings().forPassenger(QString::fromLatin1(AccountStore::demoUserId)).size();
        // The order is paid at once; its answer would come long after the app is gone.
        service.gateway().setChallengeDelayMs(60 * 1000);
        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY(gatewayPage());
        const QPointer<HostedCardCheckout> page = gatewayPage();
        page->submitCard(u"4111 1111 1111 1111"_s, u"12"_s, u"2099"_s, u"123"_s, u"Test Passenger"_s);
        QTRY_COMPARE(page->step(), u"challenge"_s);
        page->submitChallenge(QString::fromLatin1(FakeCardGateway::passingCode));
        QTRY_COMPARE(service.gateway().charges().size(), 1);
        const QString session = f.checkout->sessionId();

        // The app goes: its pages, its controllers and the call on its way.
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
        f.checkout.reset();
        f.booking.reset();
        QTRY_VERIFY(!page);

        QVERIFY(service.requestsTo(u"tickets/payment-sucess-static"_s).isEmpty());
        QCOMPARE(service.payments().bookings().size(), 1);
        QCOMPARE(service.payments().session(session)->status, PaymentEndpoints::Session::Status::Confirmed);
        QCOMPARE(service.payments().session(session)->orderId, service.gateway().charges().constFirst().orderId);
        QCOMPARE(service.gateway().charges().constFirst().amount, qint64(std::floor(f.fare)));
        QVERIFY(service.gateway().refunds().isEmpty());
        QCOMPARE(service.payments().holderOf(u"502"_s, f.day, u"7"_s), u"booked"_s);
        const auto tickets = service.bookings().forPassenger(QString::fromLatin1(AccountStore::demoUserId));
        QCOMPARE(tickets.size(), listed + 1);
        int times = 0;
        for (const auto &ticket : tickets)
            times += QString::fromStdString(ticket.value("booking_id", std::string())) == service.payments().session(session)->bookingId;
        QCOMPARE(times, 1);
    }

    // The service could not write the first confirmation (another program
    // held its database's lock as it came in): a 503, and nothing kept. The
    // app's retry books the paid order, once.
    void confirmationTheServiceCouldNotWriteBooksOnRetry()
    {
        Fixture f;
        f.hosted();
        const QString connection = u"confirmation-lock"_s;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
            db.setDatabaseName(f.env.service().databaseFile());
            QVERIFY(db.open());
        }
        const auto run = [&connection](const QString &statement) {
            QSqlQuery query(QSqlDatabase::database(connection, false));
            return query.exec(statement);
        };
        int confirmations = 0;
        bool locked = false;
        QObject context;
        connect(&f.env.service(), &DemoBookingService::requestRecorded, &context,
                [&](const QString &, const QString &path) {
                    if (path != u"tickets/payment-sucess-static" || ++confirmations != 1)
                        return;
                    locked = run(u"BEGIN EXCLUSIVE"_s);
                    // Let go once the service has answered this one.
                    QTimer::singleShot(0, &context, [&run] { run(u"ROLLBACK"_s); });
                });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"could not save a change"_s));
        // The gateway's notice is lost on its way: the app's confirmation is the one that books.
        f.env.service().gateway().setNoticesHeldBack(true);

        f.checkout->bookingProcess(f.handOff(), f.trip);
        payOnGatewayPage();
        if (QTest::currentTestFailed())
            return;

        QTRY_VERIFY(f.onSuccessPage());
        QVERIFY(locked);
        QCOMPARE(f.count("tickets/payment-sucess-static"), 2);
        QCOMPARE(f.env.service().gateway().charges().size(), 1);
        QCOMPARE(f.env.service().payments().bookings().size(), 1);
        const QString bookingId = f.booking->lastBooking()->bookingId.value_or(QString());
        QCOMPARE(QString::fromStdString(f.env.service().payments().bookings().constFirst().value("booking_id", "")),
                 bookingId);
        QCOMPARE(f.env.service().bookings().forPassenger(QString::fromLatin1(AccountStore::demoUserId)).size(),
                 BookingStore().forPassenger(QString::fromLatin1(AccountStore::demoUserId)).size() + 1);
        QSqlDatabase::database(connection, false).close();
        QSqlDatabase::removeDatabase(connection);
    }

    // The service's answers to a confirmation.
    void confirmationAnswers_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("title"); // null: the booking ended
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("ticket");
        QTest::newRow("confirmed with its booking") << u"en"_s
            << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", {{"booking_id", "BK-1"}}}})
            << QString() << QString() << true;
        QTest::newRow("confirmed, booking not a record") << u"en"_s
            << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", "BK-1"}}) << QString()
            << QString() << false;
        QTest::newRow("confirmed, booking record unreadable") << u"en"_s
            << ScriptedReply::json(200, {{"status", "success"}, {"response", 200},
                                         {"data", {{"booking_id", Json::array({1})}}}})
            << QString() << QString() << false;
        QTest::newRow("empty list") << u"en"_s << ScriptedReply::json(200, Json::array()) << QString() << QString() << false;
        QTest::newRow("success with status 201") << u"en"_s
            << ScriptedReply::json(201, {{"status", "success"}, {"data", {{"booking_id", "BK-1"}}}})
            << u"Booking Failed"_s << u"Failed to confirm booking with server."_s << false;
        QTest::newRow("refused with a message") << u"en"_s
            << ScriptedReply::json(200, {{"status", "error"}, {"message", "Order not paid"}}) << u"Booking Failed"_s
            << u"Order not paid"_s << false;
        QTest::newRow("another list") << u"en"_s << ScriptedReply::json(200, Json::array({1})) << u"Booking Error"_s
                                      << u"Received unexpected response from server: [1]"_s << false;
        // The app's own texts of these failures in the Arabic UI.
        QTest::newRow("success with status 201, in Arabic") << u"ar"_s
            << ScriptedReply::json(201, {{"status", "success"}, {"data", {{"booking_id", "BK-1"}}}})
            << u"فشل الحجز"_s << u"تعذر تأكيد الحجز مع الخادم."_s << false;
        QTest::newRow("another list, in Arabic") << u"ar"_s << ScriptedReply::json(200, Json::array({1}))
                                                 << u"خطأ في الحجز"_s << u"وصل رد غير متوقع من الخادم: [1]"_s << false;
    }
    void confirmationAnswers()
    {
        QFETCH(QString, language);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(bool, ticket);
        Fixture f;
        AppGlobals::setCurrentLanguageCode(language);
        const auto english = qScopeGuard([] { AppGlobals::setCurrentLanguageCode(u"en"_s); });
        auto client = f.scripted();
        client->script.push_back(CardGatewayOutcome::of(paidReply()));
        f.confirmWith(reply);
        f.checkout->bookingProcess(f.handOff(), f.trip);
        if (title.isNull()) {
            QTRY_VERIFY(f.onSuccessPage());
            QCOMPARE(f.booking->hasLastBooking(), ticket);
            QCOMPARE(Navigator::instance().topPage()->screen.properties.value(u"openTicket"_s).toBool(), ticket);
        } else {
            QTRY_VERIFY2(snackShown(title, message), qPrintable(snackTitles().join(u", "_s)));
            QVERIFY(!f.onSuccessPage());
            QVERIFY(!f.booking->hasLastBooking());
        }
        QVERIFY(!f.checkout->hasUnconfirmedPayment());
        QVERIFY(!f.checkout->isConfirmingPayment());
        QCOMPARE(f.count("tickets/payment-sucess-static"), 1);
    }

    // The service's own gateway never saw this order: it refuses to confirm it.
    void orderTheGatewayNeverSawIsNotConfirmed()
    {
        Fixture f;
        auto client = f.scripted();
        client->script.push_back(CardGatewayOutcome::of(paidReply("ORD-FORGED")));
        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY(snackShown(u"Booking Failed"_s));
        QVERIFY(f.env.service().payments().bookings().isEmpty());
        QVERIFY(!f.onSuccessPage());
    }

    // The gateway answers after the app stopped waiting: the passenger was
    // told it timed out, yet the seats stay held and the hold's timeout waits
    // while the call is open, and the late payment is judged and confirmed.
    void lateGatewayAnswerIsConfirmed()
    {
        Fixture f;
        auto client = f.scripted();
        client->script.push_back(std::nullopt);
        f.checkout->setGatewayWaitMs(50, 50);
        f.confirmWith(ScriptedReply::json(200, {{"status", "success"}, {"response", 200},
                                                {"data", {{"booking_id", "BK-LATE"}}}}));
        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY(snackShown(u"Payment Failed"_s, u"Payment timed out. Please try again."_s));
        QVERIFY(f.checkout->isGatewayCallOpen());
        QVERIFY(!MessageHost::instance().isLoadingVisible());

        std::optional<QString> released;
        f.checkout->requestToSessionEnd([&released](const QString &r) { released = r; });
        QCOMPARE(released, std::optional<QString>(u"Failed"_s));

        const int depth = Navigator::instance().depth();
        f.clock->advanceSecs(601);
        QTRY_COMPARE(f.booking->remainingSeconds(), 0);
        QTest::qWait(20);
        QCOMPARE(Navigator::instance().depth(), depth);
        QVERIFY(!snackShown(u"Timeout"_s));

        client->answerHeld(CardGatewayOutcome::of(paidReply()));
        QTRY_VERIFY(f.onSuccessPage());
        QCOMPARE(f.booking->lastBooking()->bookingId, std::optional<QString>(u"BK-LATE"_s));
        QCOMPARE(f.count("tickets/deleteHoldSeat/2"), 0);
        QVERIFY(!snackShown(u"Timeout"_s));
    }

    // A hold that ran out under an open payment that then failed acts once
    // the gateway has answered.
    void heldBackTimeoutActsAfterTheGatewayAnswers()
    {
        Fixture f;
        auto client = f.scripted();
        client->script.push_back(std::nullopt);
        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY(client->isHolding());
        f.clock->advanceSecs(601);
        QTRY_COMPARE(f.booking->remainingSeconds(), 0);
        QTest::qWait(20);
        QVERIFY(!snackShown(u"Timeout"_s));

        client->answerHeld(CardGatewayOutcome::of({{"detailedResponseCode", "Payment cancelled"}}));
        QTRY_VERIFY(snackShown(u"Timeout"_s, u"Your session has expired"_s));
        QTRY_COMPARE(f.count("tickets/deleteHoldSeat/2"), 1);
        QCOMPARE(Navigator::instance().depth(), 1); // back below the seat page
        QVERIFY(!f.checkout->onCheckoutRoad());
    }

    // Without a gateway client nothing can pay.
    void noGatewayClient()
    {
        Fixture f;
        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY(snackShown(u"Payment Failed"_s, u"Null response from payment gateway."_s));
        QVERIFY(!MessageHost::instance().isLoadingVisible());
        QVERIFY(!f.checkout->isGatewayCallOpen());
    }

    // A leg whose seats cost nothing is not sent to the gateway.
    void nothingToPay()
    {
        Fixture f;
        auto client = f.scripted();
        f.env.service().script(u"POST"_s, u"tickets/payment-process"_s,
                               ScriptedReply::json(200, {{"status", "success"}, {"response", 200},
                                                         {"data", {{"sessionId", {{"id", 77}}}}}}));
        f.checkout->setSubtotal(0.0);
        f.checkout->totalAmountWithVatTex();
        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY(snackShown(u"Payment Failed"_s, u"Total price must be greater than 0."_s));
        QCOMPARE(f.checkout->sessionId(), u"77"_s);
        QVERIFY(client->cardCalls.isEmpty());
        QVERIFY(!MessageHost::instance().isLoadingVisible());
    }

    // The confirmation dialog: "Review Details" stops, "Yes, Pay Now" starts.
    void confirmationDialog()
    {
        Fixture f;
        auto client = f.scripted();
        client->script.push_back(CardGatewayOutcome::of({{"detailedResponseCode", "Payment cancelled"}}));
        f.checkout->showConfirmationDialog(f.handOff(), f.trip);
        int dialog = Navigator::instance().topEntryId();
        QVariantMap shown = CtmAlertDialog::shownDialog(dialog);
        QCOMPARE(shown.value(u"title"_s).toString(), u"Confirm Booking"_s);
        QCOMPARE(shown.value(u"message"_s).toString(), u"Are you sure you want to proceed with the payment?"_s);
        const QVariantList buttons = shown.value(u"buttons"_s).toList();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons.at(0).toMap().value(u"label"_s).toString(), u"Review Details"_s);
        QCOMPARE(buttons.at(1).toMap().value(u"label"_s).toString(), u"Yes, Pay Now"_s);
        CtmAlertDialog::pressButton(dialog, 0);
        QTest::qWait(50);
        QCOMPARE(f.count("tickets/checkseats/client"), 0);

        f.checkout->showConfirmationDialog(f.handOff(), f.trip);
        dialog = Navigator::instance().topEntryId();
        CtmAlertDialog::pressButton(dialog, 1);
        QTRY_COMPARE(client->cardCalls.size(), 1);
        QCOMPARE(f.count("tickets/checkseats/client"), 1);
    }

    // The seat hold of a first leg.
    // Every figure of a one-way booking with or without an offer, from the
    // trip card the search shows to the charge the gateway takes: the card's
    // price, the fare summary's discount and "Total Amount", the
    // payment-method screen's amount, the gateway page's amount, the
    // session the service opens and the charge it records are one figure.
    void moneyShownIsMoneyCharged_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("offerId"); // the sample offer applied; empty for none
        QTest::addColumn<double>("discount");
        // Trip 501 (operator 1) at 200 a seat; offer 1 takes 50 pounds off it
        // (an offer of other trips is refused: offerOfOtherTripsIsRefused()).
        QTest::newRow("no offer") << u"none"_s << QString() << 0.0;
        QTest::newRow("a fixed amount") << u"home"_s << u"1"_s << 50.0;
        QTest::newRow("an offer from the offers page") << u"offers page"_s << u"1"_s << 50.0;
        QTest::newRow("an offer chosen by its code") << u"code"_s << u"1"_s << 50.0;
    }
    void moneyShownIsMoneyCharged()
    {
        QFETCH(QString, road);
        QFETCH(QString, offerId);
        QFETCH(double, discount);
        Fixture f(u"7"_s, u"501"_s);
        QCOMPARE(f.fare, 200.0); // an economy seat: the class the trip card prices
        // The offers' controller follows the booking's applied offer.
        ControllerRegistry::instance().put(std::make_shared<OfferController>());

        // The offer as the service lists it, applied on its road.
        f.booking->getOfferListAPI();
        QTRY_VERIFY(!f.booking->offersLoading() && !f.booking->offerList().empty());
        std::optional<Offer> offer;
        for (const Offer &listed : f.booking->offerList()) {
            if (!offerId.isEmpty() && listed.id == offerId)
                offer = listed;
        }
        QCOMPARE(offer.has_value(), !offerId.isEmpty());
        if (road == u"home") {
            QVERIFY(f.booking->selectOfferById(offerId));
        } else if (road == u"offers page") {
            OfferDetailsScreenState details;
            details.setOfferRecord(*offer);
            QVERIFY(details.applyOffer());
            // The home page alone: the passenger searches and books again from there.
            ControllerRegistry::instance().remove<CheckOutController>();
            f.openCheckout();
        } else if (road == u"code") {
            f.booking->setSelectedOffer(*offer);
        }
        QCOMPARE(f.checkout->appliedOfferCode(), offer ? offer->code : std::optional<QString>());

        // The trip card, from the search the app sends with the applied offer.
        f.form->setDepartDate(QDateTime(QDate::fromString(f.day, u"yyyy-MM-dd"_s), QTime(0, 0)));
        const auto &applied = f.booking->selectedOffer();
        bool searched = false;
        f.booking->findTicketsTripCTR(f.form->requestBody(applied ? &*applied : nullptr),
                                      [&searched](bool) { searched = true; });
        QTRY_VERIFY(searched);
        std::optional<FindTicketListModel> found;
        for (const auto &listed : f.booking->tripList()) {
            if (listed->effectiveSubtripId() == u"501"_s)
                found = *listed;
        }
        QVERIFY(found);
        const TripCardModel::Card card = TripCardModel::build(*found, f.booking->hasSelectedOffer(), u"en"_s);
        // The card shows what a seat costs: the offer comes off the booking
        // once, whatever its seats, and the fare summary shows it.
        QCOMPARE(shownAmount(card.fareText), f.fare);
        const double charged = f.fare - discount;

        // The fare summary of the check-out screen.
        CheckOutScreenState screen(f.hosted(), *found, f.handOff());
        screen._initializeControllerData();
        QTRY_VERIFY(!f.checkout->hasSavedFirstLeg() && !f.checkout->isReturnTrip());
        QString totalText;
        QString discountText;
        for (const QVariant &row : screen.fareRows()) {
            const QVariantMap map = row.toMap();
            if (map.value(u"key"_s) == CtmStrings::keySideBarTotalAmmount())
                totalText = map.value(u"value"_s).toString();
            if (map.value(u"key"_s) == CtmStrings::keySideBarTotalDiscount())
                discountText = map.value(u"value"_s).toString();
        }
        QCOMPARE(shownAmount(totalText), charged);
        QCOMPARE(shownAmount(discountText), discount);

        // The payment-method screen, then the gateway's own page.
        PaymentMethodSelectionState methods(f.checkout, {}, {});
        QCOMPARE(shownAmount(methods.amountText()), charged);
        f.checkout->bookingProcess(f.handOff(), *found);
        QTRY_VERIFY(gatewayPage());
        HostedCardCheckout *page = gatewayPage();
        QCOMPARE(shownAmount(page->amountText()), charged);
        const auto sessions = f.env.service().payments().sessions();
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(double(sessions.first().amount), charged);

        page->submitCard(u"4111 1111 1111 1111"_s, u"12"_s, u"2099"_s, u"123"_s, u"Test Passenger"_s);
        QTRY_COMPARE(page->step(), u"challenge"_s);
        page->submitChallenge(QString::fromLatin1(FakeCardGateway::passingCode));
        QTRY_VERIFY(f.onSuccessPage());
        const auto charges = f.env.service().gateway().charges();
        QCOMPARE(charges.size(), 1);
        QCOMPARE(double(charges.first().amount), charged);
        QCOMPARE(f.env.service().payments().bookings().size(), 1);
        // The booking record names the offer's discount as the service took it.
        const Json sent = f.env.service().lastRequest(u"tickets/payment-process"_s)->json();
        QCOMPARE(JsonRead::textForm(sent["discount"]).toDouble(), discount);
    }

    // An offer the trip is not in (another route, its seat's class) is
    // refused by the service, which prices the booking: the passenger reads
    // its reason, in the app's language, and no gateway page opens.
    void offerOfOtherTripsIsRefused_data()
    {
        QTest::addColumn<QString>("offerId");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("a Hurghada offer") << u"2"_s << u"en"_s << u"The offer REDSEA30 does not apply to this trip."_s;
        QTest::newRow("a Hurghada offer, in Arabic") << u"2"_s << u"ar"_s << u"لا ينطبق العرض REDSEA30 على هذه الرحلة."_s;
        QTest::newRow("a sleeper offer") << u"3"_s << u"en"_s << u"The offer NILE10 does not apply to this trip."_s;
    }
    void offerOfOtherTripsIsRefused()
    {
        QFETCH(QString, offerId);
        QFETCH(QString, language);
        QFETCH(QString, message);
        Fixture f(u"7"_s, u"501"_s);
        AppGlobals::setCurrentLanguageCode(language);
        const auto english = qScopeGuard([] { AppGlobals::setCurrentLanguageCode(u"en"_s); });
        auto client = f.scripted();
        f.booking->getOfferListAPI();
        QTRY_VERIFY(!f.booking->offersLoading() && !f.booking->offerList().empty());
        QVERIFY(f.booking->selectOfferById(offerId));
        f.checkout->totalAmountWithVatTex();
        QVERIFY(f.checkout->finalTotalAmount() < f.fare);

        f.checkout->bookingProcess(f.handOff(), f.trip);
        QTRY_VERIFY(!f.checkout->isBooking());
        QTRY_VERIFY2(snackShown(CtmAlertDialog::serverErrorTitle(), message),
                     qPrintable(MessageHost::instance().snackBarHistory().isEmpty()
                                    ? QString()
                                    : MessageHost::instance().snackBarHistory().constLast().message));
        QCOMPARE(f.count("tickets/payment-process"), 1);
        QVERIFY(f.env.service().payments().sessions().isEmpty());
        QVERIFY(f.checkout->sessionId().isEmpty());
        QVERIFY(client->cardCalls.isEmpty());
    }

    void holdSeatsForTrip_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("message");
        QTest::newRow("held by the service") << ScriptedReply() << true << QString();
        QTest::newRow("refused") << ScriptedReply::json(200, {{"status", "error"}, {"data", "Seat 7 is booked"}})
                                 << false << u"Seat 7 is booked"_s;
        QTest::newRow("dropped") << ScriptedReply::dropped() << false << u""_s;
    }
    void holdSeatsForTrip()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, held);
        QFETCH(QString, message);
        Fixture f;
        if (reply.kind != ScriptedReply::Kind::Reply || !reply.body.isEmpty())
            f.env.service().script(u"POST"_s, u"tickets/checkseats/client"_s, reply);
        std::optional<bool> answer;
        f.checkout->holdSeatsForTrip(f.trip, f.handOff(), [&answer](bool h) { answer = h; });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, held);
        QVERIFY(!f.checkout->isBooking());
        if (held)
            QCOMPARE(f.env.service().payments().holderOf(u"502"_s, f.day, u"7"_s),
                     f.env.service().payments().passengerOf(*f.env.service().lastRequest(u"tickets/checkseats/client"_s)));
        else
            QTRY_VERIFY(snackShown(u"Server Error :"_s, message.isEmpty() ? QString() : message));
    }

    // The seat release and its result.
    void release_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("released") << ScriptedReply() << u"Success"_s << QString();
        QTest::newRow("refused") << ScriptedReply::json(200, {{"status", "error"}}) << u"Failed"_s
                                 << u"Something went to wrong"_s;
        QTest::newRow("dropped") << ScriptedReply::dropped() << u"Failed"_s << u""_s;
    }
    void release()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, result);
        QFETCH(QString, message);
        Fixture f;
        std::optional<bool> held;
        f.checkout->holdSeatsForTrip(f.trip, f.handOff(), [&held](bool h) { held = h; });
        QTRY_VERIFY(held.has_value());
        QVERIFY(*held);
        if (reply.kind != ScriptedReply::Kind::Reply || !reply.body.isEmpty())
            f.env.service().script(u"POST"_s, u"tickets/deleteHoldSeat/2"_s, reply);
        std::optional<QString> answer;
        f.checkout->requestToSessionEnd([&answer](const QString &r) { answer = r; });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, result);
        // It names what this check-out held, never the whole trip.
        const Json named = f.env.service().lastRequest(u"tickets/deleteHoldSeat/2"_s)->json();
        QCOMPARE(named.value("subtrip_id", std::string()), "502");
        QCOMPARE(named.value("seatnumbers", std::string()), "7");
        QCOMPARE(named.value("journeyDate", std::string()), f.day.toStdString());
        if (result == u"Success"_s)
            QCOMPARE(f.env.service().payments().holderOf(u"502"_s, f.day, u"7"_s), QString());
        // (Qt's client may send a request again once when its connection drops.)
        QVERIFY(f.count("tickets/deleteHoldSeat/2") >= 1);
        if (!message.isNull())
            QTRY_VERIFY(snackShown(u"Server Error :"_s, message.isEmpty() ? QString() : message));
    }
};

QTEST_GUILESS_MAIN(TestCheckoutPaying)
#include "tst_checkout_paying.moc"
