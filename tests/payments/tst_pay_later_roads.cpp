// Paying the unpaid sample booking over real HTTP against the local booking
// service and its card processor and PayPal stand-ins: the card sheet paid,
// declined and closed; PayPal approved, cancelled and executed in another
// state; the report dropped, refused and retried. In every row the service
// holds at most one payment, the booking is paid exactly when a gateway took
// the money, and the passenger ends on a true message.

#include "AccountStore.h"
#include "BookingStore.h"
#include "FakeCardProcessor.h"
#include "PayLaterEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "TestSession.h"
#include "TopEntry.h"

#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "controllers/online_payment_intregration/OnlinePaymentController.h"
#include "controllers/online_payment_intregration/OnlineRePaymentController.h"
#include "controllers/online_payment_intregration/PayLaterReport.h"
#include "controllers/online_payment_intregration/PaypalPayLaterExecution.h"
#include "controllers/online_payment_intregration/PaySectionState.h"
#include "controllers/online_payment_intregration/PaypalRePaymentViewState.h"
#include "controllers/online_payment_intregration/StripePayLater.h"
#include "controllers/online_payment_intregration/StripeRePaymentState.h"
#include "models/LanguageModel.h"
#include "platform/ControllerRegistry.h"
#include "platform/DeploymentSettings.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/PaymentSheetSession.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const QString unpaidBooking = u"BK-1003"_s;
constexpr int waitMs = 15000;

// The service, its gateways at their deployment addresses, and the sample
// passenger signed in.
struct Road
{
    ServiceTestEnvironment env;
    QString passenger;

    Road()
    {
        auto &settings = DeploymentSettings::instance();
        const QString origin = env.service().origin();
        settings.set(u"stripe_payment_intents_url"_s, origin + u"stripe/v1/payment_intents"_s);
        settings.set(u"paypal_api_url"_s, origin + u"paypal"_s);
        settings.set(u"paypal_return_url"_s, origin + u"paypal/return"_s);
        settings.set(u"paypal_cancel_url"_s, origin + u"paypal/cancel"_s);
        TestSession::signIn(env.service());
        passenger = QString::fromLatin1(AccountStore::demoUserId);
    }

    Json booking() { return *env.service().bookings().find(passenger, unpaidBooking); }
    QString status() { return QString::fromStdString(booking().value("payment_status", std::string())); }
    QString owed() { return QString::fromStdString(booking().value("paidamount", std::string())); }
    int recorded() { return int(env.service().payLater().recorded().size()); }
    int reports() { return int(env.service().requestsTo(u"tickets/laterpay"_s, u"POST"_s).size()); }
};

PaymentSheetSession *shownSheet()
{
    if (!topName().contains(u"PaymentSheetView"_s))
        return nullptr;
    return qobject_cast<PaymentSheetSession *>(topProperty("session"));
}

QStringList snackTexts()
{
    QStringList texts;
    for (const auto &snack : MessageHost::instance().snackBarHistory())
        texts << snack.title + u" | "_s + snack.message;
    return texts;
}

// The message host's key of the dialog on top.
int dialogKey()
{
    const auto *top = Navigator::instance().top();
    return top ? top->screen.properties.value(u"dialogKey"_s).toInt() : 0;
}

// The unrecorded-payment dialog, when it is the top entry.
bool unrecordedDialogShown()
{
    const auto *top = Navigator::instance().top();
    return top && top->kind == Navigator::Kind::Dialog
           && MessageHost::instance().dialog(dialogKey()).value(u"title"_s).toString() == PayLaterReport::unrecordedTitle();
}

} // namespace

class TestPayLaterRoads : public QObject
{
    Q_OBJECT

    // Taps the Stripe tile of the unpaid booking and waits for the card sheet.
    static PaymentSheetSession *openCardSheet(Road &road, std::unique_ptr<StripeRePaymentState> &tile)
    {
        tile = std::make_unique<StripeRePaymentState>();
        tile->setBooking(unpaidBooking, road.owed(), u"3"_s);
        tile->tap();
        PaymentSheetSession *sheet = nullptr;
        if (!QTest::qWaitFor([&sheet] { return (sheet = shownSheet()) != nullptr; }, waitMs))
            return nullptr;
        // The sheet shows the intent's amount once it has read it back.
        if (!QTest::qWaitFor([sheet] { return !sheet->amountText().isEmpty(); }, waitMs))
            return nullptr;
        return sheet;
    }

private slots:
    void unpaidBookingOwesWhatTheServiceWorksOut()
    {
        Road road;
        // Price less discounts plus tax, never the "nothing paid yet" of an unpaid record.
        QCOMPARE(road.owed(), u"300.00"_s);
        QCOMPARE(road.status(), u"unpaid"_s);
        QCOMPARE(BookingStore::amountOwed(Json{{"price", "420.00"}, {"discount", "40.00"}, {"totaltax", "5.50"}}),
                 385.5);
        QCOMPARE(BookingStore::amountOwed(Json{{"price", "500.00"}, {"roundtrip_discount", "50.00"}}), 450.0);
        QCOMPARE(BookingStore::amountOwed(Json{{"price", "abc"}, {"discount", "10"}}), 0.0);
    }

    void cardSheet_data()
    {
        QTest::addColumn<QString>("card"); // empty: the passenger closes the sheet
        QTest::addColumn<bool>("paid");
        QTest::newRow("paid") << u"4242 4242 4242 4242"_s << true;
        QTest::newRow("declined, then closed") << u"4000000000000002"_s << false;
        QTest::newRow("closed") << QString() << false;
    }

    void cardSheet()
    {
        QFETCH(QString, card);
        QFETCH(bool, paid);
        Road road;
        std::unique_ptr<StripeRePaymentState> tile;
        PaymentSheetSession *sheet = openCardSheet(road, tile);
        QVERIFY(sheet);
        // The processor was asked for the booked amount, in the smallest unit.
        const auto intents = road.env.service().cardProcessor().intents();
        QCOMPARE(intents.size(), 1);
        QCOMPARE(intents.first().amount, 30000);
        QCOMPARE(intents.first().currency, u"egp"_s);
        QVERIFY(sheet->amountText().contains(u"300.00"_s));

        if (!card.isEmpty()) {
            sheet->pay(card, u"12/34"_s, u"123"_s);
            if (!paid) {
                // A refusal stays on the sheet with the processor's reason.
                QTRY_VERIFY_WITH_TIMEOUT(!sheet->errorText().isEmpty(), waitMs);
                QVERIFY(sheet->errorText().contains(u"declined"_s));
                QVERIFY(shownSheet());
            }
        }
        if (!paid) {
            Navigator::instance().back();
            QTRY_VERIFY_WITH_TIMEOUT(!tile->busy(), waitMs);
            QVERIFY(!shownSheet());
            // Nothing was reported, nothing taken, nothing shown.
            QCOMPARE(road.reports(), 0);
            QCOMPARE(road.env.service().cardProcessor().succeededCount(), 0);
            QCOMPARE(road.status(), u"unpaid"_s);
            QCOMPARE(road.recorded(), 0);
            QVERIFY2(snackTexts().isEmpty(), qPrintable(snackTexts().join(u"; "_s)));
            return;
        }

        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/success_ful"_s, waitMs);
        QCOMPARE(Navigator::instance().depth(), 1);
        QCOMPARE(road.env.service().cardProcessor().succeededCount(), 1);
        QCOMPARE(road.recorded(), 1);
        QCOMPARE(road.status(), u"paid"_s);
        // The report names the processor's own reference; no card data leaves the sheet's form.
        const auto report = road.env.service().lastRequest(u"tickets/laterpay"_s);
        QVERIFY(report);
        const Json body = report->json();
        const Json detail = Json::parse(body.at("paydetail").get<std::string>());
        QCOMPARE(QString::fromStdString(detail.at("gateway").get<std::string>()), u"stripe"_s);
        QCOMPARE(QString::fromStdString(detail.at("payment_reference").get<std::string>()), intents.first().id);
        QCOMPARE(QString::fromStdString(body.at("booking_id").get<std::string>()), unpaidBooking);
        QVERIFY(!report->body.contains("4242"));
        QVERIFY(!report->body.contains("card_number"));
        QVERIFY(!report->body.contains("cvv"));
        QTRY_VERIFY_WITH_TIMEOUT(!tile->busy(), waitMs);
    }

    // The card is charged but the sheet does not see it end: its answer is
    // lost, the sheet is closed while the charge is on its way, or the read
    // back fails too. The intent is read back (now or on the next tap) and
    // reported; a second tap pays the same intent. One charge, one report.
    void cardChargeOutlivesTheSheet_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("the charge's answer lost, then the sheet closed") << u"lost"_s;
        QTest::newRow("the sheet closed while the charge is on its way") << u"closed while charging"_s;
        QTest::newRow("closed unpaid, then paid on the next tap") << u"closed, then paid"_s;
        QTest::newRow("not read back; reported on the next tap") << u"read back later"_s;
    }

    void cardChargeOutlivesTheSheet()
    {
        QFETCH(QString, road);
        Road service;
        FakeCardProcessor &processor = service.env.service().cardProcessor();
        std::unique_ptr<StripeRePaymentState> tile;
        PaymentSheetSession *sheet = openCardSheet(service, tile);
        QVERIFY(sheet);
        const QString intent = processor.intents().first().id;
        const QString card = QString::fromLatin1(FakeCardProcessor::payingCard);

        if (road == u"lost" || road == u"read back later") {
            processor.loseNextConfirmationAnswer();
            if (road == u"read back later")
                service.env.service().script(
                    u"GET"_s, u"/stripe/v1/payment_intents/"_s,
                    ScriptedReply::json(500, {{"error", {{"type", "api_error"}, {"message", "Try later"}}}}).withTimes(1));
            sheet->pay(card, u"12/34"_s, u"123"_s);
            // The sheet heard nothing back; the processor charged the card.
            QTRY_VERIFY_WITH_TIMEOUT(!sheet->busy() && !sheet->errorText().isEmpty(), waitMs);
            QCOMPARE(processor.succeededCount(), 1);
            Navigator::instance().back();
        } else if (road == u"closed while charging") {
            processor.delayNextConfirmationAnswer(1500);
            sheet->pay(card, u"12/34"_s, u"123"_s);
            QVERIFY(sheet->busy());
            Navigator::instance().back();
        } else {
            Navigator::instance().back();
        }

        if (road == u"closed, then paid" || road == u"read back later") {
            QTRY_VERIFY_WITH_TIMEOUT(!tile->busy(), waitMs);
            QCOMPARE(service.recorded(), 0);
            QVERIFY(Navigator::instance().currentRoute() != u"/success_ful"_s);
            if (road == u"read back later")
                QTRY_VERIFY_WITH_TIMEOUT(snackTexts().join(u"; "_s).contains(StripePayLater::unknownOutcomeMessage()), waitMs);
            else
                QVERIFY2(snackTexts().isEmpty(), qPrintable(snackTexts().join(u"; "_s)));
            tile->tap();
            if (road == u"closed, then paid") {
                QTRY_VERIFY_WITH_TIMEOUT((sheet = shownSheet()) != nullptr, waitMs);
                QTRY_VERIFY_WITH_TIMEOUT(!sheet->amountText().isEmpty(), waitMs);
                sheet->pay(card, u"12/34"_s, u"123"_s);
            }
        }

        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/success_ful"_s, waitMs);
        QCOMPARE(processor.intents().size(), 1);
        QCOMPARE(processor.succeededCount(), 1);
        QCOMPARE(service.recorded(), 1);
        QCOMPARE(service.reports(), 1);
        QCOMPARE(service.status(), u"paid"_s);
        const Json detail = Json::parse(
            service.env.service().lastRequest(u"tickets/laterpay"_s)->json().at("paydetail").get<std::string>());
        QCOMPARE(QString::fromStdString(detail.at("payment_reference").get<std::string>()), intent);
        QTRY_VERIFY_WITH_TIMEOUT(!tile->busy(), waitMs);
    }

    // The processor took the money; the report to the service is lost or
    // refused on the way. The passenger is told so with the reference, and
    // the same report is tried again until the service has it.
    void reportRetriedUnderTheSameReference_data()
    {
        QTest::addColumn<ScriptedReply>("firstAnswer");
        // Twice: the network layer may send a request again once on a
        // connection that closed under it.
        QTest::newRow("dropped") << ScriptedReply::dropped().withTimes(2);
        QTest::newRow("refused by a busy service")
            << ScriptedReply::json(503, {{"status", "error"}, {"response", 503}, {"message", "Try later"}, {"data", nullptr}})
                   .withTimes(1);
        QTest::newRow("an unreadable answer") << ScriptedReply::html(502).withTimes(1);
    }

    void reportRetriedUnderTheSameReference()
    {
        QFETCH(ScriptedReply, firstAnswer);
        Road road;
        road.env.service().script(u"POST"_s, u"tickets/laterpay"_s, firstAnswer);
        std::unique_ptr<StripeRePaymentState> tile;
        PaymentSheetSession *sheet = openCardSheet(road, tile);
        QVERIFY(sheet);
        sheet->pay(u"4242424242424242"_s, u"1234"_s, u"123"_s);

        QTRY_VERIFY_WITH_TIMEOUT(unrecordedDialogShown(), waitMs);
        const QString reference = road.env.service().cardProcessor().intents().first().id;
        const int dialog = dialogKey();
        QVERIFY(MessageHost::instance().dialog(dialog).value(u"message"_s).toString().contains(reference));
        QVERIFY(Navigator::instance().currentRoute() != u"/success_ful"_s);
        QCOMPARE(road.status(), u"unpaid"_s);
        QCOMPARE(road.recorded(), 0);

        MessageHost::instance().pressDialogButton(dialog, 0);
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/success_ful"_s, waitMs);
        // The same report each time: the same reference, never a new payment.
        const auto sent = road.env.service().requestsTo(u"tickets/laterpay"_s, u"POST"_s);
        QVERIFY(sent.size() >= 2);
        for (const auto &request : sent)
            QCOMPARE(request.body, sent.first().body);
        QCOMPARE(road.env.service().cardProcessor().intents().size(), 1);
        QCOMPARE(road.env.service().cardProcessor().succeededCount(), 1);
        QCOMPARE(road.recorded(), 1);
        QCOMPARE(road.status(), u"paid"_s);

        // A late repeat of the same report books nothing new.
        bool again = false;
        bool recordedAgain = false;
        PayLaterReport::send(PayLaterModel(unpaidBooking, QString::fromStdString(sent.at(0).json().at("paydetail").get<std::string>()),
                                           road.owed(), u"3"_s),
                             [&](bool recorded) {
                                 again = true;
                                 recordedAgain = recorded;
                             });
        QTRY_VERIFY_WITH_TIMEOUT(again, waitMs);
        QVERIFY(recordedAgain);
        QCOMPARE(road.recorded(), 1);
    }

    void payPal_data()
    {
        QTest::addColumn<QString>("ending"); // "approved", "cancelled", "back", or the state execution answers
        QTest::addColumn<QString>("language");
        QTest::newRow("approved") << u"approved"_s << u"en"_s;
        // The screens label the currency in Arabic; PayPal is still asked in its code.
        QTest::newRow("approved, in Arabic") << u"approved"_s << u"ar"_s;
        // The passenger leaves the page while the payment is executed: the
        // payment PayPal takes is still reported, and nothing the page held
        // is used after it has gone.
        QTest::newRow("back while executed") << u"back"_s << u"en"_s;
        QTest::newRow("cancelled in the approval page") << u"cancelled"_s << u"en"_s;
        QTest::newRow("executed as failed") << u"failed"_s << u"en"_s;
        QTest::newRow("executed, still pending") << u"pending"_s << u"en"_s;
    }

    void payPal()
    {
        QFETCH(QString, ending);
        QFETCH(QString, language);
        Road road;
        // PayPal takes the booking's own currency; here the service charges in dollars.
        AppGlobals::setCurrentLanguageCode(language);
        LanguageModel texts;
        texts.keyCurrencyEGP = language == u"ar" ? u"دولار"_s : u"USD"_s;
        CtmStrings::setLanguageObject(texts);
        AppGlobals::setSettingsCurrencyCode(u"USD"_s);
        road.env.service().payLater().setCurrency(u"USD"_s);

        auto payments = std::make_shared<OnlinePaymentController>();
        auto rePayments = std::make_shared<OnlineRePaymentController>();
        QSignalSpy loaded(payments.get(), &OnlinePaymentController::optionsFinished);
        ControllerRegistry::instance().put(payments);
        ControllerRegistry::instance().put(rePayments);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(rePayments->paypalModel().client_id.has_value(), waitMs);

        // The booking's details lie under PayPal's page.
        Navigator::instance().push({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryDetailsPage.qml"_s), {}});
        PaySectionState section(payments, rePayments);
        section.setBooking(unpaidBooking, road.owed());
        section.setSelectedId(1);
        QCOMPARE(section.payArea(), u"paypal"_s);
        section.payPalTapped();
        QTRY_VERIFY_WITH_TIMEOUT(topName().contains(u"PaypalRePaymentView"_s), waitMs);
        auto *page = qobject_cast<PaypalRePaymentViewState *>(topProperty("state"));
        QVERIFY(page);
        QVERIFY(!page->isLoading());

        const auto created = road.env.service().payPal().payments();
        QCOMPARE(created.size(), 1);
        QCOMPARE(created.first().total, u"300.00"_s);
        QCOMPARE(created.first().currency, u"USD"_s);
        QCOMPARE(page->approvalUrl(), road.env.service().origin() + u"paypal/approve?token="_s + created.first().approvalToken);
        // PayPal's own page goes on loading; nothing is decided there.
        QVERIFY(page->navigationRequested(page->approvalUrl()));
        QVERIFY(topName().contains(u"PaypalRePaymentView"_s));

        if (ending == u"cancelled") {
            QVERIFY(page->navigationRequested(created.first().cancelUrl + u"?token="_s + created.first().approvalToken));
            QTRY_VERIFY_WITH_TIMEOUT(!topName().contains(u"PaypalRePaymentView"_s), waitMs);
            QCOMPARE(road.env.service().requestsTo(u"/paypal/v1/payments/payment/"_s + created.first().id + u"/execute"_s).size(), 0);
        } else {
            if (ending != u"approved" && ending != u"back")
                road.env.service().payPal().setNextExecutionState(ending);
            QVERIFY(page->navigationRequested(road.env.service().payPal().approve(created.first().id)));
            QVERIFY(page->executing());
            if (ending == u"back") {
                const QPointer<PaypalRePaymentViewState> watched(page);
                page->close();
                // Gone before PayPal has answered anything.
                QVERIFY(watched.isNull());
                QVERIFY(!topName().contains(u"PaypalRePaymentView"_s));
                QCOMPARE(road.env.service().payPal().approvedCount(), 0);
            }
            if (ending == u"approved" || ending == u"back") {
                QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/success_ful"_s, waitMs);
                QCOMPARE(Navigator::instance().depth(), 1);
                QCOMPARE(road.env.service().payPal().approvedCount(), 1);
                QCOMPARE(road.recorded(), 1);
                QCOMPARE(road.status(), u"paid"_s);
                const Json detail = Json::parse(road.env.service().lastRequest(u"tickets/laterpay"_s)->json().at("paydetail").get<std::string>());
                QCOMPARE(QString::fromStdString(detail.at("payment_reference").get<std::string>()), created.first().id);
                QCOMPARE(QString::fromStdString(detail.at("currency").get<std::string>()), u"USD"_s);
                return;
            }
            // An id alone is no payment: the page closes with the truth.
            QTRY_VERIFY_WITH_TIMEOUT(!topName().contains(u"PaypalRePaymentView"_s), waitMs);
            QVERIFY(snackTexts().join(u"; "_s).contains(PaypalPayLaterExecution::notCompletedMessage()));
        }
        QCOMPARE(road.reports(), 0);
        QCOMPARE(road.recorded(), 0);
        QCOMPARE(road.status(), u"unpaid"_s);
        QVERIFY(Navigator::instance().currentRoute() != u"/success_ful"_s);
    }

    // Without a currency PayPal takes, no order is sent; the passenger is
    // told in the language of the app.
    void payPalRefusesAnotherCurrencyBeforePaying_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("English") << u"en"_s << u"Paypal Alert "_s;
        QTest::newRow("Arabic") << u"ar"_s << u"تنبيه PayPal"_s;
    }
    void payPalRefusesAnotherCurrencyBeforePaying()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        Road road;
        AppGlobals::setCurrentLanguageCode(language);
        const auto english = qScopeGuard([] { AppGlobals::setCurrentLanguageCode(u"en"_s); });
        auto payments = std::make_shared<OnlinePaymentController>();
        auto rePayments = std::make_shared<OnlineRePaymentController>();
        PaySectionState section(payments, rePayments);
        section.setBooking(unpaidBooking, road.owed());
        section.setSelectedId(1);
        section.payPalTapped();
        QVERIFY(!MessageHost::instance().dialogHistory().isEmpty());
        QCOMPARE(MessageHost::instance().dialogHistory().constLast().title, title);
        QCOMPARE(road.env.service().requestsTo(u"/paypal/v1/payments/payment"_s).size(), 0);
    }
};

QTEST_MAIN(TestPayLaterRoads)
#include "tst_pay_later_roads.moc"
