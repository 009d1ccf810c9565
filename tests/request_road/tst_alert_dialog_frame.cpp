// The dialog frame on screen: drawn inside the app's dialog host, driven by
// real clicks. Needs a display (xvfb-run).

#include "QuickItems.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/ThemeHelper.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/QmlBridge.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// The app window's overlay arrangement, with the reading direction settable.
const QByteArray windowQml = R"QML(
import QtQuick
import QtQuick.Controls
import "qrc:/qml/platform"

ApplicationWindow {
    id: window
    width: 400
    height: 800
    visible: true
    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true
    NavigatorHost {
        anchors.fill: parent
        overlayParent: window.contentItem
        initialItem: Item {}
    }
}
)QML";
} // namespace

class TestAlertDialogFrame : public QObject
{
    Q_OBJECT

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    Navigator &nav = Navigator::instance();

    // Delegates and popup items hang in the item tree, not the object tree.
    QQuickItem *item(const QString &name) const
    {
        return findShownItem(window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                            : window->contentItem(),
                        name);
    }

    // Finds a shown item of that name, waiting for it to appear.
    QQuickItem *waitFor(const QString &name)
    {
        QQuickItem *found = nullptr;
        const bool ok = QTest::qWaitFor(
            [&] {
                found = item(name);
                return found && found->isVisible() && found->width() > 0;
            },
            5000);
        return ok ? found : nullptr;
    }

    // Clicks once the dialog has finished opening.
    void click(QQuickItem *target)
    {
        QQuickItem *frame = item(u"ctmDialogFrame"_s);
        QVERIFY(frame);
        QTRY_COMPARE(frame->opacity(), 1.0);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariable("QT_QPA_PLATFORM") != u"offscreen"_s)
            QFAIL("needs a display: run the tests under xvfb-run");
        QmlBridge::registerPlatformTypes();
        ThemeHelper::registerQmlTypes();
        nav.setRouteResolver([](const QString &, const QVariant &) { return RouteSpec{QUrl(u"qrc:/x.qml"_s), {}}; });
        QQmlComponent component(&engine);
        component.setData(windowQml, QUrl(u"qrc:/test/DialogWindow.qml"_s));
        QObject *created = component.create();
        QVERIFY2(created, qPrintable(component.errorString()));
        window.reset(qobject_cast<QQuickWindow *>(created));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void init()
    {
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        nav.clear();
        MessageHost::instance().clearHistory();
        // The last test's dialog finishes closing first.
        QTRY_VERIFY(!item(u"ctmDialogFrame"_s));
    }

    void buttonClosesTheDialogThenRunsItsAction()
    {
        int depthSeen = -1;
        CtmAlertDialog::showConfirmationDialog(u"Logout"_s, u"Are you sure you want to logout?"_s, u"Logout"_s,
                                               [&] { depthSeen = nav.depth(); });
        QQuickItem *confirm = waitFor(u"ctmDialogButton1"_s);
        QVERIFY(confirm);
        QCOMPARE(item(u"ctmDialogTitle"_s)->property("text").toString(), u"Logout"_s);
        QCOMPARE(item(u"ctmDialogMessage"_s)->property("text").toString(), u"Are you sure you want to logout?"_s);
        QCOMPARE(item(u"ctmDialogButton0"_s)->property("text").toString(), CtmStrings::keyNo());
        QVERIFY(!item(u"ctmDialogIcon"_s)); // no sign on a confirmation

        // A tap on the dimmed area outside leaves the dialog open.
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(6, 6));
        QCOMPARE(nav.depth(), 1);
        QVERIFY(confirm->isVisible());

        click(confirm);
        QTRY_COMPARE(depthSeen, 0); // the dialog was gone when the action ran
        QCOMPARE(nav.depth(), 0);
    }

    // Equal shares of the row, in reading order; a long label shrinks.
    void buttonRowFollowsTheReadingDirection_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }

    void buttonRowFollowsTheReadingDirection()
    {
        QFETCH(bool, rtl);
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        CtmAlertDialog::ConfirmationOptions options;
        options.cancelText = u"No"_s;
        CtmAlertDialog::showConfirmationDialog(u"Update Language"_s, u"Are you sure want to change language?"_s,
                                               u"Yes, switch the language now"_s, {}, options);
        QQuickItem *confirm = waitFor(u"ctmDialogButton1"_s);
        QVERIFY(confirm);
        QQuickItem *cancel = item(u"ctmDialogButton0"_s);
        QTRY_COMPARE(cancel->width(), confirm->width());
        QCOMPARE(cancel->x() < confirm->x(), !rtl);

        auto *label = confirm->property("contentItem").value<QQuickItem *>();
        QVERIFY(label);
        QCOMPARE(label->property("lineCount").toInt(), 1);
        // It got smaller to fit, rather than taking a second line.
        const auto fittedSize = [label] {
            return label->property("fontInfo").value<QJSValue>().toVariant().toMap().value(u"pixelSize"_s).toInt();
        };
        QTRY_VERIFY(fittedSize() < 16);
        QVERIFY(label->property("paintedWidth").toReal() <= label->width() + 0.5);

        click(cancel);
        QTRY_COMPARE(nav.depth(), 0);
    }

    // Whatever the window's and the dialog's heights, the dialog's box sits
    // on whole pixels (its shadow layer drawn at half a pixel shows notches
    // at its corners), and no empty button bar hangs under the frame's row.
    void dialogSitsOnWholePixels_data()
    {
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<QString>("message");
        QTest::newRow("even window, one line") << 800 << u"Are you sure?"_s;
        QTest::newRow("odd window, one line") << 801 << u"Are you sure?"_s;
        QTest::newRow("even window, two lines") << 800 << u"First line\nSecond line"_s;
        QTest::newRow("odd window, two lines") << 801 << u"First line\nSecond line"_s;
    }
    void dialogSitsOnWholePixels()
    {
        QFETCH(int, windowHeight);
        QFETCH(QString, message);
        window->setHeight(windowHeight);
        const auto restore = qScopeGuard([this] { window->setHeight(800); });
        QTRY_COMPARE(window->contentItem()->height(), qreal(windowHeight));
        CtmAlertDialog::showConfirmationDialog(u"Update Language"_s, message, u"Yes"_s, {});
        QQuickItem *confirm = waitFor(u"ctmDialogButton1"_s);
        QVERIFY(confirm);
        const auto openDialog = [this]() -> QObject * {
            for (QObject *candidate : window->findChildren<QObject *>(u"messageDialog"_s)) {
                if (candidate->property("opened").toBool())
                    return candidate;
            }
            return nullptr;
        };
        QObject *popup = nullptr;
        QTRY_VERIFY((popup = openDialog()) != nullptr);
        auto *box = popup->property("background").value<QQuickItem *>();
        QVERIFY(box);
        const QPointF corner = box->mapToScene(QPointF(0, 0));
        QCOMPARE(corner.x(), std::round(corner.x()));
        QCOMPARE(corner.y(), std::round(corner.y()));
        auto *bar = popup->property("footer").value<QQuickItem *>();
        QVERIFY(!bar || !bar->isVisible());
        // The box ends below the row by the dialog's padding alone.
        const qreal rowBottom = confirm->mapToScene(QPointF(0, confirm->height())).y();
        const qreal boxBottom = corner.y() + box->height();
        QVERIFY2(boxBottom - rowBottom <= popup->property("bottomPadding").toReal() + 1,
                 qPrintable(u"%1 below the buttons"_s.arg(boxBottom - rowBottom)));
        click(item(u"ctmDialogButton0"_s));
        QTRY_COMPARE(nav.depth(), 0);
    }

    void infoDialogShowsItsSign()
    {
        bool confirmed = false;
        CtmAlertDialog::showInfoDialog(u"Sent"_s, u"First line\nSecond line"_s, {}, [&] { confirmed = true; });
        QQuickItem *ok = waitFor(u"ctmDialogButton0"_s);
        QVERIFY(ok);
        QVERIFY(item(u"ctmDialogIcon"_s));
        QCOMPARE(item(u"ctmDialogMessage"_s)->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
        click(ok);
        QTRY_VERIFY(confirmed);
    }
};

QTEST_MAIN(TestAlertDialogFrame)
#include "tst_alert_dialog_frame.moc"
