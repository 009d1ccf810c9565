#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

// Hands web links, "mailto" and "tel" addresses to another application.
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    virtual bool canLaunch(const QUrl &url) const;
    // Whether an application is set up to open the address's scheme here;
    // opening one that has none would fail unseen.
    virtual bool hasHandler(const QUrl &url) const;
    virtual bool launch(const QUrl &url) = 0;
};

class DesktopUrlLauncher : public UrlLauncher
{
public:
    // Web links always open; "tel" and "mailto" only with the desktop's
    // handler for them (xdg-mime's default for the scheme).
    bool hasHandler(const QUrl &url) const override;
    bool launch(const QUrl &url) override;
};

// Records what would have been opened; for tests.
class RecordingUrlLauncher : public UrlLauncher
{
public:
    bool launch(const QUrl &url) override
    {
        launched.append(url);
        return succeed;
    }
    bool hasHandler(const QUrl &url) const override { return !schemesWithoutHandler.contains(url.scheme()); }
    QList<QUrl> launched;
    bool succeed = true;
    QStringList schemesWithoutHandler;
};
