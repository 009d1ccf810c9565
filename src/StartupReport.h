#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

class QQuickWindow;

// `--startup-report`: prints, as lines on standard output, when the first
// frame was drawn, when the home page was first drawn, when it was drawn
// with the page stack's transition over, the peak memory then and the
// shared libraries loaded by then; then quits. The start-up benchmark and
// the app's start test read these lines.
class StartupReport : public QObject
{
    Q_OBJECT
public:
    explicit StartupReport(QQuickWindow *window, QObject *parent = nullptr);

    // Peak resident memory of this process, in KiB (0 when unknown).
    static qint64 peakResidentKiB();
    // File names of the shared libraries mapped into this process, sorted.
    static QStringList loadedLibraries();

private slots:
    void onStackBusyChanged();

private:
    void awaitSettledStack();

    QQuickWindow *m_window;
    bool m_firstFrame = false;
    bool m_homeAwaitingFrame = false;
    bool m_settledAwaitingFrame = false;
};
