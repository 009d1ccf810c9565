#include "RouteGenerator.h"

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
struct Route
{
    QString name;
    QString source;
    std::function<QVariantMap(const QVariant &arguments)> properties;
};

QVariantMap none(const QVariant &) { return {}; }

const std::vector<Route> &routes()
{
    static const std::vector<Route> table{
        {u"/find_ticket"_s, u"qrc:/qml/pages/home/PlaceholderHomePage.qml"_s, none},
    };
    return table;
}
} // namespace

const QUrl &RouteGenerator::routeErrorPage()
{
    static const QUrl page(u"qrc:/qml/pages/RouteErrorPage.qml"_s);
    return page;
}

RouteSpec RouteGenerator::generatorRoute(const QString &name, const QVariant &arguments)
{
    for (const Route &r : routes()) {
        if (r.name == name)
            return {QUrl(r.source), r.properties(arguments)};
    }
    return {routeErrorPage(), {}};
}

QStringList RouteGenerator::routeNames()
{
    QStringList names;
    for (const Route &r : routes())
        names << r.name;
    return names;
}
