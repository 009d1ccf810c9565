#pragma once

// Shared by the check-out tests that drive the paying road without the
// window: a page to stand under the check-out, the amounts the screens show,
// and where the road has got to.

#include "controllers/booking/BookingFlowHelper.h"
#include "platform/Navigator.h"
#include "services/HostedCardCheckout.h"

#include <QRegularExpression>
#include <QString>
#include <QUrl>

namespace CheckoutTestSupport {

// A placeholder page named `name`, to stand on the stack where a real one
// would.
inline RouteSpec plainPage(const char *name)
{
    return RouteSpec{QUrl(QStringLiteral("qrc:/qml/platform/PlaceholderScreen.qml#") + QString::fromLatin1(name)), {}};
}

// The amount in a text the screens show ("EGP 150", "150.00 EGP", "150.0 EGP").
inline double shownAmount(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("[0-9]+(\\.[0-9]+)?"));
    const auto match = number.match(text);
    return match.hasMatch() ? match.captured(0).toDouble() : -1.0;
}

// The gateway's card page on top of the stack, null when another is.
inline HostedCardCheckout *gatewayPage()
{
    const auto *top = Navigator::instance().top();
    if (!top)
        return nullptr;
    return qobject_cast<HostedCardCheckout *>(
        top->screen.properties.value(QStringLiteral("checkout")).value<QObject *>());
}

// The booking has ended: the success page alone on the stack.
inline bool onSuccessPage()
{
    const auto *top = Navigator::instance().topPage();
    return Navigator::instance().depth() == 1 && top && top->screen.source == BookingFlowHelper::successPage();
}

} // namespace CheckoutTestSupport
