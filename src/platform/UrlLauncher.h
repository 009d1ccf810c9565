#pragma once

#include <QList>
#include <QUrl>

// Hands web links, "mailto" and "tel" addresses to another application.
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    virtual bool canLaunch(const QUrl &url) const;
    virtual bool launch(const QUrl &url) = 0;
};

class DesktopUrlLauncher : public UrlLauncher
{
public:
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
    QList<QUrl> launched;
    bool succeed = true;
};
