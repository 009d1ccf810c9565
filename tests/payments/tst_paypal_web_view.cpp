// PayPal's approval page in a real web view, in English and Arabic, from the
// unpaid sample booking's details page against the local booking service and
// its PayPal stand-in: the page cancelled (only the PayPal page closes,
// nothing is paid), then approved (the payment is executed, the service
// records it and the success page replaces the stack). Screenshots of each
// step go to the test output folder.

#include "AppScreenHarness.h"
#include "FakePayPal.h"
#include "PayLaterEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "TestSession.h"

#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "controllers/online_payment_intregration/OnlineRePaymentController.h"
#include "controllers/settings/SettingController.h"
#include "platform/DeploymentSettings.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QApplication>
#include <QtTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

using namespace Qt::StringLiterals;

namespace {
constexpr int longWait = 60000;
}

class TestPaypalWebView : public QObject
{
    Q_OBJECT
    AppScreenHarness app;

    bool shown(const QString &name) const { return app.item(name) != nullptr; }

    // Runs a script in the shown web page, as the passenger's tap would.
    bool tapInPage(const QString &linkId)
    {
        QQuickItem *view = app.item(u"paypalWebView"_s);
        if (!view)
            return false;
        const QString script = u"document.getElementById('%1').click()"_s.arg(linkId);
        return QMetaObject::invokeMethod(view, "runJavaScript", Q_ARG(QString, script));
    }

    bool pageLoaded(const QString &text)
    {
        QQuickItem *view = app.item(u"paypalWebView"_s);
        return view && !view->property("loading").toBool() && view->property("loadProgress").toInt() == 100
               && view->property("title").toString() == text;
    }

    // The booking is charged in a currency PayPal takes. Set just before the
    // tap: the settings the service sends set the code when they arrive. The
    // texts stay the service's own, so in Arabic the screens label the
    // currency in Arabic while PayPal is asked in the code.
    static void chargeInDollars()
    {
        AppGlobals::setSettingsCurrencyCode(u"USD"_s);
    }

    // The details of the unpaid booking with PayPal chosen; PayPal's page shown.
    void openPayPal(ServiceTestEnvironment &env, const QString &language)
    {
        Platform::preferences().setString(u"language_code"_s, language);
        AppGlobals::setCurrentLanguageCode(language);
        AppLocale::apply(language);
        auto &registry = ControllerRegistry::instance();
        auto settings = registry.put(std::make_shared<SettingController>(), true);
        app.root->follow(settings.get());
        QTRY_VERIFY_WITH_TIMEOUT(!settings->isLoading(), longWait);
        env.service().payLater().setCurrency(u"USD"_s);
        // PayPal is offered only for a currency it takes.
        chargeInDollars();
        TestSession::signIn(env.service());

        Navigator::instance().replaceAll({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
        QVERIFY(app.click(u"ticketCardOpen_BK-1003"_s));
        // Every gateway listed, and PayPal's credentials loaded by the
        // re-payment controller, before the passenger taps PayPal.
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"payOption_5"_s), longWait);
        const auto rePayments = ControllerRegistry::instance().find<OnlineRePaymentController>();
        QVERIFY(rePayments);
        QTRY_VERIFY_WITH_TIMEOUT(rePayments->paypalModel().secrate_id.has_value(), longWait);
        QVERIFY(app.click(u"payOption_1"_s));
        QVERIFY(app.click(u"payPalTile"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"paypalRePaymentView"_s), longWait);
        QTRY_VERIFY_WITH_TIMEOUT(pageLoaded(u"PayPal"_s), longWait);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
    }

    void cleanupTestCase() { app.stop(); }

    void approveAndCancel_data() { AppScreenHarness::languageRows(); }
    void approveAndCancel()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        auto &deployment = DeploymentSettings::instance();
        const QString origin = env.service().origin();
        deployment.set(u"paypal_api_url"_s, origin + u"paypal"_s);
        deployment.set(u"paypal_return_url"_s, origin + u"paypal/return"_s);
        deployment.set(u"paypal_cancel_url"_s, origin + u"paypal/cancel"_s);

        openPayPal(env, language);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(app.shoot(u"paypal-approval-"_s + language));

        // Cancelled: only PayPal's page closes; nothing is executed or recorded.
        QVERIFY(tapInPage(u"cancel"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(u"paypalRePaymentView"_s), longWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"paySection"_s), longWait);
        QCOMPARE(env.service().payPal().approvedCount(), 0);
        QCOMPARE(env.service().payLater().recorded().size(), 0);
        QVERIFY(app.shoot(u"paypal-cancelled-"_s + language));

        // Approved: executed, recorded, then the success page alone.
        chargeInDollars();
        QVERIFY(app.click(u"payPalTile"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"paypalRePaymentView"_s), longWait);
        QTRY_VERIFY_WITH_TIMEOUT(pageLoaded(u"PayPal"_s), longWait);
        QTRY_COMPARE_WITH_TIMEOUT(env.service().payPal().payments().size(), 2, longWait);
        QVERIFY(tapInPage(u"pay"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"successFulPage"_s), longWait);
        QCOMPARE(Navigator::instance().depth(), 1);
        QCOMPARE(env.service().payPal().approvedCount(), 1);
        QCOMPARE(env.service().payLater().recorded().size(), 1);
        QCOMPARE(env.service().payLater().recorded().first().reference, env.service().payPal().payments().constLast().id);
        QVERIFY(app.shoot(u"paypal-success-"_s + language));
    }
};

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The web engine's own code frees some of its objects through a base of
// another size; the sanitizer would stop the test inside the engine. Every
// other check, leaks included, stays on for this test.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif
#endif

int main(int argc, char **argv)
{
    // The web engine's sandbox cannot run as root, which the CI does.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Before the application object: the web view shares its GL context.
    QtWebEngineQuick::initialize();
    // A widgets application, as the other tests have: the test library's
    // mouse events treat the application object as one once widgets are linked.
    QApplication application(argc, argv);
    TestPaypalWebView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_paypal_web_view.moc"
