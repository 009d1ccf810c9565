#include "FrameScheduler.h"

#include <QQuickWindow>
#include <QTimer>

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
    *connection = QObject::connect(w, &QQuickWindow::frameSwapped, context,
                                   [connection, work = std::move(work)]() {
                                       QObject::disconnect(*connection);
                                       work();
                                   }, Qt::QueuedConnection);
    w->update();
}
