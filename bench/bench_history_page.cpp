// The booking history page with 500 bookings: the list loaded through the
// tickets client, the tabs built, the page's first frame, and the Upcoming
// tab scrolled to the end at the pace of the fastest flick (three walks) and
// half a screen at a time, each walk followed by a bare list's of the same
// rows: worst step, 95th percentile and the steps over 16 ms counted; the
// goal (no frame over 16 ms at the flick's pace) says met or NOT met.
//
// Run under a display: xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_history_page

#include "AppBootstrap.h"
#include "AppQmlTypes.h"
#include "ScrollProbe.h"
#include "ServiceThread.h"
#include "DemoBookingService.h"
#include "RequestRoadEndpoints.h"
#include "RouteGenerator.h"
#include "controllers/booking/BookingController.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/DeploymentSettings.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/SecureStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

bool waitFor(const std::function<bool()> &done, int ms = 15000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms)
        QTest::qWait(5);
    return done();
}

// Delegates of a Repeater are found through the item tree, not the object tree.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

Json booking(int i)
{
    const QDate day = QDate::currentDate().addDays(i % 3 == 0 ? -(i % 90) - 1 : (i % 120));
    return {{"id", std::to_string(10000 + i)},
            {"booking_id", "BK-" + std::to_string(10000 + i)},
            {"pick_location_name", i % 2 ? "Cairo" : "القاهرة"},
            {"drop_location_name", i % 2 ? "Alexandria" : "الإسكندرية"},
            {"paidamount", "250.00"},
            {"price", "250.00"},
            {"journeydata", day.toString(u"yyyy-MM-dd"_s).toStdString()},
            {"startime", "8:30 AM"},
            {"payment_status", "paid"},
            {"cancel_status", i % 7 == 0 ? "1" : "0"},
            {"company_name", "Nile Express"},
            {"cancellation_preview", {{"can_cancel", i % 2 == 0}}}};
}

} // namespace

int main(int argc, char **argv)
{
    if (!ScrollProbe::displayPresent())
        return 2;
    ScrollProbe::useUnthrottledFrames();
    applyGraphicsDefaults();
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    Json tickets = Json::array();
    for (int i = 0; i < 500; ++i)
        tickets.push_back(booking(i));
    ServiceThread service;
    if (!service.start([&tickets](DemoBookingService &running) {
            running.script(u"GET"_s, u"passangers/tickets?include_cancellation_preview=1"_s,
                           ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", tickets}}));
        })) {
        std::fprintf(stderr, "The local booking service could not listen: the history page cannot be measured.\n");
        return 2;
    }
    DeploymentSettings::instance().set(u"service_origin"_s, service.origin());
    Platform::setPreferences(std::make_unique<MemoryPreferencesStore>());
    Platform::setSecureStore(std::make_unique<MemorySecureStore>());
    DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));

    AppQmlTypes::registerAll();
    Navigator::instance().setRouteResolver(&RouteGenerator::generatorRoute);
    auto controller = ControllerRegistry::instance().put(std::make_shared<BookingController>(), true);

    QElapsedTimer timer;
    timer.start();
    QSignalSpy loaded(controller.get(), &BookingController::bookingHistoryFinished);
    controller->bookingHistoryCTR();
    if (!loaded.wait(15000) || controller->bookingHistoryCount() != 500) {
        std::printf("The 500 bookings did not arrive\n");
        return 1;
    }
    const double loadMs = double(timer.nsecsElapsed()) / 1e6;

    const QUrl page(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s);
    Navigator::instance().push(RouteSpec{page, {}});
    // Each walk starts on the page freshly loaded, as a passenger's first
    // scroll does: cards built afresh, glyphs not yet cached.
    double firstMs = 0;
    int upcoming = 0;
    // One engine for both windows: the app's singletons each belong to the
    // first engine that reads them, and a second engine's page would load
    // without them (no texts, no navigator).
    QQmlEngine engine;
    const auto warnings = ScrollProbe::collectWarnings(engine);
    const auto walk = [&](bool halfAScreen) -> ScrollProbe::PageWalk {
        QQuickView view(&engine, nullptr);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(400, 800);
        QElapsedTimer shown;
        shown.start();
        view.setSource(page);
        view.show();
        QQuickItem *list = nullptr;
        if (!waitFor([&] {
                list = findItem(view.rootObject(), u"historyList0"_s);
                return list && list->isVisible() && list->property("count").toInt() > 0;
            }))
            return {};
        if (firstMs == 0)
            firstMs = double(shown.nsecsElapsed()) / 1e6;
        upcoming = list->property("count").toInt();
        return ScrollProbe::walkPage(view, list, halfAScreen ? list->height() / 2 : 0);
    };
    // To the end of Upcoming at the pace of the fastest flick, each frame
    // drawn before the next; then half a screen a step, far faster than any
    // flick.
    std::printf("History page with %d bookings:\n", controller->bookingHistoryCount());
    std::printf("  %-30s %8.2f ms\n", "list fetched and decoded", loadMs);
    timer.restart();
    const int verdict = ScrollProbe::walkInterleaved("history page, Upcoming", walk, "half a screen a step");
    std::printf("  %-30s %8.2f ms\n", "page to its list shown", firstMs);
    std::printf("  %-30s %8.2f ms (every walk, the bare lists' too; %d upcoming)\n", "scrolled to the end",
                double(timer.nsecsElapsed()) / 1e6, upcoming);
    if (ScrollProbe::saysPageWarned(*warnings))
        return 1;
    if (verdict != 0)
        return verdict;
    Navigator::instance().clear();
    ControllerRegistry::instance().clear();
    return 0;
}
