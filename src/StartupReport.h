#pragma once

#include <QElapsedTimer>
#include <QObject>

class QQuickWindow;

// `--startup-report`: prints, as lines on standard output, when the first
// frame was drawn, when the home page was first drawn, when it was drawn
// with the page stack's transition over, and the peak memory then; then
// quits. The start-up benchmark reads these lines.
class StartupReport : public QObject
{
    Q_OBJECT
public:
    explicit StartupReport(QQuickWindow *window, QObject *parent = nullptr);

    // Peak resident memory of this process, in KiB (0 when unknown).
    static qint64 peakResidentKiB();

private slots:
    void onStackBusyChanged();

private:
    void awaitSettledStack();

    QQuickWindow *m_window;
    bool m_firstFrame = false;
    bool m_homeAwaitingFrame = false;
    bool m_settledAwaitingFrame = false;
};
