#include "AppBootstrap.h"

#include "RouteGenerator.h"
#include "SelfTest.h"
#include "platform/DebugLog.h"
#include "platform/DeploymentSettings.h"
#include "platform/FrameScheduler.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/QmlBridge.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// Saves a picture of the first screen once it has settled, then quits.
void scheduleScreenshot(QQuickWindow *window, const QString &path, int delayMs)
{
    QTimer::singleShot(delayMs, window, [window, path] {
        const QImage image = window->grabWindow();
        const bool saved = !image.isNull() && image.save(path);
        debugPrint(saved ? u"Screenshot saved to "_s + path : u"Screenshot failed: "_s + path);
        QCoreApplication::exit(saved ? 0 : 2);
    });
}
} // namespace

int runApp(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(u"BusBooking"_s);
    QCoreApplication::setApplicationName(u"bus-booking"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(BUS_APP_VERSION));
    QQuickStyle::setStyle(u"Material"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Intercity bus seat booking"_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption selfTest(u"self-test"_s, u"Load every screen once and exit; non-zero on any QML error."_s);
    const QCommandLineOption screenshot(u"screenshot"_s, u"Save the first screen to <file> and exit."_s, u"file"_s);
    const QCommandLineOption screenshotDelay(u"screenshot-delay"_s, u"Milliseconds to wait before the screenshot."_s,
                                             u"ms"_s, u"1500"_s);
    parser.addOptions({selfTest, screenshot, screenshotDelay});
    parser.process(app);

    DeploymentSettings::instance().load();
    Platform::installDefaults();
    Navigator::instance().setRouteResolver(&RouteGenerator::generatorRoute);
    QmlBridge::registerPlatformTypes();

    QQmlApplicationEngine engine;
    if (parser.isSet(selfTest))
        return SelfTest::run(engine);

    Navigator::instance().setViewAttached(true);
    engine.load(QUrl(u"qrc:/qml/Main.qml"_s));
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;
    FrameScheduler::setWindow(window);
    Navigator::instance().replaceAllNamed(u"/find_ticket"_s);

    if (parser.isSet(screenshot))
        scheduleScreenshot(window, parser.value(screenshot), parser.value(screenshotDelay).toInt());
    return app.exec();
}
