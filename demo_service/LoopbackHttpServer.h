#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>

#include <functional>

class QHttpServerRequest;
class QTcpServer;
class QTcpSocket;

// QtHttpServer's request parsing and connection handling, with every request
// handed to one function that answers on the socket itself: writing the
// answer by hand lets a reply wait, be cut short or never come.
class LoopbackHttpServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    using Handler = std::function<void(const QHttpServerRequest &, QTcpSocket *)>;

    explicit LoopbackHttpServer(Handler handler, QObject *parent = nullptr);

    static void writeReply(QTcpSocket *socket, int status, const QByteArray &contentType,
                           const QByteArray &body);

    // From now on a connection that neither sends nor is sent anything for
    // `ms` is closed, unless it waits for the answer to a request it sent
    // (one held back on purpose included): a half-sent request or a client
    // that went quiet ends instead of holding a socket for ever. Call after listen().
    void closeIdleConnectionsAfter(int ms);
    // Whether the connection waits for an answer the handler still owes it.
    static void setAwaitingAnswer(QTcpSocket *socket, bool awaiting);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void watchNewConnections(QTcpServer *server);

    Handler m_handler;
    int m_idleMs = 0;
};
