#include "UrlLauncher.h"

#include <QDesktopServices>

using namespace Qt::StringLiterals;

bool UrlLauncher::canLaunch(const QUrl &url) const
{
    static const QStringList schemes{u"http"_s, u"https"_s, u"mailto"_s, u"tel"_s};
    return url.isValid() && schemes.contains(url.scheme().toLower());
}

bool DesktopUrlLauncher::launch(const QUrl &url)
{
    return canLaunch(url) && QDesktopServices::openUrl(url);
}
