// Leaving a check-out, in the real window against the local booking service:
// Back lets the hold go at once (another passenger can then hold the seat),
// Escape with a stand list open closes only the list, every control of the
// wallet page asks before it cancels, a wallet check-out let go keeps its
// order while a second check-out on the same trip is given up, a card page
// whose road was replaced stops watching, a card step whose answer
// never comes is said within two seconds, and of two devices paying for the
// same seat only the newer session charges. Charges, bookings and refunds
// are counted in the service's own records.

#include "AccountStore.h"
#include "AppScreenHarness.h"
#include "FakeCardGateway.h"
#include "PaymentEndpoints.h"
#include "RequestRoadEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "TestSession.h"
#include "../results/ResultsTestSupport.h"

#include "Utils/DateHelper.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "common/PaymentsUnderWay.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/SeatHoldTimer.h"
#include "controllers/booking/SeatRowsModel.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "controllers/settings/SettingController.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/Clock.h"
#include "platform/DeploymentSettings.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "repository/HttpClient.h"
#include "services/HostedCardCheckout.h"

#include <QHttpMultiPart>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace ResultsTestSupport;
using Json = nlohmann::ordered_json;

namespace {
constexpr int slowMs = 30000;
} // namespace

#define STEP(call)                                                                                                     \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

class TestCheckoutLeaving : public QObject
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
        QTRY_VERIFY2_WITH_TIMEOUT(item(name) != nullptr,
                                  qPrintable(u"no visible "_s + name + u" over "_s
                                             + Navigator::instance().routeNames().join(u", "_s) + u"; said: "_s
                                             + (MessageHost::instance().snackBarHistory().isEmpty()
                                                    ? QString()
                                                    : MessageHost::instance().snackBarHistory().constLast().message)
                                             + u" / "_s + textOf(u"ctmDialogMessage"_s) + textOf(u"phoneInputError"_s)),
                                  slowMs);
    }
    void click(const QString &name)
    {
        waitFor(name);
        QVERIFY(app.settled());
        QVERIFY2(app.click(name), qPrintable(name));
    }
    // Clicks until what it should bring shows: a tap during a page's or a
    // dialog's entry is not taken on a loaded machine.
    void clickFor(const QString &name, const QString &shows)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!item(name))
                break;
            STEP(click(name));
            if (QTest::qWaitFor([this, shows] { return item(shows) != nullptr; }, 5000))
                return;
        }
        STEP(waitFor(shows));
    }
    // A dialog's button, once the dialog has faded in (a tap during its entry is lost).
    void pressDialogButton(int index)
    {
        STEP(waitFor(u"ctmDialogFrame"_s));
        QTRY_COMPARE_WITH_TIMEOUT(item(u"ctmDialogFrame"_s)->opacity(), 1.0, slowMs);
        STEP(click(u"ctmDialogButton"_s + QString::number(index)));
    }
    void type(const QString &name, const QString &text)
    {
        waitFor(name);
        QVERIFY2(app.type(name, text), qPrintable(name));
    }

    static void useServiceCardGateway(ServiceTestEnvironment &env)
    {
        auto &deployment = DeploymentSettings::instance();
        deployment.set(u"gateway_merchant_api_url"_s, env.service().origin() + u"gateway/"_s);
        deployment.set(u"gateway_public_key"_s, QString::fromLatin1(FakeCardGateway::samplePublicKey));
        deployment.set(u"gateway_api_password"_s, QString::fromLatin1(FakeCardGateway::samplePassword));
        deployment.set(u"public_ip_url"_s, env.service().origin() + u"ip"_s);
        HostedCardCheckout::setPollIntervalMs(50);
    }

    void start(ServiceTestEnvironment &env, const QString &language)
    {
        Platform::preferences().setString(u"language_code"_s, language);
        AppGlobals::setCurrentLanguageCode(language);
        AppLocale::apply(language);
        useServiceCardGateway(env);
        m_settings = ControllerRegistry::instance().put(std::make_shared<SettingController>(), true);
        app.root->follow(m_settings.get());
        QTRY_VERIFY_WITH_TIMEOUT(!m_settings->isLoading() && m_settings->areaCount() > 0, slowMs);
        TestSession::signIn(env.service());
        m_passenger = TestSession::userIdOf(env.service(), QString::fromLatin1(RequestRoadEndpoints::demoEmail));
        QVERIFY(!m_passenger.isEmpty());
    }

    // From the home page's search to the check-out screen of the `nth` free
    // seat of the first trip; the seat's name.
    void toCheckout(int nth, QString &seat)
    {
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        STEP(waitFor(u"findTicketPage"_s));
        auto form = ControllerRegistry::instance().find<FindTicketController>();
        QVERIFY(form);
        for (const auto &area : m_settings->areas()) {
            if (area.id == u"1"_s)
                form->setFromLocation(area.id, area.nameOrEmpty());
            if (area.id == u"2"_s)
                form->setToLocation(area.id, area.nameOrEmpty());
        }
        form->setDepartDate(DateHelper::startOfDay(travelDay()));
        STEP(click(u"findTicketsButton"_s));
        STEP(click(u"tripCard0"_s));
        STEP(waitFor(u"seatMap"_s));
        auto booking = ControllerRegistry::instance().find<BookingController>();
        QVERIFY(booking);
        QTRY_VERIFY_WITH_TIMEOUT(booking->seatRowsModelPtr() && freeSeats(*booking->seatRowsModelPtr()).size() > nth,
                                 slowMs);
        seat = freeSeats(*booking->seatRowsModelPtr()).at(nth);
        STEP(click(u"seat_"_s + seat));
        QTRY_COMPARE_WITH_TIMEOUT(booking->selectedSeats(), QStringList{seat}, slowMs);
        // The booking bar has slid all the way in.
        QTRY_VERIFY_WITH_TIMEOUT(item(u"bookingBar"_s) && item(u"bookingBar"_s)->height() > 0
                                     && item(u"bookingBar"_s)->height()
                                            == item(u"bookingBar"_s)->property("fullHeight").toReal(),
                                 slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"snackBar"_s), slowMs);
        STEP(click(u"processToBookButton"_s));
        STEP(waitFor(u"checkOutScreen"_s));
        STEP(waitFor(u"checkOutPayButton"_s));
    }

    // Stands, the profile's passenger, then Pay by `method` up to its gateway page.
    void payBy(const QString &method, bool toGatewayPage = true)
    {
        STEP(click(u"boardingStandPoint"_s));
        STEP(click(u"boardingStandPoint_0"_s));
        auto checkout = ControllerRegistry::instance().find<CheckOutController>();
        QTRY_COMPARE_WITH_TIMEOUT(checkout->selectedBoardingIndex(), 0, slowMs);
        QQuickItem *dropping = item(u"droppingStandPoint"_s);
        QVERIFY(dropping);
        QVERIFY(app.settled());
        dropping->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(dropping->hasActiveFocus());
        QTest::keyClick(app.window, Qt::Key_Down);
        QTRY_COMPARE_WITH_TIMEOUT(checkout->selectedDroppingIndex(), 0, slowMs);
        // The profile's passenger, unless one is named already.
        auto booking = ControllerRegistry::instance().find<BookingController>();
        if (booking->passengerCount() < 1) {
            STEP(click(u"checkOutAddMember"_s));
            STEP(waitFor(u"addMemberScreen"_s));
            QTRY_VERIFY_WITH_TIMEOUT(!textOf(u"memberNameField"_s).isEmpty(), slowMs);
            STEP(click(u"saveMemberButton"_s));
            QTRY_VERIFY_WITH_TIMEOUT(!item(u"addMemberScreen"_s), slowMs);
        }
        STEP(click(u"checkOutPayButton"_s));
        STEP(waitFor(u"paymentMethodSelectionScreen"_s));
        STEP(click(u"paymentOption_"_s + method));
        STEP(click(u"paymentPayButton"_s));
        STEP(pressDialogButton(1));
        if (!toGatewayPage)
            return;
        if (method == u"mobile_wallet"_s) {
            STEP(waitFor(u"phoneInputDialog"_s));
            QTRY_VERIFY_WITH_TIMEOUT(!textOf(u"phoneInputField"_s).isEmpty(), slowMs);
            // The dialog's own Continue, once the confirmation before it has gone.
            QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().routeNames().count(u"MessageDialog"_s), 1, slowMs);
            STEP(waitFor(u"ctmDialogFrame"_s));
            QTRY_COMPARE_WITH_TIMEOUT(item(u"ctmDialogFrame"_s)->opacity(), 1.0, slowMs);
            STEP(clickFor(u"ctmDialogButton1"_s, u"walletQrPage"_s));
        } else {
            STEP(waitFor(u"hostedCardPage"_s));
        }
    }

    static QStringList freeSeats(const SeatRowsModel &rows)
    {
        QStringList seats;
        for (const auto &row : rows.rows()) {
            for (const auto &position : row) {
                if (!position || !position->is_object())
                    continue;
                const QVariantMap d = SeatRowsModel::describe(position);
                if (d[u"kind"_s] == u"seat"_s && !d[u"unavailable"_s].toBool() && !d[u"reserved"_s].toBool())
                    seats << d[u"label"_s].toString();
            }
        }
        return seats;
    }

    // The trip and day of the last seat check, as the service holds them.
    static std::pair<QString, QString> checkedLeg(ServiceTestEnvironment &env)
    {
        const auto check = env.service().lastRequest(u"tickets/checkseats/client"_s);
        if (!check)
            return {};
        const Json body = check->json();
        return {QString::fromStdString(body.value("subtrip_id", std::string())),
                QString::fromStdString(body.value("journey_date", std::string()))};
    }

    static QString lastOrderStatus(ServiceTestEnvironment &env)
    {
        const auto orders = env.service().gateway().orders();
        return orders.isEmpty() ? QString() : FakeCardGateway::statusText(orders.constLast().status);
    }

    static bool snackSaid(const QString &message)
    {
        for (const auto &snack : MessageHost::instance().snackBarHistory()) {
            if (snack.message == message)
                return true;
        }
        return false;
    }

    // A request of another client (the passenger's other device) over HTTP:
    // the status (-1: no answer) and the body.
    static std::pair<int, Json> sendAs(ServiceTestEnvironment &env, const QString &path, const Json &body,
                                       const QByteArray &authorization)
    {
        HttpClient::Request request;
        request.method = "POST";
        request.url = QUrl(path.startsWith(u'/') ? env.service().origin() + path.mid(1) : env.service().apiBase() + path);
        request.headers = {{u"Content-Type"_s, u"application/json"_s},
                           {u"Authorization"_s, QString::fromLatin1(authorization)}};
        request.body = QByteArray::fromStdString(body.dump());
        std::optional<std::pair<int, Json>> got;
        HttpClient::instance().send(std::move(request), nullptr, [&got](HttpResult r) {
            got = r.ok() ? std::pair{r->statusCode, Json::parse(r->body.toStdString(), nullptr, false)}
                         : std::pair{-1, Json()};
        });
        return QTest::qWaitFor([&got] { return got.has_value(); }, slowMs) ? *got : std::pair{-1, Json()};
    }

    std::shared_ptr<SettingController> m_settings;
    QString m_passenger;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariable("QT_QPA_PLATFORM") != u"offscreen"_s)
            QFAIL("needs a display: run the tests under xvfb-run (see the README)");
        QVERIFY(app.start());
    }

    void cleanupTestCase() { app.stop(); }

    void cleanup()
    {
        Platform::setClock(std::make_unique<SystemClock>());
        HostedCardCheckout::setCheckLimitMs(60 * 1000);
        HostedCardCheckout::setSlowStepMs(2000);
        MessageHost::instance().hideLoading();
        MessageHost::instance().closeSnackBar();
        MessageHost::instance().clearHistory();
        while (Navigator::instance().top() && Navigator::instance().top()->kind != Navigator::Kind::Page)
            Navigator::instance().close(Navigator::instance().topEntryId());
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
        for (const auto &payment : PaymentsUnderWay::instance().all())
            PaymentsUnderWay::instance().remove(payment.key);
        DBHelper::object.logout();
    }

    // Escape with a stand list open closes the list only; Back then leaves
    // the check-out and the seat goes back at once: a second passenger
    // holds it, and the seat map shows it free.
    void backLetsTheHoldGo_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Arabic") << u"ar"_s;
    }
    void backLetsTheHoldGo()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        STEP(start(env, language));
        QString seat;
        STEP(toCheckout(0, seat));
        const auto [subtrip, day] = checkedLeg(env);
        QCOMPARE(env.service().payments().holderOf(subtrip, day, seat), m_passenger);

        STEP(click(u"boardingStandPoint"_s));
        STEP(waitFor(u"boardingStandPoint_0"_s));
        QTest::keyClick(app.window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"boardingStandPoint_0"_s), slowMs);
        QVERIFY(app.settled());
        QVERIFY(item(u"checkOutScreen"_s));
        QCOMPARE(env.service().payments().holderOf(subtrip, day, seat), m_passenger);

        STEP(click(u"checkOutBackButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"checkOutScreen"_s), slowMs);
        STEP(waitFor(u"seatMap"_s));
        QTRY_COMPARE_WITH_TIMEOUT(env.service().payments().holderOf(subtrip, day, seat), QString(), slowMs);
        auto booking = ControllerRegistry::instance().find<BookingController>();
        QTRY_VERIFY_WITH_TIMEOUT(booking->selectedSeats().isEmpty(), slowMs);
        QTRY_VERIFY_WITH_TIMEOUT(booking->seatRowsModelPtr() && freeSeats(*booking->seatRowsModelPtr()).contains(seat),
                                 slowMs);

        // A second passenger holds it now.
        const QString second = TestSession::userIdOf(env.service(), QString::fromLatin1(AccountStore::secondEmail));
        const QString token = env.service().accounts().issueToken(second);
        HttpClient::Request request;
        request.method = "POST";
        request.url = QUrl(env.service().apiBase() + u"tickets/checkseats/client"_s);
        request.headers = {{u"Content-Type"_s, u"application/json"_s}, {u"Authorization"_s, u"Bearer "_s + token}};
        request.body = QByteArray::fromStdString(Json{{"subtrip_id", subtrip.toStdString()},
                                                      {"ticket_token", "MTAuMC4wLjE="},
                                                      {"seat_names", seat.toStdString()},
                                                      {"journey_date", day.toStdString()}}
                                                     .dump());
        std::optional<int> status;
        HttpClient::instance().send(std::move(request), nullptr, [&status](HttpResult r) { status = r.ok() ? r->statusCode : -1; });
        QTRY_VERIFY_WITH_TIMEOUT(status.has_value(), slowMs);
        QCOMPARE(*status, 200);
        QCOMPARE(env.service().payments().holderOf(subtrip, day, seat), second);
    }

    // The wallet page's Close asks as Escape and Back do: No keeps the page
    // and its order; Yes cancels, and only then is it "You cancelled".
    void walletCloseAsks()
    {
        ServiceTestEnvironment env;
        STEP(start(env, u"en"_s));
        QString seat;
        STEP(toCheckout(0, seat));
        STEP(payBy(u"mobile_wallet"_s));
        QTRY_COMPARE_WITH_TIMEOUT(lastOrderStatus(env), u"Pending"_s, slowMs);

        for (const bool escape : {false, true}) {
            if (escape) {
                QVERIFY(app.settled());
                QTest::keyClick(app.window, Qt::Key_Escape);
            } else {
                STEP(clickFor(u"gatewayCloseButton"_s, u"ctmDialogButton0"_s));
            }
            STEP(waitFor(u"ctmDialogButton0"_s));
            QCOMPARE(textOf(u"ctmDialogTitle"_s), CtmStrings::keyPaymentCancelTitle());
            STEP(pressDialogButton(0));
            QTRY_VERIFY_WITH_TIMEOUT(!item(u"ctmDialogButton0"_s), slowMs);
            QVERIFY(item(u"walletQrPage"_s));
            QCOMPARE(lastOrderStatus(env), u"Pending"_s);
        }
        STEP(clickFor(u"gatewayCloseButton"_s, u"ctmDialogButton1"_s));
        STEP(pressDialogButton(1));
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"walletQrPage"_s), slowMs);
        QCOMPARE(lastOrderStatus(env), u"Cancelled"_s);
        QTRY_VERIFY_WITH_TIMEOUT(snackSaid(u"You cancelled the payment."_s), slowMs);
        QVERIFY(env.service().gateway().charges().isEmpty());
    }

    // A wallet check-out let go (its page replaced by the home page) while
    // its order waits; a second check-out on the same trip is given up with
    // Back, or runs out of time. The first one's order is untouched: the
    // wallet pays it, it is booked once, nothing refunded, and nobody is
    // told they cancelled it.
    void aWalletCheckoutLetGoKeepsItsOrder_data()
    {
        QTest::addColumn<bool>("timesOut"); // else given up with Back
        QTest::newRow("second check-out given up") << false;
        QTest::newRow("second check-out timed out") << true;
    }
    void aWalletCheckoutLetGoKeepsItsOrder()
    {
        QFETCH(bool, timesOut);
        ServiceTestEnvironment env;
        STEP(start(env, u"en"_s));
        QString first;
        STEP(toCheckout(0, first));
        STEP(payBy(u"mobile_wallet"_s));
        QTRY_COMPARE_WITH_TIMEOUT(lastOrderStatus(env), u"Pending"_s, slowMs);
        const QString order = env.service().gateway().orders().constLast().orderId;
        const auto [subtrip, day] = checkedLeg(env);

        ManualClock *clock = nullptr;
        if (timesOut) {
            auto manual = std::make_unique<ManualClock>(QDateTime::currentDateTime());
            clock = manual.get();
            Platform::setClock(std::move(manual));
        }
        QString second;
        STEP(toCheckout(1, second));
        QVERIFY(second != first);
        QCOMPARE(env.service().payments().holderOf(subtrip, day, second), m_passenger);
        if (timesOut) {
            clock->advanceSecs(SeatHoldTimer::holdSeconds + 1);
            QTRY_VERIFY_WITH_TIMEOUT(!item(u"checkOutScreen"_s), slowMs);
        } else {
            STEP(click(u"checkOutBackButton"_s));
        }
        QTRY_COMPARE_WITH_TIMEOUT(env.service().payments().holderOf(subtrip, day, second), QString(), slowMs);
        QCOMPARE(env.service().payments().holderOf(subtrip, day, first), m_passenger);
        QCOMPARE(FakeCardGateway::statusText(env.service().gateway().order(order)->status), u"Pending"_s);

        QVERIFY(env.service().gateway().payWallet(order));
        QTRY_COMPARE_WITH_TIMEOUT(env.service().payments().bookings().size(), 1, slowMs);
        QCOMPARE(env.service().gateway().charges().size(), 1);
        QVERIFY(env.service().gateway().refunds().isEmpty());
        for (const auto &snack : MessageHost::instance().snackBarHistory())
            QVERIFY2(snack.message != u"You cancelled the payment."_s, qPrintable(snack.message));
    }

    // A card page removed by a replaced road watches its order for the
    // check limit, then leaves it to the service: no more asking, no
    // message, and the record keeps the order for the next try to read.
    void aReplacedRoadEndsTheWatch()
    {
        ServiceTestEnvironment env;
        STEP(start(env, u"en"_s));
        HostedCardCheckout::setCheckLimitMs(1500);
        QString seat;
        STEP(toCheckout(0, seat));
        STEP(payBy(u"card"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!env.service().gateway().orders().isEmpty(), slowMs);
        const QString order = env.service().gateway().orders().constLast().orderId;
        QTRY_VERIFY_WITH_TIMEOUT(!PaymentsUnderWay::instance().all().isEmpty()
                                     && PaymentsUnderWay::instance().all().constFirst().orderId == order,
                                 slowMs);
        // The record lasts as long as the order's gateway session.
        const auto kept = PaymentsUnderWay::instance().all().constFirst();
        QVERIFY(std::abs(kept.until.secsTo(env.service().gateway().order(order)->expires)) <= 1);

        auto checkout = ControllerRegistry::instance().find<CheckOutController>();
        MessageHost::instance().clearHistory();
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!checkout->isPaying(), slowMs);
        // A read-back already on its way when the road was replaced may
        // still arrive; after it, nothing more.
        const qsizetype asked = env.service().requestsTo(u"/gateway/orders/"_s + order, u"GET"_s).size();
        QTest::qWait(500);
        const qsizetype settled = env.service().requestsTo(u"/gateway/orders/"_s + order, u"GET"_s).size();
        QVERIFY2(settled <= asked + 1, qPrintable(u"%1 read-backs after %2"_s.arg(settled).arg(asked)));
        QTest::qWait(1000);
        QCOMPARE(env.service().requestsTo(u"/gateway/orders/"_s + order, u"GET"_s).size(), settled);
        const auto said = MessageHost::instance().snackBarHistory();
        QVERIFY2(said.isEmpty(), qPrintable(said.isEmpty() ? QString() : said.constFirst().message));
        QVERIFY(PaymentsUnderWay::instance().find(kept.key));
        QVERIFY(env.service().gateway().charges().isEmpty());
    }

    // The app closed on the 3-D Secure step, then started again: paying for
    // the same seats reads the order back and shows how it stands, until
    // when, with a way to check again; once its gateway session is over it
    // blocks nothing and a new payment opens. Nothing is charged twice.
    void aRestartOnTheSecureStep()
    {
        ServiceTestEnvironment env;
        STEP(start(env, u"en"_s));
        QString seat;
        STEP(toCheckout(0, seat));
        STEP(payBy(u"card"_s));
        STEP(type(u"cardNumberField"_s, u"4111111111111111"_s));
        STEP(type(u"cardExpiryMonthField"_s, u"12"_s));
        STEP(type(u"cardExpiryYearField"_s, u"2099"_s));
        STEP(type(u"cardCvcField"_s, u"123"_s));
        STEP(type(u"cardHolderField"_s, u"Demo Passenger"_s));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"cardPayButton"_s)->isEnabled(), slowMs);
        STEP(click(u"cardPayButton"_s));
        STEP(waitFor(u"challengeCodeField"_s));
        const QString order = env.service().gateway().orders().constLast().orderId;
        QCOMPARE(lastOrderStatus(env), u"Authenticating"_s);

        // Closed: no page, no controller; only what is on disk stays.
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
        m_settings = ControllerRegistry::instance().put(std::make_shared<SettingController>(), true);
        app.root->follow(m_settings.get());
        QTRY_VERIFY_WITH_TIMEOUT(!m_settings->isLoading() && m_settings->areaCount() > 0, slowMs);

        QString again;
        STEP(toCheckout(0, again));
        QCOMPARE(again, seat);
        STEP(payBy(u"card"_s, false));
        STEP(waitFor(u"ctmDialogTitle"_s));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(u"ctmDialogTitle"_s), CtmStrings::keyPaymentUnderWayTitle(), slowMs);
        const QString said = textOf(u"ctmDialogMessage"_s);
        QVERIFY2(said.contains(seat) && said.contains(CtmStrings::keyPaymentStandsOpen()), qPrintable(said));
        QVERIFY(!item(u"hostedCardPage"_s));

        // The gateway's session ends: checked again, the seats are free to pay.
        const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(FakeCardGateway::sessionSeconds + 60);
        env.service().gateway().setClock([later] { return later; });
        STEP(pressDialogButton(1));
        STEP(waitFor(u"hostedCardPage"_s));
        QCOMPARE(FakeCardGateway::statusText(env.service().gateway().order(order)->status), u"Expired"_s);
        QCOMPARE(env.service().gateway().orders().size(), 2);
        QVERIFY(env.service().gateway().charges().isEmpty());
    }

    // The card step's answer never comes: within two seconds the page says
    // the payment is being checked, and the gateway's record then decides
    // (the card was taken: the 3-D Secure step).
    void aSilentCardStepIsSaid()
    {
        ServiceTestEnvironment env;
        STEP(start(env, u"en"_s));
        QString seat;
        STEP(toCheckout(0, seat));
        STEP(payBy(u"card"_s));
        env.service().script(u"POST"_s, u"/gateway/card/pay"_s, ScriptedReply::silent().onceHandled());
        STEP(type(u"cardNumberField"_s, u"4111111111111111"_s));
        STEP(type(u"cardExpiryMonthField"_s, u"12"_s));
        STEP(type(u"cardExpiryYearField"_s, u"2099"_s));
        STEP(type(u"cardCvcField"_s, u"123"_s));
        STEP(type(u"cardHolderField"_s, u"Demo Passenger"_s));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"cardPayButton"_s)->isEnabled(), slowMs);
        STEP(click(u"cardPayButton"_s));
        QElapsedTimer since;
        since.start();
        QTRY_VERIFY_WITH_TIMEOUT(textOf(u"gatewayLeavingNote"_s) == CtmStrings::keyPaymentBeingCheckedWait(), 2500);
        QVERIFY2(since.elapsed() < 2500, qPrintable(QString::number(since.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"challengeCodeField"_s) != nullptr, slowMs);
        QVERIFY(env.service().gateway().charges().isEmpty());
    }

    // Two devices of one passenger tap Pay on the same seat at nearly the
    // same moment, and both session requests reach the service before
    // either gateway order exists (this app's answer comes late). Only the
    // newer session can charge: this app's order is refused and its page
    // says the payment was replaced, and the other device pays once.
    void twoDevicesOnlyTheNewerCharges_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Arabic") << u"ar"_s;
    }
    void twoDevicesOnlyTheNewerCharges()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        STEP(start(env, language));
        QString seat;
        STEP(toCheckout(0, seat));
        // This app's session is made at once; its answer is held back.
        env.service().script(u"POST"_s, u"tickets/payment-process"_s,
                             ScriptedReply::handled().withDelay(3000).withTimes(1));
        STEP(payBy(u"card"_s, false));
        QTRY_VERIFY_WITH_TIMEOUT(env.service().lastRequest(u"tickets/payment-process"_s).has_value(), slowMs);
        const Json record = env.service().lastRequest(u"tickets/payment-process"_s)->json();
        QVERIFY(record.is_object());

        // The other device, signed in as the same passenger, asks for the same seat.
        const QByteArray other = "Bearer " + env.service().accounts().issueToken(m_passenger).toUtf8();
        const auto [status, opened] = sendAs(env, u"tickets/payment-process"_s, record, other);
        QCOMPARE(status, 200);
        const QString second = QString::fromStdString(opened["data"]["sessionId"].value("id", std::string()));
        QVERIFY(!second.isEmpty());
        QVERIFY(env.service().gateway().orders().isEmpty());

        // This app's answer arrives: the gateway opens no order for its replaced session.
        QTRY_VERIFY_WITH_TIMEOUT(snackSaid(CtmStrings::keyPaymentSessionEnded()), slowMs);
        for (const auto &snack : MessageHost::instance().snackBarHistory()) {
            if (snack.message != CtmStrings::keyPaymentSessionEnded())
                continue;
            QCOMPARE(snack.title, CtmStrings::keyPaymentReplacedTitle());
            QVERIFY2(snack.message.contains(language == u"ar"_s ? u"أحدث"_s : u"newer payment"_s),
                     qPrintable(snack.message));
        }
        QVERIFY(env.service().gateway().orders().isEmpty());
        QVERIFY(!snackSaid(CtmStrings::_getStr(std::nullopt, u"You cancelled the payment."_s, u"لقد ألغيت الدفع."_s)));
        QVERIFY(app.shoot(u"two-devices-older-"_s + language));
        auto checkout = ControllerRegistry::instance().find<CheckOutController>();
        QVERIFY(checkout);
        QTRY_VERIFY_WITH_TIMEOUT(!checkout->isPaying(), slowMs);

        // The other device pays by card and confirms.
        const QByteArray merchant =
            "Basic " + (QByteArray(FakeCardGateway::samplePublicKey) + ':' + FakeCardGateway::samplePassword).toBase64();
        const qint64 amount = record.value("grandtotal", Json(0)).is_number()
                                  ? record["grandtotal"].get<qint64>()
                                  : QString::fromStdString(record.value("grandtotal", std::string())).toLongLong();
        QVERIFY(amount > 0);
        QString reference = u"QN"_s;
        for (const QChar c : second)
            if (c.isLetterOrNumber())
                reference.append(c);
        const auto [created, gateway] = sendAs(env, u"/gateway/checkout/session"_s,
                                               {{"amount", amount}, {"currency", "EGP"},
                                                {"merchantReferenceId", reference.left(32).toStdString()}},
                                               merchant);
        QCOMPARE(created, 200);
        const std::string gatewaySession = gateway["session"].value("id", std::string());
        const QString order = QString::fromStdString(gateway["order"].value("orderId", std::string()));
        const auto [paid, card] = sendAs(env, u"/gateway/card/pay"_s,
                                         {{"sessionId", gatewaySession}, {"number", "4111 1111 1111 1111"},
                                          {"expiryMonth", "12"}, {"expiryYear", "2099"}, {"cvc", "123"},
                                          {"holder", "Demo Passenger"}},
                                         merchant);
        QCOMPARE(paid, 200);
        if (card.contains("threeDSecure"))
            QCOMPARE(sendAs(env, u"/gateway/card/authenticate"_s,
                            {{"sessionId", gatewaySession}, {"otp", FakeCardGateway::passingCode}}, merchant)
                         .first,
                     200);
        const auto [confirmed, booked] = sendAs(env, u"tickets/payment-sucess-static"_s,
                                                {{"session_id", second.toStdString()}, {"status", "sucess"},
                                                 {"order_id", order.toStdString()},
                                                 {"amount", QString::number(double(amount), 'f', 1).toStdString()}},
                                                other);
        QCOMPARE(confirmed, 200);
        QCOMPARE(env.service().gateway().orders().size(), 1);
        QCOMPARE(env.service().gateway().charges().size(), 1);
        QCOMPARE(env.service().payments().bookings().size(), 1);
        QVERIFY(env.service().gateway().refunds().isEmpty());
    }
};

QTEST_MAIN(TestCheckoutLeaving)
#include "tst_checkout_leaving.moc"
