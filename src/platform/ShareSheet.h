#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

// Hands a file to the passenger: on the desktop, a copy saved where the
// passenger chooses (or, without a file dialog, the file opened by the
// desktop's own viewer). Tests install a RecordingShareSheet.
class ShareSheet
{
public:
    struct Request
    {
        QString filePath;  // the file to hand over
        QString fileName;  // the name it is offered under
        QString subject;
        QString text;
    };
    // `shared` is false when the passenger cancelled or it failed (`error` says why).
    using Done = std::function<void(bool shared, const QString &error)>;

    virtual ~ShareSheet() = default;
    // Calls `done` once, later on the event loop or at once.
    virtual void share(const Request &request, Done done) = 0;

    // The installed sheet; a RecordingShareSheet until one is installed.
    static ShareSheet &current();
    static void install(std::unique_ptr<ShareSheet> sheet);
};

class DesktopShareSheet : public ShareSheet
{
public:
    void share(const Request &request, Done done) override;
};

// Records what would have been shared and answers as told; for tests.
class RecordingShareSheet : public ShareSheet
{
public:
    void share(const Request &request, Done done) override
    {
        shared.append(request);
        if (done)
            done(succeed, succeed ? QString() : QStringLiteral("refused"));
    }
    QList<Request> shared;
    bool succeed = true;
};
