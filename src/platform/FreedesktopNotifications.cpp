/*
 * Posts notifications to the desktop over D-Bus and turns its signals back into taps. initialize()
 * subscribes to two signals and must succeed before show() sends anything. show() sends
 * asynchronously, and the reply carries the desktop's own id, which is stored in m_serverIdOf and
 * m_shown as a pair. The signal slots look that id up to find the payload or to forget the
 * notification, so both tables must change together.
 */
#include "FreedesktopNotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {
constexpr auto defaultAction = "default";
} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QObject *parent)
    : LocalNotifications(parent), m_bus(std::move(bus))
{
}

bool FreedesktopNotifications::isServiceRunning(const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    // This asks who owns the name now, so a service the bus could start on demand but has not yet
    // started counts as not running. A failed call gives an invalid reply and also reads as false.
    const auto reply = bus.interface()->isServiceRegistered(QString::fromLatin1(serviceName));
    return reply.isValid() && reply.value();
}

QString FreedesktopNotifications::notInitializedError()
{
    return u"Local notifications are not initialised"_s;
}

QString FreedesktopNotifications::appName()
{
    return u"Bus Booking"_s;
}

QString FreedesktopNotifications::desktopIcon(const QString &smallIcon)
{
    if (smallIcon.isEmpty() || smallIcon.startsWith(u'@'))
        return u"bus-booking"_s;
    return smallIcon;
}

uchar FreedesktopNotifications::urgencyFor(const NotificationChannel &channel)
{
    using I = NotificationChannel::Importance;
    switch (channel.importance) {
    case I::Min:
    case I::Low:
        return 0;
    case I::Default:
    case I::High:
        return 1;
    case I::Max:
        return 2;
    }
    return 1;
}

void FreedesktopNotifications::initialize(const QString &smallIcon, TapHandler onTap, Done done)
{
    m_icon = desktopIcon(smallIcon);
    m_onTap = std::move(onTap);
    QString error;
    // Once both subscriptions have succeeded, a repeated call only swaps the icon and the handler.
    if (!m_connected) {
        const QString service = QString::fromLatin1(serviceName);
        const QString path = QString::fromLatin1(objectPath);
        const QString iface = QString::fromLatin1(interfaceName);
        m_connected = m_bus.isConnected()
            && m_bus.connect(service, path, iface, u"ActionInvoked"_s, this, SLOT(onActionInvoked(uint, QString)))
            && m_bus.connect(service, path, iface, u"NotificationClosed"_s, this,
                             SLOT(onNotificationClosed(uint, uint)));
        if (!m_connected)
            error = u"The desktop's notification service cannot be reached: "_s
                + (m_bus.lastError().isValid() ? m_bus.lastError().message() : u"no session bus"_s);
    }
    m_initialized = m_connected;
    // Going through the event loop keeps the callback from running before this call returns. With
    // this object as context, it is dropped if the object is destroyed first.
    if (done)
        QTimer::singleShot(0, this, [done = std::move(done), error] { done(error); });
}

void FreedesktopNotifications::show(const LocalNotification &notification, Done done)
{
    const auto finish = [this](Done done, QString error) {
        if (done)
            QTimer::singleShot(0, this, [done = std::move(done), error] { done(error); });
    };
    if (!m_initialized)
        return finish(std::move(done), notInitializedError());

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                                       QString::fromLatin1(interfaceName), u"Notify"_s);
    // The uchar travels as a D-Bus byte, the type the notification specification gives the urgency
    // hint.
    const QVariantMap hints{
        {u"urgency"_s, QVariant::fromValue(urgencyFor(notification.channel))},
        {u"category"_s, notification.channel.id},
        {u"desktop-entry"_s, u"bus-booking"_s},
    };
    // The desktop names its default action after the click on the notification itself.
    const QStringList actions{QString::fromLatin1(defaultAction), notification.channel.name};
    // Order and types form the Notify signature. The second argument is the id to replace, 0 for a
    // new notification; the last is the timeout, a 32-bit integer where -1 leaves the choice to
    // the desktop.
    call << appName() << m_serverIdOf.value(notification.id, 0u) << m_icon << notification.title << notification.body
         << actions << hints << qint32(-1);

    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const Shown shown{notification.id, notification.payload};
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, shown, done = std::move(done)](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    if (done)
                        done(u"The desktop refused the notification: "_s + reply.error().message());
                    return;
                }
                const uint serverId = reply.value();
                // If id 7 was shown as 41 and the desktop answers 52, the entry for 41 goes, so a
                // late close signal for 41 cannot erase the mapping of 7 to 52. If it answers 41
                // again, the insert below overwrites the payload.
                if (const auto old = m_serverIdOf.value(shown.id, 0u); old != 0u && old != serverId)
                    m_shown.remove(old);
                m_serverIdOf.insert(shown.id, serverId);
                m_shown.insert(serverId, shown);
                if (done)
                    done({});
            });
}

void FreedesktopNotifications::onActionInvoked(uint serverId, const QString &actionKey)
{
    const auto it = m_shown.constFind(serverId);
    if (it == m_shown.cend() || actionKey != QLatin1StringView(defaultAction))
        return;
    // The handler gets a copy, since it may change m_shown. The entry itself stays until the
    // desktop reports the close.
    const QString payload = it->payload;
    if (m_onTap)
        m_onTap(payload);
}

void FreedesktopNotifications::onNotificationClosed(uint serverId, uint)
{
    const auto it = m_shown.constFind(serverId);
    if (it == m_shown.cend())
        return;
    // The id is read through the iterator, so this must precede the erase. The next show() with
    // that id then sends 0 and starts a new notification.
    m_serverIdOf.remove(it->id);
    m_shown.erase(it);
}
