#pragma once

#include <QObject>

// Foreground/background state of the app. Follows the GUI application's
// state when there is one; tests drive it with setForeground().
class AppLifecycle : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool foreground READ isForeground NOTIFY foregroundChanged)
public:
    static AppLifecycle &instance();

    bool isForeground() const { return m_foreground; }
    void setForeground(bool foreground);

signals:
    void foregroundChanged(bool foreground);
    void resumed();
    void paused();

private:
    AppLifecycle();
    bool m_foreground = true;
};
