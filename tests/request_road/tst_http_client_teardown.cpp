// The HTTP client's network thread ends with the application object.
//
// Qt's network manager serves its connections on a thread of its own. Left
// running past the application object, that thread still handles its
// sockets (the service closing a kept-alive connection, a request still in
// flight) while the process's teardown frees what that work touches: under
// the sanitizers such a process crashed or hung at exit. This test has its
// own main(): what it checks happens after the application object is gone,
// where no test framework runs.

#include "DemoBookingService.h"
#include "ScriptedReply.h"
#include "repository/HttpClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QStandardPaths>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
// Linux keeps the first 15 bytes of a thread's name.
const QByteArray networkThreadName = QByteArrayLiteral("QNetworkAccessManager thread").left(15);

int networkThreads()
{
    int count = 0;
    const QStringList tasks = QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile comm(u"/proc/self/task/"_s + task + u"/comm"_s);
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == networkThreadName)
            ++count;
    }
    return count;
}

int failures = 0;
int passes = 0;

void check(bool ok, const char *what)
{
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what);
    ok ? ++passes : ++failures;
}
} // namespace

int main(int argc, char **argv)
{
    {
        QCoreApplication app(argc, argv);
        QStandardPaths::setTestModeEnabled(true);
        DemoBookingService service;
        service.setRecordingRequests(true);
        if (!service.listen()) {
            std::printf("FAIL: the local booking service could not listen\n");
            return 1;
        }
        // One request answered (its connection kept alive), one never answered.
        service.script(u"GET"_s, u"held"_s, ScriptedReply::silent());
        bool answered = false;
        HttpClient::Request done;
        done.url = QUrl(service.apiBase() + u"settings"_s);
        HttpClient::instance().send(std::move(done), nullptr, [&answered](HttpResult) { answered = true; });
        bool heldCalledBack = false;
        HttpClient::Request held;
        held.url = QUrl(service.apiBase() + u"held"_s);
        HttpClient::instance().send(std::move(held), nullptr, [&heldCalledBack](HttpResult) { heldCalledBack = true; });

        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (answered && !service.requestsTo(u"held"_s).isEmpty())
                loop.quit();
        });
        poll.start(10);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        loop.exec();
        check(answered, "a request is answered while the application runs");
        check(networkThreads() > 0, "the network manager runs its thread while requests are open");
        check(!heldCalledBack, "the unanswered request is still in flight");
    }
    // The manager's destructor waits until its thread has finished its
    // work; the system thread may still be on its way out for a moment
    // (its thread-local clean-up), never for long. A thread still serving
    // its event loop stays for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (networkThreads() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    check(networkThreads() == 0, "no network thread is left once the application object is gone");
    std::printf("%d passed, %d failed\n", passes, failures);
    return failures == 0 ? 0 : 1;
}
