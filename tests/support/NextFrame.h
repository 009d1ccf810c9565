#pragma once

#include <QObject>
#include <QQuickWindow>
#include <QtTest>

// Asks the window for a frame and waits until one has been drawn. The
// threaded render loop reports a swapped frame from its own thread: the
// report is queued onto this one, so nothing here is touched from the
// render thread (a QSignalSpy would be, and could be appended to while it
// is destroyed).
inline bool waitForNextFrame(QQuickWindow *window, int timeoutMs)
{
    if (!window)
        return false;
    bool drawn = false;
    QObject receiver;
    QObject::connect(window, &QQuickWindow::frameSwapped, &receiver, [&drawn] { drawn = true; },
                     Qt::QueuedConnection);
    window->update();
    return QTest::qWaitFor([&drawn] { return drawn; }, timeoutMs);
}
