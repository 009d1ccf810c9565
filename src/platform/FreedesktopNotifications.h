#pragma once

#include "LocalNotifications.h"

#include <QDBusConnection>
#include <QHash>
#include <QString>

// Local notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus): each one is shown by
// the desktop, and a click on it (its default action) runs the tap handler.
// Used where such a service runs; DesktopLocalNotifications otherwise.
class FreedesktopNotifications : public LocalNotifications
{
    Q_OBJECT
public:
    static constexpr auto serviceName = "org.freedesktop.Notifications";
    static constexpr auto objectPath = "/org/freedesktop/Notifications";
    static constexpr auto interfaceName = "org.freedesktop.Notifications";

    explicit FreedesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    // Whether a notification service answers on that bus.
    static bool isServiceRunning(const QDBusConnection &bus = QDBusConnection::sessionBus());

    void initialize(const QString &smallIcon, TapHandler onTap, Done done) override;
    // Our id is kept apart from the desktop's: showing one with the id of a
    // notification still shown replaces it there.
    void show(const LocalNotification &notification, Done done = {}) override;

    // The desktop's urgency level (0 low, 1 normal, 2 critical) for a channel.
    static uchar urgencyFor(const NotificationChannel &channel);
    // The icon the desktop shows: the app's own for the platform's
    // resource-style names ("@mipmap/...").
    static QString desktopIcon(const QString &smallIcon);
    static QString appName();

    static QString notInitializedError();

private slots:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    struct Shown
    {
        int id = 0;
        QString payload;
    };

    QDBusConnection m_bus;
    bool m_initialized = false;
    bool m_connected = false;
    QString m_icon;
    TapHandler m_onTap;
    // The desktop's id of each of our notifications now shown, and back.
    QHash<int, uint> m_serverIdOf;
    QHash<uint, Shown> m_shown;
};
