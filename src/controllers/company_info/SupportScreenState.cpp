/*
 * Holds the shared SupportController for the support screen and turns bottom bar taps into
 * navigation. onTabChanged() records the tapped index first and then acts on it, so the highlight
 * is updated before any page changes. The contact form receives the same controller, so both pages
 * see one set of busy flags.
 */
#include "SupportScreenState.h"

#include "SupportController.h"

#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"

using namespace Qt::StringLiterals;

namespace {
} // namespace

SupportScreenState::SupportScreenState(QObject *parent) : QObject(parent)
{
    // The factory is there for the case where none is registered; otherwise the existing
    // controller is shared, along with its fetched profile.
    m_controller = ControllerRegistry::instance().putIfAbsent<SupportController>(
        [] { return std::make_shared<SupportController>(); });
}

SupportScreenState::~SupportScreenState() = default;

QObject *SupportScreenState::controllerObject() const
{
    return m_controller.get();
}

void SupportScreenState::onTabChanged(int index)
{
    if (m_currentIndex != index) {
        m_currentIndex = index;
        emit currentIndexChanged();
    }
    auto &registry = ControllerRegistry::instance();
    auto &nav = Navigator::instance();
    switch (index) {
    case 0:
        // Checking first means a search that was never set up is left alone.
        if (registry.isRegistered<FindTicketController>())
            registry.find<FindTicketController>()->clearAll();
        if (registry.isRegistered<BookingController>())
            registry.find<BookingController>()->setIsSearching(false);
        if (nav.currentRoute() != u"/find_ticket"_s)
            nav.replaceNamed(u"/find_ticket"_s);
        return;
    case 1:
        nav.replaceAllNamed(u"/find_ticket"_s);
        return;
    case 2:
        if (DBHelper::getToken())
            nav.push(RouteSpec::page("profile_settings/ProfilePage.qml"));
        else
            nav.push(RouteSpec::page("authentication/LoginPage.qml", {{u"backFlag"_s, true}}));
        return;
    default:
        return;
    }
}

void SupportScreenState::openContactForm()
{
    // The form's state keeps only a weak pointer, so the shared pointer goes along with the entry.
    // The explicit QObject pointer type matches the form's `controller` property.
    Navigator::instance().push(
        {QUrl(QString::fromLatin1(contactFormPage)), {{u"controller"_s, QVariant::fromValue<QObject *>(m_controller.get())}},
         {m_controller}});
}
