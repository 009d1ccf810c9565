/*
 * Keeps notifications in memory lists instead of handing them to a desktop service. show() does
 * its work in a queued call that updates the history and the shown list, then emits the signal
 * before answering. tap() later takes an entry out and passes its payload to the handler from
 * initialize().
 */
#include "LocalNotifications.h"

#include <QTimer>
#include <algorithm>

using namespace Qt::StringLiterals;

QString DesktopLocalNotifications::notInitializedError()
{
    return u"Local notifications are not initialised"_s;
}

void DesktopLocalNotifications::initialize(const QString &smallIcon, TapHandler onTap, Done done)
{
    m_smallIcon = smallIcon;
    m_onTap = std::move(onTap);
    m_initialized = true;
    if (done)
        QTimer::singleShot(0, this, [done = std::move(done)] { done({}); });
}

void DesktopLocalNotifications::show(const LocalNotification &notification, Done done)
{
    QTimer::singleShot(0, this, [this, notification, done = std::move(done)] {
        // Checked when the queued call runs, so a show() made just before initialize() in the same
        // pass still succeeds.
        if (!m_initialized) {
            if (done)
                done(notInitializedError());
            return;
        }
        if (!m_channels.contains(notification.channel.id))
            m_channels.append(notification.channel.id);
        m_history.append(notification);
        const auto same = [&](const LocalNotification &n) { return n.id == notification.id; };
        if (auto it = std::find_if(m_shown.begin(), m_shown.end(), same); it != m_shown.end())
            *it = notification;
        else
            m_shown.append(notification);
        emit notificationShown(notification.id);
        if (done)
            done({});
    });
}

bool DesktopLocalNotifications::tap(int id)
{
    const auto it = std::find_if(m_shown.cbegin(), m_shown.cend(), [id](const auto &n) { return n.id == id; });
    if (it == m_shown.cend())
        return false;
    // Copied first, because the erase invalidates the iterator.
    const QString payload = it->payload;
    // A tapped notification leaves the notification area.
    m_shown.erase(it);
    if (m_onTap)
        m_onTap(payload);
    return true;
}

void DesktopLocalNotifications::clear()
{
    // Initialisation, icon and tap handler are kept, and a show() still queued will fill the lists
    // again.
    m_history.clear();
    m_shown.clear();
    m_channels.clear();
}
