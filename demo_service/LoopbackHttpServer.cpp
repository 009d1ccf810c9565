#include "LoopbackHttpServer.h"

#include "ServiceEnvelope.h"

#include <QHttpServerRequest>
#include <QRegularExpression>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <type_traits>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr auto watchedProperty = "loopbackIdleWatched";
constexpr auto awaitingProperty = "loopbackAwaitingAnswer";
constexpr auto lineSeenProperty = "loopbackRequestLineSeen";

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
    bind(server);
    return server->serverPort();
}

void LoopbackHttpServer::setAwaitingAnswer(QTcpSocket *socket, bool awaiting)
{
    socket->setProperty(awaitingProperty, awaiting);
}

void LoopbackHttpServer::watch(QTcpSocket *socket)
{
    // Only a connection's first request is looked at: later bytes may be
    // the rest of a request QtHttpServer has begun to read.
    connect(socket, &QIODevice::readyRead, socket, [socket] {
        if (socket->property(lineSeenProperty).toBool())
            return;
        QByteArray start = socket->peek(longestRequestLine);
        qsizetype from = 0;
        while (from < start.size() && (start.at(from) == '\r' || start.at(from) == '\n'))
            ++from;
        const qsizetype end = start.indexOf('\n', from);
        if (end < 0 && start.size() < longestRequestLine)
            return; // the line is still coming
        QByteArray line = start.mid(from, end < 0 ? -1 : end - from);
        if (line.endsWith('\r'))
            line.chop(1);
        socket->setProperty(lineSeenProperty, true);
        if (isRequestLine(line))
            return;
        const QByteArray body = QByteArray::fromStdString(
            ServiceEnvelope::failure(400, u"The request could not be read."_s).dump());
        socket->write("HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nConnection: close\r\n"
                      "Content-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->flush();
        // Nothing of it is left for QtHttpServer to read.
        socket->readAll();
        socket->disconnectFromHost();
    });
    if (m_idleMs <= 0)
        return;
    auto *idle = new QTimer(socket);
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
    m_handler(request, socket);
    return true;
}

void LoopbackHttpServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    // handleRequest takes every request; this only satisfies the interface.
    writeReply(socket, 404, "text/plain", "Not found");
}
