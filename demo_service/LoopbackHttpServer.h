#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QSslConfiguration>

#include <functional>
#include <optional>

class QHostAddress;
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

    // A connection that neither sends nor is sent anything for `ms` is
    // closed, unless it waits for the answer to a request it sent (one held
    // back on purpose included): a half-sent request or a client that went
    // quiet ends instead of holding a socket for ever. 0 keeps them open.
    void setIdleTimeoutMs(int ms) { m_idleMs = ms; }
    // A request announcing a body above this is answered 413 from its
    // headers, before the body is read, and one whose body runs past it is
    // cut off with a 413; 0 sets no limit. From the next connection on.
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }
    // A request's headers must have arrived this long after its first byte,
    // or it is answered 408 and closed (a byte now and then keeps no
    // connection open); 0 sets no limit.
    static constexpr int defaultHeadTimeoutMs = 30000;
    void setHeadTimeoutMs(int ms) { m_headTimeoutMs = ms; }
    // A request's body must have arrived this long after its head, and a
    // second more for each bodyBytesPerSecond it announced, or it is
    // answered 408 and closed: a byte now and then keeps no body coming for
    // ever. 0 sets no limit.
    static constexpr int defaultBodyTimeoutMs = 30000;
    static constexpr qint64 bodyBytesPerSecond = 64 * 1024;
    void setBodyTimeoutMs(int ms) { m_bodyTimeoutMs = ms; }
    // Answers a connection has not taken yet beyond this stop its further
    // requests from being read (they wait in the network, not here) until
    // it takes them; one that takes nothing of them for stalledMs is
    // closed. A client that sends and never reads holds this much at most.
    static constexpr qint64 defaultMaxUnsentBytes = 1024 * 1024;
    static constexpr int defaultStalledMs = 30000;
    void setMaxUnsentBytes(qint64 bytes) { m_maxUnsentBytes = bytes; }
    void setStalledMs(int ms) { m_stalledMs = ms; }
    // Open connections at most: past it, the one longest without a request
    // answered that waits for no answer is closed for the new one (slow or
    // idle clients give way to those that come to be served); when every
    // one waits for an answer, the new one is answered 503 and closed.
    // 0 takes fitConnections() at the next listen.
    void setMaxConnections(int count) { m_maxConnections = count; }
    // What the process's descriptor limit leaves for connections, beside
    // the files and sockets the service itself keeps open.
    static int fitConnections();
    int maxConnections() const { return m_maxConnections; }
    int openConnections() const { return int(m_open.size()); }
    // Serves HTTPS with it from the next listen on.
    void setTls(const QSslConfiguration &configuration);
    // As QAbstractHttpServer::listen(), with every connection seen before
    // QtHttpServer reads it: a first line that is no HTTP request line is
    // answered 400 and the connection closed (QtHttpServer would close it
    // without a word), whether it is the connection's first request or a
    // later one; bodies over the limit and slow heads are refused as above,
    // and idle connections are closed.
    quint16 listen(const QHostAddress &address, quint16 port);
    // Whether the connection waits for an answer the handler still owes it.
    static void setAwaitingAnswer(QTcpSocket *socket, bool awaiting);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void watch(QTcpSocket *socket);
    void admit(QTcpSocket *socket);
    void holdBack(QTcpSocket *socket);

    Handler m_handler;
    int m_idleMs = 0;
    qint64 m_maxBodyBytes = 0;
    int m_headTimeoutMs = defaultHeadTimeoutMs;
    int m_bodyTimeoutMs = defaultBodyTimeoutMs;
    qint64 m_maxUnsentBytes = defaultMaxUnsentBytes;
    int m_stalledMs = defaultStalledMs;
    int m_maxConnections = 0;
    QList<QTcpSocket *> m_open; // oldest first
    std::optional<QSslConfiguration> m_tls;
};
