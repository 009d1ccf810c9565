// The payment-method screen in the real window, in English and Arabic: the
// amount, the six methods with the wallet chosen first, choosing by pointer
// and keyboard, the choice kept when the screen is left and reopened, the
// coming-soon methods, the busy pay button, and "card" asking to confirm.
// Screenshots go to the test output folder.

#include "AppProcess.h"
#include "BookingEndpoints.h"
#include "AppScreenHarness.h"
#include "QuickItems.h"
#include "RequestRoadEndpoints.h"
#include "ServiceTestEnvironment.h"

#include "AppMainPage.h"
#include "AppQmlTypes.h"
#include "RouteGenerator.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/MoneyText.h"
#include "controllers/booking/BookingController.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "controllers/payment_method/PaymentMethodSelectionState.h"
#include "controllers/settings/SettingController.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/FrameScheduler.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

class TestPaymentMethodScreen : public QObject
{
    Q_OBJECT

    AppScreenHarness app;
    QQuickWindow *window = nullptr;

    QQuickItem *item(const QString &name) const { return app.item(name); }

    bool settled() { return app.settled(); }

    void click(QQuickItem *target) { QVERIFY(app.clickAt(target)); }

    void shoot(const QString &step, const QString &language)
    {
        const QString file = u"payment-method-"_s + step + u"-"_s + language;
        QVERIFY2(app.shoot(file), qPrintable(file));
    }

    bool chosen(const QString &id) const
    {
        QQuickItem *radio = item(u"paymentOptionRadio_"_s + id);
        return radio && radio->property("checked").toBool();
    }

    QString payText() const { return item(u"paymentPayButton"_s)->property("text").toString(); }

private slots:
    void initTestCase()
    {
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
        window = app.window;
    }

    void cleanupTestCase() { app.stop(); }

    void choosingAndPaying_data() { AppScreenHarness::languageRows(); }
    void choosingAndPaying()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        QVERIFY(app.openHome());
        auto &registry = ControllerRegistry::instance();

        auto booking = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
        booking->setSelectedSeats({u"7"_s});
        auto checkout = registry.putIfAbsent<CheckOutController>([] { return std::make_shared<CheckOutController>(); });
        checkout->setSubtotal(250.0);
        checkout->totalAmountWithVatTex();
        const QVariantMap trip =
            QJsonDocument::fromJson(QByteArray::fromStdString(BookingEndpoints::sampleTrip(u"502"_s).dump()))
                .object()
                .toVariantMap();
        const QVariantMap handOff{{u"seatnumbers"_s, QVariantList{u"7"_s}}, {u"totalprice"_s, u"250.0"_s},
                                  {u"totalseat"_s, 1}};

        PaymentMethodSelectionState::open(trip, handOff);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"paymentMethodSelectionScreen"_s), 10000);
        QVERIFY(settled());
        QTRY_COMPARE(item(u"paymentMethodAmount"_s)->property("text").toString(), MoneyText::shown(250));
        QTRY_COMPARE(item(u"paymentMethodTitle"_s)->property("text").toString(), CtmStrings::keyPaymentMethod());
        // The wallet first, and the hold's badge while the hold runs.
        QVERIFY(chosen(u"mobile_wallet"_s));
        QTRY_COMPARE(payText(), CtmStrings::makePayment());
        QTRY_VERIFY(item(u"paymentMethodHoldBadge"_s));
        for (const char *id : {"mobile_wallet", "card", "operator_wallet", "apple_pay", "google_pay", "paypal"})
            QVERIFY2(item(u"paymentOption_"_s + QLatin1StringView(id)), id);
        // The back arrow follows the language.
        QQuickItem *back = item(u"paymentMethodBackButton"_s);
        QCOMPARE(back->mapToScene({}).x() > window->width() / 2, language == u"ar"_s);
        shoot(u"wallet"_s, language);

        // A method still to come: the button says so and starts nothing.
        click(item(u"paymentOption_paypal"_s));
        QTRY_VERIFY(chosen(u"paypal"_s));
        QTRY_COMPARE(payText(), CtmStrings::keyContinue());
        MessageHost::instance().clearHistory();
        click(item(u"paymentPayButton"_s));
        QTRY_VERIFY(!MessageHost::instance().snackBarHistory().isEmpty());
        QCOMPARE(MessageHost::instance().snackBarHistory().constLast().title, CtmStrings::keyComingSoon());
        QCOMPARE(MessageHost::instance().snackBarHistory().constLast().message, CtmStrings::keyPaymentMethodComingSoon());
        QCOMPARE(Navigator::instance().top()->kind, Navigator::Kind::Page);

        // From the keyboard: the card row takes the focus and Space chooses it.
        QQuickItem *cardRow = item(u"paymentOption_card"_s);
        cardRow->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(cardRow->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(chosen(u"card"_s));
        QCOMPARE(checkout->paymentMethod(), u"card"_s);
        QTRY_COMPARE(payText(), CtmStrings::makePayment());
        shoot(u"card"_s, language);

        // Left and opened again: still the card.
        // (once the snack bar at the top has gone from over the back arrow)
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"snackBar"_s), 10000);
        click(back);
        QTRY_VERIFY(!item(u"paymentMethodSelectionScreen"_s));
        PaymentMethodSelectionState::open(trip, handOff);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"paymentMethodSelectionScreen"_s), 10000);
        QVERIFY(chosen(u"card"_s));

        // While the booking starts the button cannot be pressed again.
        checkout->setIsBooking(true);
        QTRY_VERIFY(!item(u"paymentPayButton"_s)->isEnabled());
        QTRY_COMPARE(payText(), CtmStrings::loading());
        shoot(u"busy"_s, language);
        checkout->setIsBooking(false);
        QTRY_VERIFY(item(u"paymentPayButton"_s)->isEnabled());

        // Card asks to confirm before anything is sent.
        click(item(u"paymentPayButton"_s));
        QTRY_VERIFY(Navigator::instance().top()->kind == Navigator::Kind::Dialog);
        const int dialog = Navigator::instance().topEntryId();
        QCOMPARE(CtmAlertDialog::shownDialog(dialog).value(u"title"_s).toString(), CtmStrings::keyConfirmBooking());
        shoot(u"confirm"_s, language);
        QVERIFY(env.service().requestsTo(u"tickets/checkseats/client"_s).isEmpty());
        CtmAlertDialog::pressButton(dialog, 0); // Review Details
        QTRY_VERIFY(Navigator::instance().top()->kind == Navigator::Kind::Page);
        QVERIFY(item(u"paymentMethodSelectionScreen"_s));

        Navigator::instance().clear();
        registry.remove<CheckOutController>();
        DBHelper::object.logout();
    }
};

QTEST_MAIN(TestPaymentMethodScreen)
#include "tst_payment_method_screen.moc"
