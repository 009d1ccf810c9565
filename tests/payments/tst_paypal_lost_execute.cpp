// Paying the unpaid sample booking with PayPal when the execute answer does
// not come back as PayPal sent it: PayPal's stand-in on the local service
// takes the execution, and its answer is lost on the way (twice, so that the
// network stack's own resending of the POST is not what saves it) or
// replaced by a refusal. The app reads the payment back from PayPal, reports
// an approved one, and never creates a second payment for the booking while
// one is approved or its end is not known. Counted in the stand-in's and the
// booking service's own records.

#include "AccountStore.h"
#include "BookingStore.h"
#include "PayLaterEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "TestSession.h"
#include "TopEntry.h"

#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "common/PaymentsUnderWay.h"
#include "controllers/online_payment_intregration/OnlinePaymentController.h"
#include "controllers/online_payment_intregration/OnlineRePaymentController.h"
#include "controllers/online_payment_intregration/PaySectionState.h"
#include "controllers/online_payment_intregration/PaypalPayLaterExecution.h"
#include "controllers/online_payment_intregration/PaypalRePaymentViewState.h"
#include "models/LanguageModel.h"
#include "platform/ControllerRegistry.h"
#include "platform/DeploymentSettings.h"
#include "platform/KeyValueBox.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const QString unpaidBooking = u"BK-1003"_s;
constexpr int waitMs = 15000;

QString lastSnackText()
{
    const auto history = MessageHost::instance().snackBarHistory();
    return history.isEmpty() ? QString() : history.constLast().message;
}

// The service and PayPal's stand-in at their deployment addresses, the
// sample passenger signed in, and the booking's pay section open on its
// details page.
struct Road
{
    ServiceTestEnvironment env;
    QString passenger = QString::fromLatin1(AccountStore::demoUserId);
    std::shared_ptr<OnlinePaymentController> payments;
    std::shared_ptr<OnlineRePaymentController> rePayments;
    std::unique_ptr<PaySectionState> section;

    Road()
    {
        auto &settings = DeploymentSettings::instance();
        const QString origin = env.service().origin();
        settings.set(u"paypal_api_url"_s, origin + u"paypal"_s);
        settings.set(u"paypal_return_url"_s, origin + u"paypal/return"_s);
        settings.set(u"paypal_cancel_url"_s, origin + u"paypal/cancel"_s);
        TestSession::signIn(env.service());
        AppGlobals::setCurrentLanguageCode(u"en"_s);
        LanguageModel texts;
        texts.keyCurrencyEGP = u"USD"_s;
        CtmStrings::setLanguageObject(texts);
        AppGlobals::setSettingsCurrencyCode(u"USD"_s);
        env.service().payLater().setCurrency(u"USD"_s);
        PaypalPayLaterExecution::setReadBackPauseMs(20);
    }
    ~Road() { PaypalPayLaterExecution::setReadBackPauseMs(1000); }

    bool open()
    {
        payments = std::make_shared<OnlinePaymentController>();
        rePayments = std::make_shared<OnlineRePaymentController>();
        QSignalSpy loaded(payments.get(), &OnlinePaymentController::optionsFinished);
        ControllerRegistry::instance().put(payments);
        ControllerRegistry::instance().put(rePayments);
        if (!loaded.wait(waitMs) && loaded.isEmpty())
            return false;
        QDeadlineTimer deadline(waitMs);
        while (!rePayments->paypalModel().client_id.has_value() && !deadline.hasExpired())
            QTest::qWait(10);
        Navigator::instance().push({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryDetailsPage.qml"_s), {}});
        section = std::make_unique<PaySectionState>(payments, rePayments);
        section->setBooking(unpaidBooking, owed());
        section->setSelectedId(1);
        return section->payArea() == u"paypal"_s && rePayments->paypalModel().client_id.has_value();
    }

    // PayPal tapped on the pay section: the state of its approval page once
    // that is on top, null when it never came.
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
    QString executePath(const QString &id) const { return u"/paypal/v1/payments/payment/"_s + id + u"/execute"_s; }
    QString paymentPath(const QString &id) const { return u"/paypal/v1/payments/payment/"_s + id; }

    // Every request to `path` is taken by the service's own handlers first:
    // PayPal's stand-in does what it was asked, and what the script says
    // goes out in place of its answer.
    void handledFirst(const QString &path)
    {
        QObject::connect(&env.service(), &DemoBookingService::requestRecorded, &env.service(),
                         [this, path](const QString &method, const QString &recorded) {
                             if (method == u"POST" && recorded == path)
                                 env.service().builtInReply(*env.service().lastRequest(path, u"POST"_s));
                         });
    }
};

} // namespace

class TestPaypalLostExecute : public QObject
{
    Q_OBJECT

private slots:
    void lostExecuteIsReadBack_data()
    {
        QTest::addColumn<ScriptedReply>("executeAnswer"); // what goes out in place of the stand-in's answer
        QTest::addColumn<int>("executeTimes");
        QTest::addColumn<int>("unreadable"); // how many read backs fail first
        QTest::addColumn<bool>("reported");  // known paid on this road

        QTest::newRow("answer lost, twice") << ScriptedReply::dropped() << 2 << 0 << true;
        QTest::newRow("answer lost, and the first read back lost too")
            << ScriptedReply::dropped() << 2 << 1 << true;
        QTest::newRow("answer replaced by an error page") << ScriptedReply::html(502) << 1 << 0 << true;
        QTest::newRow("answer cut in half")
            << ScriptedReply::truncated(200, {{"id", "PAYID-DEMO1"}, {"state", "approved"}}) << 1 << 0 << true;
        // PayPal cannot be read at all: the passenger is told it is being
        // checked, never that it failed, and the next tap reads it again in
        // place of paying again.
        QTest::newRow("answer lost, PayPal unreadable") << ScriptedReply::dropped() << 2
                                                        << PaypalPayLaterExecution::readBackTries << false;
    }
    void lostExecuteIsReadBack()
    {
        QFETCH(ScriptedReply, executeAnswer);
        QFETCH(int, executeTimes);
        QFETCH(int, unreadable);
        QFETCH(bool, reported);
        Road road;
        QVERIFY(road.open());

        auto *page = road.tapPayPal();
        QVERIFY(page);
        const auto created = road.env.service().payPal().payments();
        QCOMPARE(created.size(), 1);
        const QString id = created.first().id;

        road.handledFirst(road.executePath(id));
        road.env.service().script(u"POST"_s, road.executePath(id), executeAnswer.withTimes(executeTimes));
        // The network stack may send a read back again by itself once: twice
        // as many drops as reads keep that many of the app's own reads unanswered.
        if (unreadable > 0)
            road.env.service().script(u"GET"_s, road.paymentPath(id),
                                      ScriptedReply::dropped().withTimes(2 * unreadable));
        QVERIFY(page->navigationRequested(road.env.service().payPal().approve(id)));

        if (reported) {
            QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/success_ful"_s, waitMs);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!topName().contains(u"PaypalRePaymentView"_s), waitMs);
            QTRY_COMPARE_WITH_TIMEOUT(lastSnackText(), PaypalPayLaterExecution::beingCheckedMessage(), waitMs);
            QVERIFY(!MessageHost::instance().snackBarHistory().isEmpty());
            for (const auto &snack : MessageHost::instance().snackBarHistory())
                QVERIFY(snack.message != PaypalPayLaterExecution::notCompletedMessage());
            QCOMPARE(road.recorded(), 0);
            QCOMPARE(road.status(), u"unpaid"_s);
            // The passenger taps PayPal again: PayPal now answers. The same
            // payment is read back and reported; none is created.
            QCOMPARE(PaymentsUnderWay::instance().find(unpaidBooking).has_value(), true);
            road.env.service().clearScripts();
            road.section->payPalTapped();
            QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/success_ful"_s, waitMs);
        }
        // PayPal took it once, and was never asked for a second payment.
        QCOMPARE(road.env.service().payPal().payments().size(), 1);
        QCOMPARE(road.env.service().requestsTo(u"/paypal/v1/payments/payment"_s, u"POST"_s).size(), 1);
        QCOMPARE(road.env.service().payPal().approvedCount(), 1);
        QVERIFY(road.env.service().requestsTo(road.paymentPath(id), u"GET"_s).size() >= 1);
        // Reported once, with that payment, and the booking is paid.
        QCOMPARE(road.recorded(), 1);
        QCOMPARE(road.status(), u"paid"_s);
        const Json detail = Json::parse(
            road.env.service().lastRequest(u"tickets/laterpay"_s)->json().at("paydetail").get<std::string>());
        QCOMPARE(QString::fromStdString(detail.at("payment_reference").get<std::string>()), id);
        QVERIFY(!PaymentsUnderWay::instance().find(unpaidBooking));
        for (const auto &snack : MessageHost::instance().snackBarHistory())
            QVERIFY(snack.message != PaypalPayLaterExecution::notCompletedMessage());
    }

    // The payment under way is the booking's, not its page's: PayPal took
    // the payment, its answers were lost until the passenger was told it is
    // being checked; Back, the details page and its controllers gone (in
    // one row the app restarted too), the booking reopened and PayPal tapped
    // again: the same payment is read back and reported, none is created.
    void reopenedBookingPaysOnce_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("page reopened") << false;
        QTest::newRow("app restarted in between") << true;
    }
    void reopenedBookingPaysOnce()
    {
        QFETCH(bool, restart);
        Road road;
        QVERIFY(road.open());
        auto *page = road.tapPayPal();
        QVERIFY(page);
        const QString id = road.env.service().payPal().payments().first().id;
        road.handledFirst(road.executePath(id));
        road.env.service().script(u"POST"_s, road.executePath(id), ScriptedReply::dropped().withTimes(2));
        road.env.service().script(u"GET"_s, road.paymentPath(id),
                                  ScriptedReply::dropped().withTimes(2 * PaypalPayLaterExecution::readBackTries));
        QVERIFY(page->navigationRequested(road.env.service().payPal().approve(id)));
        QTRY_COMPARE_WITH_TIMEOUT(lastSnackText(), PaypalPayLaterExecution::beingCheckedMessage(), waitMs);
        QCOMPARE(road.env.service().payPal().approvedCount(), 1);
        QCOMPARE(road.recorded(), 0);
        QCOMPARE(PaymentsUnderWay::instance().find(unpaidBooking)->state, u"unknown"_s);

        // Back from the details page: it goes, and its controllers with it.
        Navigator::instance().back();
        road.section.reset();
        ControllerRegistry::instance().remove<OnlineRePaymentController>();
        ControllerRegistry::instance().remove<OnlinePaymentController>();
        road.rePayments.reset();
        road.payments.reset();
        if (restart) {
            ControllerRegistry::instance().clear();
            Navigator::instance().clear();
            KeyValueBox::closeAll();
        }
        road.env.service().clearScripts();
        MessageHost::instance().clearHistory();

        QVERIFY(road.open());
        QVERIFY(PaymentsUnderWay::instance().find(unpaidBooking));
        road.section->payPalTapped();
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/success_ful"_s, waitMs);
        QCOMPARE(road.env.service().payPal().payments().size(), 1);
        QCOMPARE(road.env.service().requestsTo(u"/paypal/v1/payments/payment"_s, u"POST"_s).size(), 1);
        QCOMPARE(road.env.service().payPal().approvedCount(), 1);
        QCOMPARE(road.recorded(), 1);
        QCOMPARE(road.status(), u"paid"_s);
        QVERIFY(!PaymentsUnderWay::instance().find(unpaidBooking));

        // Paid: a further tap reads the booking back and pays nothing.
        road.section->payPalTapped();
        QTRY_COMPARE_WITH_TIMEOUT(lastSnackText(), CtmStrings::keyBookingAlreadyPaid(), waitMs);
        QCOMPARE(road.env.service().payPal().payments().size(), 1);
    }

    // A lost answer to an execution PayPal did not take (the payer's
    // approval was never executed, or it failed): read back, the truth is
    // told, nothing is reported, and the next tap may pay anew.
    void lostExecuteOfAPaymentNotTaken_data()
    {
        QTest::addColumn<QString>("state"); // what the stand-in's execution leaves; empty: not executed
        QTest::newRow("not executed") << QString();
        QTest::newRow("executed as failed") << u"failed"_s;
    }
    void lostExecuteOfAPaymentNotTaken()
    {
        QFETCH(QString, state);
        Road road;
        QVERIFY(road.open());
        auto *page = road.tapPayPal();
        QVERIFY(page);
        const QString id = road.env.service().payPal().payments().first().id;
        if (!state.isEmpty()) {
            road.env.service().payPal().setNextExecutionState(state);
            road.handledFirst(road.executePath(id));
        }
        road.env.service().script(u"POST"_s, road.executePath(id), ScriptedReply::dropped().withTimes(2));
        QVERIFY(page->navigationRequested(road.env.service().payPal().approve(id)));

        QTRY_VERIFY_WITH_TIMEOUT(!topName().contains(u"PaypalRePaymentView"_s), waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(lastSnackText(), PaypalPayLaterExecution::notCompletedMessage(), waitMs);
        QCOMPARE(road.env.service().requestsTo(road.paymentPath(id), u"GET"_s).size(), 1);
        QCOMPARE(road.env.service().payPal().approvedCount(), 0);
        QCOMPARE(road.recorded(), 0);
        QCOMPARE(road.status(), u"unpaid"_s);
        QVERIFY(!PaymentsUnderWay::instance().find(unpaidBooking));
        // Nothing was taken: the next tap creates the payment to approve, and
        // its approval page shows.
        QVERIFY(road.tapPayPal());
        QCOMPARE(road.env.service().payPal().payments().size(), 2);
    }
};

QTEST_MAIN(TestPaypalLostExecute)
#include "tst_paypal_lost_execute.moc"
