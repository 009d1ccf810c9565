#pragma once

#include "platform/Navigator.h"

#include <QString>
#include <QVariant>

// Builds the screen of every named route. A name that matches none gives
// the route-error page.
class RouteGenerator
{
public:
    static RouteSpec generatorRoute(const QString &name, const QVariant &arguments);
    static QStringList routeNames();
    static const QUrl &routeErrorPage();
};
