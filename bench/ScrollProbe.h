#pragma once

#include <QSize>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

// Scrolls a ListView to its end in fixed steps, each step drawn before the
// next, and times every step from the move to its frame on screen. The same
// walk over a bare ListView of plain rows (same count, height, spacing and
// window) in the same run is the baseline that makes the figures readable on
// a loaded machine.
class ScrollProbe
{
public:
    struct Figures
    {
        std::vector<double> stepMs; // sorted
        // The walk's slowest steps, slowest first: where they fell (0 is
        // the first step), their time and the processor time the process
        // spent in them. A slow step with little processor time waited:
        // on the X server, or for a core.
        struct Step
        {
            std::size_t index = 0;
            double ms = 0;
            double cpuMs = 0;
        };
        std::vector<Step> slowestSteps;
        // Processor time of the whole process per step (the interface and
        // render threads, the software rasteriser's threads, and the local
        // service's thread, idle but for the logos it serves): the work a
        // step costs, which waiting on a busy machine does not add to.
        double cpuMsPerStep = 0;
        // The same window redrawn with nothing changed, at the end of the
        // walk: what drawing the screen costs without building new rows.
        double stillFrameMs = 0;
        double stillCpuMs = 0;
        double worstMs() const;
        double percentileMs(int percent) const;
        // Steps slower than `ms`, counted.
        std::size_t countOver(double ms) const;
    };

    // One walk of a page's list, with what a bare list needs to copy it.
    struct PageWalk
    {
        Figures figures;
        double stepPx = 0;
        double rowHeight = 0;
        QSize listSize;
        int rows = 0;
        double spacing = 0;
    };

    // The list must be a ListView shown in `window`.
    static Figures scrollToEnd(QQuickWindow &window, QQuickItem *list, double stepPx);
    // scrollToEnd() in steps of `stepPx`, or, when `stepPx` is 0, at the
    // pace of the list's fastest flick; with the list's rows noted.
    static PageWalk walkPage(QQuickWindow &window, QQuickItem *list, double stepPx);
    // The page walked `runs` times at the pace of its fastest flick, each
    // walk followed by a bare list's walk of the same rows (so a moment of
    // load falls on both alike), then once in big steps (`bigSteps` says how
    // big) followed by the bare list's; `walk(big)` shows the page freshly
    // and walks it. Prints every walk and the goal's verdict: no frame over
    // 16 ms in any of the page's flick walks. 0 when met; 1 when not met, or,
    // after saying so, when a walk was empty or a bare list not shown.
    static int walkInterleaved(const char *pageName, const std::function<PageWalk(bool big)> &walk,
                               const char *bigSteps, int runs = 3);

    // What the list's fastest flick moves in one frame at 60 frames a
    // second: its maximum flick velocity over 60. A flick's glide never
    // moves further between two frames.
    static double flickStepPx(QQuickItem *list);
    // The mean height of the list's rows, from its content height at the end.
    static double meanRowHeight(QQuickItem *list);
    // A bare ListView of `count` plain rows `rowHeight` tall with `spacing`
    // between them, filling a window of `size`, scrolled the same way.
    // Empty figures when the bare list could not be shown.
    static Figures scrollBareList(QSize size, int count, double rowHeight, double spacing, double stepPx);

    // False, after saying so on standard error, when there is no display
    // to draw on: nothing can be measured then. Call before the application
    // object, which would abort without one.
    static bool displayPresent();

    // Unthrottled frames: with the display's pace on, every step would
    // include the wait for the next vertical blank and read ~16.7 ms; and
    // no wait for the platform's update-request timer, which a flick's
    // frames do not wait for either. Call before the application object.
    static void useUnthrottledFrames();

    // The QML warnings `engine` reports from now on. A page that warns while
    // it is shown is not the page a passenger sees (a text or a singleton
    // missing), and its figures would not be its own.
    static std::shared_ptr<QStringList> collectWarnings(QQmlEngine &engine);
    // True, after printing them, when there are any such warnings.
    static bool saysPageWarned(const QStringList &warnings);

    // Three lines: steps, worst, 95th percentile, the steps over 16 ms
    // counted and processor time a step; a still frame's time and processor
    // time; the slowest steps.
    static void print(const char *name, const Figures &figures);
};
