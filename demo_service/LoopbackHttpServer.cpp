#include "LoopbackHttpServer.h"

#include "ServiceEnvelope.h"

#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QRegularExpression>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr auto watchedProperty = "loopbackIdleWatched";
constexpr auto awaitingProperty = "loopbackAwaitingAnswer";
constexpr auto headSeenProperty = "loopbackRequestHeadSeen";
constexpr auto startedProperty = "loopbackRequestStarted";
constexpr auto bodyBytesProperty = "loopbackRequestBodyBytes";
constexpr auto refusedProperty = "loopbackRefused";
constexpr auto headProperty = "loopbackRequestHead";
constexpr auto drainedProperty = "loopbackDrained";
// When the connection last had an answer, or opened: who gives way first.
constexpr auto sinceProperty = "loopbackSince";
constexpr auto heldBackProperty = "loopbackHeldBack";
const QString deadlineName = QStringLiteral("requestDeadline");
const QString idleName = QStringLiteral("idle");
const QString lookName = QStringLiteral("heldBackLook");

qint64 monotonicMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status " + QByteArray::number(status);
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler handler, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_handler(std::move(handler))
{
}

void LoopbackHttpServer::writeReply(QTcpSocket *socket, int status, const QByteArray &contentType,
                                    const QByteArray &body)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    socket->write(head + body);
}

namespace {

// A listening server that hands each new connection to `watch` before
// QtHttpServer connects to it, so that the watch's slots run first.
template<typename Server>
class WatchingServer : public Server
{
public:
    WatchingServer(std::function<void(QTcpSocket *)> watch, QObject *parent)
        : Server(parent)
        , m_watch(std::move(watch))
    {
    }

protected:
    void incomingConnection(qintptr handle) override
    {
        if constexpr (std::is_same_v<Server, QTcpServer>) {
            // Made here rather than by the base, which hands it on to
            // QtHttpServer at once.
            auto *socket = new QTcpSocket(this);
            if (!socket->setSocketDescriptor(handle)) {
                delete socket;
                return;
            }
            m_watch(socket);
            this->addPendingConnection(socket);
        } else {
            // The TLS server hands a socket on only once its handshake is
            // done; the socket it made is among its children by then.
            Server::incomingConnection(handle);
            const auto sockets = this->template findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
            for (QTcpSocket *socket : sockets) {
                if (socket->property(watchedProperty).toBool())
                    continue;
                socket->setProperty(watchedProperty, true);
                m_watch(socket);
            }
        }
    }

private:
    std::function<void(QTcpSocket *)> m_watch;
};

// "METHOD target HTTP/x.y", of the methods QtHttpServer reads.
bool isRequestLine(const QByteArray &line)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(u"(GET|HEAD|POST|PUT|DELETE|PATCH|OPTIONS|TRACE|CONNECT) \\S+ HTTP/1\\.[01]"_s));
    return pattern.match(QString::fromLatin1(line)).hasMatch();
}

constexpr qsizetype longestRequestLine = 8192;
constexpr qsizetype longestHead = 64 * 1024;

} // namespace

void LoopbackHttpServer::setTls(const QSslConfiguration &configuration)
{
    m_tls = configuration;
}

quint16 LoopbackHttpServer::listen(const QHostAddress &address, quint16 port)
{
    const auto watcher = [this](QTcpSocket *socket) { watch(socket); };
    QTcpServer *server = nullptr;
    if (m_tls) {
        auto *tls = new WatchingServer<QSslServer>(watcher, this);
        tls->setSslConfiguration(*m_tls);
        server = tls;
    } else {
        server = new WatchingServer<QTcpServer>(watcher, this);
    }
    if (!server->listen(address, port)) {
        delete server;
        return 0;
    }
    if (m_maxConnections <= 0)
        m_maxConnections = fitConnections();
    bind(server);
    return server->serverPort();
}

void LoopbackHttpServer::setAwaitingAnswer(QTcpSocket *socket, bool awaiting)
{
    socket->setProperty(awaitingProperty, awaiting);
    if (!awaiting)
        socket->setProperty(sinceProperty, monotonicMs());
}

int LoopbackHttpServer::fitConnections()
{
    // The database with its journal, lock and secret, the listening sockets
    // and the event loop's own descriptors.
    constexpr rlim_t keptOpen = 48;
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    const rlim_t left = limit.rlim_cur > 2 * keptOpen ? limit.rlim_cur - keptOpen : limit.rlim_cur / 2;
    return int(std::clamp<rlim_t>(left, 4, 4096));
}

namespace {

// What a refused connection may still send, thrown away unread, while its
// client finishes the write it began: a client that reads its answer only
// once it has sent its body gets the answer instead of a reset connection.
constexpr qint64 drainedAtMost = 8 * 1024 * 1024;
constexpr int lingerMs = 250;

// A refused body passes through the socket's read buffer in pieces as large
// as the kernel hands over (megabytes on loopback). Freed, they stay in the
// allocator's heap, so each refused body would leave the service that much
// larger for good: once such a connection is gone (its buffers are freed
// after its destroyed() signal, hence the queued call), the free pages go
// back to the system.
constexpr qint64 returnedPast = 256 * 1024;

void returnFreedMemoryWhenGone(QTcpSocket *socket)
{
#if defined(__GLIBC__)
    QObject::connect(socket, &QObject::destroyed, [] { QTimer::singleShot(0, [] { ::malloc_trim(0); }); });
#else
    Q_UNUSED(socket);
#endif
}

// Answers on the connection itself and closes it once the client goes quiet
// (or has sent drainedAtMost more); nothing more it sends reaches
// QtHttpServer, nor is kept.
void refuse(QTcpSocket *socket, int status, const QByteArray &reason, const QString &message)
{
    socket->setProperty(refusedProperty, true);
    const QByteArray body = QByteArray::fromStdString(ServiceEnvelope::failure(status, message).dump());
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                  + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    socket->flush();
    const qint64 drained = socket->readAll().size();
    socket->setProperty(drainedProperty, drained);
    if (drained > returnedPast)
        returnFreedMemoryWhenGone(socket);
    auto *linger = new QTimer(socket);
    linger->setObjectName(u"linger"_s);
    linger->setSingleShot(true);
    QObject::connect(linger, &QTimer::timeout, socket, [socket] { socket->disconnectFromHost(); });
    linger->start(lingerMs);
}

// A refused connection's bytes: dropped, and the connection closed when they run on.
void drain(QTcpSocket *socket)
{
    const qint64 before = socket->property(drainedProperty).toLongLong();
    const qint64 drained = before + socket->readAll().size();
    socket->setProperty(drainedProperty, drained);
    if (before <= returnedPast && drained > returnedPast)
        returnFreedMemoryWhenGone(socket);
    if (drained > drainedAtMost) {
        socket->disconnectFromHost();
        return;
    }
    if (auto *linger = socket->findChild<QTimer *>(u"linger"_s, Qt::FindDirectChildrenOnly))
        linger->start(lingerMs);
}

// The value of a header in a request's head, or none.
std::optional<QByteArray> headerValue(const QByteArray &head, QByteArrayView name)
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && QByteArrayView(line.left(colon).trimmed()).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

} // namespace

void LoopbackHttpServer::watch(QTcpSocket *socket)
{
    // Each request's head is looked at before QtHttpServer reads it (this
    // slot runs first, and QtHttpServer then reads all there is): a first
    // line that is no request line gets a 400, a body announced or sent
    // beyond the limit a 413, before a byte of it is kept. Later bytes of
    // a request QtHttpServer has begun to read only count against the limit.
    admit(socket);
    const qint64 maxBody = m_maxBodyBytes;
    const int headMs = m_headTimeoutMs;
    const int bodyMs = m_bodyTimeoutMs;
    auto *head = new QTimer(socket);
    head->setObjectName(deadlineName);
    head->setSingleShot(true);
    connect(head, &QTimer::timeout, socket, [socket, head] {
        // Bytes held back are not the client's delay.
        if (socket->property(heldBackProperty).toBool()) {
            head->start();
            return;
        }
        if (socket->property(startedProperty).toBool())
            refuse(socket, 408, "Request Timeout", u"The request took too long to arrive."_s);
    });
    connect(socket, &QIODevice::readyRead, socket, [this, socket, maxBody, headMs, bodyMs, head] {
        if (socket->property(refusedProperty).toBool()) {
            drain(socket);
            return;
        }
        holdBack(socket);
        const qint64 available = socket->bytesAvailable();
        if (!socket->property(headSeenProperty).toBool()) {
            // What came of the head so far: QtHttpServer reads what it is
            // given, so each time only the new bytes are still there to peek.
            const QByteArray before = socket->property(headProperty).toByteArray();
            const QByteArray start = before + socket->peek(std::min<qint64>(available, longestHead));
            socket->setProperty(headProperty, start.left(longestHead));
            qsizetype from = 0;
            while (from < start.size() && (start.at(from) == '\r' || start.at(from) == '\n'))
                ++from;
            if (from < start.size() && !socket->property(startedProperty).toBool()) {
                // However slowly its bytes come, a request's head arrives in time or not at all.
                socket->setProperty(startedProperty, true);
                if (headMs > 0)
                    head->start(headMs);
            }
            const qsizetype end = start.indexOf('\n', from);
            if (end < 0 && start.size() < longestRequestLine)
                return; // the line is still coming
            QByteArray line = start.mid(from, end < 0 ? longestRequestLine : end - from);
            if (line.endsWith('\r'))
                line.chop(1);
            if (!isRequestLine(line)) {
                refuse(socket, 400, "Bad Request", u"The request could not be read."_s);
                return;
            }
            const qsizetype headEnd = start.indexOf("\r\n\r\n", from);
            if (headEnd < 0) {
                if (start.size() >= longestHead)
                    refuse(socket, 431, "Request Header Fields Too Large", u"The request's headers are too large."_s);
                return; // the head is still coming
            }
            const QByteArray fields = start.mid(from, headEnd - from);
            bool known = false;
            const qint64 announced = headerValue(fields, "Content-Length").value_or("0").toLongLong(&known);
            if (maxBody > 0 && (!known || announced > maxBody)) {
                refuse(socket, known ? 413 : 400, known ? "Payload Too Large" : "Bad Request",
                       known ? u"The request is too large."_s : u"The request could not be read."_s);
                return;
            }
            head->stop();
            // The body has its own time, longer for a larger one; the
            // request's end (handleRequest) stops it.
            if (bodyMs > 0)
                head->start(bodyMs + int(std::min<qint64>(announced, maxBody > 0 ? maxBody : announced) * 1000
                                         / bodyBytesPerSecond));
            socket->setProperty(headSeenProperty, true);
            socket->setProperty(headProperty, QByteArray());
            // The body's bytes so far: those of this fragment past the head.
            socket->setProperty(bodyBytesProperty, qint64(before.size()) - qint64(headEnd + 4));
        }
        // A body that runs past the limit (chunked, or sent beyond what was
        // announced) is cut off.
        const qint64 sent = socket->property(bodyBytesProperty).toLongLong() + available;
        socket->setProperty(bodyBytesProperty, sent);
        if (maxBody > 0 && sent > maxBody + longestHead)
            refuse(socket, 413, "Payload Too Large", u"The request is too large."_s);
    });
    if (m_idleMs <= 0)
        return;
    auto *idle = new QTimer(socket);
    idle->setObjectName(idleName);
    idle->setSingleShot(true);
    idle->setInterval(m_idleMs);
    const auto active = [idle] { idle->start(); };
    connect(socket, &QIODevice::readyRead, idle, active);
    connect(socket, &QIODevice::bytesWritten, idle, active);
    connect(idle, &QTimer::timeout, socket, [socket, idle] {
        if (socket->property(awaitingProperty).toBool()) {
            idle->start();
            return;
        }
        socket->disconnectFromHost();
    });
    idle->start();
}

bool LoopbackHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // The next bytes begin another request, looked at as the first was.
    socket->setProperty(headSeenProperty, false);
    socket->setProperty(startedProperty, false);
    socket->setProperty(bodyBytesProperty, 0);
    socket->setProperty(headProperty, QByteArray());
    if (auto *deadline = socket->findChild<QTimer *>(deadlineName, Qt::FindDirectChildrenOnly))
        deadline->stop();
    m_handler(request, socket);
    holdBack(socket);
    return true;
}

void LoopbackHttpServer::admit(QTcpSocket *socket)
{
    socket->setProperty(sinceProperty, monotonicMs());
    m_open.append(socket);
    connect(socket, &QObject::destroyed, this, [this, socket] { m_open.removeOne(socket); });
    if (m_maxConnections <= 0 || m_open.size() <= m_maxConnections)
        return;
    QTcpSocket *oldest = nullptr;
    for (QTcpSocket *open : std::as_const(m_open)) {
        if (open == socket || open->property(awaitingProperty).toBool()
            || open->property(refusedProperty).toBool() || open->state() != QAbstractSocket::ConnectedState)
            continue;
        if (!oldest || open->property(sinceProperty).toLongLong() < oldest->property(sinceProperty).toLongLong())
            oldest = open;
    }
    if (oldest) {
        oldest->abort();
        return;
    }
    refuse(socket, 503, "Service Unavailable", u"The service is busy. Please try again in a moment."_s);
}

namespace {

// While a connection is held back, it is looked at this often.
constexpr int holdBackPollMs = 25;

} // namespace

void LoopbackHttpServer::holdBack(QTcpSocket *socket)
{
    if (m_maxUnsentBytes <= 0 || socket->property(heldBackProperty).toBool()
        || socket->bytesToWrite() <= m_maxUnsentBytes)
        return;
    // QtHttpServer reads a connection's requests on its readyRead(): with
    // its signals blocked it is handed no further request. Its other
    // signals (bytesWritten, disconnected) go unheard too, hence the look
    // now and then.
    const auto hold = [socket] {
        socket->setProperty(heldBackProperty, true);
        socket->blockSignals(true);
    };
    hold();
    if (socket->findChild<QTimer *>(lookName, Qt::FindDirectChildrenOnly))
        return; // looked at already, since it was first held back
    auto *look = new QTimer(socket);
    look->setObjectName(lookName);
    look->setInterval(holdBackPollMs);
    const qint64 maxUnsent = m_maxUnsentBytes;
    const int stalledMs = m_stalledMs;
    auto progress = std::make_shared<std::pair<qint64, qint64>>(socket->bytesToWrite(), monotonicMs());
    connect(look, &QTimer::timeout, socket, [socket, look, hold, maxUnsent, stalledMs, progress] {
        const qint64 unsent = socket->bytesToWrite();
        if (unsent < progress->first || unsent == 0) {
            *progress = {unsent, monotonicMs()};
            if (auto *idle = socket->findChild<QTimer *>(idleName, Qt::FindDirectChildrenOnly))
                idle->start();
        }
        progress->first = unsent;
        const bool held = socket->property(heldBackProperty).toBool();
        const bool gone = socket->state() == QAbstractSocket::UnconnectedState;
        // A client that piles up requests while it takes no answers gets no
        // more room for them than its answers get.
        const bool stalled = held
            && ((stalledMs > 0 && monotonicMs() - progress->second >= stalledMs) || socket->bytesAvailable() > maxUnsent);
        if (held && !gone && !stalled && unsent > maxUnsent / 2)
            return;
        if (held) {
            socket->setProperty(heldBackProperty, false);
            socket->blockSignals(false);
        }
        if (gone) {
            // Its disconnected() may have gone unheard: nobody else lets it go.
            if (held)
                socket->deleteLater();
            return;
        }
        if (stalled) {
            // It reads nothing of what it asked for.
            socket->abort();
            return;
        }
        // The requests that came meanwhile are read now, one a turn of the
        // event loop (QtHttpServer takes one a readyRead()), as long as their
        // answers leave room.
        if (socket->bytesToWrite() > maxUnsent) {
            hold();
            look->setInterval(holdBackPollMs);
            return;
        }
        const bool more = socket->bytesAvailable() > 0 && !socket->property(awaitingProperty).toBool();
        look->setInterval(more ? 0 : holdBackPollMs);
        if (more)
            emit socket->readyRead();
    });
    look->start();
}

void LoopbackHttpServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    // handleRequest takes every request; this only satisfies the interface.
    writeReply(socket, 404, "text/plain", "Not found");
}
