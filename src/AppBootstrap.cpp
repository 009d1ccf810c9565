#include "AppBootstrap.h"

#include "AppMainPage.h"
#include "AppQmlTypes.h"
#include "RouteGenerator.h"
#include "SelfTest.h"
#include "SettingBinding.h"
#include "StartupReport.h"
#include "common/FirstLegStore.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "common/ThemeHelper.h"
#include "common/UserPreferences.h"
#include "controllers/booking/BookingController.h"
#include "controllers/languages/LanguageController.h"
#include "controllers/settings/SettingController.h"
#include "controllers/splash/SplashScreenState.h"
#include "local_store/DBHelper.h"
#include "platform/CachedImageLoader.h"
#include "platform/ShareSheet.h"
#include "platform/ImagePicker.h"
#include "platform/ControllerRegistry.h"
#include "platform/PushMessaging.h"
#include "platform/DebugLog.h"
#include "platform/DeploymentSettings.h"
#include "platform/FrameScheduler.h"
#include "platform/Navigator.h"
#include "platform/Connectivity.h"
#include "platform/Platform.h"
#include "platform/QmlBridge.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// Saves a picture of the home page once it has settled (the start screen
// has left and `delayMs` more have passed, for transitions), then quits.
void scheduleScreenshot(QQuickWindow *window, const QString &path, int delayMs)
{
    auto grab = [window, path] {
        const QImage image = window->grabWindow();
        const bool saved = !image.isNull() && image.save(path);
        debugPrint(saved ? u"Screenshot saved to "_s + path : u"Screenshot failed: "_s + path);
        QCoreApplication::exit(saved ? 0 : 2);
    };
    auto *poll = new QTimer(window);
    auto waited = std::make_shared<int>(0);
    poll->setInterval(100);
    QObject::connect(poll, &QTimer::timeout, window, [poll, waited, delayMs, grab, window] {
        *waited += poll->interval();
        // Transitions advance by frames, and frames can be slow (software
        // rendering under the sanitizers): wait until the stack is still.
        const auto *stack = window->findChild<QObject *>(u"navigatorHost"_s);
        const bool settled = Navigator::instance().currentRoute() == u"/find_ticket"_s && stack
                             && !stack->property("busy").toBool();
        if (!settled && *waited < 60000)
            return;
        poll->stop();
        poll->deleteLater();
        QTimer::singleShot(delayMs, window, grab);
    });
    poll->start();
}
// The network's state matters from the first page past the start screen
// on (its banner says when the connection is lost): watching starts once
// that page is shown as the passenger sees it (the stack's transition over
// and drawn, the start's requests answered), so neither the start-up nor
// the home page's first frames load the watcher's plugins and its D-Bus.
bool startRequestsPending()
{
    const auto settings = ControllerRegistry::instance().find<SettingController>();
    const auto booking = ControllerRegistry::instance().find<BookingController>();
    return (settings && !settings->startLoaded()) || (booking && booking->offersLoading());
}

void startConnectivityAfterFirstPage(QQuickWindow *window)
{
    auto *watch = new QObject(window);
    QObject::connect(&Navigator::instance(), &Navigator::stackChanged, watch, [watch, window] {
        const QString route = Navigator::instance().currentRoute();
        if (route.isEmpty() || route == u"/splash_screen"_s)
            return;
        QObject::disconnect(&Navigator::instance(), nullptr, watch, nullptr);
        // An answer that lands is drawn in a frame of its own.
        const auto redraw = [window] { window->update(); };
        if (const auto settings = ControllerRegistry::instance().find<SettingController>())
            QObject::connect(settings.get(), &SettingController::startLoadedChanged, watch, redraw);
        if (const auto booking = ControllerRegistry::instance().find<BookingController>())
            QObject::connect(booking.get(), &BookingController::offersLoadingChanged, watch, redraw);
        // The first frame drawn with the stack idle and the answers in shows
        // the page wholly; while the transition runs, each frame asks for
        // the next, so that frame comes even if nothing else changes.
        QObject::connect(window, &QQuickWindow::frameSwapped, watch, [watch, window] {
            const QObject *stack = window->findChild<QObject *>(u"navigatorHost"_s);
            if (stack && stack->property("busy").toBool()) {
                window->update();
                return;
            }
            if (startRequestsPending())
                return;
            QObject::disconnect(window, nullptr, watch, nullptr);
            Platform::connectivity().start();
            watch->deleteLater();
        }, Qt::QueuedConnection);
        window->update();
    });
}

void registerQmlTypes()
{
    AppQmlTypes::registerAll();
    // Controllers a screen creates when it opens and that go with it.
    ControllerRegistry::instance().lazyPut<LanguageController>();
}

// The date-format data is built into Qt; "loading" it is setting the default
// locale once the event loop runs, to the language in force at that moment.
void initializeBackgroundServices()
{
    SettingController::setDateFormatLocaleStep([](const QString &code, std::function<void()> ready) {
        AppLocale::apply(code);
        ready();
    });
    QTimer::singleShot(0, [] { AppLocale::apply(AppGlobals::currentLanguageCode()); });
}

// The start of the process, in order: the token box, push messaging, the
// saved language, the settings controller and the booking controller (their
// requests go out, not awaited), the background services; then `showRoot`. A failed step is logged and the
// start goes on.
void startUp(std::function<void()> showRoot)
{
    QString boxError;
    if (!DBHelper::openBox(&boxError))
        debugPrint(u"Opening the token box failed: "_s + boxError);
    // A first leg's hold never survives the app: a new run starts one way.
    FirstLegStore::clear();

    debugPrint(u"Initializing push messaging"_s);
    Platform::pushMessaging().initialize(PushOptions::fromDeployment(), [showRoot = std::move(showRoot)](const QString &error) {
        if (error.isEmpty())
            debugPrint(u"Push messaging initialized"_s);
        else
            debugPrint(u"Push messaging initialization failed: "_s + error);

        UserPreferences().getLanguageCode([showRoot](std::optional<QString> code, QString readError) {
            if (!readError.isEmpty())
                debugPrint(u"Reading the saved language failed: "_s + readError);
            else if (code)
                AppGlobals::setCurrentLanguageCode(*code);

            ControllerRegistry::instance().put(std::make_shared<SettingController>());
            // The home page's offers are asked for with the settings' requests.
            ControllerRegistry::instance().findOrPut<BookingController>();
            initializeBackgroundServices();
            showRoot();
        });
    });
}
} // namespace

void applyGraphicsDefaults()
{
    // The PayPal page's web view shares the window's GL context. Asking for
    // that here, before the application object, is all the web engine needs
    // from the start: its libraries load with the first page that imports
    // it, so the home page never pays for them.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // Text drawn from the platform's hinted glyphs, as desktop programs draw
    // it, rather than from distance fields: the pages never scale their text,
    // and under a software rasteriser the distance fields' shading is a good
    // share of the work of every scrolled frame.
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
}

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
    const QCommandLineOption startupReport(u"startup-report"_s, u"Print start-up milestones and exit at the home page."_s);
    parser.addOptions({selfTest, screenshot, screenshotDelay, startupReport});
    parser.process(app);

    DeploymentSettings::instance().load();
    Platform::installDefaults();
    ShareSheet::install(std::make_unique<DesktopShareSheet>());
    ImagePicker::install(std::make_unique<DesktopImagePicker>());
    Navigator::instance().setRouteResolver(&RouteGenerator::generatorRoute);
    registerQmlTypes();

    // Declared before the engine, so it outlives the bindings that read it.
    AppMainPage root;
    QQmlApplicationEngine engine;
    CachedImageLoader::install(engine);
    engine.rootContext()->setContextProperty(u"AppRoot"_s, &root);
    QQuickWindow *window = nullptr;
    const bool runSelfTest = parser.isSet(selfTest);
    const QString screenshotPath = parser.value(screenshot);
    const int screenshotDelayMs = parser.value(screenshotDelay).toInt();
    const bool reportStartup = parser.isSet(startupReport);

    startUp([&] {
        // The app root: it follows the settings controller and fills the
        // registry once, then opens on the start screen.
        auto settings = ControllerRegistry::instance().find<SettingController>();
        root.follow(settings.get());
        SettingBinding::dependencies();
        if (runSelfTest) {
            QCoreApplication::exit(SelfTest::run(engine));
            return;
        }
        // The start's requests (settings, texts, countries, locations) were
        // just made; the network layer hands them to its own thread on the
        // next turn of the event loop. Loading the screens waits for that
        // turn, so the service answers while they load.
        QMetaObject::invokeMethod(&engine, [&] {
            Navigator::instance().setViewAttached(true);
            engine.load(QUrl(u"qrc:/qml/Main.qml"_s));
            window = engine.rootObjects().isEmpty() ? nullptr
                                                    : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
            if (!window) {
                QCoreApplication::exit(1);
                return;
            }
            FrameScheduler::setWindow(window);
            startConnectivityAfterFirstPage(window);
            if (reportStartup)
                new StartupReport(window, window);
            Navigator::instance().replaceAllNamed(u"/splash_screen"_s);
            if (!screenshotPath.isEmpty())
                scheduleScreenshot(window, screenshotPath, screenshotDelayMs);
        }, Qt::QueuedConnection);
    });
    return app.exec();
}
