/*
 * Reports the network state from QNetworkInformation, on request through state() and as
 * stateChanged signals after start(). Both translate through fromReachability(), so they agree on
 * what counts as online.
 */
#include "Connectivity.h"

#include <QNetworkInformation>
#include <utility>

namespace {
Connectivity::State fromReachability(QNetworkInformation::Reachability r)
{
    switch (r) {
    case QNetworkInformation::Reachability::Online:
    // Site and Local count as online as well, so a local network without internet access still
    // reports Online.
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Local:
        return Connectivity::State::Online;
    case QNetworkInformation::Reachability::Disconnected:
        return Connectivity::State::Offline;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return Connectivity::State::Unknown;
}
} // namespace

void NetworkInformationConnectivity::start()
{
    // The flag is set before loading, so a failed load is not tried again and a second call cannot
    // connect the signal twice.
    if (std::exchange(m_started, true))
        return;
    m_hasBackend = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (!m_hasBackend)
        return;
    connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability r) { emit stateChanged(fromReachability(r)); });
}

Connectivity::State NetworkInformationConnectivity::state() const
{
    // instance() can be null, so it is tested before reachability() is read.
    if (!m_hasBackend || !QNetworkInformation::instance())
        return State::Unknown;
    return fromReachability(QNetworkInformation::instance()->reachability());
}
