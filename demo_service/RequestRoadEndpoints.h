#pragma once

#include "EndpointTable.h"

#include <QList>

// The built-in answers of the endpoints the app's repository calls beyond the
// start-up loads: trips, offers, stands, seat plan, booking and payment,
// account, tickets, operator pages, notifications, plus the public-IP echo
// and the card processor's payment intents outside the API base. Each answers
// with the service's envelope and a small, plausible record; token-only
// endpoints refuse a request without a session token (401).
class RequestRoadEndpoints
{
public:
    static const QList<Endpoint> &rows();

    // The passenger the sample service knows.
    static constexpr auto demoEmail = "passenger@example.com";
    static constexpr auto demoMobile = "01000000001";
    static constexpr auto demoPassword = "secret123";
    static constexpr auto demoToken = "demo-session-token-7f3a";
};
