#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// A channel groups notifications; it is created the first time one is shown on it.
struct NotificationChannel
{
    enum class Importance { Min, Low, Default, High, Max };
    enum class Priority { Min, Low, Default, High, Max };

    QString id;
    QString name;
    Importance importance = Importance::Default;
    Priority priority = Priority::Default;
};

struct LocalNotification
{
    int id = 0;
    QString title;
    QString body;
    NotificationChannel channel;
    QString payload;
};

// Notifications the app posts itself. Requests answer once through their
// callback, on the UI thread and never before the call returns; an empty
// error means success. A tap runs the handler given at initialisation, with
// the tapped notification's payload.
class LocalNotifications : public QObject
{
    Q_OBJECT
public:
    using TapHandler = std::function<void(const QString &payload)>;
    using Done = std::function<void(QString error)>;

    using QObject::QObject;

    // Initialising again replaces the icon and the tap handler.
    virtual void initialize(const QString &smallIcon, TapHandler onTap, Done done) = 0;
    // A notification with the id of one still shown replaces it.
    virtual void show(const LocalNotification &notification, Done done = {}) = 0;
};

// The desktop has no notification area the app can rely on: shown
// notifications are kept in a list, and a tap is reported by calling tap().
class DesktopLocalNotifications : public LocalNotifications
{
    Q_OBJECT
public:
    using LocalNotifications::LocalNotifications;

    void initialize(const QString &smallIcon, TapHandler onTap, Done done) override;
    void show(const LocalNotification &notification, Done done = {}) override;

    // The passenger taps a shown notification; false when none has that id.
    bool tap(int id);

    bool isInitialized() const { return m_initialized; }
    QString smallIcon() const { return m_smallIcon; }
    // Every notification shown, in order, including those later replaced.
    const QList<LocalNotification> &history() const { return m_history; }
    // The notifications now shown, one per id.
    const QList<LocalNotification> &shown() const { return m_shown; }
    QStringList channelIds() const { return m_channels; }
    void clear();

    static QString notInitializedError();

signals:
    void notificationShown(int id);

private:
    bool m_initialized = false;
    QString m_smallIcon;
    TapHandler m_onTap;
    QList<LocalNotification> m_history;
    QList<LocalNotification> m_shown;
    QStringList m_channels;
};
