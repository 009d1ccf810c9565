#pragma once

#include "platform/Controller.h"
#include "repository/HttpClient.h"

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <optional>

// The home page's bell: the number of unread notifications, loaded when a
// home page opens and every 45 seconds while one is shown (the wall clock,
// Platform::clock(), decides when a refresh is due), and again after the
// notification list closes. Every failure keeps the last count and shows
// nothing.
//
// A home page attaches when it opens and detaches when it goes; each new
// home page starts its own refresh and its own first load.
class HomeBadgeController : public Controller
{
    Q_OBJECT
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY unreadCountChanged)
    Q_PROPERTY(bool badgeVisible READ badgeVisible NOTIFY unreadCountChanged)
    Q_PROPERTY(bool refreshing READ isRefreshing NOTIFY refreshingChanged)
public:
    static constexpr int refreshSeconds = 45;

    explicit HomeBadgeController(QObject *parent = nullptr);

    int unreadCount() const { return m_count; }
    // "" for 0 or less, the count below 100, "99+" from 100 on.
    static QString badgeTextFor(int count);
    QString badgeText() const { return badgeTextFor(m_count); }
    bool badgeVisible() const { return m_count > 0; }
    bool isRefreshing() const { return m_attached > 0; }

    // A home page opened: load now and refresh every 45 s from now on.
    Q_INVOKABLE void attach();
    // A home page went; with none left the refresh stops and late replies
    // change nothing.
    Q_INVOKABLE void detach();

    // One load of the count: 0 without a session or a stored user id;
    // otherwise the notification list's unread count.
    Q_INVOKABLE void loadUnreadNotificationCount();
    // The bell's tap: the sign-in page in place of everything without a
    // session; otherwise the notification list, and a fresh count after it.
    Q_INVOKABLE void openNotifications();

    // The count of a notification-list reply of status 200; none when the
    // reply cannot be read (the count then stays).
    static std::optional<int> countOf(const HttpResponse &reply);

    // The check for a due refresh runs once a second; tests that move a
    // ManualClock check more often.
    void setTickIntervalMs(int ms) { m_tick.setInterval(ms); }

signals:
    void unreadCountChanged();
    void refreshingChanged();
    // A load has ended (whether or not the count changed).
    void loadFinished();

protected:
    void onClose() override;

private:
    void setCount(int count);
    void startRefresh();
    void checkDue();
    void send(const QString &userId);

    int m_count = 0;
    int m_attached = 0;
    // Counts attachments, so a reply started for a page that has gone (or
    // before the latest attach) is told apart.
    quint64 m_generation = 0;
    QTimer m_tick;
    QDateTime m_nextDue;
};
