#pragma once

#include <QSize>
#include <QStringList>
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
        double shareOver(double ms) const; // 0..1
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
    // Prints a page's walk at the flick's pace and its walk in big steps
    // (`bigSteps` says how big), each beside a bare list of the same rows
    // walked the same way. False, after saying so, when a walk is empty or
    // a bare list could not be shown.
    static bool compareWithBareLists(const char *pageName, const PageWalk &flicked, const PageWalk &big,
                                     const char *bigSteps);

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

    // Two lines: steps, worst, 95th percentile, share over 16 ms and
    // processor time a step; a still frame's time and processor time.
    static void print(const char *name, const Figures &figures);
};
