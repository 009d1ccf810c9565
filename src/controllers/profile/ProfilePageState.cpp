/*
 * Backs the profile page: it turns the shared profile record into display texts, runs the bottom
 * bar's tabs and opens the edit screen. The constructor takes the profile and booking controllers
 * from the registry, forwards profile signals as profileChanged and asks for a profile that has
 * not arrived. The getters keep no copies; they read the controller's current record at each call.
 * A tab tap goes through onTabChanged, which moves the highlight at once and leaves the navigation
 * to actOnTab after the next frame. openEdit hands the current texts to the edit screen and
 * refetches when that screen returns a result.
 */
#include "ProfilePageState.h"

#include "ProfileController.h"

#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "platform/ControllerRegistry.h"
#include "platform/FrameScheduler.h"
#include "platform/Navigator.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
QString profileTextOf(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

} // namespace

ProfilePageState::ProfilePageState(QObject *parent) : QObject(parent)
{
    auto &registry = ControllerRegistry::instance();
    // The lambda builds a controller only when none is registered, so the page shares the app's
    // one. Holding it as a shared_ptr keeps it alive for as long as the page reads from it.
    m_profile = registry.putIfAbsent<ProfileController>([] { return std::make_shared<ProfileController>(); });
    m_booking = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
    for (auto signal : {&ProfileController::profileInfoChanged, &ProfileController::isLoadedChanged,
                        &ProfileController::loadFailedChanged})
        connect(m_profile.get(), signal, this, &ProfilePageState::profileChanged);
    // A profile that never arrived is asked for again when the page opens.
    m_profile->ensureLoaded();
}

ProfilePageState::~ProfilePageState() = default;

QObject *ProfilePageState::controllerObject() const
{
    return m_profile.get();
}

bool ProfilePageState::isLoaded() const
{
    return m_profile->isLoaded();
}

bool ProfilePageState::loadFailed() const
{
    // An earlier failure is hidden while a new fetch runs, so a retry shows as loading and not as
    // failed.
    return !m_profile->isLoaded() && m_profile->loadFailed() && !m_profile->isLoading();
}

QString ProfilePageState::fullName() const
{
    const auto &p = m_profile->profileInfo();
    return profileTextOf(p.first_name) + u' ' + profileTextOf(p.last_name);
}

QString ProfilePageState::email() const
{
    return profileTextOf(m_profile->profileInfo().login_email);
}

QString ProfilePageState::loadFailedText()
{
    return AppGlobals::currentLanguageCode() == u"ar"_s ? u"تعذر تحميل الملف الشخصي."_s
                                                        : u"The profile could not be loaded."_s;
}

QString ProfilePageState::retryText()
{
    return AppGlobals::currentLanguageCode() == u"ar"_s ? u"حاول مرة أخرى"_s : u"Try again"_s;
}

QString ProfilePageState::rowText(const std::optional<QString> &value)
{
    return value && !value->isEmpty() ? *value : u"N/A"_s;
}

QUrl ProfilePageState::photoFor(const std::optional<QString> &image)
{
    if (image && !image->isEmpty())
        return QUrl(*image);
    return QUrl(QString::fromLatin1(placeholderPhoto));
}

QString ProfilePageState::phoneRow() const
{
    return AppLocale::shownDigits(rowText(m_profile->profileInfo().login_mobile), AppGlobals::currentLanguageCode());
}
QString ProfilePageState::emailRow() const { return rowText(m_profile->profileInfo().login_email); }
QString ProfilePageState::addressRow() const { return rowText(m_profile->profileInfo().address); }
QString ProfilePageState::cityRow() const { return rowText(m_profile->profileInfo().city); }
QUrl ProfilePageState::photo() const { return photoFor(m_profile->profileInfo().image); }

void ProfilePageState::onTabChanged(int index)
{
    // Only the signal depends on a change of index: a second tap on the highlighted tab still runs
    // its action below.
    if (m_currentIndex != index) {
        m_currentIndex = index;
        emit currentIndexChanged();
    }
    if (index == 2)
        return;
    QPointer self(this);
    FrameScheduler::afterNextFrame(this, [self] {
        // Acts on the tab highlighted when the frame has passed, not on the one tapped: tab 1
        // followed by tab 2 before that ends in no navigation.
        if (self)
            self->actOnTab(self->m_currentIndex);
    });
}

void ProfilePageState::actOnTab(int index)
{
    auto &registry = ControllerRegistry::instance();
    auto &nav = Navigator::instance();
    switch (index) {
    case 0:
        // With no search form registered there is nothing to clear, and find is not asked for a
        // missing controller.
        if (registry.isRegistered<FindTicketController>())
            registry.find<FindTicketController>()->clearAll();
        m_booking->setIsSearching(false);
        if (nav.currentRoute() != u"/find_ticket"_s)
            nav.replaceNamed(u"/find_ticket"_s);
        return;
    case 1:
        nav.push(RouteSpec::page("booking_process/BookingHistoryPage.qml"));
        return;
    case 3:
        nav.push(RouteSpec::page("company_info/SupportScreen.qml"));
        return;
    default:
        return;
    }
}

int ProfilePageState::openEdit()
{
    const auto &p = m_profile->profileInfo();
    const QVariantMap properties{
        {u"controller"_s, QVariant::fromValue<QObject *>(m_profile.get())},
        {u"firstName"_s, profileTextOf(p.first_name)},
        {u"lastName"_s, profileTextOf(p.last_name)},
        {u"email"_s, profileTextOf(p.login_email)},
        {u"mobile"_s, profileTextOf(p.login_mobile)},
        {u"address"_s, profileTextOf(p.address)},
        {u"city"_s, profileTextOf(p.city)},
        {u"zipCode"_s, profileTextOf(p.zip_code)},
    };
    // A weak pointer, so that the callback waiting on the edit screen does not itself keep the
    // controller alive.
    std::weak_ptr<ProfileController> profile = m_profile;
    return Navigator::instance().push({QUrl(QString::fromLatin1(editScreen)), properties, {m_profile}},
                                      [profile](const QVariant &result) {
                                          // Back gives no result: nothing was saved.
                                          if (!result.isValid())
                                              return;
                                          // Fetches outright, because ensureLoaded would do
                                          // nothing while the old profile still counts as loaded.
                                          if (auto p = profile.lock())
                                              p->profileInfoCTR();
                                      });
}

void ProfilePageState::retry()
{
    m_profile->ensureLoaded();
}
