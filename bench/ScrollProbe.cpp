/*
 * Times how long each step of scrolling a ListView takes to reach the screen, and compares a
 * page's list with a bare one. walkInterleaved() gets a page's walk from its callback, hands the
 * size, row count, mean row height, spacing and step it carries to scrollBareList(), and prints
 * both. The measuring itself is done in scrollToEnd(), which moves the list, asks for a frame and
 * waits until a counter driven by frameSwapped has risen. An empty stepMs is how a walk that
 * yielded nothing is recognised.
 */
#include "ScrollProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
// Sums the processor time of all the process's threads, so two threads busy for 10 ms add 20 ms.
// Only the difference between two readings is meaningful.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Polls the condition while running pending events, and does not sleep between passes. The last
// call counts a condition that came true just as the time ran out.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Sleeps in the event loop until the window has swapped more than `before`
// frames. Polling instead would keep one of the run's two cores busy and
// leave the render thread and the software rasteriser only the other.
bool waitForFrame(QQuickWindow &window, const int &frames, int before, int ms)
{
    // The swap may already have been counted; the loop below would then sleep until another one or
    // the time-out.
    if (frames > before)
        return true;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The caller's counter is connected earlier, and slots run in the order of connection, so the
    // count is already raised when this compares it. With the loop as context, the connection ends
    // when the function returns.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (frames > before)
            loop.quit();
    });
    timeout.start(ms);
    loop.exec();
    return frames > before;
}
} // namespace

double ScrollProbe::Figures::worstMs() const
{
    return stepMs.empty() ? 0.0 : stepMs.back();
}

double ScrollProbe::Figures::percentileMs(int percent) const
{
    if (stepMs.empty())
        return 0.0;
    // With 200 steps, percent 95 reads index 190, which leaves nine steps after it. With percent
    // 100 the index would equal the size, so it is held to the last element.
    return stepMs[std::min(stepMs.size() - 1, stepMs.size() * std::size_t(percent) / 100)];
}

std::size_t ScrollProbe::Figures::countOver(double ms) const
{
    return std::size_t(std::count_if(stepMs.begin(), stepMs.end(), [ms](double step) { return step > ms; }));
}

bool ScrollProbe::displayPresent()
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    std::fprintf(stderr, "No display: nothing can be measured. Run under xvfb-run.\n");
    return false;
}

void ScrollProbe::useUnthrottledFrames()
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    // A frame asked for with update() waits for the platform plug-in's
    // update-request timer first (5 ms on X11). Most of a passenger's
    // scroll is a flick's glide, whose frames the render loop's animation
    // driver paces, and those do not wait for it: 15 ms of work a frame
    // keeps a 16 ms pace with the timer at 5 ms or at 0. The probe asks for
    // its steps with update(), so without the timer a step is the frame's
    // own work: the move, the rows it builds, the polish, the sync and the
    // drawing.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
}

ScrollProbe::Figures ScrollProbe::scrollToEnd(QQuickWindow &window, QQuickItem *list, double stepPx)
{
    Figures figures;
    int frames = 0;
    // With the window as context, a swap signalled by a render thread is delivered through this
    // thread's event loop, so the counter needs no lock.
    const auto counter = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; });
    // Settle first: the first frames after showing build the visible rows,
    // and the list goes on building the rows it keeps ready below them
    // between frames (three cards of the history, for 7 to 40 ms). A
    // passenger's first flick comes later than that; a walk started at once
    // did that building in its first step.
    const int settled = frames;
    window.update();
    waitForFrame(window, frames, settled, 5000);
    const QQmlEngine *engine = qmlEngine(list);
    QQmlIncubationController *incubation = engine ? engine->incubationController() : nullptr;
    // Rows built asynchronously count as incubating objects. Without an engine or controller there
    // is nothing to ask, and the wait is skipped.
    if (incubation && incubation->incubatingObjectCount() > 0) {
        waitFor([incubation] { return incubation->incubatingObjectCount() == 0; }, 5000);
        // The rows just built ask for a frame of their own: the first step
        // would otherwise wait for it to be drawn.
        const int built = frames;
        window.update();
        waitForFrame(window, frames, built, 5000);
    }

    QElapsedTimer step;
    const double cpuBefore = processCpuMs();
    std::vector<double> stepCpuMs;
    // The step has to be above zero, or contentY would never reach the end. A list already at its
    // end takes no step and leaves stepMs empty.
    while (!list->property("atYEnd").toBool()) {
        step.start();
        const double stepCpuBefore = processCpuMs();
        const double y = list->property("contentY").toDouble() + stepPx;
        list->setProperty("contentY", y);
        const int before = frames;
        window.update();
        // A frame that did not come within 5 s is not recorded; the steps before it are kept.
        if (!waitForFrame(window, frames, before, 5000))
            break;
        figures.stepMs.push_back(double(step.nsecsElapsed()) / 1e6);
        stepCpuMs.push_back(processCpuMs() - stepCpuBefore);
    }
    if (!figures.stepMs.empty())
        figures.cpuMsPerStep = (processCpuMs() - cpuBefore) / double(figures.stepMs.size());

    constexpr int stillFrames = 100;
    const double stillCpuBefore = processCpuMs();
    QElapsedTimer still;
    still.start();
    int drawn = 0;
    for (; drawn < stillFrames; ++drawn) {
        const int before = frames;
        window.update();
        if (!waitForFrame(window, frames, before, 5000))
            break;
    }
    if (drawn > 0) {
        figures.stillFrameMs = double(still.nsecsElapsed()) / 1e6 / drawn;
        figures.stillCpuMs = (processCpuMs() - stillCpuBefore) / drawn;
    }
    // The counter's lambda refers to a local of this function, and the window outlives the call.
    QObject::disconnect(counter);
    // Sorting indices instead of times keeps each step's place in the walk, and finds its
    // processor time too: times of 4, 20 and 9 ms give the order 1, 2, 0. This has to come before
    // stepMs itself is sorted.
    std::vector<std::size_t> order(figures.stepMs.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const std::size_t slowest = std::min<std::size_t>(order.size(), 5);
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(slowest), order.end(),
                      [&](std::size_t a, std::size_t b) { return figures.stepMs[a] > figures.stepMs[b]; });
    order.resize(slowest);
    for (const std::size_t i : order)
        figures.slowestSteps.push_back({i, figures.stepMs[i], stepCpuMs[i]});
    // worstMs() and percentileMs() need ascending order. From here on an index into stepMs no
    // longer names a step.
    std::sort(figures.stepMs.begin(), figures.stepMs.end());
    return figures;
}

double ScrollProbe::flickStepPx(QQuickItem *list)
{
    return list->property("maximumFlickVelocity").toDouble() / 60.0;
}

// Takes header, footer and gaps off the content height and divides the rest. Ten rows in 1090 px
// with a 100 px header, no footer and 10 px spacing give (1090 - 100 - 90) / 10 = 90 px.
double ScrollProbe::meanRowHeight(QQuickItem *list)
{
    const int count = list->property("count").toInt();
    if (count <= 0)
        return 0;
    double rows = list->property("contentHeight").toDouble();
    for (const char *part : {"headerItem", "footerItem"}) {
        if (auto *item = list->property(part).value<QQuickItem *>())
            rows -= item->height();
    }
    rows -= list->property("spacing").toDouble() * (count - 1);
    return rows / count;
}

ScrollProbe::Figures ScrollProbe::scrollBareList(QSize size, int count, double rowHeight, double spacing,
                                                 double stepPx)
{
    // Locals are destroyed in reverse, so the list goes before its component, engine and window.
    QQuickWindow window;
    window.resize(size);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(import QtQuick
ListView {
    id: list
    property real rowHeight
    clip: true
    delegate: Rectangle {
        required property int index
        width: list.width
        height: list.rowHeight
        color: index % 2 ? "#F5F5F5" : "white"
        Text { x: 12; anchors.verticalCenter: parent.verticalCenter; text: "Row " + parent.index }
    }
})",
                      QUrl(u"bare-list.qml"_s));
    // Initial properties are set before creation completes, so the first rows are already built
    // with the right height and number.
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{u"model"_s, count}, {u"rowHeight"_s, rowHeight}, {u"spacing"_s, spacing}}));
    auto *list = qobject_cast<QQuickItem *>(root.get());
    if (!list) {
        std::fprintf(stderr, "The bare list did not load: %s\n", qPrintable(component.errorString()));
        return {};
    }
    list->setParentItem(window.contentItem());
    list->setSize(size);
    window.show();
    bool drawn = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&drawn] { drawn = true; });
    if (!waitFor([&] { return drawn; }, 15000))
        return {};
    Figures figures = scrollToEnd(window, list, stepPx);
    // Takes the list out of the window's scene before its owner, root, deletes it.
    list->setParentItem(nullptr);
    return figures;
}

std::shared_ptr<QStringList> ScrollProbe::collectWarnings(QQmlEngine &engine)
{
    // Shared by the caller and the lambda, so the list stays valid whichever goes first, and it
    // keeps growing after this returns.
    auto warnings = std::make_shared<QStringList>();
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [warnings](const QList<QQmlError> &list) {
        for (const QQmlError &error : list)
            warnings->append(error.toString());
    });
    return warnings;
}

bool ScrollProbe::saysPageWarned(const QStringList &warnings)
{
    if (warnings.isEmpty())
        return false;
    std::printf("The page warned while it was shown; its figures would not be its own:\n  %s\n",
                qPrintable(warnings.join(u"\n  "_s)));
    return true;
}

void ScrollProbe::print(const char *name, const Figures &figures)
{
    std::printf("  %-34s %5zu steps: worst %7.2f ms, 95th percentile %6.2f ms, %zu over 16 ms, processor %5.2f ms a step\n",
                name, figures.stepMs.size(), figures.worstMs(), figures.percentileMs(95), figures.countOver(16.0),
                figures.cpuMsPerStep);
    std::printf("  %-34s       still frame %6.2f ms, processor %5.2f ms a frame\n", "", figures.stillFrameMs,
                figures.stillCpuMs);
    std::printf("  %-34s       slowest steps (step: ms, processor ms):", "");
    // An entry 12: 18.3, 9.1 means that the thirteenth step took 18.3 ms and 9.1 ms of processor
    // time.
    for (const auto &step : figures.slowestSteps)
        std::printf(" %zu: %.1f, %.1f;", step.index, step.ms, step.cpuMs);
    std::printf("\n");
}

ScrollProbe::PageWalk ScrollProbe::walkPage(QQuickWindow &window, QQuickItem *list, double stepPx)
{
    PageWalk walk;
    walk.stepPx = stepPx > 0 ? stepPx : flickStepPx(list);
    walk.figures = scrollToEnd(window, list, walk.stepPx);
    // Measured after the walk, because a ListView estimates its content height from the rows it
    // has built so far.
    walk.rowHeight = meanRowHeight(list);
    walk.listSize = list->size().toSize();
    walk.rows = list->property("count").toInt();
    walk.spacing = list->property("spacing").toDouble();
    return walk;
}

int ScrollProbe::walkInterleaved(const char *pageName, const std::function<PageWalk(bool big)> &walk,
                                 const char *bigSteps, int runs)
{
    const auto bareLike = [](const PageWalk &pageWalk) {
        return scrollBareList(pageWalk.listSize, pageWalk.rows, pageWalk.rowHeight, pageWalk.spacing, pageWalk.stepPx);
    };
    // The page's walk, then the bare list's: false after saying so when either is empty.
    const auto pair = [&](bool big, PageWalk &page, Figures &bare) {
        page = walk(big);
        if (page.figures.stepMs.empty()) {
            std::printf("The page could not be shown and scrolled\n");
            return false;
        }
        bare = bareLike(page);
        if (bare.stepMs.empty()) {
            std::printf("The bare list could not be scrolled\n");
            return false;
        }
        return true;
    };
    // The pair lambda has already refused empty walks, so the divisors are real step times and not
    // the 0.0 of empty figures.
    const auto printPair = [pageName](const Figures &page, const Figures &bare) {
        print(pageName, page);
        print("bare ListView, plain rows", bare);
        std::printf("  worst step %.1fx, 95th percentile %.1fx the bare list\n", page.worstMs() / bare.worstMs(),
                    page.percentileMs(95) / bare.percentileMs(95));
    };

    // One count for each walk at flick pace. The big-step walk is left out, so its slow steps
    // cannot change the verdict.
    std::vector<std::size_t> over;
    for (int run = 1; run <= runs; ++run) {
        PageWalk page;
        Figures bare;
        if (!pair(false, page, bare))
            return 1;
        std::printf("Walk %d of %d at the fastest flick, %.0f px a frame (mean row %.1f px), then the bare list:\n",
                    run, runs, page.stepPx, page.rowHeight);
        printPair(page.figures, bare);
        over.push_back(page.figures.countOver(16.0));
    }
    PageWalk page;
    Figures bare;
    if (!pair(true, page, bare))
        return 1;
    std::printf("Scrolling %s, %.0f px (no flick moves so far in one frame; no goal), then the bare list:\n", bigSteps,
                page.stepPx);
    printPair(page.figures, bare);

    // Counts of 0, 2 and 1 print as 3 over (0, 2, 1), NOT met, and return 1.
    std::size_t total = 0;
    QStringList perWalk;
    for (const std::size_t n : over) {
        total += n;
        perWalk << QString::number(n);
    }
    std::printf("goal: no frame over 16 ms at the flick's pace in %d walks: %zu over (%s): %s\n", runs, total,
                qPrintable(perWalk.join(u", "_s)), total == 0 ? "met" : "NOT met");
    return total == 0 ? 0 : 1;
}
