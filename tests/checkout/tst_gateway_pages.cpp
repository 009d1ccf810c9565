// The card gateway's own pages (card form, wallet QR) as a screen reader and
// a keyboard user meet them, in English and Arabic: every control named in
// the language shown, no icon glyph read out or shown as its name, every
// button pressable and reachable by Tab, no English sentence on the Arabic
// pages. Nothing is sent: no step is taken.

#include "AccessibilityWalk.h"
#include "LatinTextCheck.h"
#include "QuickItems.h"

#include "AppQmlTypes.h"
#include "services/HostedCardCheckout.h"

#include <QAccessible>
#include <QFont>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

class TestGatewayPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine;

    static std::unique_ptr<HostedCardCheckout> checkout(const QString &language)
    {
        const Json options = {{"amount", 395}, {"currency", "EGP"}, {"language", language.toStdString()},
                              {"qrSettings", {{"phone", "01000000000"}}}};
        // A port nobody listens on: the page is only looked at.
        return std::make_unique<HostedCardCheckout>(QUrl(u"http://127.0.0.1:9/"_s), QByteArray(), options, Json::object(),
                                                    [](CardGatewayOutcome) {});
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariable("QT_QPA_PLATFORM") != u"offscreen"_s)
            QFAIL("needs a display: run the tests under xvfb-run (see the README)");
        AppQmlTypes::registerAll();
        engine = std::make_unique<QQmlEngine>();
    }

    void cleanupTestCase() { engine.reset(); }

    void namedAndPressable_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("close");
        QTest::addColumn<QString>("securityCode");
        const QString card = u"qrc:/qml/pages/payment_gateway/HostedCardPage.qml"_s;
        const QString wallet = u"qrc:/qml/pages/payment_gateway/WalletQrPage.qml"_s;
        QTest::newRow("card, English") << card << u"en"_s << u"Close"_s << u"Security code"_s;
        QTest::newRow("card, Arabic") << card << u"ar"_s << u"إغلاق"_s << u"رمز الأمان"_s;
        QTest::newRow("wallet, English") << wallet << u"en"_s << u"Close"_s << QString();
        QTest::newRow("wallet, Arabic") << wallet << u"ar"_s << u"إغلاق"_s << QString();
    }
    void namedAndPressable()
    {
        QFETCH(QString, page);
        QFETCH(QString, language);
        QFETCH(QString, close);
        QFETCH(QString, securityCode);
        const auto state = checkout(language);
        QQuickView view(engine.get(), nullptr);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(400, 800);
        view.setInitialProperties({{u"checkout"_s, QVariant::fromValue<QObject *>(state.get())}});
        view.setSource(QUrl(page));
        QVERIFY2(view.status() == QQuickView::Ready,
                 qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const QStringList problems = AccessibilityWalk::check(&view);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"\n  "_s)));
        QQuickItem *closeButton = findShownItem(view.contentItem(), u"gatewayCloseButton"_s);
        QVERIFY(closeButton);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(closeButton);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), close);
        // The icon's name stays as written, or the icon font shows letters.
        QCOMPARE(closeButton->property("font").value<QFont>().capitalization(), QFont::MixedCase);

        // A screen reader reads a password field's description, never its name.
        if (!securityCode.isEmpty()) {
            QQuickItem *cvc = findShownItem(view.contentItem(), u"cardCvcField"_s);
            QVERIFY(cvc);
            QAccessibleInterface *field = QAccessible::queryAccessibleInterface(cvc);
            QVERIFY(field && field->state().passwordEdit);
            QCOMPARE(field->text(QAccessible::Description), securityCode);
        }
        if (language == u"ar"_s) {
            const QStringList english = LatinTextCheck::check(&view);
            QVERIFY2(english.isEmpty(), qPrintable(english.join(u"\n  "_s)));
        }
    }
};

QTEST_MAIN(TestGatewayPages)
#include "tst_gateway_pages.moc"
