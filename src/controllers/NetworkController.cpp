/*
 * Turns connectivity events into an offline banner, from onInit, which subscribes, until onClose.
 */
#include "NetworkController.h"

#include "common/CtmStrings.h"
#include "platform/MessageHost.h"
#include "platform/Platform.h"

using namespace Qt::StringLiterals;

void NetworkController::onInit()
{
    m_subscription = connect(&Platform::connectivity(), &Connectivity::stateChanged, this,
                             &NetworkController::updateConnectionStatus);
}

void NetworkController::onClose()
{
    disconnect(m_subscription);
}

void NetworkController::updateConnectionStatus(Connectivity::State state)
{
    // Leaves a banner that is already up in place.
    if (state == Connectivity::State::Unknown)
        return;
    MessageHost &host = MessageHost::instance();
    // Closed before the online test, so that coming back online removes the banner and a repeated
    // offline event replaces it.
    host.closeSnackBar();
    if (state == Connectivity::State::Online)
        return;

    MessageHost::SnackBar banner;
    banner.kind = MessageHost::SnackBar::Kind::Alert;
    banner.title = CtmStrings::keyNoInternet();
    banner.message = CtmStrings::keyCheckInternet();
    banner.icon = u"wifi_off"_s;
    banner.textColor = QColor(0xFFFFFFFF);
    banner.background = QColor(0xFFEF5350);
    banner.atTop = false;
    banner.margin = 10;
    // 86,400,000 ms is 24 hours, which still fits a 32-bit int.
    banner.durationMs = 86400 * 1000;
    banner.dismissible = false;
    host.showSnackBar(banner);
}
