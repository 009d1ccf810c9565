#pragma once

#include "platform/LocalNotifications.h"
#include "platform/PushMessaging.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

// Connects the app to push messaging: pushes that arrive in the foreground
// become local notifications, and a tap on any notification (ours, or the
// system's one that started or reopened the app) opens the notification
// list on a cleared stack. Registering the push token with the booking
// service is done after sign-in, not here.
class FCMService : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(const QString &error)>;

    // The one service of the process, made on first use.
    static FCMService &instance();

    explicit FCMService(QObject *parent = nullptr);

    // Asks for the notification permission, sets up the local
    // notifications, reads the device token, then listens for pushes and
    // handles the one that started the app. Never throws: a failure is
    // logged and ends the set-up there; `done` hears it (empty on success).
    // Safe to run again: the listeners are not doubled.
    void initFCM(Done done = {});

    // How long after a tap the list opens.
    static constexpr int openListDelayMs = 500;
    static QString smallIcon();
    static NotificationChannel channel();
    // What a foreground push is shown as.
    LocalNotification localNotificationFor(const RemoteMessage &message);

private:
    using Step = void (FCMService::*)(Done);
    void runStep(Step step, Done done);
    void fail(const QString &error, const Done &done);
    void askPermission(Done done);
    void setUpLocalNotifications(Done done);
    void readToken(Done done);
    void listen(Done done);
    void showLocalNotification(const RemoteMessage &message);
    void handleMessageClick();
    void openNotificationList();

    QPointer<PushMessaging> m_listeningTo;
    QMetaObject::Connection m_foreground;
    QMetaObject::Connection m_opened;
    QTimer m_openTimer;
    int m_nextAnonymousId = 1;
};
