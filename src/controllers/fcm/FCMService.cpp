#include "FCMService.h"

#include "common/AppGlobals.h"
#include "controllers/notifications/NotificationListState.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "platform/DebugLog.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"

#include <QVariantMap>
#include <exception>

using namespace Qt::StringLiterals;

namespace {
// A step's body may call into code we do not control; nothing it throws may
// escape into the event loop.
template<typename Body, typename OnError>
void guarded(Body &&body, OnError &&onError)
{
    try {
        body();
    } catch (const std::exception &e) {
        onError(QString::fromUtf8(e.what()));
    } catch (...) {
        onError(u"unknown error"_s);
    }
}
} // namespace

FCMService &FCMService::instance()
{
    static FCMService service;
    return service;
}

FCMService::FCMService(QObject *parent)
    : QObject(parent)
{
    m_openTimer.setSingleShot(true);
    m_openTimer.setInterval(openListDelayMs);
    connect(&m_openTimer, &QTimer::timeout, this, &FCMService::openNotificationList);
}

QString FCMService::smallIcon()
{
    return u"@mipmap/ic_launcher"_s;
}

NotificationChannel FCMService::channel()
{
    return {u"fcm_channel"_s, u"FCM Notifications"_s, NotificationChannel::Importance::Max,
            NotificationChannel::Priority::High};
}

void FCMService::fail(const QString &error, const Done &done)
{
    debugPrint(u"Error initializing FCM: "_s + error);
    if (done)
        done(error);
}

void FCMService::initFCM(Done done)
{
    runStep(&FCMService::askPermission, std::move(done));
}

// Each step runs when the one before has answered; the first failure ends
// the chain.
void FCMService::runStep(Step step, Done done)
{
    guarded([&] { (this->*step)(done); }, [&](const QString &error) { fail(error, done); });
}

void FCMService::askPermission(Done done)
{
    QPointer self(this);
    Platform::pushMessaging().requestPermission([self, done](PushMessaging::Permission, QString error) {
        if (!self)
            return;
        if (!error.isEmpty())
            return self->fail(error, done);
        // The answer is not read: a refusal is the passenger's choice, not a failure.
        self->runStep(&FCMService::setUpLocalNotifications, done);
    });
}

void FCMService::setUpLocalNotifications(Done done)
{
    QPointer self(this);
    const auto onTap = [self](const QString &) {
        if (self)
            self->handleMessageClick();
    };
    Platform::localNotifications().initialize(smallIcon(), onTap, [self, done](QString error) {
        if (!self)
            return;
        if (!error.isEmpty())
            return self->fail(error, done);
        self->runStep(&FCMService::readToken, done);
    });
}

void FCMService::readToken(Done done)
{
    QPointer self(this);
    // The token is not needed here, and must never reach a log.
    Platform::pushMessaging().getToken([self, done](std::optional<QString>, QString error) {
        if (!self)
            return;
        if (!error.isEmpty())
            return self->fail(error, done);
        self->runStep(&FCMService::listen, done);
    });
}

void FCMService::listen(Done done)
{
    auto &push = Platform::pushMessaging();
    QPointer self(this);
    // Foreground pushes first, then the push that started the app (handled
    // whenever it arrives), then the pushes that reopen it.
    if (m_listeningTo != &push) {
        disconnect(m_foreground);
        m_foreground = connect(&push, &PushMessaging::messageReceived, this, &FCMService::showLocalNotification);
    }
    push.getInitialMessage([self](std::optional<RemoteMessage> message, QString error) {
        if (!self)
            return;
        if (!error.isEmpty())
            return self->fail(error, {});
        if (message)
            self->handleMessageClick();
    });
    if (m_listeningTo != &push) {
        disconnect(m_opened);
        m_opened = connect(&push, &PushMessaging::messageOpenedApp, this, [this] { handleMessageClick(); });
        m_listeningTo = &push;
    }
    if (done)
        done({});
}

LocalNotification FCMService::localNotificationFor(const RemoteMessage &message)
{
    LocalNotification n;
    // The same push seen twice replaces its notification; pushes without an
    // id are all distinct.
    n.id = message.messageId.isEmpty() ? m_nextAnonymousId++ : int(qHash(message.messageId) & 0x7fffffff);
    const auto &content = message.notification;
    n.title = content && !content->title.isEmpty() ? content->title : u"Notification"_s;
    n.body = content ? content->body : QString();
    n.channel = channel();
    n.payload = u"default"_s;
    return n;
}

void FCMService::showLocalNotification(const RemoteMessage &message)
{
    guarded(
        [&] {
            Platform::localNotifications().show(localNotificationFor(message), [](QString error) {
                if (!error.isEmpty())
                    debugPrint(u"Error showing notification: "_s + error);
            });
        },
        [](const QString &error) { debugPrint(u"Error showing notification: "_s + error); });
}

void FCMService::handleMessageClick()
{
    AppGlobals::setOpenedFromNotification(true);
    // Taps in quick succession open the list once.
    if (!m_openTimer.isActive())
        m_openTimer.start();
}

void FCMService::openNotificationList()
{
    const QVariantMap arguments{{u"fromNotification"_s, true}};
    // A payment under way keeps its pages: the list opens above them, and
    // back returns to the payment.
    if (NotificationListState::paymentOpen()) {
        Navigator::instance().pushNamed(u"/notification_list"_s, arguments);
        return;
    }
    Navigator::instance().replaceAllNamed(u"/notification_list"_s, arguments);
}
