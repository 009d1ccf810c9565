#pragma once

#include <QObject>
#include <QStringList>
#include <atomic>

class QQuickWindow;

// `--startup-report`: prints, as lines on standard output, when the first
// frame was drawn, when the home page was first drawn, and when it was
// drawn as the passenger sees it (the page stack's transition over, the
// texts, countries, locations and offers of the start's requests in use,
// its pictures come); then the
// peak memory and the shared libraries loaded by then, the service requests
// sent by then and, `afterSettledMs` later, those sent since; then quits. Each
// milestone line carries the moment its frame reached the screen (the
// monotonic clock, in milliseconds), taken on the thread that drew it, so a
// busy main thread does not move it. The start-up benchmark and the app's
// start test read these lines.
class StartupReport : public QObject
{
    Q_OBJECT
public:
    explicit StartupReport(QQuickWindow *window, QObject *parent = nullptr);

    // Peak resident memory of this process, in KiB (0 when unknown).
    static qint64 peakResidentKiB();
    // File names of the shared libraries mapped into this process, sorted.
    static QStringList loadedLibraries();
    // The monotonic clock (the one every process of the machine shares), in milliseconds.
    static double monotonicMs();
    static constexpr int afterSettledMs = 500;

private slots:
    void checkSettled();

private:
    enum Stage : int { Waiting, Wanted, Synchronised, Reported };
    void watchStack();
    void milestone(const char *name, double atMs);

    QQuickWindow *m_window;
    QObject *m_stack = nullptr;
    // Written on the main thread (Wanted) and on the thread that renders.
    std::atomic<bool> m_firstFrame{false};
    std::atomic<int> m_home{Waiting};
    std::atomic<int> m_settled{Waiting};
};
