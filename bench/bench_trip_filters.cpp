// The trip results' costs: the filter test over 5,000 trips for several
// selections, the card rules for the same trips, and the results page built
// and drawn for 1,000 trips (model, first frame, and scrolling to the end).
//
// Run under a display: xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_trip_filters [repetitions]

#include "AppBootstrap.h"
#include "AppQmlTypes.h"
#include "ScrollProbe.h"
#include "ServiceThread.h"
#include "DemoBookingService.h"
#include "RouteGenerator.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FilterController.h"
#include "controllers/booking/TripCardModel.h"
#include "controllers/booking/TripResultsListModel.h"
#include "controllers/booking/TripResultsPageState.h"
#include "controllers/settings/SettingController.h"
#include "models/FindTicketListModel.h"
#include "platform/ControllerRegistry.h"
#include "platform/DeploymentSettings.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/SecureStore.h"
#include "Strings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// The cases in filterFigures select by these same texts, so a name changed here must be changed
// there too.
const char *const companies[] = {"Nile Express", "Delta Lines", "Red Sea Coaches", "Pharaoh Travel", "Sinai Star",
                                 "Go Bus", "Blue Bus"};
const char *const busTypes[] = {"Hiace new design", "Hiace old design", "Coaster", "Double decker bus", "Mani bus",
                                "Normal bus"};

// Minutes may run past the end of the day, as an arrival three hours after a late start does: 1500
// gives hour 25, wrapped to 1, so "1:00 AM".
std::string clock(int minutes)
{
    const int hour24 = (minutes / 60) % 24;
    const int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d %s", hour12, minutes % 60, hour24 < 12 ? "AM" : "PM");
    return text;
}

Json syntheticTrip(int i)
{
    const int start = (i * 37) % (24 * 60);
    // Fares run from 150 to 340 in tens, and every fourth trip has 20 off its economy fare. Trip 4
    // costs 190 less 20, so 170, and its business class 250 with no discount.
    const int fare = 150 + (i % 20) * 10;
    const int discount = i % 4 == 0 ? 20 : 0;
    Json t = Json::object();
    t["id"] = std::to_string(10000 + i);
    t["trip_id"] = std::to_string(500 + i);
    t["subtrip_id"] = std::to_string(20000 + i);
    t["pick_location_id"] = "1";
    t["drop_location_id"] = "2";
    t["companyName"] = companies[i % 7];
    t["company_logo"] = "";
    t["trip_bus_types"] = busTypes[i % 6];
    t["start_time"] = clock(start);
    t["end_time"] = clock(start + 180);
    t["journey_hour"] = "3";
    t["distance"] = "220";
    t["total_seat"] = "40";
    // Runs from 0 to 39, so trips 0, 40, 80 and so on are full.
    t["available_seat"] = std::to_string(i % 40);
    t["rating"] = "4.2";
    t["stoppage"] = "Cairo, Tanta, Damanhour, Alexandria";
    t["seatclass_price"] = Json::array({{{"seatClass", "Economy class"},
                                         {"seatClassId", "1"},
                                         {"fare", std::to_string(fare)},
                                         {"discountAmount", std::to_string(discount)},
                                         {"FinalFare", std::to_string(fare - discount)}},
                                        {{"seatClass", "Business"},
                                         {"seatClassId", "2"},
                                         {"fare", std::to_string(fare + 60)},
                                         {"discountAmount", "0"},
                                         {"FinalFare", std::to_string(fare + 60)}}});
    // The outer braces are the array's list, the next pair the one object in it, and the inner
    // ones its key and value pairs. Dropping a level would change the shape of the JSON.
    t["pickup_points"] = Json::array({{{"id", "p"}, {"time", clock(start)}, {"place", "Ramses"}, {"pickid", "1"}}});
    t["drop_points"] = Json::array({{{"id", "d"}, {"time", clock(start + 180)}, {"place", "Sidi Gaber"}, {"dropid", "2"}}});
    return t;
}

// Median milliseconds of `repetitions` runs.
double medianMs(int repetitions, const std::function<void()> &run)
{
    // Times the whole callable, so any setup a caller wants left out must happen before the call.
    // At least one repetition is needed, or the index below reads an empty vector.
    std::vector<double> times;
    for (int r = 0; r < repetitions; ++r) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Each filter change within 1 ms over 5,000 trips; true when every case is.
bool filterFigures(int repetitions)
{
    constexpr double goalMs = 1.0;
    bool met = true;
    // The trips are decoded once here, outside the timings, so the figures are for the test alone.
    std::vector<FindTicketListModel> trips;
    for (int i = 0; i < 5000; ++i)
        trips.push_back(FindTicketListModel::fromJson(syntheticTrip(i)));
    // The same list serves as the selectable bands and as the labels handed to the test, so the
    // two cannot differ in wording. The cases below index up to 3 and so need at least four
    // labels.
    const QStringList labels = FilterController::timeBandLabels();

    // The selections are filled by position: bus types, companies, then time bands. A change in
    // the order of Selection's members would move the values to another test with no compile
    // error.
    struct Case
    {
        const char *name;
        FilterController::Selection selection;
    };
    const std::vector<Case> cases{
        {"nothing selected", {}},
        {"one bus type", {{u"Coaster"_s}, {}, {}}},
        {"two companies and a band", {{}, {u"Nile Express"_s, u"Go Bus"_s}, {labels.at(0)}}},
        {"every band", {{}, {}, labels}},
        {"all three tests", {{u"Coaster"_s, u"Normal bus"_s}, {u"Delta Lines"_s}, {labels.at(1), labels.at(3)}}},
    };
    std::printf("Filter test over %zu trips (median of %d):\n", trips.size(), repetitions);
    for (const auto &c : cases) {
        // Set back to 0 at the start of each repetition too, so the printed count is that of one
        // pass over the trips and not the sum of all.
        int passed = 0;
        const double ms = medianMs(repetitions, [&] {
            passed = 0;
            for (const auto &trip : trips)
                passed += FilterController::passes(trip, c.selection, labels) ? 1 : 0;
        });
        // The limit itself is a miss: exactly 1 ms fails. A case that misses does not stop the
        // loop, so the figures of the later cases are still printed.
        met = met && ms < goalMs;
        std::printf("  %-26s %8.3f ms  (%d pass; goal < %.0f ms): %s\n", c.name, ms, passed, goalMs,
                    ms < goalMs ? "met" : "NOT met");
    }
    const double cardsMs = medianMs(repetitions, [&] {
        for (const auto &trip : trips)
            TripCardModel::build(trip, false, u"en"_s);
    });
    std::printf("  %-26s %8.3f ms  (no goal)\n", "card rules for every trip", cardsMs);
    return met;
}

// Lets the event loop run until `done` holds or the time is up.
bool waitFor(const std::function<bool()> &done, int ms = 15000)
{
    // Events are handled in slices of at most 10 ms, so the condition is looked at again soon
    // after it changes. The last call of `done` counts a condition that came true in the final
    // slice.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Returns 2 when the service cannot listen, 1 when the data of the start does not arrive or the
// page warned, and otherwise the verdict of the walks. The order of the setup matters: service,
// settings and stores first, then the controllers that send requests, then the page.
int pageFigures()
{
    // Sends Qt's standard paths to separate test folders, so a run leaves the user's own settings
    // and caches alone.
    QStandardPaths::setTestModeEnabled(true);
    Json trips = Json::array();
    for (int i = 0; i < 1000; ++i)
        trips.push_back(syntheticTrip(i));
    ServiceThread service;
    if (!service.start([&trips](DemoBookingService &running) {
            running.script(u"POST"_s, u"triplist"_s,
                           ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"message", "ok"},
                                                     {"data", trips}}));
        })) {
        std::fprintf(stderr, "The local booking service could not listen: the results page cannot be measured.\n");
        return 2;
    }
    // The origin is known only once the service listens, and it must be in place before the search
    // below is sent.
    DeploymentSettings::instance().set(u"service_origin"_s, service.origin());
    DeploymentSettings::instance().set(u"operator_logo_host"_s, service.origin());
    Platform::setPreferences(std::make_unique<MemoryPreferencesStore>());
    Platform::setSecureStore(std::make_unique<MemorySecureStore>());

    AppQmlTypes::registerAll();
    Navigator::instance().setRouteResolver(&RouteGenerator::generatorRoute);
    auto booking = ControllerRegistry::instance().put(std::make_shared<BookingController>(), true);
    // Connected before the search starts, because a spy records only what is emitted after it was
    // made. The size check after the wait also catches a search that finished without its trips.
    QSignalSpy finished(booking.get(), &BookingController::tripSearchFinished);
    booking->findTicketsTripCTR({{"pick_location_id", "1"}, {"drop_location_id", "2"}, {"journeydate", "2030-01-01"}});
    if (!finished.wait(15000) || booking->tripList().size() != 1000) {
        std::printf("The 1,000-trip search did not arrive\n");
        return 1;
    }

    // The app's start loads the settings, the texts and the locations before
    // the home page takes a search; the texts' arrival rebuilds the results'
    // cards, so a page shown before that would be measured while they land.
    QSignalSpy textsApplied(&Strings::instance(), &Strings::changed);
    // The spy on the texts is made before this controller, so a change that comes while the
    // controller is being set up is counted as well.
    auto settings = ControllerRegistry::instance().put(std::make_shared<SettingController>());
    QSignalSpy located(settings.get(), &SettingController::locationsHandled);
    if (!waitFor([&] { return !settings->isLoading() && !located.isEmpty() && !textsApplied.isEmpty(); })) {
        std::printf("The settings, texts and locations of the start did not arrive\n");
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    auto state = std::make_shared<TripResultsPageState>(u"Cairo"_s, u"Alexandria"_s, u"2030-01-01 00:00:00.000"_s,
                                                       Json{{"pick_location_id", "1"}, {"drop_location_id", "2"}});
    // The page is pushed before the state is attached, since topEntryId must name this page's own
    // entry. The timer takes in building the state, the push and the attaching, but no window.
    Navigator::instance().push(RouteSpec{TripResultsPageState::page(), {}});
    state->attach(Navigator::instance().topEntryId());
    const double modelMs = double(timer.nsecsElapsed()) / 1e6;

    // Each walk starts on the page freshly loaded, as a passenger's first
    // scroll does: cards built afresh, glyphs not yet cached.
    double firstFrameMs = 0;
    // One engine for both windows: the app's singletons each belong to the
    // first engine that reads them, and a second engine's page would load
    // without them (no texts, no navigator).
    QQmlEngine engine;
    // Set up before the first page loads, so warnings given while loading are kept too. They are
    // read after all the walks.
    const auto warnings = ScrollProbe::collectWarnings(engine);
    // Opens a new window on the shared engine, waits for its first frame and scrolls the list. An
    // empty PageWalk comes back when no frame is drawn in 15 seconds or the list is not found. All
    // walks share one `state`, which outlives each window.
    const auto walk = [&](bool aScreenAStep) -> ScrollProbe::PageWalk {
        QQuickView view(&engine, nullptr);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(400, 800);
        // Must come before setSource, which creates the page: initial properties are applied only
        // at creation.
        view.setInitialProperties({{u"pageState"_s, QVariant::fromValue<QObject *>(state.get())}});
        QElapsedTimer shown;
        shown.start();
        view.setSource(TripResultsPageState::page());
        view.show();
        // With a threaded render loop frameSwapped is emitted on the render thread. Giving the
        // view as context has the lambda run on the GUI thread, within waitFor's event handling,
        // so the plain bool needs no lock.
        bool drawn = false;
        QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&drawn] { drawn = true; });
        if (!waitFor([&] { return drawn; }))
            return {};
        // Zero means not measured yet. Only the first walk counts, as later ones load a page the
        // engine has already compiled.
        if (firstFrameMs == 0)
            firstFrameMs = double(shown.nsecsElapsed()) / 1e6;
        // Found by its objectName in the QML, so renaming it there ends each walk here with an
        // empty result.
        auto *list = view.rootObject()->findChild<QQuickItem *>(u"tripList"_s);
        if (!list)
            return {};
        // The list's height as the step moves exactly one view's worth of cards at a time: a list
        // 700 high goes 0, 700, 1400.
        return ScrollProbe::walkPage(view, list, aScreenAStep ? list->height() : 0);
    };
    // At the pace of the fastest flick, each frame drawn before the next;
    // then a screen a step, far faster than any flick. A step's time runs
    // from the move to its frame on screen.
    const double rebuildMs = medianMs(9, [&] { state->cards()->rebuild(); });
    // The rebuild was timed before any window was opened, so its figure has no card items or
    // drawing in it.
    std::printf("Results page with %d trips:\n", state->cards()->rowCount());
    std::printf("  %-26s %8.3f ms\n", "page state and cards", modelMs);
    std::printf("  %-26s %8.3f ms\n", "cards rebuilt (median)", rebuildMs);
    QElapsedTimer scrollTimer;
    scrollTimer.start();
    const int verdict = ScrollProbe::walkInterleaved("results page", walk, "a screen a step");
    // Printed only after the walks, because the first of them fills in firstFrameMs.
    std::printf("  %-26s %8.3f ms\n", "page to first frame", firstFrameMs);
    std::printf("  %-26s %8.3f ms  (every walk, the bare lists' too)\n", "scrolled to the end",
                double(scrollTimer.nsecsElapsed()) / 1e6);
    // Looked at before the verdict, so a page that warned fails the run even when its scrolling
    // met the goals.
    if (ScrollProbe::saysPageWarned(*warnings))
        return 1;
    if (verdict != 0)
        return verdict;
    Navigator::instance().clear();
    ControllerRegistry::instance().clear();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Checked before the QApplication is made, as Qt ends the process itself when it cannot reach
    // a display, and the exit status 2 would be lost.
    if (!ScrollProbe::displayPresent())
        return 2;
    // This call and the next stand before the QApplication, because Qt takes up much of its
    // graphics setup when the application or its first window is made.
    ScrollProbe::useUnthrottledFrames();
    applyGraphicsDefaults();
    QApplication app(argc, argv);
    // Applies to the filter and card figures only; the page's card rebuild has its own fixed 9
    // runs.
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
    const bool filtersMet = filterFigures(repetitions);
    // Runs even when a filter case missed its goal, so one run prints both sets of figures.
    const int page = pageFigures();
    // The page's status goes first: with a missed filter goal, a page result of 2 still exits with
    // 2, and a page result of 0 exits with 1.
    return page != 0 ? page : filtersMet ? 0 : 1;
}
