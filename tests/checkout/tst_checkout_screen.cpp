// A booking from the home page's search to the success page, in the real
// window against the local booking service, in English and Arabic: the
// results, the seat page with two seats, the check-out screen (hold badge
// and warning, both stand pickers, two passengers named, the fare summary),
// the payment-method screen, the service's own card gateway with its 3-D
// Secure step, and the success page with the ticket. The passenger is
// charged exactly the booked amount, once. Card data is typed only on the
// gateway's page. Screenshots of every step go to the test output folder.

#include "AccessibilityWalk.h"
#include "AccountStore.h"
#include "AppScreenHarness.h"
#include "FakeCardGateway.h"
#include "BookingStore.h"
#include "PaymentEndpoints.h"
#include "RequestRoadEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "../results/ResultsTestSupport.h"

#include "Utils/DateHelper.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "common/MoneyText.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/BookingFlowHelper.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/SeatRowsModel.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "controllers/online_payment_intregration/CheckOutScreenState.h"
#include "controllers/settings/SettingController.h"
#include "local_store/DBHelper.h"
#include "models/JsonRead.h"
#include "platform/ControllerRegistry.h"
#include "platform/DeploymentSettings.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "repository/HttpClient.h"
#include "services/HostedCardCheckout.h"

#include <QHttpMultiPart>
#include <QLocale>
#include <QtTest>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace ResultsTestSupport;

namespace {
// A sanitizer build on a busy 2-core machine draws slowly.
constexpr int slowMs = 30000;
} // namespace

// A step that failed ends the test there: what follows needs it.
#define STEP(call)                                                                                                     \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

class TestCheckoutScreen : public QObject
{
    Q_OBJECT

    AppScreenHarness app;

    QQuickItem *item(const QString &name) const { return app.item(name); }
    QString textOf(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }

    void waitFor(const QString &name)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(item(name) != nullptr, qPrintable(u"no visible "_s + name), slowMs);
    }

    void click(const QString &name)
    {
        waitFor(name);
        QVERIFY2(app.click(name), qPrintable(name));
    }

    void type(const QString &name, const QString &text)
    {
        waitFor(name);
        QVERIFY2(app.type(name, text), qPrintable(name));
    }

    void shoot(const QString &step, const QString &language)
    {
        QVERIFY(app.shoot(u"checkout-"_s + step + u"-"_s + language));
    }

    void expectAccessible(const QString &screen)
    {
        QVERIFY(app.settled());
        QStringList problems;
        QTRY_VERIFY2_WITH_TIMEOUT((problems = AccessibilityWalk::check(app.window)).isEmpty(),
                                  qPrintable(screen + u":\n  "_s + problems.join(u"\n  "_s)), slowMs);
    }

    // The deployment's card gateway: the service's own, with merchant
    // credentials that ship empty and are given here.
    static void useServiceCardGateway(ServiceTestEnvironment &env)
    {
        auto &deployment = DeploymentSettings::instance();
        deployment.set(u"gateway_merchant_api_url"_s, env.service().origin() + u"gateway/"_s);
        deployment.set(u"gateway_public_key"_s, QString::fromLatin1(FakeCardGateway::samplePublicKey));
        deployment.set(u"gateway_api_password"_s, QString::fromLatin1(FakeCardGateway::samplePassword));
        deployment.set(u"public_ip_url"_s, env.service().origin() + u"ip"_s);
        HostedCardCheckout::setPollIntervalMs(50);
    }

    // A settings controller of the test's own, followed by the root and
    // loaded, and the sample passenger signed in.
    void loadSettingsAndSignIn(std::shared_ptr<SettingController> &settings)
    {
        settings = ControllerRegistry::instance().put(std::make_shared<SettingController>(), true);
        app.root->follow(settings.get());
        QTRY_VERIFY_WITH_TIMEOUT(!settings->isLoading() && settings->areaCount() > 0, slowMs);
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
    }

    // The home page's search from area 1 to area 2 on the travel day, filled
    // in but not sent; the names given to the form come back when asked for.
    void fillSearchOneToTwo(const SettingController &settings, QString *fromName = nullptr, QString *toName = nullptr)
    {
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        STEP(waitFor(u"findTicketPage"_s));
        auto form = ControllerRegistry::instance().find<FindTicketController>();
        QVERIFY(form);
        for (const auto &area : settings.areas()) {
            if (area.id == u"1"_s) {
                form->setFromLocation(area.id, area.nameOrEmpty());
                if (fromName)
                    *fromName = area.nameOrEmpty();
            }
            if (area.id == u"2"_s) {
                form->setToLocation(area.id, area.nameOrEmpty());
                if (toName)
                    *toName = area.nameOrEmpty();
            }
        }
        form->setDepartDate(DateHelper::startOfDay(travelDay()));
    }

    // The booking bar has slid all the way in.
    void waitForFullBookingBar()
    {
        QTRY_VERIFY_WITH_TIMEOUT(item(u"bookingBar"_s) && item(u"bookingBar"_s)->height() > 0
                                     && item(u"bookingBar"_s)->height()
                                            == item(u"bookingBar"_s)->property("fullHeight").toReal(),
                                 slowMs);
    }

    // The sample card, typed on the gateway's own page.
    void typeSampleCard()
    {
        STEP(type(u"cardNumberField"_s, u"4111111111111111"_s));
        STEP(type(u"cardExpiryMonthField"_s, u"12"_s));
        STEP(type(u"cardExpiryYearField"_s, u"2099"_s));
        STEP(type(u"cardCvcField"_s, u"123"_s));
        STEP(type(u"cardHolderField"_s, u"Demo Passenger"_s));
    }

    // The first seats of the map that a tap can take.
    static QStringList freeSeats(const SeatRowsModel &rows, int count)
    {
        QStringList seats;
        for (const auto &row : rows.rows()) {
            for (const auto &position : row) {
                if (!position || !position->is_object() || seats.size() == count)
                    continue;
                const QVariantMap d = SeatRowsModel::describe(position);
                if (d[u"kind"_s] == u"seat"_s && !d[u"unavailable"_s].toBool() && !d[u"reserved"_s].toBool())
                    seats << d[u"label"_s].toString();
            }
        }
        return seats;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariable("QT_QPA_PLATFORM") != u"offscreen"_s)
            QFAIL("needs a display: run the tests under xvfb-run (see the README)");
        QVERIFY(app.start());
    }

    void cleanupTestCase() { app.stop(); }

    // Nothing of one row shows in the next.
    void cleanup()
    {
        MessageHost::instance().hideLoading();
        MessageHost::instance().closeSnackBar();
        MessageHost::instance().clearHistory();
        // The next row starts from an empty stack and no controller of this
        // one, whose service is gone.
        while (Navigator::instance().top() && Navigator::instance().top()->kind != Navigator::Kind::Page)
            Navigator::instance().close(Navigator::instance().topEntryId());
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
    }

    void bookAndPayByCard_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("closeWhileConfirming"); // Close pressed while the 3-D Secure answer is on its way
        QTest::newRow("English") << u"en"_s << false;
        QTest::newRow("Arabic") << u"ar"_s << false;
        QTest::newRow("English, closed while the 3-D Secure answer is on its way") << u"en"_s << true;
    }
    void bookAndPayByCard()
    {
        // A paid booking's ticket once posted an event to no object.
        QTest::failOnWarning(QRegularExpression(u"Unexpected null receiver"_s));
        QFETCH(QString, language);
        QFETCH(bool, closeWhileConfirming);
        ServiceTestEnvironment env;
        Platform::preferences().setString(u"language_code"_s, language);
        AppGlobals::setCurrentLanguageCode(language);
        AppLocale::apply(language);
        useServiceCardGateway(env);

        auto &registry = ControllerRegistry::instance();
        std::shared_ptr<SettingController> settings;
        STEP(loadSettingsAndSignIn(settings));

        // The home page's search.
        STEP(fillSearchOneToTwo(*settings));
        STEP(click(u"findTicketsButton"_s));
        STEP(waitFor(u"tripCard0"_s));
        STEP(shoot(u"1-results"_s, language));

        // A trip, two seats.
        STEP(click(u"tripCard0"_s));
        STEP(waitFor(u"pickupAndDropPage"_s));
        STEP(waitFor(u"seatMap"_s));
        auto booking = registry.find<BookingController>();
        QVERIFY(booking);
        QTRY_VERIFY_WITH_TIMEOUT(booking->seatRowsModelPtr() && !freeSeats(*booking->seatRowsModelPtr(), 2).isEmpty(),
                                 slowMs);
        const QStringList seats = freeSeats(*booking->seatRowsModelPtr(), 2);
        QCOMPARE(seats.size(), 2);
        for (const QString &seat : seats)
            STEP(click(u"seat_"_s + seat));
        QTRY_COMPARE_WITH_TIMEOUT(booking->selectedSeats(), seats, slowMs);
        STEP(waitForFullBookingBar());
        STEP(shoot(u"2-seats"_s, language));
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"snackBar"_s), slowMs);
        STEP(click(u"processToBookButton"_s));

        // The check-out screen.
        STEP(waitFor(u"checkOutScreen"_s));
        auto checkout = registry.find<CheckOutController>();
        QVERIFY(checkout);
        STEP(waitFor(u"checkOutAddMember"_s));
        QCOMPARE(textOf(u"checkOutTitle"_s), CtmStrings::paymentSystemTitle());
        // The hold runs: its badge and, below 600 seconds, the warning.
        QTRY_VERIFY_WITH_TIMEOUT(booking->remainingSeconds() < 600, slowMs);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(u"checkOutHoldWarningText"_s).contains(checkout->formattedTime()), true, slowMs);
        QVERIFY(item(u"checkOutHoldBadge"_s));
        // The back arrow follows the language (once the page has slid in).
        QTRY_COMPARE_WITH_TIMEOUT(item(u"checkOutBackButton"_s)->mapToScene({}).x() > app.window->width() / 2,
                                  language == u"ar"_s, slowMs);
        // The fare summary: the seats' fares, nothing taken off one way.
        const QString total = MoneyText::shown(booking->totalPrice());
        QTRY_VERIFY_WITH_TIMEOUT(textOf(u"fareRow6"_s).endsWith(total), slowMs);
        QCOMPARE(checkout->finalTotalAmount(), booking->totalPrice());
        STEP(waitFor(u"boardingAndDroppingSection"_s));
        STEP(expectAccessible(u"check-out screen"_s));
        STEP(shoot(u"3-checkout"_s, language));

        // Without stands the pay button only asks for them.
        MessageHost::instance().clearHistory();
        STEP(click(u"checkOutPayButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!MessageHost::instance().snackBarHistory().isEmpty(), slowMs);
        QCOMPARE(MessageHost::instance().snackBarHistory().constLast().message,
                 language == u"ar"_s ? u"يرجى اختيار نقطة الصعود ونقطة النزول"_s
                                     : u"Please Select your pick point and drop point"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"snackBar"_s), slowMs);
        QVERIFY(item(u"checkOutScreen"_s));

        // The boarding point by pointer, the dropping point from the keyboard.
        STEP(click(u"boardingStandPoint"_s));
        STEP(click(u"boardingStandPoint_0"_s));
        QTRY_COMPARE_WITH_TIMEOUT(checkout->selectedBoardingIndex(), 0, slowMs);
        QVERIFY(!checkout->boardingStandId().isEmpty());
        QQuickItem *dropping = item(u"droppingStandPoint"_s);
        QVERIFY(dropping);
        QVERIFY(app.settled());
        dropping->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(dropping->hasActiveFocus());
        QTest::keyClick(app.window, Qt::Key_Down);
        QTRY_COMPARE_WITH_TIMEOUT(checkout->selectedDroppingIndex(), 0, slowMs);
        QVERIFY(!checkout->droppingStandId().isEmpty());
        QCOMPARE(dropping->property("displayText").toString(),
                 dropping->property("currentText").toString());

        // Two passengers: the profile's, then one typed.
        STEP(click(u"checkOutAddMember"_s));
        STEP(waitFor(u"addMemberScreen"_s));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(u"memberNameField"_s), u"Demo"_s, slowMs);
        STEP(click(u"saveMemberButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(u"memberNameField"_s), QString(), slowMs);
        STEP(type(u"memberNameField"_s, language == u"ar"_s ? u"منى عادل"_s : u"Mona Adel"_s));
        STEP(type(u"memberMobileField"_s, u"01222222222"_s));
        STEP(click(u"saveMemberButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"addMemberScreen"_s), slowMs);
        STEP(waitFor(u"checkOutPassengers"_s));
        QCOMPARE(booking->passengerCount(), 2);
        // Counts in the language's digits: "عدد الركاب (٢)".
        const bool arabic = language == u"ar"_s;
        QCOMPARE(textOf(u"checkOutPassengerSummary"_s), arabic ? u"Demo +١"_s : u"Demo +1"_s);
        QCOMPARE(textOf(u"checkOutPassengersHeading"_s),
                 CtmStrings::keyPassengersCount() + (arabic ? u" (٢)"_s : u" (2)"_s));
        STEP(expectAccessible(u"check-out screen with passengers"_s));
        STEP(shoot(u"4-passengers"_s, language));

        // On to the payment method, by card.
        STEP(click(u"checkOutPayButton"_s));
        STEP(waitFor(u"paymentMethodSelectionScreen"_s));
        STEP(click(u"paymentOption_card"_s));
        QTRY_COMPARE_WITH_TIMEOUT(checkout->paymentMethod(), u"card"_s, slowMs);
        STEP(shoot(u"5-payment-method"_s, language));
        STEP(click(u"paymentPayButton"_s));
        STEP(waitFor(u"ctmDialogButton1"_s));
        QCOMPARE(textOf(u"ctmDialogTitle"_s), CtmStrings::keyConfirmBooking());
        STEP(click(u"ctmDialogButton1"_s));

        // The gateway's own card page: card data is typed only here.
        STEP(waitFor(u"hostedCardPage"_s));
        QVERIFY(!checkout->sessionId().isEmpty());
        const double charged = checkout->chargedAmount();
        QCOMPARE(charged, std::floor(checkout->finalTotalAmount()));
        STEP(typeSampleCard());
        STEP(shoot(u"6-card"_s, language));
        // The page opens its checkout session with the gateway first.
        QTRY_VERIFY_WITH_TIMEOUT(item(u"cardPayButton"_s)->isEnabled(), slowMs);
        STEP(click(u"cardPayButton"_s));
        QTRY_VERIFY2_WITH_TIMEOUT(item(u"challengeCodeField"_s) != nullptr,
                                  qPrintable(u"no 3-D Secure step; the gateway said: "_s + textOf(u"gatewayError"_s)),
                                  slowMs);
        STEP(type(u"challengeCodeField"_s, QString::fromLatin1(FakeCardGateway::passingCode)));
        STEP(shoot(u"7-3ds"_s, language));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"challengeSubmitButton"_s)->isEnabled(), slowMs);
        if (closeWhileConfirming)
            env.service().gateway().setChallengeDelayMs(5000); // the order is paid at once, its answer comes late
        STEP(click(u"challengeSubmitButton"_s));
        if (closeWhileConfirming) {
            // Close asks first, as back does; on Yes the page stays and
            // says why, and the payment it was making goes on.
            STEP(click(u"gatewayCloseButton"_s));
            STEP(waitFor(u"ctmDialogFrame"_s));
            QCOMPARE(textOf(u"ctmDialogTitle"_s), CtmStrings::keyPaymentCancelTitle());
            STEP(click(u"ctmDialogButton1"_s));
            STEP(waitFor(u"gatewayLeavingNote"_s));
            QCOMPARE(textOf(u"gatewayLeavingNote"_s),
                     u"Your payment is being processed. This page closes when the gateway answers."_s);
            QVERIFY(item(u"hostedCardPage"_s));
        }

        // The whole stack replaced by the success page, which opens this
        // booking's ticket over itself.
        STEP(waitFor(u"ticketInvoicePage"_s));
        auto &navigator = Navigator::instance();
        QVERIFY2(navigator.depth() == 2, qPrintable(navigator.routeNames().join(u", "_s)));
        QCOMPARE(navigator.routeNames().first(), u"SuccessFulPage"_s);
        QCOMPARE(RouteGenerator::generatorRoute(u"/success_ful"_s, {}).source, BookingFlowHelper::successPage());
        QVERIFY(booking->hasLastBooking());
        QCOMPARE(env.service().payments().bookings().size(), 1);
        const Json booked = env.service().payments().bookings().first();
        QVERIFY(booked.contains("booking_id"));
        QCOMPARE(booking->lastBooking()->bookingId.value_or(QString()),
                 JsonRead::textForm(booked["booking_id"]));
        // The ticket's PDF is built.
        QTRY_VERIFY_WITH_TIMEOUT(item(u"printTicketButton"_s) && item(u"printTicketButton"_s)->isEnabled(), slowMs);
        // The ticket names the trip's places in the language shown, as the
        // details page does (the paying road's reply names them in English).
        const QObject *ticket = item(u"ticketInvoicePage"_s)->property("pageState").value<QObject *>();
        QVERIFY(ticket);
        const QString ticketText = ticket->property("readerText").toString();
        for (const QString &place : language == u"ar"_s ? QStringList{u"القاهرة"_s, u"الإسكندرية"_s}
                                                        : QStringList{u"Cairo"_s, u"Alexandria"_s})
            QVERIFY2(ticketText.contains(place), qPrintable(ticketText));
        STEP(shoot(u"8-ticket"_s, language));
        STEP(click(u"backButton"_s));
        QTRY_VERIFY2_WITH_TIMEOUT(item(u"successFulPage"_s) != nullptr, qPrintable(navigator.routeNames().join(u", "_s)),
                                  slowMs);
        STEP(waitFor(u"viewTicketButton"_s));
        STEP(shoot(u"9-success"_s, language));

        // Charged once, exactly what was booked, and confirmed once.
        const auto charges = env.service().gateway().charges();
        QCOMPARE(charges.size(), 1);
        QCOMPARE(double(charges.first().amount), charged);
        QCOMPARE(env.service().payments().bookings().size(), 1);
        QCOMPARE(env.service().requestsTo(u"tickets/payment-sucess-static"_s, u"POST"_s).size(), 1);
        const Json sent = env.service().lastRequest(u"tickets/payment-process"_s)->json();
        QCOMPARE(sent["seatnumbers"].get<std::string>(), seats.join(u","_s).toStdString());
        QVERIFY(sent["user_id"] == Json(58));
        // No card data outside the gateway's page.
        for (const QString &line : env.log())
            QVERIFY2(!line.contains(u"4111111111111111"_s), qPrintable(line));
        for (const auto &snack : MessageHost::instance().snackBarHistory())
            QVERIFY2(snack.title != u"Payment Cancelled"_s, qPrintable(snack.message));
        DBHelper::object.logout();
    }

    // A return trip: the first check-out holds the outbound seat and opens
    // the way back; the second pays for both legs at once.
    void returnTripPaysBothLegs()
    {
        ServiceTestEnvironment env;
        AppGlobals::setCurrentLanguageCode(u"en"_s);
        AppLocale::apply(u"en"_s);
        useServiceCardGateway(env);
        auto &registry = ControllerRegistry::instance();
        std::shared_ptr<SettingController> settings;
        STEP(loadSettingsAndSignIn(settings));
        QString fromName;
        QString toName;
        STEP(fillSearchOneToTwo(*settings, &fromName, &toName));
        registry.find<FindTicketController>()->setReturnDate(DateHelper::startOfDay(travelDay().addDays(2)));
        STEP(click(u"findTicketsButton"_s));

        auto booking = registry.find<BookingController>();
        QVERIFY(booking);
        // What the way back's check-out shows for each stand, kept from the first leg.
        QMap<QString, QString> shownBack;
        for (int leg = 1; leg <= 2; ++leg) {
            const QString name = u"return-leg"_s + QString::number(leg);
            STEP(waitFor(u"tripCard0"_s));
            STEP(click(u"tripCard0"_s));
            STEP(waitFor(u"seatMap"_s));
            QTRY_VERIFY_WITH_TIMEOUT(booking->seatRowsModelPtr() && !freeSeats(*booking->seatRowsModelPtr(), 1).isEmpty(),
                                     slowMs);
            const QString seat = freeSeats(*booking->seatRowsModelPtr(), 1).first();
            STEP(click(u"seat_"_s + seat));
            QTRY_COMPARE_WITH_TIMEOUT(booking->selectedSeats(), QStringList{seat}, slowMs);
            STEP(waitForFullBookingBar());
            QTRY_VERIFY_WITH_TIMEOUT(!item(u"snackBar"_s), slowMs);
            STEP(click(u"processToBookButton"_s));
            STEP(waitFor(u"checkOutPayButton"_s));
            auto checkout = registry.find<CheckOutController>();
            QVERIFY(checkout);
            QTRY_VERIFY_WITH_TIMEOUT(item(u"checkOutPayButton"_s)->isEnabled(), slowMs);
            // The pay button says which check-out this is.
            QTRY_COMPARE_WITH_TIMEOUT(item(u"checkOutPayButton"_s)->property("text").toString(),
                                      leg == 1 ? CtmStrings::keyRoundTrip() : CtmStrings::makePayment(), slowMs);
            STEP(waitFor(u"boardingAndDroppingSection"_s));
            for (const QString &picker : {u"boardingStandPoint"_s, u"droppingStandPoint"_s}) {
                QQuickItem *box = item(picker);
                QVERIFY(box);
                const auto held = [&] {
                    return picker == u"boardingStandPoint"_s ? checkout->selectedBoardingIndex()
                                                             : checkout->selectedDroppingIndex();
                };
                QVERIFY(app.settled());
                // What the picker shows is what the check-out holds.
                QCOMPARE(box->property("currentIndex").toInt(), held());
                if (held() >= 0) {
                    QCOMPARE(box->property("displayText").toString(), box->property("currentText").toString());
                    if (leg == 2)
                        shownBack.insert(picker, box->property("displayText").toString());
                    continue; // kept from the first leg
                }
                QCOMPARE(box->property("displayText").toString(), box->property("label").toString());
                box->forceActiveFocus(Qt::TabFocusReason);
                QTest::keyClick(app.window, Qt::Key_Down);
                QTRY_COMPARE_WITH_TIMEOUT(held(), 0, slowMs);
                QTRY_COMPARE(box->property("currentIndex").toInt(), 0);
                QCOMPARE(box->property("displayText").toString(), box->property("currentText").toString());
            }
            STEP(shoot(name, u"en"_s));
            STEP(click(u"checkOutPayButton"_s));
            if (leg == 1) {
                // Held and stored; the way back is searched on the return day.
                QTRY_COMPARE_WITH_TIMEOUT(textOf(u"headerFromName"_s), toName, slowMs);
                QCOMPARE(textOf(u"headerToName"_s), fromName);
                // Held when the seat map was left, and again by the Round Trip button.
                QCOMPARE(env.service().requestsTo(u"tickets/checkseats/client"_s, u"POST"_s).size(), 2);
                QVERIFY(env.service().requestsTo(u"tickets/payment-process"_s, u"POST"_s).isEmpty());
            }
        }

        // One payment session for both legs, paid by card.
        STEP(waitFor(u"paymentMethodSelectionScreen"_s));
        STEP(click(u"paymentOption_card"_s));
        STEP(click(u"paymentPayButton"_s));
        STEP(click(u"ctmDialogButton1"_s));
        STEP(waitFor(u"hostedCardPage"_s));
        auto checkout = registry.find<CheckOutController>();
        const double charged = checkout->chargedAmount();
        QVERIFY(charged > 0);
        QCOMPARE(charged, std::floor(checkout->finalTotalAmount()));
        QCOMPARE(env.service().requestsTo(u"tickets/round-trip-payment-process"_s, u"POST"_s).size(), 1);
        STEP(typeSampleCard());
        QTRY_VERIFY_WITH_TIMEOUT(item(u"cardPayButton"_s)->isEnabled(), slowMs);
        STEP(shoot(u"return-card"_s, u"en"_s));
        STEP(click(u"cardPayButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"challengeCodeField"_s)
                                     || (item(u"cardPayButton"_s) && !item(u"cardPayButton"_s)->isEnabled()),
                                 slowMs);
        STEP(shoot(u"return-card-paid"_s, u"en"_s));
        QTRY_VERIFY2_WITH_TIMEOUT(item(u"challengeCodeField"_s) != nullptr,
                                  qPrintable(u"no 3-D Secure step; the gateway said: "_s + textOf(u"gatewayError"_s)),
                                  slowMs);
        STEP(type(u"challengeCodeField"_s, QString::fromLatin1(FakeCardGateway::passingCode)));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"challengeSubmitButton"_s)->isEnabled(), slowMs);
        STEP(click(u"challengeSubmitButton"_s));
        STEP(waitFor(u"ticketInvoicePage"_s));
        const auto charges = env.service().gateway().charges();
        QCOMPARE(charges.size(), 1);
        QCOMPARE(double(charges.first().amount), charged);
        QCOMPARE(env.service().requestsTo(u"tickets/payment-sucess-static"_s, u"POST"_s).size(), 1);

        // The way back is booked at the stands its check-out showed, with
        // their times: read back from the service's -R booking.
        QCOMPARE(shownBack.size(), 2);
        QCOMPARE(env.service().payments().bookings().size(), 1);
        const Json outbound = env.service().payments().bookings().first();
        const QString wayBackId = QString::fromStdString(outbound.value("return_booking_id", ""));
        QVERIFY2(!wayBackId.isEmpty(), outbound.dump().c_str());
        const auto wayBack = env.service().bookings().find(env.service().payments().sessions().first().passenger,
                                                           wayBackId);
        QVERIFY2(wayBack, qPrintable(wayBackId));
        const auto standShown = [&](const char *name, const char *time) {
            return QString::fromStdString(wayBack->value(name, "")) + u" ("_s
                + QString::fromStdString(wayBack->value(time, "")) + u")"_s;
        };
        QVERIFY2(!wayBack->value("pick_stand_time", Json()).is_null(), wayBack->dump().c_str());
        QVERIFY2(!wayBack->value("drop_stand_time", Json()).is_null(), wayBack->dump().c_str());
        QCOMPARE(standShown("pick_stand_name", "pick_stand_time"), shownBack.value(u"boardingStandPoint"_s));
        QCOMPARE(standShown("drop_stand_name", "drop_stand_time"), shownBack.value(u"droppingStandPoint"_s));
        QCOMPARE(QString::fromStdString(wayBack->value("pick_location_id", "")), u"2"_s);
        QCOMPARE(QString::fromStdString(wayBack->value("drop_location_id", "")), u"1"_s);
        // The ticket the success page opened names the way back and what it
        // was paid; the two legs are what was charged.
        const auto &confirmed = booking->lastBooking();
        QVERIFY(confirmed && confirmed->otherLeg);
        QCOMPARE(confirmed->otherLegBookingId(), wayBackId);
        QCOMPARE(confirmed->paidamount.value_or(QString()).toDouble()
                     + confirmed->otherLeg->paidamount.value_or(QString()).toDouble(),
                 charged);
        DBHelper::object.logout();
    }

    // The check-out's countdown is a hold at the service: from the moment
    // the seat map is left, a second passenger is refused the seat. A seat
    // lost anyway (the service's hold ran out and the other passenger took
    // it) is named at the confirmation, and the passenger is back on the
    // seat map, asked for afresh, without that seat.
    void heldSeatIsRefusedToAnother_data() { AppScreenHarness::languageRows(); }
    void heldSeatIsRefusedToAnother()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        Platform::preferences().setString(u"language_code"_s, language);
        AppGlobals::setCurrentLanguageCode(language);
        AppLocale::apply(language);
        DeploymentSettings::instance().set(u"public_ip_url"_s, env.service().origin() + u"ip"_s);
        auto &registry = ControllerRegistry::instance();
        std::shared_ptr<SettingController> settings;
        STEP(loadSettingsAndSignIn(settings));
        const DemoAccount *other = env.service().accounts().findByIdentifier(QString::fromLatin1(AccountStore::secondEmail));
        QVERIFY(other);
        const QString otherToken = env.service().accounts().issueToken(other->userId);

        STEP(fillSearchOneToTwo(*settings));
        STEP(click(u"findTicketsButton"_s));
        STEP(click(u"tripCard0"_s));
        STEP(waitFor(u"seatMap"_s));
        auto booking = registry.find<BookingController>();
        QVERIFY(booking);
        QTRY_VERIFY_WITH_TIMEOUT(booking->seatRowsModelPtr() && !freeSeats(*booking->seatRowsModelPtr(), 1).isEmpty(),
                                 slowMs);
        const QString seat = freeSeats(*booking->seatRowsModelPtr(), 1).first();
        const QString subtrip = booking->selectedSubtripId();
        STEP(click(u"seat_"_s + seat));
        QTRY_COMPARE_WITH_TIMEOUT(booking->selectedSeats(), QStringList{seat}, slowMs);
        STEP(waitForFullBookingBar());
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"snackBar"_s), slowMs);
        QVERIFY(env.service().requestsTo(u"tickets/checkseats/client"_s, u"POST"_s).isEmpty());
        STEP(click(u"processToBookButton"_s));
        STEP(waitFor(u"checkOutScreen"_s));
        QCOMPARE(env.service().requestsTo(u"tickets/checkseats/client"_s, u"POST"_s).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(textOf(u"checkOutHoldWarningText"_s).contains(
                                     registry.find<CheckOutController>()->formattedTime()),
                                 slowMs);

        // During the countdown the other passenger is refused the seat, over HTTP.
        const auto checkSeat = [&](const QString &token) {
            HttpClient::Request request;
            request.method = "POST";
            request.url = QUrl(env.service().apiBase() + u"tickets/checkseats/client"_s);
            request.headers = {{u"Content-Type"_s, u"application/json"_s}, {u"Authorization"_s, u"Bearer "_s + token}};
            const Json body = {{"subtrip_id", subtrip.toStdString()},
                               {"ticket_token", "MTAuMC4wLjE="},
                               {"seat_names", seat.toStdString()},
                               {"journey_date", travelDay().toString(u"yyyy-MM-dd"_s).toStdString()}};
            request.body = QByteArray::fromStdString(body.dump());
            // Bound to this call: a reply that comes after the wait gave up
            // finds it gone, not the caller's frame.
            QObject context;
            std::optional<std::pair<int, Json>> got;
            HttpClient::instance().send(std::move(request), &context, [&got](HttpResult r) {
                got = r.ok() ? std::pair{r->statusCode, Json::parse(r->body.toStdString(), nullptr, false)}
                             : std::pair{-1, Json()};
            });
            if (!QTest::qWaitFor([&got] { return got.has_value(); }, slowMs))
                return std::pair{-1, Json()};
            return got.value_or(std::pair{-1, Json()});
        };
        const auto refused = checkSeat(otherToken);
        QCOMPARE(refused.first, 409);
        QVERIFY2(QString::fromStdString(refused.second.value("message", "")).contains(seat), refused.second.dump().c_str());

        // The service's hold runs out (its clock ten minutes on) and the
        // other passenger takes the seat; the app's countdown still runs.
        const QDateTime later = QDateTime::currentDateTime().addSecs(11 * 60);
        env.service().payments().setClock([later] { return later; });
        QCOMPARE(checkSeat(otherToken).first, 200);
        env.service().payments().setClock([] { return QDateTime::currentDateTime(); });

        auto checkout = registry.find<CheckOutController>();
        QVERIFY(checkout);
        STEP(click(u"boardingStandPoint"_s));
        STEP(click(u"boardingStandPoint_0"_s));
        QTRY_COMPARE_WITH_TIMEOUT(checkout->selectedBoardingIndex(), 0, slowMs);
        QQuickItem *dropping = item(u"droppingStandPoint"_s);
        QVERIFY(dropping && app.still());
        dropping->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(dropping->hasActiveFocus());
        QTest::keyClick(app.window, Qt::Key_Down);
        QTRY_COMPARE_WITH_TIMEOUT(checkout->selectedDroppingIndex(), 0, slowMs);
        STEP(click(u"checkOutPayButton"_s));
        STEP(waitFor(u"paymentMethodSelectionScreen"_s));
        STEP(click(u"paymentOption_card"_s));
        STEP(click(u"paymentPayButton"_s));
        const qsizetype plansBefore = env.service().requestsTo(u"tickets/seatnew/"_s + subtrip + u"/"_s
                                                              + travelDay().toString(u"yyyy-MM-dd"_s)).size();
        MessageHost::instance().clearHistory();
        STEP(click(u"ctmDialogButton1"_s));

        // Told which seat, and back on the seat map, asked for afresh, the
        // seat no longer chosen and shown taken.
        QTRY_VERIFY_WITH_TIMEOUT(!MessageHost::instance().snackBarHistory().isEmpty(), slowMs);
        QVERIFY2(MessageHost::instance().snackBarHistory().constLast().message.contains(seat),
                 qPrintable(MessageHost::instance().snackBarHistory().constLast().message));
        QCOMPARE(MessageHost::instance().snackBarHistory().constLast().title, CtmStrings::keySeatNoLongerAvailable());
        QTRY_VERIFY_WITH_TIMEOUT(item(u"pickupAndDropPage"_s) && !item(u"checkOutScreen"_s)
                                     && !item(u"paymentMethodSelectionScreen"_s),
                                 slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(env.service().requestsTo(u"tickets/seatnew/"_s + subtrip + u"/"_s
                                                          + travelDay().toString(u"yyyy-MM-dd"_s)).size()
                                     > plansBefore,
                                 slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(booking->selectedSeats().isEmpty(), slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(!freeSeats(*booking->seatRowsModelPtr(), 100).isEmpty(), slowMs);
        QVERIFY(!freeSeats(*booking->seatRowsModelPtr(), 100).contains(seat));
        QCOMPARE(booking->totalPrice(), 0.0);
        QVERIFY(env.service().requestsTo(u"tickets/payment-process"_s, u"POST"_s).isEmpty());
        STEP(shoot(u"seat-lost"_s, language));
        DBHelper::object.logout();
    }

    // Leaving the check-out screen over an open payment session asks first;
    // "No" keeps the screen and the seats.
    void backOverAnOpenSessionAsks()
    {
        ServiceTestEnvironment env;
        AppGlobals::setCurrentLanguageCode(u"en"_s);
        AppLocale::apply(u"en"_s);
        auto &registry = ControllerRegistry::instance();
        std::shared_ptr<SettingController> settings;
        STEP(loadSettingsAndSignIn(settings));
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        STEP(waitFor(u"findTicketPage"_s));
        auto booking = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
        QVERIFY(search(*booking, searchBody()));
        QVERIFY(!booking->tripList().empty());
        booking->setSelectedSeats({u"7"_s});
        auto checkout = registry.putIfAbsent<CheckOutController>([] { return std::make_shared<CheckOutController>(); });
        const auto trip = booking->tripList().front();
        const QVariantMap handOff{{u"seatnumbers"_s, QVariantList{u"7"_s}}, {u"totalprice"_s, u"250.0"_s},
                                  {u"totalseat"_s, u"1"_s}};
        CheckOutScreenState::open(nullptr, *trip, SeatRowsModel::toVariant(trip->toJson()).toMap(), handOff);
        STEP(waitFor(u"checkOutPayButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"checkOutPayButton"_s)->isEnabled(), slowMs);
        checkout->setSessionId(u"S-1"_s);

        // The system back, like the arrow, asks.
        QVERIFY(app.settled());
        // The previous case's last requests went to its service, gone now,
        // and may have said so: the back step would close that first.
        MessageHost::instance().closeSnackBar();
        Navigator::instance().back();
        STEP(waitFor(u"ctmDialogButton0"_s));
        QCOMPARE(textOf(u"ctmDialogTitle"_s), CtmStrings::keyPaymentCancelTitle());
        STEP(expectAccessible(u"payment cancel dialog"_s));
        STEP(click(u"ctmDialogButton0"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"ctmDialogButton0"_s), slowMs);
        QVERIFY(item(u"checkOutScreen"_s));
        QVERIFY(env.service().requestsTo(u"tickets/deleteHoldSeat/"_s + checkout->tripId(), u"POST"_s).isEmpty());

        // Without a session the arrow closes the screen at once.
        checkout->setSessionId(QString());
        STEP(click(u"checkOutBackButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"checkOutScreen"_s), slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"findTicketPage"_s), slowMs);
        DBHelper::object.logout();
    }
};

QTEST_MAIN(TestCheckoutScreen)
#include "tst_checkout_screen.moc"
