#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QQuickWindow;

// Runs work after the next frame has been drawn, or on the next turn of the
// event loop when no window is shown (tests without QML).
class FrameScheduler
{
public:
    static void setWindow(QQuickWindow *window);
    static void afterNextFrame(QObject *context, std::function<void()> work);
};
