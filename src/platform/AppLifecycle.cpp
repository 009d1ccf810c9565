/*
 * Turns the GUI application's state changes into foreground signals through one shared object;
 * repeated states are dropped in setForeground().
 */
#include "AppLifecycle.h"

#include <QGuiApplication>

AppLifecycle &AppLifecycle::instance()
{
    // Built on first use, and the constructor connects only once, so the QGuiApplication must
    // exist by then to be followed.
    static AppLifecycle lifecycle;
    return lifecycle;
}

AppLifecycle::AppLifecycle()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    // Inactive, hidden and suspended all count as background.
                    setForeground(state == Qt::ApplicationActive);
                });
    }
}

void AppLifecycle::setForeground(bool foreground)
{
    if (m_foreground == foreground)
        return;
    // Stored before the signals, so slots that call isForeground() see the new state.
    m_foreground = foreground;
    emit foregroundChanged(foreground);
    emit foreground ? resumed() : paused();
}
