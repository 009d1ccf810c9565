#include "HomeBadgeController.h"

#include "RouteGenerator.h"
#include "common/ApiResponseException.h"
#include "common/ApiURL.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/RestApiStatus.h"
#include "common/UserPreferences.h"
#include "local_store/DBHelper.h"
#include "models/NotificationResponse.h"
#include "platform/Clock.h"
#include "platform/DebugLog.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"

#include <QHttpMultiPart>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

HomeBadgeController::HomeBadgeController(QObject *parent) : Controller(parent)
{
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &HomeBadgeController::checkDue);
}

QString HomeBadgeController::badgeTextFor(int count)
{
    if (count <= 0)
        return {};
    return AppLocale::shownDigits(count < 100 ? QString::number(count) : u"99+"_s, AppGlobals::currentLanguageCode());
}

void HomeBadgeController::attach()
{
    ++m_attached;
    ++m_generation;
    if (m_attached == 1)
        emit refreshingChanged();
    loadUnreadNotificationCount();
    startRefresh();
}

void HomeBadgeController::detach()
{
    if (m_attached == 0)
        return;
    if (--m_attached > 0)
        return;
    m_tick.stop();
    ++m_generation;
    emit refreshingChanged();
}

void HomeBadgeController::onClose()
{
    m_attached = 0;
    m_tick.stop();
    ++m_generation;
}

void HomeBadgeController::startRefresh()
{
    m_nextDue = Platform::clock().now().addSecs(refreshSeconds);
    m_tick.start();
}

void HomeBadgeController::checkDue()
{
    const QDateTime now = Platform::clock().now();
    if (now < m_nextDue)
        return;
    m_nextDue = now.addSecs(refreshSeconds);
    loadUnreadNotificationCount();
}

void HomeBadgeController::setCount(int count)
{
    if (m_count == count)
        return;
    m_count = count;
    emit unreadCountChanged();
}

void HomeBadgeController::loadUnreadNotificationCount()
{
    if (m_attached == 0)
        return;
    if (!DBHelper::getToken()) {
        setCount(0);
        emit loadFinished();
        return;
    }
    const quint64 generation = m_generation;
    const QPointer<HomeBadgeController> self(this);
    UserPreferences::getUserId([self, generation](std::optional<QString> userId, QString) {
        if (!self || generation != self->m_generation)
            return;
        if (!userId || userId->trimmed().isEmpty()) {
            self->setCount(0);
            emit self->loadFinished();
            return;
        }
        self->send(*userId);
    });
}

void HomeBadgeController::send(const QString &userId)
{
    HttpClient::Request request;
    request.url = QUrl(ApiURL::withId(ApiURL::notificationListUrl(), userId) + u"?limit=50&offset=0"_s);
    request.headers = RestApiStatus::headerMapWithToken();
    const quint64 generation = m_generation;
    HttpClient::instance().send(std::move(request), this, [this, generation](HttpResult result) {
        // A page that has gone (or a newer page's load) wins over a late reply.
        if (generation != m_generation)
            return;
        if (!result) {
            debugPrint(u"Unread count not loaded: "_s + result.errorDescription());
        } else if (result->statusCode == 200) {
            if (const auto count = countOf(*result))
                setCount(*count);
        }
        emit loadFinished();
    });
}

std::optional<int> HomeBadgeController::countOf(const HttpResponse &reply)
{
    try {
        const auto json = RestApiStatus::decodeBody(reply, u"notifications"_s);
        if (!json.is_object())
            return std::nullopt;
        const NotificationResponse response = NotificationResponse::fromJson(json);
        if (!response.data || !response.data->unreadCount.is_number())
            return 0;
        const double value = response.data->unreadCount.get<double>();
        if (!std::isfinite(value))
            return std::nullopt;
        return int(std::clamp(std::trunc(value), double(std::numeric_limits<int>::min()),
                              double(std::numeric_limits<int>::max())));
    } catch (const ApiResponseException &e) {
        debugPrint(u"Unread count reply unreadable: "_s + e.message());
    } catch (const nlohmann::ordered_json::exception &e) {
        debugPrint(u"Unread count reply of the wrong shape: "_s + QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

void HomeBadgeController::openNotifications()
{
    auto &navigator = Navigator::instance();
    if (!DBHelper::getToken()) {
        navigator.replaceAllNamed(u"/login"_s);
        return;
    }
    const QPointer<HomeBadgeController> self(this);
    navigator.push(RouteGenerator::generatorRoute(u"/notification_list"_s, {}), [self](const QVariant &) {
        if (self)
            self->loadUnreadNotificationCount();
    });
}
