#include "FrameScheduler.h"

#include <QQuickWindow>
#include <QTimer>
#include <utility>

namespace {
QPointer<QQuickWindow> &window()
{
    static QPointer<QQuickWindow> w;
    return w;
}
} // namespace

void FrameScheduler::setWindow(QQuickWindow *w)
{
    window() = w;
}

void FrameScheduler::afterNextFrame(QObject *context, std::function<void()> work)
{
    QQuickWindow *w = window();
    if (!w || !w->isVisible()) {
        QTimer::singleShot(0, context, std::move(work));
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    // Frames swapped while the first call waited in the queue are queued
    // too, and disconnecting does not take them back: the work runs once.
    auto done = std::make_shared<bool>(false);
    *connection = QObject::connect(w, &QQuickWindow::frameSwapped, context,
                                   [connection, done, work = std::move(work)]() {
                                       QObject::disconnect(*connection);
                                       if (std::exchange(*done, true))
                                           return;
                                       work();
                                   }, Qt::QueuedConnection);
    w->update();
}
