// The card gateway's own pages (card form, wallet QR) as a screen reader and
// a keyboard user meet them, in English and Arabic: every control named in
// the language shown, no icon glyph read out or shown as its name, every
// button pressable and reachable by Tab, no English sentence on the Arabic
// pages. Nothing is sent: no step is taken.

#include "AccessibilityWalk.h"
#include "LatinTextCheck.h"
#include "QuickItems.h"
#include "ServiceTestEnvironment.h"

#include "AppQmlTypes.h"
#include "DemoBookingService.h"
#include "FakeCardGateway.h"
#include "services/HostedCardCheckout.h"

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// The QML engine is shared by all tests and lives from initTestCase to cleanupTestCase. Each test
// makes its own checkout state and its own view.
class TestGatewayPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine;

    // Makes the state object a page binds to, with an empty session and a callback that ignores
    // the outcome. The language in the options is what the page is shown in; the phone number
    // under qrSettings is there for the wallet page.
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
        // Passes with a DISPLAY or with the offscreen platform. A failure in initTestCase keeps Qt
        // Test from running the other tests, so a missing display is reported once, with a hint.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariable("QT_QPA_PLATFORM") != u"offscreen"_s)
            QFAIL("needs a display: run the tests under xvfb-run (see the README)");
        // The types have to be registered before a page that imports them is loaded.
        AppQmlTypes::registerAll();
        engine = std::make_unique<QQmlEngine>();
    }

    // Releases the engine while the application is still running. The views that used it are local
    // to their tests and are gone by then.
    void cleanupTestCase() { engine.reset(); }

    // An empty securityCode marks the wallet rows: that page has no such field, and the check for
    // it is passed over.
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
        // Declared before the view, so it is destroyed after it: the page holds a plain pointer to
        // this object and must not outlive it.
        const auto state = checkout(language);
        QQuickView view(engine.get(), nullptr);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(400, 800);
        // Must come before setSource(), which creates the root object; the page then has its
        // checkout from the first binding on.
        view.setInitialProperties({{u"checkout"_s, QVariant::fromValue<QObject *>(state.get())}});
        view.setSource(QUrl(page));
        // A page from qrc loads at once, so the status can be read without waiting. If it is not
        // Ready, the first QML error becomes the failure message.
        QVERIFY2(view.status() == QQuickView::Ready,
                 qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
        view.show();
        // The window has to be on screen before the walk, since the checks below look at items as
        // they are shown.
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

        // The security code is named in the language shown, and reported as a password.
        if (!securityCode.isEmpty()) {
            QQuickItem *cvc = findShownItem(view.contentItem(), u"cardCvcField"_s);
            QVERIFY(cvc);
            QAccessibleInterface *field = QAccessible::queryAccessibleInterface(cvc);
            QVERIFY(field && field->state().passwordEdit);
            QCOMPARE(field->text(QAccessible::Name), securityCode);
        }
        // Run on the Arabic rows alone, since Latin text is what the English pages are made of.
        if (language == u"ar"_s) {
            const QStringList english = LatinTextCheck::check(&view);
            QVERIFY2(english.isEmpty(), qPrintable(english.join(u"\n  "_s)));
        }
    }

    // The card page against the local gateway: what the gateway answers is
    // in the language the session was opened in, on the page (a refused
    // card number) or in the outcome the page ends with (a declined card,
    // which the check-out shows under "Payment Failed").
    void cardAnswersInTheSessionLanguage_data()
    {
        // onPage tells where the answer has to appear: true for an error text on a page that stays
        // open, false for a message in the outcome that ends the page.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("onPage");
        QTest::addColumn<QString>("expected");
        const QString declined = QString::fromLatin1(FakeCardGateway::declinedCard);
        QTest::newRow("declined, Arabic") << u"ar-EG"_s << declined << false << u"تم رفض بطاقتك."_s;
        QTest::newRow("declined, English") << u"en"_s << declined << false << u"Your card was declined."_s;
        // The last digit breaks the usual card check sum: doubling every second digit gives 8 + 7
        // x 2 + 7 x 1 + 2 = 31, which is not a multiple of ten. With a final 1 the sum would be
        // 30.
        QTest::newRow("wrong number, Arabic") << u"ar-EG"_s << u"4111111111111112"_s << true
                                              << u"رقم البطاقة غير صالح."_s;
        QTest::newRow("wrong number, English") << u"en"_s << u"4111111111111112"_s << true
                                               << u"The card number is not valid."_s;
    }
    // Plays a whole payment: opens a session over HTTP, shows the card page on it, fills in the
    // form with mouse and keys, presses Pay and reads the answer. The language is given when the
    // session is opened, so it reaches both the gateway and the page.
    void cardAnswersInTheSessionLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, number);
        QFETCH(bool, onPage);
        QFETCH(QString, expected);
        ServiceTestEnvironment env;
        // HTTP Basic credentials: key and password joined by a colon, then Base64. The same header
        // opens the session and is handed to the checkout for its own requests.
        const QByteArray authorization =
            "Basic " + (QByteArray(FakeCardGateway::samplePublicKey) + ':' + FakeCardGateway::samplePassword).toBase64();
        // Used twice, as the body that opens the session and as the options of the checkout, so
        // both name the same amount, reference and language.
        const Json options = {{"amount", 395},
                              {"currency", "EGP"},
                              {"merchantReferenceId", "QNpage1"},
                              {"language", language.toStdString()}};
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(env.service().origin() + u"gateway/checkout/session"_s));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Authorization", authorization);
        // The reply is owned here and declared after the network manager, so it is deleted before
        // the manager.
        std::unique_ptr<QNetworkReply> opened(network.post(request, QByteArray::fromStdString(options.dump())));
        QTRY_VERIFY_WITH_TIMEOUT(opened->isFinished(), 10000);
        const QByteArray body = opened->readAll();
        // Parses without exceptions. A body that is not JSON gives a discarded value, which fails
        // the is_object() check below and prints the body.
        const Json session = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
        QVERIFY2(session.is_object() && session.contains("session"), body.constData());

        // Stays empty until the checkout reports an outcome. It is declared before the state,
        // whose callback writes into it by reference.
        std::optional<CardGatewayOutcome> ended;
        HostedCardCheckout state(QUrl(env.service().origin() + u"gateway/"_s), authorization, options, session,
                                 [&ended](CardGatewayOutcome outcome) { ended = std::move(outcome); });
        QQuickView view(engine.get(), nullptr);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(400, 800);
        view.setInitialProperties({{u"checkout"_s, QVariant::fromValue<QObject *>(&state)}});
        view.setSource(QUrl(u"qrc:/qml/pages/payment_gateway/HostedCardPage.qml"_s));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // Three years ahead of today, so the expiry date stays valid whenever the test is run.
        const QString year = QString::number(QDate::currentDate().year() + 3);
        for (const auto &[field, typed] :
             {std::pair{u"cardNumberField"_s, number}, std::pair{u"cardExpiryMonthField"_s, u"12"_s},
              std::pair{u"cardExpiryYearField"_s, year}, std::pair{u"cardCvcField"_s, u"123"_s}}) {
            QQuickItem *input = findShownItem(view.contentItem(), field);
            QVERIFY2(input, qPrintable(field));
            // Clicks the middle of the field. mouseClick() takes a position in the window, so the
            // item's own coordinates are mapped to the scene first.
            QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier,
                              input->mapToScene(QPointF(input->width() / 2, input->height() / 2)).toPoint());
            // Keys go to whichever item has the focus. Typing before the click has taken effect
            // could put digits into the previous field.
            QTRY_VERIFY2(input->hasActiveFocus(), qPrintable(field));
            for (const QChar c : typed)
                QTest::keyClick(&view, c.toLatin1());
            // Spaces are removed before comparing, so a card number shown in groups still matches
            // the digits typed. Waiting here also finishes one field before the next is clicked.
            QTRY_COMPARE(input->property("text").toString().remove(u' '), typed);
        }
        QQuickItem *pay = findShownItem(view.contentItem(), u"cardPayButton"_s);
        // Checked after all four fields are filled, when the button must accept a click.
        QVERIFY(pay && pay->isEnabled());
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier,
                          pay->mapToScene(QPointF(pay->width() / 2, pay->height() / 2)).toPoint());
        if (onPage) {
            // A refused number is a mistake the passenger can correct: the text is in the state
            // and in the page's error item, and no outcome has been reported.
            QTRY_COMPARE_WITH_TIMEOUT(state.errorText(), expected, 10000);
            QTRY_VERIFY(findShownItem(view.contentItem(), u"gatewayError"_s));
            QCOMPARE(findShownItem(view.contentItem(), u"gatewayError"_s)->property("text").toString(), expected);
            QVERIFY(!ended);
        } else {
            // A declined card ends the page instead. The message is read from the gateway's reply
            // in the outcome; if it were absent, the empty default would fail the comparison.
            QTRY_VERIFY_WITH_TIMEOUT(ended.has_value(), 10000);
            QVERIFY(ended->reply);
            QCOMPARE(QString::fromStdString(ended->reply->value("responseMessage", std::string())), expected);
        }
        // Nothing was charged.
        QCOMPARE(env.service().gateway().charges().size(), 0);
        // Tests the prefix because the rows here use "ar-EG", where the page test above uses plain
        // "ar".
        if (language.startsWith(u"ar"_s)) {
            const QStringList english = LatinTextCheck::check(&view);
            QVERIFY2(english.isEmpty(), qPrintable(english.join(u"\n  "_s)));
        }
        // Names the picture after the data row: "wrong number, Arabic" becomes
        // gateway-card-wrong-number-Arabic.png. The comma with its space is replaced first;
        // otherwise the comma would stay in the name.
        const QString shot = QStringLiteral(BUS_TEST_OUTPUT_DIR) + u"/screenshots/gateway-card-"_s
            + QString::fromLatin1(QTest::currentDataTag()).replace(u", "_s, u"-"_s).replace(u' ', u'-') + u".png"_s;
        // Saving an image does not create folders, so the screenshots folder is made first.
        QDir().mkpath(QFileInfo(shot).absolutePath());
        QVERIFY(view.grabWindow().save(shot));
    }
};

// These tests open real windows, so they need the full application object and not the one without
// a GUI.
QTEST_MAIN(TestGatewayPages)
#include "tst_gateway_pages.moc"
