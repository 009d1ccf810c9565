// The local booking service's reading of requests: every handler, the paying
// side and the card gateway, as a client could call them. Input: a line
// "METHOD path" (relative to the API base, or from the origin's root with a
// leading "/"), a line with the content type, then the body. The passenger's
// standing session and the gateway's merchant credentials go with every
// request, so the handlers read the body rather than stop at the sign-in.
//
// A handler may refuse anything; it may not throw, answer a refusal outside
// 4xx, or answer an API path with anything but a JSON object.

#include "AccountStore.h"
#include "DemoBookingService.h"
#include "RecordedRequest.h"
#include "RequestRoadEndpoints.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void finding(const std::string &what)
{
    std::fprintf(stderr, "FUZZ FINDING: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void check(bool condition, const char *what)
{
    if (!condition)
        finding(what);
}

QByteArray takeLine(QByteArray &input)
{
    const qsizetype end = input.indexOf('\n');
    const QByteArray line = end < 0 ? input : input.left(end);
    input = end < 0 ? QByteArray() : input.mid(end + 1);
    return line.trimmed();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The service warns of what it refuses; at fuzzing speed that is only noise.
    static const bool silenced = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    (void)silenced;
    static int argc = 1;
    static char name[] = "fuzz_service_requests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // One service for the run, as one running process meets its clients:
    // what a request changes stays for the next one. A new one when a
    // request deleted the standing passenger, who signs every request. Its
    // database is in memory: at fuzzing speed a file is only a cost. The last
    // one is left to the end of the process: destroyed among the exit
    // handlers it would write out its state with what they already took.
    static DemoBookingService *service = nullptr;
    if (!service || !service->accounts().findById(QString::fromLatin1(AccountStore::demoUserId))) {
        delete service;
        service = new DemoBookingService(QStringLiteral(":memory:"));
    }

    QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray requestLine = takeLine(input);
    const QByteArray contentType = takeLine(input);
    const qsizetype space = requestLine.indexOf(' ');
    if (space <= 0)
        return 0;

    RecordedRequest request;
    request.method = QString::fromLatin1(requestLine.left(space)).toUpper();
    request.path = QString::fromUtf8(requestLine.mid(space + 1).trimmed());
    request.headers = {{"Content-Type", contentType},
                       {"Accept", "application/json"},
                       {"Authorization", request.path.startsWith(u'/')
                                             ? "Basic " + QByteArray("demo:demo").toBase64()
                                             : "Bearer " + QByteArray(RequestRoadEndpoints::demoToken)}};
    request.body = input;

    ScriptedReply reply;
    try {
        reply = service->builtInReply(request);
    } catch (const std::exception &error) {
        finding(std::string("a handler threw instead of refusing: ") + error.what());
    }
    check(reply.kind == ScriptedReply::Kind::Reply, "a request was left without an answer");
    check(reply.status >= 200 && reply.status < 500, "a request was answered with a server error");
    const bool api = !request.path.startsWith(u'/');
    if (api) {
        const Json body = Json::parse(reply.body.constBegin(), reply.body.constEnd(), nullptr, false);
        check(body.is_object(), "an API request was answered with something other than a JSON object");
    }
    return 0;
}
