// Paying the unpaid sample booking from its details page in the real window,
// in English and Arabic, against the local booking service: the pay section
// with the gateways the service lists (one card method), the Make Payment alert, the
// Flutterwave form, the card sheet refusing a declined card, then paying, and the success page,
// after which the booking shows as paid; a notification list opened over the
// card sheet and left with Back, which shows the same sheet again.
// Screenshots of each step go to the test output folder.

#include "AppScreenHarness.h"
#include "PayLaterEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "TestSession.h"

#include "FakeCardProcessor.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "common/MoneyText.h"
#include "controllers/fcm/FCMService.h"
#include "controllers/settings/SettingController.h"
#include "controllers/online_payment_intregration/StripePayLater.h"
#include "controllers/tickets/BookingDetailsPageState.h"
#include "platform/DeploymentSettings.h"
#include "platform/LocalNotifications.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/PushMessaging.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
constexpr int longWait = 30000;
}

class TestRePaymentScreens : public QObject
{
    Q_OBJECT
    AppScreenHarness app;

    bool shown(const QString &name) const { return app.item(name) != nullptr; }

    // Scrolls the page that holds the control to its end, where the pay section is.
    void scrollToEnd(const QString &name)
    {
        for (QQuickItem *up = app.item(name); up; up = up->parentItem()) {
            if (up->inherits("QQuickFlickable")) {
                const qreal end = up->property("contentHeight").toReal() - up->height();
                up->setProperty("contentY", qMax<qreal>(0, end));
                return;
            }
        }
    }
    QString textOf(const QString &name) const
    {
        QQuickItem *item = app.item(name);
        return item ? item->property("text").toString() : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
    }

    void cleanupTestCase() { app.stop(); }

    void payFromTheDetailsPage_data() { AppScreenHarness::languageRows(); }
    void payFromTheDetailsPage()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        auto &deployment = DeploymentSettings::instance();
        deployment.set(u"stripe_payment_intents_url"_s, env.service().origin() + u"stripe/v1/payment_intents"_s);
        Platform::preferences().setString(u"language_code"_s, language);
        AppGlobals::setCurrentLanguageCode(language);
        AppLocale::apply(language);
        auto &registry = ControllerRegistry::instance();
        auto settings = registry.put(std::make_shared<SettingController>(), true);
        app.root->follow(settings.get());
        QTRY_VERIFY_WITH_TIMEOUT(!settings->isLoading(), longWait);
        TestSession::signIn(env.service());

        // The unpaid booking's details, with its pay section.
        Navigator::instance().replaceAll({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
        QVERIFY(app.click(u"ticketCardOpen_BK-1003"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"paySection"_s), longWait);
        auto *details = qobject_cast<BookingDetailsPageState *>(
            app.item(u"bookingHistoryDetailsPage"_s)->property("pageState").value<QObject *>());
        QVERIFY(details);
        QTRY_VERIFY_WITH_TIMEOUT(!details->loading(), longWait);
        QCOMPARE(details->paidAmount(), u"300.00"_s);
        // The section sits right after the seats, before the page's buttons.
        const auto top = [this](const QString &name) {
            QQuickItem *item = app.item(name);
            return item ? item->mapToScene({0, 0}).y() : qreal(-1);
        };
        QVERIFY(top(u"detailsTotalSeat"_s) >= 0);
        QVERIFY(top(u"detailsTotalSeat"_s) < top(u"paySection"_s));
        QVERIFY(top(u"paySection"_s) < top(u"shareTicketButton"_s));
        // The methods the service lists that can pay in the booking's
        // currency (EGP), each with its label; none chosen yet. PayPal,
        // Paystack, Razorpay and Flutterwave take no EGP.
        // The service lists "stripe" and "card", which open the same card
        // sheet: one card method is offered, by the name a passenger knows.
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"payOption_5"_s), longWait);
        for (const char *id : {"payOption_1", "payOption_2", "payOption_3", "payOption_4", "payOption_6"})
            QVERIFY2(!shown(QString::fromLatin1(id)), id);
        QCOMPARE(textOf(u"payOption_5"_s), language == u"ar"_s ? u"بطاقة ائتمان"_s : u"Credit card"_s);
        QVERIFY(shown(u"makePaymentButton"_s));
        scrollToEnd(u"paySection"_s);
        QVERIFY(app.shoot(u"repayment-section-"_s + language));

        // No method chosen: the alert, and nothing sent.
        MessageHost::instance().clearHistory();
        QVERIFY(app.click(u"makePaymentButton"_s));
        QTRY_VERIFY(!MessageHost::instance().snackBarHistory().isEmpty());
        QCOMPARE(MessageHost::instance().snackBarHistory().constLast().message,
                 language == u"ar"_s ? u"اختر وسيلة الدفع"_s : u"Select payment options"_s);
        MessageHost::instance().closeSnackBar();

        // The card method opens the card sheet: a declined card stays on the
        // sheet with its reason.
        QVERIFY(app.click(u"payOption_5"_s));
        QTRY_VERIFY(shown(u"stripeRePaymentTile"_s));
        QVERIFY(app.shoot(u"repayment-stripe-tile-"_s + language));
        QVERIFY(app.click(u"stripeRePaymentTile"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"paymentSheetAmount"_s), longWait);
        QVERIFY(textOf(u"paymentSheetAmount"_s).contains(MoneyText::format(300, language, u"EGP"_s)));
        QVERIFY(app.type(u"paymentSheetCardNumber"_s, QString::fromLatin1(FakeCardProcessor::decliningCard)));
        QVERIFY(app.type(u"paymentSheetExpiry"_s, u"12/34"_s));
        QVERIFY(app.type(u"paymentSheetCvc"_s, u"123"_s));
        QVERIFY(app.click(u"paymentSheetPay"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!textOf(u"paymentSheetError"_s).isEmpty(), longWait);
        QVERIFY(app.shoot(u"repayment-card-declined-"_s + language));
        QCOMPARE(env.service().payLater().recorded().size(), 0);

        // The README's test card: the sheet closes, the service records the
        // payment, and only then the success page replaces the stack.
        QVERIFY(app.type(u"paymentSheetCardNumber"_s, u"4111 1111 1111 1111"_s));
        QVERIFY(app.shoot(u"repayment-card-sheet-"_s + language));
        QVERIFY(app.click(u"paymentSheetPay"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"successFulPage"_s), longWait);
        QCOMPARE(Navigator::instance().depth(), 1);
        QCOMPARE(env.service().payLater().recorded().size(), 1);
        QCOMPARE(env.service().cardProcessor().succeededCount(), 1);
        QVERIFY(app.shoot(u"repayment-success-"_s + language));

        // The booking now shows as paid, and its details have no pay section.
        Navigator::instance().replaceAll({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
        QVERIFY(app.click(u"ticketCardOpen_BK-1003"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"bookingHistoryDetailsPage"_s), longWait);
        auto *paid = qobject_cast<BookingDetailsPageState *>(
            app.item(u"bookingHistoryDetailsPage"_s)->property("pageState").value<QObject *>());
        QVERIFY(paid);
        QTRY_VERIFY_WITH_TIMEOUT(!paid->loading(), longWait);
        QVERIFY(!paid->showPaySection());
        QTRY_VERIFY(!shown(u"paySection"_s));
        QVERIFY(app.shoot(u"repayment-paid-details-"_s + language));
    }

    // The processor takes the money but the sheet hears nothing back, and
    // the read back is refused once: the window says it could not be
    // checked. The passenger leaves the booking, opens it again and taps
    // the card method: the first intent is read back and reported, no
    // second sheet is shown. One charge.
    void cardChargeFoundAfterReopening_data() { AppScreenHarness::languageRows(); }
    void cardChargeFoundAfterReopening()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        DeploymentSettings::instance().set(u"stripe_payment_intents_url"_s,
                                           env.service().origin() + u"stripe/v1/payment_intents"_s);
        QVERIFY(app.useLanguage(language));
        TestSession::signIn(env.service());
        auto &processor = env.service().cardProcessor();
        const auto openCardTile = [this] {
            Navigator::instance().replaceAll({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
            return app.click(u"ticketCardOpen_BK-1003"_s)
                   && QTest::qWaitFor([this] { return shown(u"payOption_5"_s); }, longWait)
                   && app.click(u"payOption_5"_s)
                   && QTest::qWaitFor([this] { return shown(u"stripeRePaymentTile"_s); }, longWait)
                   && app.click(u"stripeRePaymentTile"_s);
        };

        QVERIFY(openCardTile());
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"paymentSheetAmount"_s), longWait);
        processor.loseNextConfirmationAnswer();
        env.service().script(
            u"GET"_s, u"/stripe/v1/payment_intents/"_s,
            ScriptedReply::json(500, {{"error", {{"type", "api_error"}, {"message", "Try later"}}}}).withTimes(1));
        QVERIFY(app.type(u"paymentSheetCardNumber"_s, QString::fromLatin1(FakeCardProcessor::payingCard)));
        QVERIFY(app.type(u"paymentSheetExpiry"_s, u"12/34"_s));
        QVERIFY(app.type(u"paymentSheetCvc"_s, u"123"_s));
        QVERIFY(app.click(u"paymentSheetPay"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!textOf(u"paymentSheetError"_s).isEmpty(), longWait);
        QCOMPARE(processor.succeededCount(), 1);
        QVERIFY(app.click(u"paymentSheetClose"_s));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(u"snackBarMessage"_s), StripePayLater::unknownOutcomeMessage(), longWait);
        QVERIFY(textOf(u"snackBarMessage"_s).contains(language == u"ar" ? u"مرتين"_s : u"charged twice"_s));
        QVERIFY(app.shoot(u"repayment-card-unknown-"_s + language));
        MessageHost::instance().closeSnackBar();

        // Left and opened again: the details page and its controllers are new.
        Navigator::instance().back();
        QTRY_VERIFY_WITH_TIMEOUT(!shown(u"bookingHistoryDetailsPage"_s), longWait);
        QVERIFY(openCardTile());
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"successFulPage"_s), longWait);
        QVERIFY(!shown(u"paymentSheet"_s));
        QCOMPARE(processor.intents().size(), 1);
        QCOMPARE(processor.succeededCount(), 1);
        QCOMPARE(env.service().payLater().recorded().size(), 1);
        QCOMPARE(env.service().requestsTo(u"tickets/laterpay"_s, u"POST"_s).size(), 1);
    }

    // A notification tapped while the card sheet is up opens its list over
    // the booking, with the sheet out of the way; Back shows the same sheet
    // again, with what was typed, and paying there charges once.
    void backFromTheNotificationListShowsTheCardSheet_data() { AppScreenHarness::languageRows(); }
    void backFromTheNotificationListShowsTheCardSheet()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        DeploymentSettings::instance().set(u"stripe_payment_intents_url"_s,
                                           env.service().origin() + u"stripe/v1/payment_intents"_s);
        QVERIFY(app.useLanguage(language));
        TestSession::signIn(env.service());
        // The service's pushes reach the app as a device's would.
        auto client = std::make_unique<LocalPushMessaging>();
        auto *push = client.get();
        Platform::setPushMessaging(std::move(client));
        auto desktop = std::make_unique<DesktopLocalNotifications>();
        auto *notifications = desktop.get();
        Platform::setLocalNotifications(std::move(desktop));
        bool ready = false;
        push->initialize(PushOptions{}, [&ready](const QString &) { ready = true; });
        QTRY_VERIFY(ready);
        connect(&env.service(), &DemoBookingService::notificationSent, push,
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

        auto &nav = Navigator::instance();
        nav.replaceAll({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
        QVERIFY(app.click(u"ticketCardOpen_BK-1003"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"payOption_5"_s), longWait);
        QVERIFY(app.click(u"payOption_5"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"stripeRePaymentTile"_s), longWait);
        QVERIFY(app.click(u"stripeRePaymentTile"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"paymentSheetAmount"_s), longWait);
        const int sheet = nav.topEntryId();
        const QString card = QString::fromLatin1(FakeCardProcessor::payingCard);
        QVERIFY(app.type(u"paymentSheetCardNumber"_s, card));

        const QString passenger = Platform::preferences().getString(u"uId"_s).value_or(QString());
        env.service().sendNotification(passenger, u"Seat changed"_s, u"Your seat is now 14."_s);
        QTRY_VERIFY_WITH_TIMEOUT(!notifications->shown().isEmpty(), longWait);
        QVERIFY(notifications->tap(notifications->shown().constLast().id));
        QTRY_COMPARE_WITH_TIMEOUT(nav.currentRoute(), u"/notification_list"_s, longWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"notificationList"_s), longWait);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(u"paymentSheetAmount"_s), longWait);
        QVERIFY(nav.entry(sheet));
        QVERIFY(app.shoot(u"repayment-sheet-under-notifications-"_s + language));

        MessageHost::instance().closeSnackBar();
        nav.back();
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"paymentSheetAmount"_s), longWait);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(u"notificationList"_s), longWait);
        QCOMPARE(nav.topEntryId(), sheet);
        QCOMPARE(textOf(u"paymentSheetCardNumber"_s).remove(u' '), QString(card).remove(u' '));
        QCOMPARE(env.service().cardProcessor().succeededCount(), 0);

        QVERIFY(app.type(u"paymentSheetExpiry"_s, u"12/34"_s));
        QVERIFY(app.type(u"paymentSheetCvc"_s, u"123"_s));
        QVERIFY(app.click(u"paymentSheetPay"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"successFulPage"_s), longWait);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(u"paymentSheetAmount"_s), longWait);
        QCOMPARE(env.service().cardProcessor().intents().size(), 1);
        QCOMPARE(env.service().cardProcessor().succeededCount(), 1);
        QCOMPARE(env.service().payLater().recorded().size(), 1);
    }
};

QTEST_MAIN(TestRePaymentScreens)
#include "tst_repayment_screens.moc"
