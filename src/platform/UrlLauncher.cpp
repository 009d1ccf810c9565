#include "UrlLauncher.h"

#include <QDesktopServices>
#include <QProcess>

using namespace Qt::StringLiterals;

bool UrlLauncher::canLaunch(const QUrl &url) const
{
    static const QStringList schemes{u"http"_s, u"https"_s, u"mailto"_s, u"tel"_s};
    return url.isValid() && schemes.contains(url.scheme().toLower());
}

bool UrlLauncher::hasHandler(const QUrl &) const
{
    return true;
}

bool DesktopUrlLauncher::hasHandler(const QUrl &url) const
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return true;
    // The desktop opens an address through xdg-open whether or not anything
    // can take it, and says nothing when nothing does.
    QProcess query;
    query.start(u"xdg-mime"_s, {u"query"_s, u"default"_s, u"x-scheme-handler/"_s + scheme});
    if (!query.waitForFinished(2000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return false;
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

bool DesktopUrlLauncher::launch(const QUrl &url)
{
    return canLaunch(url) && QDesktopServices::openUrl(url);
}
