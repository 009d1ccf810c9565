// Paying an unpaid booking later when the road is cut: the booking closed
// and reopened, the app restarted, the passenger signed out. Over real HTTP
// against the local booking service, its card processor and PayPal's
// stand-in, through the card sheet's and PayPal's pages; every charge and
// approval is counted in the stand-ins' own records. One payment per
// booking, reported once, only under the payer's session, and the passenger
// told what is known in the app's language.

#include "AccountStore.h"
#include "BookingStore.h"
#include "FakeCardProcessor.h"
#include "PayLaterEndpoints.h"
#include "DemoBookingService.h"
#include "ServiceTestEnvironment.h"
#include "TestSession.h"
#include "TopEntry.h"

#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "common/PaymentsUnderWay.h"
#include "controllers/auth/SignInSession.h"
#include "controllers/online_payment_intregration/OnlinePaymentController.h"
#include "controllers/online_payment_intregration/OnlineRePaymentController.h"
#include "controllers/online_payment_intregration/PayLaterReport.h"
#include "controllers/online_payment_intregration/PaySectionState.h"
#include "controllers/online_payment_intregration/PaypalPayLaterExecution.h"
#include "controllers/online_payment_intregration/PaypalRePaymentViewState.h"
#include "controllers/online_payment_intregration/StripePayLater.h"
#include "controllers/online_payment_intregration/StripeRePaymentState.h"
#include "controllers/widgets/CustomDrawerWidget.h"
#include "models/LanguageModel.h"
#include "platform/ControllerRegistry.h"
#include "platform/DeploymentSettings.h"
#include "platform/KeyValueBox.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/PaymentSheetSession.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const QString unpaidBooking = u"BK-1003"_s;
// Long enough for a sanitizer build on a loaded machine.
constexpr int waitMs = 30000;

QStringList snackTexts()
{
    QStringList texts;
    for (const auto &snack : MessageHost::instance().snackBarHistory())
        texts << snack.title + u" | "_s + snack.message;
    return texts;
}

bool snackSaid(const QString &text)
{
    return snackTexts().join(u"\n"_s).contains(text);
}

PaymentSheetSession *shownSheet()
{
    if (!topName().contains(u"PaymentSheetView"_s))
        return nullptr;
    return qobject_cast<PaymentSheetSession *>(topProperty("session"));
}

// The service and its stand-ins at their deployment addresses, the sample
// passenger signed in, the app in `language`, and the booking's details
// with its pay section and card tile: what a passenger opens.
struct Road
{
    ServiceTestEnvironment env;
    QString passenger = QString::fromLatin1(AccountStore::demoUserId);
    QString token;
    std::shared_ptr<OnlinePaymentController> payments;
    std::shared_ptr<OnlineRePaymentController> rePayments;
    std::unique_ptr<PaySectionState> section;
    std::unique_ptr<StripeRePaymentState> cardTile;

    explicit Road(const QString &language, const QString &currency = u"EGP"_s)
    {
        auto &settings = DeploymentSettings::instance();
        const QString origin = env.service().origin();
        settings.set(u"stripe_payment_intents_url"_s, origin + u"stripe/v1/payment_intents"_s);
        settings.set(u"paypal_api_url"_s, origin + u"paypal"_s);
        settings.set(u"paypal_return_url"_s, origin + u"paypal/return"_s);
        settings.set(u"paypal_cancel_url"_s, origin + u"paypal/cancel"_s);
        token = TestSession::signIn(env.service());
        useLanguage(language, currency);
        PaypalPayLaterExecution::setReadBackPauseMs(20);
    }
    ~Road()
    {
        PaypalPayLaterExecution::setReadBackPauseMs(1000);
        AppGlobals::setCurrentLanguageCode(u"en"_s);
    }

    void useLanguage(const QString &language, const QString &currency)
    {
        AppGlobals::setCurrentLanguageCode(language);
        LanguageModel texts;
        texts.keyCurrencyEGP = currency;
        CtmStrings::setLanguageObject(texts);
        AppGlobals::setSettingsCurrencyCode(currency);
        env.service().payLater().setCurrency(currency);
    }

    // The booking's details opened: its page, its controllers and its tiles.
    bool open()
    {
        payments = std::make_shared<OnlinePaymentController>();
        rePayments = std::make_shared<OnlineRePaymentController>();
        QSignalSpy loaded(payments.get(), &OnlinePaymentController::optionsFinished);
        ControllerRegistry::instance().put(payments);
        ControllerRegistry::instance().put(rePayments);
        if (!loaded.wait(waitMs) && loaded.isEmpty())
            return false;
        if (!QTest::qWaitFor([this] { return rePayments->paypalModel().client_id.has_value(); }, waitMs))
            return false;
        Navigator::instance().push({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryDetailsPage.qml"_s), {}});
        section = std::make_unique<PaySectionState>(payments, rePayments);
        section->setBooking(unpaidBooking, owed());
        section->setSelectedId(1);
        cardTile = std::make_unique<StripeRePaymentState>();
        cardTile->setBooking(unpaidBooking, owed(), u"5"_s);
        return true;
    }

    // Back from the booking: its page, tiles and controllers go.
    void close(bool restart)
    {
        section.reset();
        cardTile.reset();
        ControllerRegistry::instance().remove<OnlineRePaymentController>();
        ControllerRegistry::instance().remove<OnlinePaymentController>();
        rePayments.reset();
        payments.reset();
        Navigator::instance().clear();
        if (restart) {
            // What a new process starts from: the boxes read again from disk.
            ControllerRegistry::instance().clear();
            KeyValueBox::closeAll();
            KeyValueBox::open(u"local_save"_s);
        }
        env.service().clearScripts();
        MessageHost::instance().closeSnackBar();
        MessageHost::instance().clearHistory();
    }

    PaymentSheetSession *tapCard()
    {
        cardTile->tap();
        PaymentSheetSession *sheet = nullptr;
        if (!QTest::qWaitFor([&sheet] { return (sheet = shownSheet()) != nullptr; }, waitMs))
            return nullptr;
        if (!QTest::qWaitFor([sheet] { return !sheet->amountText().isEmpty(); }, waitMs))
            return nullptr;
        return sheet;
    }

    PaypalRePaymentViewState *tapPayPal()
    {
        section->payPalTapped();
        if (!QTest::qWaitFor([] { return topName().contains(u"PaypalRePaymentView"_s); }, waitMs))
            return nullptr;
        return qobject_cast<PaypalRePaymentViewState *>(topProperty("state"));
    }

    Json booking() { return *env.service().bookings().find(passenger, unpaidBooking); }
    QString status() { return QString::fromStdString(booking().value("payment_status", std::string())); }
    QString owed() { return QString::fromStdString(booking().value("paidamount", std::string())); }
    int recorded() { return int(env.service().payLater().recorded().size()); }
    QList<RecordedRequest> reports() { return env.service().requestsTo(u"tickets/laterpay"_s, u"POST"_s); }
    FakeCardProcessor &processor() { return env.service().cardProcessor(); }
    QString tokenPath() const { return u"/paypal/v1/oauth2/token?grant_type=client_credentials"_s; }
    QString executePath(const QString &id) const { return u"/paypal/v1/payments/payment/"_s + id + u"/execute"_s; }
    QString paymentPath(const QString &id) const { return u"/paypal/v1/payments/payment/"_s + id; }
    int paypalCreated() { return int(env.service().requestsTo(u"/paypal/v1/payments/payment"_s, u"POST"_s).size()); }
    // PayPal's stand-in does what it was asked; the script's answer goes out
    // in place of its own.
    void handledFirst(const QString &path)
    {
        QObject::connect(&env.service(), &DemoBookingService::requestRecorded, &env.service(),
                         [this, path](const QString &method, const QString &recorded) {
                             if (method == u"POST" && recorded == path)
                                 env.service().builtInReply(*env.service().lastRequest(path, u"POST"_s));
                         });
    }
    Json lastReportDetail()
    {
        return Json::parse(env.service().lastRequest(u"tickets/laterpay"_s)->json().at("paydetail").get<std::string>());
    }
};

} // namespace

class TestPayLaterConfirmation : public QObject
{
    Q_OBJECT

private slots:
    // The processor takes the money; the sheet hears nothing back and the
    // read back is refused once: the passenger is told it could not be
    // checked. They close the booking (or the app) and tap Card again: the
    // recorded intent is read back and reported. One charge.
    void cardReadBackLostThenReopened_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("restart");
        QTest::newRow("English, reopened") << u"en"_s << false;
        QTest::newRow("Arabic, reopened") << u"ar"_s << false;
        QTest::newRow("English, restarted") << u"en"_s << true;
    }
    void cardReadBackLostThenReopened()
    {
        QFETCH(QString, language);
        QFETCH(bool, restart);
        Road road(language);
        QVERIFY(road.open());
        PaymentSheetSession *sheet = road.tapCard();
        QVERIFY(sheet);
        const QString intent = road.processor().intents().first().id;
        road.processor().loseNextConfirmationAnswer();
        road.env.service().script(
            u"GET"_s, u"/stripe/v1/payment_intents/"_s,
            ScriptedReply::json(500, {{"error", {{"type", "api_error"}, {"message", "Try later"}}}}).withTimes(1));
        sheet->pay(QString::fromLatin1(FakeCardProcessor::payingCard), u"12/34"_s, u"123"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->busy() && !sheet->errorText().isEmpty(), waitMs);
        QCOMPARE(road.processor().succeededCount(), 1);
        Navigator::instance().back();
        QTRY_VERIFY_WITH_TIMEOUT(!road.cardTile->busy(), waitMs);
        // Said in the app's language, and what is true: not known, not twice.
        const QString unknown = StripePayLater::unknownOutcomeMessage();
        QVERIFY(unknown.contains(language == u"ar" ? u"مرتين"_s : u"charged twice"_s));
        QTRY_VERIFY_WITH_TIMEOUT(snackSaid(unknown), waitMs);
        QCOMPARE(road.recorded(), 0);
        // On disk by the intent's id, never its client secret.
        const auto kept = PaymentsUnderWay::instance().find(unpaidBooking);
        QVERIFY(kept);
        QCOMPARE(kept->method, u"card"_s);
        QCOMPARE(kept->orderId, intent);
        QCOMPARE(kept->amount, u"300.00"_s);
        QCOMPARE(kept->currency, u"EGP"_s);
        QCOMPARE(kept->passengerId, road.passenger);

        road.close(restart);
        QVERIFY(road.open());
        road.cardTile->tap();
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/success_ful"_s, waitMs);
        QVERIFY(!shownSheet());
        QCOMPARE(road.processor().intents().size(), 1);
        QCOMPARE(road.processor().succeededCount(), 1);
        QCOMPARE(road.recorded(), 1);
        QCOMPARE(road.reports().size(), 1);
        QCOMPARE(road.status(), u"paid"_s);
        QCOMPARE(QString::fromStdString(road.lastReportDetail().at("payment_reference").get<std::string>()), intent);
        QVERIFY(!PaymentsUnderWay::instance().find(unpaidBooking));
    }

    // The processor took the money; the report to the booking service is
    // lost and the app is closed on "Payment received ... Try again". After
    // the restart the charge is remembered and reported (on the next tap
    // of either method, or when the payer signs in again); nothing is
    // charged a second time.
    void reportLostThenRestarted_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("then"); // "card" or "sign-in"
        QTest::newRow("English, Card tapped") << u"en"_s << u"card"_s;
        QTest::newRow("Arabic, Card tapped") << u"ar"_s << u"card"_s;
        QTest::newRow("English, the payer signs in again") << u"en"_s << u"sign-in"_s;
    }
    void reportLostThenRestarted()
    {
        QFETCH(QString, language);
        QFETCH(QString, then);
        Road road(language);
        QVERIFY(road.open());
        road.env.service().script(u"POST"_s, u"tickets/laterpay"_s, ScriptedReply::dropped().withTimes(2));
        PaymentSheetSession *sheet = road.tapCard();
        QVERIFY(sheet);
        sheet->pay(QString::fromLatin1(FakeCardProcessor::payingCard), u"12/34"_s, u"123"_s);
        const QString intent = road.processor().intents().first().id;
        QTRY_VERIFY_WITH_TIMEOUT(!MessageHost::instance().dialogHistory().isEmpty()
                                     && MessageHost::instance().dialogHistory().constLast().title
                                            == PayLaterReport::unrecordedTitle(),
                                 waitMs);
        const QString message = MessageHost::instance().dialogHistory().constLast().message;
        QVERIFY(message.contains(intent));
        QVERIFY(message.contains(language == u"ar" ? u"لن يتم خصم المبلغ مرة أخرى"_s : u"you will not be charged again"_s));
        QCOMPARE(road.recorded(), 0);
        QCOMPARE(PaymentsUnderWay::instance().find(unpaidBooking)->state, u"paid"_s);

        road.close(true);
        QVERIFY(road.open());
        if (then == u"card") {
            road.cardTile->tap();
        } else {
            SignInSession::forgetPassenger();
            SignInSession::start(road.token, road.passenger);
        }
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/success_ful"_s, waitMs);
        QCOMPARE(road.processor().intents().size(), 1);
        QCOMPARE(road.processor().succeededCount(), 1);
        QCOMPARE(road.paypalCreated(), 0);
        QCOMPARE(road.recorded(), 1);
        QCOMPARE(road.status(), u"paid"_s);
        QCOMPARE(QString::fromStdString(road.lastReportDetail().at("payment_reference").get<std::string>()), intent);
        QVERIFY(!PaymentsUnderWay::instance().find(unpaidBooking));
    }

    // The processor refuses the key: no sheet, nothing recorded, and the
    // passenger reads it in the app's language.
    void cardKeyRefused_data() { languageRows(); }
    void cardKeyRefused()
    {
        QFETCH(QString, language);
        Road road(language);
        QVERIFY(road.open());
        road.env.service().script(
            u"POST"_s, u"/stripe/v1/payment_intents"_s,
            ScriptedReply::json(401, {{"error", {{"type", "invalid_request_error"}, {"message", "Invalid API Key provided"}}}}));
        road.cardTile->tap();
        QTRY_VERIFY_WITH_TIMEOUT(!road.cardTile->busy(), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!MessageHost::instance().snackBarHistory().isEmpty(), waitMs);
        const auto said = MessageHost::instance().snackBarHistory().constLast();
        QCOMPARE(said.title, language == u"ar" ? u"مشكلة في الدفع"_s : u"Payment Issue"_s);
        QCOMPARE(said.message, StripePayLater::invalidKeyText());
        if (language == u"ar")
            QVERIFY(!said.message.contains(u"Invalid"_s));
        QVERIFY(!shownSheet());
        QVERIFY(!PaymentsUnderWay::instance().find(unpaidBooking));
    }

    // The booking service refuses the report as signed out, again and
    // again: one sign-in page however often it is tried, and the payment
    // stays the payer's, taken, on disk.
    void reportRefusedAsSignedOut()
    {
        Road road(u"en"_s);
        QVERIFY(road.open());
        road.env.service().script(u"POST"_s, u"tickets/laterpay"_s,
                                  ScriptedReply::json(401, {{"message", "Unauthenticated."}}).withTimes(3));
        PaymentSheetSession *sheet = road.tapCard();
        QVERIFY(sheet);
        sheet->pay(QString::fromLatin1(FakeCardProcessor::payingCard), u"12/34"_s, u"123"_s);
        const auto unrecordedOnTop = [] {
            const auto *top = Navigator::instance().top();
            const int key = top ? top->screen.properties.value(u"dialogKey"_s).toInt() : 0;
            return key != 0
                           && MessageHost::instance().dialog(key).value(u"title"_s).toString()
                                  == PayLaterReport::unrecordedTitle()
                       ? key
                       : 0;
        };
        for (int tries = 1; tries <= 3; ++tries) {
            QTRY_VERIFY_WITH_TIMEOUT(unrecordedOnTop() != 0, waitMs);
            QTRY_COMPARE_WITH_TIMEOUT(road.reports().size(), tries, waitMs);
            QCOMPARE(Navigator::instance().routeNames().count(u"/login"_s), 1);
            if (tries < 3)
                MessageHost::instance().pressDialogButton(unrecordedOnTop(), 0);
        }
        QCOMPARE(road.processor().succeededCount(), 1);
        QCOMPARE(road.recorded(), 0);
        QCOMPARE(PaymentsUnderWay::instance().find(unpaidBooking)->state, u"paid"_s);
    }

    // PayPal approved; the execution's token request is still on its way
    // when the passenger leaves, reopens the booking and taps PayPal (and
    // then Card): they are told the payment is being checked, and nothing
    // new is created beside it. The execution ends, PayPal has approved one
    // payment, and it is reported once.
    void payPalExecutionInFlightThenReopened_data() { languageRows(); }
    void payPalExecutionInFlightThenReopened()
    {
        QFETCH(QString, language);
        Road road(language, u"USD"_s);
        QVERIFY(road.open());
        auto *page = road.tapPayPal();
        QVERIFY(page);
        const QString id = road.env.service().payPal().payments().first().id;
        QCOMPARE(PaymentsUnderWay::instance().find(unpaidBooking)->executeUrl.toString().contains(id), true);
        road.env.service().script(u"POST"_s, road.tokenPath(), ScriptedReply::handled().withDelay(6000).withTimes(1));
        QVERIFY(page->navigationRequested(road.env.service().payPal().approve(id)));
        QTRY_COMPARE_WITH_TIMEOUT(road.env.service().requestsTo(road.tokenPath(), u"POST"_s).size(), 2, waitMs);

        // The page and its controllers go: the execution alone holds the
        // controller its requests wait on, and frees it as it ends.
        const std::weak_ptr<OnlineRePaymentController> first = road.rePayments;
        road.close(false);
        QVERIFY(road.open());
        road.section->payPalTapped();
        const QString checking = PaypalPayLaterExecution::beingCheckedMessage();
        QVERIFY(checking.contains(language == u"ar" ? u"لا تدفع مرة أخرى"_s : u"Do not pay again"_s));
        QTRY_VERIFY_WITH_TIMEOUT(snackSaid(checking), waitMs);
        road.cardTile->tap();
        QTRY_VERIFY_WITH_TIMEOUT(!road.cardTile->busy(), waitMs);
        QVERIFY(!shownSheet());

        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/success_ful"_s, waitMs);
        QCOMPARE(road.paypalCreated(), 1);
        QCOMPARE(road.env.service().payPal().approvedCount(), 1);
        QCOMPARE(road.processor().intents().size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(first.expired(), waitMs);
        QCOMPARE(road.recorded(), 1);
        QCOMPARE(road.reports().size(), 1);
        QCOMPARE(road.status(), u"paid"_s);
        for (const QString &text : snackTexts())
            QVERIFY2(!text.contains(PaypalPayLaterExecution::notCompletedMessage()), qPrintable(text));
        QVERIFY(!PaymentsUnderWay::instance().find(unpaidBooking));
    }

    // PayPal executes the approved payment while its payer signs out and a
    // second passenger signs in. Nothing is sent under the second one's
    // session and nothing of the first payment is shown to them; the answer
    // is kept on disk for the payer, and reported when they sign in again.
    void payPalExecutingAcrossSignOut()
    {
        Road road(u"en"_s, u"USD"_s);
        QVERIFY(road.open());
        auto *page = road.tapPayPal();
        QVERIFY(page);
        const QString id = road.env.service().payPal().payments().first().id;
        road.env.service().script(u"POST"_s, road.executePath(id), ScriptedReply::handled().withDelay(5000).withTimes(1));
        QVERIFY(page->navigationRequested(road.env.service().payPal().approve(id)));
        QTRY_COMPARE_WITH_TIMEOUT(road.env.service().requestsTo(road.executePath(id), u"POST"_s).size(), 1, waitMs);

        CustomDrawerWidget::logout();
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().routeNames(), QStringList{u"/login"_s}, waitMs);
        MessageHost::instance().clearHistory();
        const QString second = QString::fromLatin1(AccountStore::secondUserId);
        const QString secondToken = TestSession::signInSecond(road.env.service());
        QVERIFY(!secondToken.isEmpty());
        SignInSession::start(secondToken, second);
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);

        // PayPal has answered; the payer's record holds it.
        QTRY_VERIFY_WITH_TIMEOUT(PaymentsUnderWay::instance().find(unpaidBooking)
                                     && PaymentsUnderWay::instance().find(unpaidBooking)->state == u"paid"_s,
                                 waitMs);
        QCOMPARE(road.env.service().payPal().approvedCount(), 1);
        QCOMPARE(road.reports().size(), 0);
        const auto kept = PaymentsUnderWay::instance().find(unpaidBooking);
        QCOMPARE(kept->passengerId, road.passenger);
        QCOMPARE(kept->orderId, id);
        QVERIFY(!PaymentsUnderWay::instance().findMine(unpaidBooking));
        QVERIFY(PaymentsUnderWay::instance().mine().isEmpty());
        for (const QString &text : snackTexts()) {
            QVERIFY2(!text.contains(id), qPrintable(text));
            QVERIFY2(!text.contains(CtmStrings::keySignInAsPayer()), qPrintable(text));
            QVERIFY2(!text.contains(PaypalPayLaterExecution::beingCheckedMessage()), qPrintable(text));
        }
        for (const auto &dialog : MessageHost::instance().dialogHistory())
            QVERIFY2(!dialog.message.contains(id), qPrintable(dialog.message));
        QVERIFY(Navigator::instance().currentRoute() != u"/success_ful"_s);
        QCOMPARE(Navigator::instance().routeNames().count(u"/login"_s), 0);

        // The payer back: reported under their own session, once.
        SignInSession::forgetPassenger();
        const QString payerToken = TestSession::signIn(road.env.service());
        SignInSession::start(payerToken, road.passenger);
        QTRY_COMPARE_WITH_TIMEOUT(road.recorded(), 1, waitMs);
        const auto sent = road.reports();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("Authorization"), (u"Bearer "_s + payerToken).toUtf8());
        QCOMPARE(road.status(), u"paid"_s);
        QCOMPARE(road.env.service().payPal().approvedCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!PaymentsUnderWay::instance().find(unpaidBooking), waitMs);
    }

    // A PayPal payment taken in the booking's own currency, its execute
    // answer and read backs lost; the app restarted and PayPal tapped again:
    // read back and reported in that currency, which the record kept (a new
    // re-payment controller knows only its default, "USD").
    void payPalRecheckKeepsTheBookingsCurrency_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::newRow("EUR") << u"EUR"_s;
        QTest::newRow("CAD") << u"CAD"_s;
    }
    void payPalRecheckKeepsTheBookingsCurrency()
    {
        QFETCH(QString, currency);
        Road road(u"en"_s, currency);
        QVERIFY(road.open());
        auto *page = road.tapPayPal();
        QVERIFY(page);
        const auto created = road.env.service().payPal().payments().first();
        QCOMPARE(created.currency, currency);
        road.handledFirst(road.executePath(created.id));
        road.env.service().script(u"POST"_s, road.executePath(created.id), ScriptedReply::dropped().withTimes(2));
        road.env.service().script(u"GET"_s, road.paymentPath(created.id),
                                  ScriptedReply::dropped().withTimes(2 * PaypalPayLaterExecution::readBackTries));
        QVERIFY(page->navigationRequested(road.env.service().payPal().approve(created.id)));
        QTRY_VERIFY_WITH_TIMEOUT(snackSaid(PaypalPayLaterExecution::beingCheckedMessage()), waitMs);
        QCOMPARE(road.env.service().payPal().approvedCount(), 1);
        QCOMPARE(PaymentsUnderWay::instance().find(unpaidBooking)->currency, currency);

        road.close(true);
        QVERIFY(road.open());
        QCOMPARE(road.rePayments->currency(), u"USD"_s);
        road.section->payPalTapped();
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/success_ful"_s, waitMs);
        QCOMPARE(QString::fromStdString(road.lastReportDetail().at("currency").get<std::string>()), currency);
        QCOMPARE(road.recorded(), 1);
        QCOMPARE(road.paypalCreated(), 1);
        QCOMPARE(road.env.service().payPal().approvedCount(), 1);
    }

private:
    static void languageRows()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Arabic") << u"ar"_s;
    }
};

QTEST_MAIN(TestPayLaterConfirmation)
#include "tst_pay_later_confirmation.moc"
