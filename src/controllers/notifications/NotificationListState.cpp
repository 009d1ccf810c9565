/*
 * Loads the signed-in passenger's notifications, hands them to the page as rows and decides where
 * Back leads. open() starts a load and a mark-all-read request side by side, and a successful mark
 * starts a second load. Each load takes a number from m_load, and a reply carrying an older number
 * is dropped, so overlapping loads cannot overwrite a newer one. A load that is still the newest
 * ends in finish(), which stores the items and tells the page. Callbacks hold a QPointer, because
 * the page may have closed before a reply comes.
 */
#include "NotificationListState.h"

#include "Utils/DateHelper.h"
#include "common/ApiResponseException.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "common/RestApiStatus.h"
#include "common/UserPreferences.h"
#include "controllers/booking/HomeBadgeController.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "local_store/DBHelper.h"
#include "models/NotificationResponse.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/Navigator.h"
#include "repository/Repository.h"

#include <QEasingCurve>
#include <QPointer>
#include <algorithm>

using namespace Qt::StringLiterals;

NotificationListState::NotificationListState(QObject *parent) : QObject(parent) {}

// The rows are built anew on each read, with dates in the language current at that moment; a bound
// page reads them again only when changed() is emitted.
QVariantList NotificationListState::notificationsModel() const
{
    QVariantList rows;
    const QString language = AppGlobals::currentLanguageCode();
    for (const auto &n : m_items) {
        rows << QVariantMap{
            {u"subject"_s, n.subject.value_or(u"Notification"_s)},
            {u"message"_s, n.message.value_or(QString())},
            {u"dateText"_s, formatNotificationDateTime(n.notification_date.value_or(QString()), language)},
        };
    }
    return rows;
}

void NotificationListState::open(int entryId, bool fromNotification)
{
    AppGlobals::setOpenedFromNotification(false);
    m_entryId = entryId;
    m_fromNotification = fromNotification;
    // A notification tapped while paying opens the list above the payment's
    // pages; Back must return to them, never clear them.
    m_abovePayment = fromNotification && Navigator::instance().canPop() && paymentOpen();
    const QPointer<NotificationListState> self(this);
    // The handler outlives this call and can run when the state is gone, hence the guarded pointer
    // instead of a plain this.
    Navigator::instance().setBackHandler(entryId, [self] {
        if (self)
            self->goBack();
    });
    // The two requests may answer in either order. If the mark is answered first, it starts load
    // 2, and the reply of load 1 is then ignored; otherwise load 1 shows first and load 2 replaces
    // it.
    fetchNotifications();
    markAllNotificationsAsRead();
}

bool NotificationListState::paymentOpen()
{
    if (CheckOutController::paymentUnderWay())
        return true;
    // Any page a payment is made on, whether or not money moves yet.
    static const QStringList paymentPages = {u"CheckOutScreen"_s, u"HostedCardPage"_s, u"WalletQrPage"_s,
                                             u"PaypalRePaymentView"_s, u"PaymentSheetView"_s};
    // The names of the whole stack are searched, not just the top page, so a payment page covered
    // by another one still counts.
    const QStringList names = Navigator::instance().routeNames();
    return std::any_of(names.cbegin(), names.cend(), [](const QString &name) { return paymentPages.contains(name); });
}

// With (false, 2) Back pops to the page beneath; (false, 1) has nothing beneath and (true, 2) came
// from a notification, so both go home.
bool NotificationListState::backGoesHome(bool fromNotification, int pagesOnStack)
{
    return fromNotification || pagesOnStack <= 1;
}

void NotificationListState::goBack()
{
    auto &navigator = Navigator::instance();
    // This must be tested before backGoesHome(): m_abovePayment is set only for a list opened from
    // a notification, for which that function answers home and the payment's pages would be
    // cleared. canPop() is asked again because the stack may have changed since open().
    if (m_abovePayment && navigator.canPop()) {
        navigator.pop();
        return;
    }
    // Only pages count: canPop() says whether one lies beneath the list.
    if (backGoesHome(m_fromNotification, navigator.canPop() ? 2 : 1)) {
        navigator.replaceAllNamed(u"/find_ticket"_s);
        return;
    }
    navigator.pop();
}

// Runs for empty and failed loads too, so loading always drops back to false and shownCount rises
// even when there is nothing to show. All members are set before the signals, so a listener reads
// a consistent state.
void NotificationListState::finish(std::vector<Notifications> items, QString error)
{
    m_items = std::move(items);
    m_errorText = error.isEmpty() ? QString() : CtmStrings::keyError() + u": "_s + error;
    m_loading = false;
    ++m_shownCount;
    emit changed();
    emit loaded();
}

void NotificationListState::fetchNotifications()
{
    const quint64 load = ++m_load;
    // m_items is left alone here: during a reload the previous rows stay readable while loading is
    // true, until finish() replaces them.
    m_loading = true;
    m_errorText.clear();
    emit changed();
    const QPointer<NotificationListState> self(this);
    UserPreferences::getUserId([self, load](std::optional<QString> userId, QString error) {
        if (!self || load != self->m_load)
            return;
        // Only this failure, of reading the stored user id, reaches errorText. A failed request
        // further down is logged and shown as an empty list.
        if (!error.isEmpty())
            return self->finish({}, error);
        // An id left from an earlier session is no reason to ask: without a
        // session there is no list.
        if (!DBHelper::getToken() || !userId || userId->trimmed().isEmpty())
            return self->finish({});
        Repository::notificationListRep(*userId, self, [self, load](HttpResult result) {
            // The number is checked again because another load may have started while this request
            // was under way.
            if (!self || load != self->m_load)
                return;
            if (!result) {
                debugPrint(u"Notifications not loaded: "_s + result.errorDescription());
                return self->finish({});
            }
            self->finish(notificationsOf(*result));
        });
    });
}

// Each exception caught here ends in an empty list, so the caller still reaches finish() and the
// page stops loading.
std::vector<Notifications> NotificationListState::notificationsOf(const HttpResponse &reply)
{
    if (reply.statusCode != 200)
        return {};
    try {
        const auto json = RestApiStatus::decodeBody(reply, u"notifications"_s);
        if (!json.is_object())
            return {};
        const auto response = NotificationResponse::fromJson(json);
        if (!response.data || !response.data->notifications)
            return {};
        return *response.data->notifications;
    } catch (const ApiResponseException &e) {
        debugPrint(u"Notification list unreadable: "_s + e.message());
    } catch (const nlohmann::ordered_json::exception &e) {
        debugPrint(u"Notification list of the wrong shape: "_s + QString::fromUtf8(e.what()));
    }
    return {};
}

void NotificationListState::markAllNotificationsAsRead()
{
    const QString authorization = RestApiStatus::headerValue(RestApiStatus::headerMapWithToken(), u"Authorization"_s);
    const QString trimmed = authorization.trimmed();
    // A header built with an empty token, "Bearer ", trims to "Bearer" and counts as signed out.
    // In that case no request is sent and markAllReadFinished() is not emitted.
    if (trimmed.isEmpty() || trimmed == u"Bearer"_s)
        return;
    const QPointer<NotificationListState> self(this);
    Repository::markAllNotificationsReadRep(this, [self](HttpResult result) {
        if (!self)
            return;
        // The result is tested before its status is read, since a failed request holds no
        // response.
        const bool ok = result && result->statusCode == 200;
        if (ok) {
            self->fetchNotifications();
            // The home page's bell shows the same passenger's unread count.
            if (auto badge = ControllerRegistry::instance().find<HomeBadgeController>())
                badge->loadUnreadNotificationCount();
        }
        // On success this is emitted when the reload has been started, not when its list has
        // arrived; loaded() tells of that.
        emit self->markAllReadFinished(ok);
    });
}

// AP in the pattern switches hh to the 12-hour clock, so 14:30 is written with 02:30 and the
// locale's afternoon mark.
QString NotificationListState::formatNotificationDateTime(const QString &text, const QString &languageCode)
{
    if (text.trimmed().isEmpty())
        return {};
    const auto parsed = DateHelper::parseIso(text.trimmed());
    if (!parsed)
        return text;
    // The time as the service wrote it: a zoned value shows its UTC time,
    // a plain one its own, never the device's zone.
    return AppLocale::localeFor(languageCode)
        .toString(*parsed, u"dd MMM yyyy"_s + AppLocale::comma(languageCode) + u" hh:mm AP"_s);
}

double NotificationListState::cardOpacity(int index, int count, double progress)
{
    if (count <= 0 || index < 0 || index >= count)
        return 1.0;
    // With 4 cards, card 1 starts at 0.25; at progress 0.625 its t is 0.375 / 0.75 = 0.5, which
    // eases out to 0.875. The range check above keeps start below 1, so the divisor is never zero.
    const double start = double(index) / count;
    const double t = std::clamp((progress - start) / (1.0 - start), 0.0, 1.0);
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
}
