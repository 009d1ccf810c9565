// The wallet page's QR code: the symbol chosen for a text (error correction
// M, byte mode, so a version's capacity is the standard's), what happens to a
// text no symbol holds, and the code as the page draws it for the order the
// local gateway opened, read back from the window's pixels module by module
// in English and in a mirrored Arabic window, decoded from those pixels by
// a scanner's decoder (zbar), with its name for a screen reader in the
// language shown.

#include "QuickItems.h"
#include "ServiceTestEnvironment.h"

#include "AppQmlTypes.h"
#include "platform/Navigator.h"
#include "platform/QrCodeItem.h"
#include "platform/QrCodeMatrix.h"
#include "services/HostedCardCheckout.h"
#include "FakeCardGateway.h"
#include "services/HostedCardGatewayClient.h"

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <memory>
#include <zbar.h>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// A finder pattern's 7 by 7 modules: a dark ring, a light ring, a dark 3 by 3 core.
bool finderModule(int column, int row)
{
    // Coordinates run from 0 to 6 within the pattern. Module (1, 3) is on neither the edge nor the
    // core, so it is light; (3, 3) is in the core, so it is dark.
    const bool ring = column == 0 || column == 6 || row == 0 || row == 6;
    const bool core = column >= 2 && column <= 4 && row >= 2 && row <= 4;
    return ring || core;
}

// What a scanner reads off the image: the text of the first QR code zbar
// finds in it, or none.
std::optional<QString> scannedText(const QImage &shot)
{
    const QImage gray = shot.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pixels;
    pixels.reserve(gray.width() * gray.height());
    // Rows are copied one at a time because QImage pads each scan line to a multiple of four
    // bytes, while zbar expects them packed. A gray image 402 pixels wide has 404-byte lines, and
    // copying the padding would shift each later row by two pixels.
    for (int y = 0; y < gray.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(gray.constScanLine(y)), gray.width());
    zbar::ImageScanner scanner;
    // ZBAR_NONE addresses all symbologies at once, so this has to come before QR codes are
    // switched back on; the other way round nothing would be scanned for.
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // Y800 is one gray byte per pixel. The image refers to the buffer without copying it, so
    // pixels must stay alive and unchanged until the symbols have been read.
    zbar::Image image(unsigned(gray.width()), unsigned(gray.height()), "Y800", pixels.constData(),
                      static_cast<unsigned long>(pixels.size()));
    // Zero means no symbol was found and a negative value means the scan failed; both come back as
    // no text.
    if (scanner.scan(image) <= 0)
        return std::nullopt;
    for (auto symbol = image.symbol_begin(); symbol != image.symbol_end(); ++symbol) {
        if (symbol->get_type() == zbar::ZBAR_QRCODE)
            return QString::fromStdString(symbol->get_data());
    }
    return std::nullopt;
}

// The modules read off an image of the symbol, sampled at each module's centre.
class SymbolPixels
{
public:
    // The symbol rectangle is in the image's own pixels and leaves out the quiet zone; modules is
    // the count along one side and must not be zero, as dark() divides by it.
    SymbolPixels(QImage image, QRectF symbol, int modules)
        : m_image(std::move(image)), m_symbol(symbol), m_modules(modules)
    {
    }

    // With modules 5 pixels wide and the symbol starting at x = 20, column 2 is read at 20 + 2.5 *
    // 5 = 32.5, so pixel 32. Negative columns or rows, and those past the last module, reach into
    // the quiet zone, provided the point still lies inside the image.
    bool dark(int column, int row) const
    {
        const double module = m_symbol.width() / m_modules;
        const QPoint at(int(m_symbol.x() + (column + 0.5) * module), int(m_symbol.y() + (row + 0.5) * module));
        return qGray(m_image.pixel(at)) < 128;
    }

    // Takes the module position of the pattern's top-left corner and stops at the first module
    // that differs.
    bool finderAt(int left, int top) const
    {
        for (int row = 0; row < 7; ++row) {
            for (int column = 0; column < 7; ++column) {
                if (dark(left + column, top + row) != finderModule(column, row))
                    return false;
            }
        }
        return true;
    }

private:
    QImage m_image;
    QRectF m_symbol;
    int m_modules;
};

} // namespace

// Checks the QR code at three levels: the matrix built for a text, the item that has to cope with
// a text no matrix holds, and the wallet page rendered in a real window. The window test starts a
// payment against the local service, takes the checkout object from the route that this pushes,
// and hands it to a page of its own. It then compares the grabbed pixels with a matrix encoded
// separately from the same payload. The QML engine is shared by the rows, and so is the Navigator
// singleton, which each row must leave as it found it.
class TestWalletQrCode : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine;

    static Json walletOptions(const QString &language)
    {
        // The inner double braces matter: they make qrSettings an object with a phone key, where a
        // single pair would give an array of two strings.
        return {{"amount", 395},
                {"currency", "EGP"},
                {"callbackUrl", "http://127.0.0.1/cb"},
                {"returnUrl", "http://127.0.0.1/return"},
                {"customerEmail", "passenger@example.com"},
                {"language", language.toStdString()},
                {"merchantReferenceId", "QNsess1"},
                {"qrSettings", {{"phone", "01012345678"}}}};
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariable("QT_QPA_PLATFORM") != u"offscreen"_s)
            QFAIL("needs a display: run the tests under xvfb-run (see the README)");
        // The QML types have to be registered before any component that uses them is loaded.
        AppQmlTypes::registerAll();
        engine = std::make_unique<QQmlEngine>();
    }

    void cleanupTestCase() { engine.reset(); }

    // Byte-mode capacities at level M: 14 bytes in version 1, 26 in 2, 42 in 3.
    void symbolForText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("version");
        QTest::newRow("fills version 1") << QString(14, u'a') << 1;
        QTest::newRow("one byte over version 1") << QString(15, u'a') << 2;
        // The link is 23 bytes long, more than the 14 of version 1 and within the 26 of version 2.
        QTest::newRow("wallet link") << u"meeza://pay?order=ord_3"_s << 2;
        QTest::newRow("fills version 2") << QString(26, u'A') << 2;
        // Capital letters would also fit the denser alphanumeric mode, where 27 of them still go
        // into version 2 at level M. Needing version 3 therefore shows that byte mode is used.
        QTest::newRow("one byte over version 2") << QString(27, u'A') << 3;
        // Two bytes a letter in UTF-8: 13 letters are 26 bytes.
        QTest::newRow("Arabic letters count as their bytes") << QString(13, QChar(0x0645)) << 2;
        QTest::newRow("largest symbol") << QString(2331, u'x') << 40;
    }
    void symbolForText()
    {
        QFETCH(QString, text);
        QFETCH(int, version);
        const QrCodeMatrix matrix = QrCodeMatrix::encode(text);
        QVERIFY2(matrix.error().isEmpty(), qPrintable(matrix.error()));
        QCOMPARE(matrix.version(), version);
        // A symbol has 17 + 4 * version modules a side: 21 for version 1, 25 for version 2 and 177
        // for version 40.
        QCOMPARE(matrix.size(), 17 + 4 * version);
        // The three finder patterns in their corners, the fourth corner without one.
        const int last = matrix.size() - 7;
        const auto finderAt = [&matrix](int left, int top) {
            for (int row = 0; row < 7; ++row)
                for (int column = 0; column < 7; ++column)
                    if (matrix.isDark(left + column, top + row) != finderModule(column, row))
                        return false;
            return true;
        };
        QVERIFY(finderAt(0, 0));
        QVERIFY(finderAt(last, 0));
        QVERIFY(finderAt(0, last));
        QVERIFY(!finderAt(last, last));
        // Positions outside the symbol, before the first column or after the last row, must read
        // as light rather than fail.
        QVERIFY(!matrix.isDark(-1, 0) && !matrix.isDark(0, matrix.size()));
    }

    void textWithoutSymbol_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QString() << u"nothing to encode"_s;
        // One byte more than the 2331 that the largest symbol takes in symbolForText_data().
        QTest::newRow("one byte over the largest symbol") << QString(2332, u'x') << u"text too long for a QR code"_s;
    }
    void textWithoutSymbol()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        const QrCodeMatrix matrix = QrCodeMatrix::encode(text);
        QVERIFY(matrix.isEmpty());
        QCOMPARE(matrix.size(), 0);
        QCOMPARE(matrix.darkCount(), 0);
        QCOMPARE(matrix.error(), error);

        // The item draws nothing and says why, for a text that was set.
        QrCodeItem item;
        // The item gets a real size so that an empty symbolRect() can only come from the missing
        // symbol.
        item.setSize(QSizeF(200, 200));
        item.setText(text);
        QCOMPARE(item.moduleCount(), 0);
        QVERIFY(item.symbolRect().isEmpty());
        // The matrix reports an error for empty text too, but the item stays silent there: having
        // no text set is its normal idle state.
        QCOMPARE(item.error(), text.isEmpty() ? QString() : error);
    }

    void drawnOnTheWalletPage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<QString>("name");
        QTest::newRow("English") << u"en"_s << false << u"QR code to scan with your wallet app"_s;
        QTest::newRow("Arabic, mirrored window") << u"ar"_s << true << u"رمز QR للمسح بتطبيق محفظتك"_s;
    }
    void drawnOnTheWalletPage()
    {
        QFETCH(QString, language);
        QFETCH(bool, mirrored);
        QFETCH(QString, name);

        ServiceTestEnvironment env;
        HostedCardGatewayClient client;
        client.initialize({QUrl(env.service().origin() + u"gateway"_s), QString::fromLatin1(FakeCardGateway::samplePublicKey), QString::fromLatin1(FakeCardGateway::samplePassword)});
        // A placeholder route lies underneath, so the checkout's own route brings the depth to 2
        // and its removal can be seen as a return to 1.
        Navigator::instance().push(RouteSpec{QUrl(u"qrc:/below.qml"_s), {}});
        std::optional<CardGatewayOutcome> outcome;
        // The callback only stores the outcome, which stays empty while the code is on show and is
        // waited for after cancel() at the end.
        client.startWalletQr(walletOptions(language), [&outcome](CardGatewayOutcome o) { outcome = std::move(o); });
        QTRY_COMPARE(Navigator::instance().depth(), 2);
        // The checkout is passed as a plain QObject pointer among the route's properties; the cast
        // gives null if the entry is absent or of another type, which the next check catches.
        auto *checkout = qobject_cast<HostedCardCheckout *>(
            Navigator::instance().top()->screen.properties.value(u"checkout"_s).value<QObject *>());
        QVERIFY(checkout);
        // The payload arrives asynchronously from the local service, so it is waited for before
        // being copied.
        QTRY_VERIFY(!checkout->qrCode().isEmpty());
        const QString payload = checkout->qrCode();
        QVERIFY2(payload.startsWith(u"meeza://pay?order="_s), qPrintable(payload));

        QQmlComponent component(engine.get());
        // The wrapper sets mirroring above the page and lets children inherit it, so the page
        // itself is loaded unchanged. The Loader uses setSource() because that hands over the
        // checkout as an initial property, present while the page is being created.
        component.setData(R"(
            import QtQuick
            Item {
                id: root
                required property QtObject checkout
                required property bool mirrored
                LayoutMirroring.enabled: mirrored
                LayoutMirroring.childrenInherit: true
                Loader {
                    anchors.fill: parent
                    Component.onCompleted: setSource("qrc:/qml/pages/payment_gateway/WalletQrPage.qml",
                                                     { checkout: root.checkout })
                }
            })",
                          QUrl(u"qrc:/wallet_qr_test.qml"_s));
        // Declared before root, so the item tree is destroyed while its window still exists.
        QQuickWindow window;
        window.resize(400, 800);
        // Both properties are marked required in the wrapper, so creation fails unless they are
        // supplied here.
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{u"checkout"_s, QVariant::fromValue<QObject *>(checkout)}, {u"mirrored"_s, mirrored}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *rootItem = qobject_cast<QQuickItem *>(root.get());
        // This sets only the visual parent; the unique_ptr goes on owning the item.
        rootItem->setParentItem(window.contentItem());
        rootItem->setSize(QSizeF(400, 800));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QQuickItem *code = nullptr;
        // The search is repeated until the item is shown, as the assignment is evaluated anew on
        // each try.
        QTRY_VERIFY((code = findShownItem(window.contentItem(), u"walletQrCode"_s)));
        QCOMPARE(code->property("text").toString(), payload);
        // Encoded here from the payload, not taken from the item, so that the pixels are compared
        // with an independent expectation.
        const QrCodeMatrix expected = QrCodeMatrix::encode(payload);
        QCOMPARE(code->property("moduleCount").toInt(), expected.size());
        QVERIFY(!findShownItem(window.contentItem(), u"walletQrError"_s));

        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(code);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Graphic);
        QCOMPARE(iface->text(QAccessible::Name), name);

        QRectF symbol;
        // The rectangle is in the item's own coordinates. If the call failed it would stay empty
        // and the next check would stop the test.
        QMetaObject::invokeMethod(code, "symbolRect", Q_RETURN_ARG(QRectF, symbol));
        QVERIFY(!symbol.isEmpty());
        const double module = symbol.width() / expected.size();
        QVERIFY2(module >= 2, "each module at least two pixels wide on a 220 px frame");
        // Modules must be a whole number of units wide; with a fraction, their edges would fall
        // between pixels and be blurred or uneven.
        QCOMPARE(module, std::floor(module));
        symbol = code->mapRectToScene(symbol);
        // The grabbed image is in device pixels while scene coordinates are not: at a ratio of 2,
        // a module 5 units wide covers 10 pixels of the image.
        const qreal ratio = window.devicePixelRatio();
        symbol = QRectF(symbol.topLeft() * ratio, symbol.size() * ratio);
        const QImage shot = window.grabWindow();
        // QImage::save() does not create folders. The picture is written before the pixel checks,
        // so it is there to look at when one of them fails, and the language in its name keeps the
        // two rows apart.
        QDir().mkpath(QStringLiteral(BUS_TEST_OUTPUT_DIR "/screenshots"));
        shot.save(QStringLiteral(BUS_TEST_OUTPUT_DIR "/screenshots/wallet-qr-") + language + u".png"_s);
        const SymbolPixels pixels(shot, symbol, expected.size());
        // A scanner reads the order's wallet text back from the window.
        QCOMPARE(scannedText(shot), std::optional<QString>(payload));

        // Three finder patterns, none in the bottom-right corner: a mirrored
        // symbol would have its finder there.
        const int last = expected.size() - 7;
        QVERIFY(pixels.finderAt(0, 0));
        QVERIFY(pixels.finderAt(last, 0));
        QVERIFY(pixels.finderAt(0, last));
        QVERIFY(!pixels.finderAt(last, last));
        // Every module as libqrencode laid it out, and a light quiet zone.
        int wrong = 0;
        // Mismatches are counted rather than stopping at the first, so a failure shows how much of
        // the symbol is off.
        for (int row = 0; row < expected.size(); ++row)
            for (int column = 0; column < expected.size(); ++column)
                wrong += pixels.dark(column, row) != expected.isDark(column, row);
        QCOMPARE(wrong, 0);
        // The index spans the symbol and the zone on both sides. Above and below, the rows
        // touching the symbol are read; left and right, the columns further out, which for 25
        // modules means column 28 on the right.
        for (int i = -QrCodeItem::quietZone; i < expected.size() + QrCodeItem::quietZone; ++i) {
            QVERIFY(!pixels.dark(i, -1) && !pixels.dark(i, expected.size()));
            QVERIFY(!pixels.dark(-QrCodeItem::quietZone, i) && !pixels.dark(expected.size() + 3, i));
        }

        // Cancelling must both report an outcome and take the checkout's route off the stack.
        checkout->cancel();
        QTRY_VERIFY(outcome.has_value());
        QTRY_COMPARE(Navigator::instance().depth(), 1);
        // Removes the placeholder route as well, since the next row counts on the same starting
        // depth.
        Navigator::instance().back();
    }
};

// Unlike the dialog's test, this one opens a window and so needs the GUI application object that
// this macro creates.
QTEST_MAIN(TestWalletQrCode)
#include "tst_wallet_qr_code.moc"
