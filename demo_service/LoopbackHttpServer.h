#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>

#include <functional>

class QHttpServerRequest;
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

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Handler m_handler;
};
