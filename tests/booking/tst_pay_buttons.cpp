// The two "Make Payment" buttons in the real window, in English and Arabic,
// against the local booking service: the payment-method screen's and the
// pay section of an unpaid booking's details. Each reads as the app's other
// primary buttons do: its words in white on the theme's colour, as drawn
// on the screen (a style that falls back to its dark text colour draws
// them black on the teal).

#include "AppScreenHarness.h"
#include "BookingEndpoints.h"
#include "RequestRoadEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "TestSession.h"

#include "common/CtmStrings.h"
#include "common/ThemeHelper.h"
#include "controllers/booking/BookingController.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "controllers/payment_method/PaymentMethodSelectionState.h"
#include "controllers/tickets/BookingDetailsPageState.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"

#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
constexpr int longWait = 30000;

// What a button's face shows: its ground (the colour most of it is drawn
// in) and how many pixels are clearly lighter or darker than that ground.
struct Face
{
    QColor ground;
    int lighter = 0;
    int darker = 0;
};

Face faceOf(QQuickWindow *window, QQuickItem *button)
{
    Face face;
    auto *background = button->property("background").value<QQuickItem *>();
    if (!background)
        return face;
    const QImage shot = window->grabWindow();
    const qreal ratio = shot.devicePixelRatio();
    // Inside the rounded corners and the elevation's shadow.
    const QRectF area = background->mapRectToScene(QRectF(0, 0, background->width(), background->height()))
                            .adjusted(4, 4, -4, -4);
    const QRect pixels = QRect((area.topLeft() * ratio).toPoint(), (area.bottomRight() * ratio).toPoint())
                             .intersected(shot.rect());
    QHash<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++counts[shot.pixel(x, y) | 0xFF000000u];
    }
    QRgb ground = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    face.ground = QColor::fromRgb(ground);
    const int groundGray = qGray(ground);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const int gray = qGray(it.key());
        if (gray > groundGray + 48)
            face.lighter += it.value();
        else if (gray < groundGray - 48)
            face.darker += it.value();
    }
    return face;
}

bool nearly(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
}
} // namespace

class TestPayButtons : public QObject
{
    Q_OBJECT

    AppScreenHarness app;

    // The button's words in white on the theme's colour, by the colour the
    // style gives its text and by what reached the screen.
    void expectWhiteOnPrimary(const QString &name)
    {
        QQuickItem *button = app.item(name);
        QVERIFY2(button, qPrintable(name));
        QVERIFY(!button->property("text").toString().isEmpty());
        // Neither hovered nor focused: the style tints a hovered or focused
        // button's ground.
        QTest::mouseMove(app.window, QPoint(1, 1));
        QVERIFY(app.settled());
        auto *words = button->property("contentItem").value<QQuickItem *>();
        QVERIFY(words);
        QCOMPARE(words->property("color").value<QColor>(), QColor(Qt::white));
        const Face face = faceOf(app.window, button);
        const QColor primary = ThemeHelper::themePrimaryColor();
        QVERIFY2(nearly(face.ground, primary),
                 qPrintable(name + u": ground "_s + face.ground.name() + u", theme "_s + primary.name()));
        // The words are there, and lighter than the ground: none drawn dark.
        QVERIFY2(face.lighter > 40, qPrintable(name + u": "_s + QString::number(face.lighter) + u" light pixels"_s));
        QVERIFY2(face.darker == 0, qPrintable(name + u": "_s + QString::number(face.darker) + u" dark pixels"_s));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
    }

    void cleanupTestCase() { app.stop(); }

    void cleanup()
    {
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
    }

    void paymentMethodScreen_data() { AppScreenHarness::languageRows(); }
    void paymentMethodScreen()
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
        PaymentMethodSelectionState::open(trip, {{u"seatnumbers"_s, QVariantList{u"7"_s}},
                                                 {u"totalprice"_s, u"250.0"_s},
                                                 {u"totalseat"_s, 1}});
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"paymentMethodSelectionScreen"_s), longWait);
        // The wallet is chosen first: the button pays.
        QTRY_COMPARE_WITH_TIMEOUT(app.text(u"paymentPayButton"_s), CtmStrings::makePayment(), longWait);
        expectWhiteOnPrimary(u"paymentPayButton"_s);
        QVERIFY(app.shoot(u"pay-button-method-"_s + language));
    }

    void paySectionOfAnUnpaidBooking_data() { AppScreenHarness::languageRows(); }
    void paySectionOfAnUnpaidBooking()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        TestSession::signIn(env.service());
        Navigator::instance().replaceAll({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
        QVERIFY(app.click(u"ticketCardOpen_BK-1003"_s));
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"makePaymentButton"_s), longWait);
        auto *details = qobject_cast<BookingDetailsPageState *>(
            app.item(u"bookingHistoryDetailsPage"_s)->property("pageState").value<QObject *>());
        QVERIFY(details);
        QTRY_VERIFY_WITH_TIMEOUT(!details->loading(), longWait);
        // Brought into view whole.
        for (QQuickItem *up = app.item(u"makePaymentButton"_s); up; up = up->parentItem()) {
            if (up->inherits("QQuickFlickable")) {
                const qreal end = up->property("contentHeight").toReal() - up->height();
                up->setProperty("contentY", qMax<qreal>(0, end));
                break;
            }
        }
        expectWhiteOnPrimary(u"makePaymentButton"_s);
        QVERIFY(app.shoot(u"pay-button-section-"_s + language));
    }
};

QTEST_MAIN(TestPayButtons)
#include "tst_pay_buttons.moc"
