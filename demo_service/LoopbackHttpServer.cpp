#include "LoopbackHttpServer.h"

#include <QHttpServerRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace {

constexpr auto watchedProperty = "loopbackIdleWatched";
constexpr auto awaitingProperty = "loopbackAwaitingAnswer";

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

void LoopbackHttpServer::closeIdleConnectionsAfter(int ms)
{
    m_idleMs = ms;
    if (ms <= 0)
        return;
    // The server takes each new connection in its own slot, connected
    // before this one: by the time this runs the socket is among the
    // listening server's children.
    for (QTcpServer *server : servers())
        connect(server, &QTcpServer::newConnection, this, [this, server] { watchNewConnections(server); });
}

void LoopbackHttpServer::setAwaitingAnswer(QTcpSocket *socket, bool awaiting)
{
    socket->setProperty(awaitingProperty, awaiting);
}

void LoopbackHttpServer::watchNewConnections(QTcpServer *server)
{
    const auto sockets = server->findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
    for (QTcpSocket *socket : sockets) {
        if (socket->property(watchedProperty).toBool())
            continue;
        socket->setProperty(watchedProperty, true);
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
