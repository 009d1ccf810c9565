#pragma once

#include "HttpResponse.h"
#include "Result.h"
#include "TransportException.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <functional>
#include <memory>

class QHttpMultiPart;
class QNetworkAccessManager;

using HttpResult = Result<HttpResponse>;

// The app's one HTTP connection pool: every request goes through one shared
// QNetworkAccessManager, so connections to the same host are kept alive and
// reused. A request is sent once (the app never retries) and ends either in
// a reply of any status or in a TransportException. Qt's HTTP layer itself
// may resend an idempotent request (GET) once when a kept-alive connection
// turns out to have been closed by the server before the request got out.
//
// Every request has a transfer time-out (30 s unless set otherwise): a
// transfer that moves no byte for that long ends in "timed out", which the
// passenger sees as the no-internet message, instead of waiting for ever.
//
// A request whose headers name no language carries none: its
// "Accept-Language" goes out blank (see send()).
//
// HTTPS trusts the system's certificate authorities and those of the
// deployment setting "ca_certificates"; certificates are always verified.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<QPair<QString, QString>>;
    using Callback = std::function<void(HttpResult)>;

    struct Request
    {
        QByteArray method = "GET";
        QUrl url;
        // Sent in this order. Names are sent as written.
        Headers headers;
        // Only for methods with a body; a POST without one sends an empty body.
        QByteArray body;
        // Takes the place of `body` when set; its boundary content type
        // replaces any "content-type" of `headers`.
        std::unique_ptr<QHttpMultiPart> multipart;
    };

    // Made on first use; ended with the application object (a later call
    // makes a new one).
    static HttpClient &instance();
    // Ends the client now: its replies in flight are dropped without their
    // callbacks and its network thread has ended when this returns.
    static void shutDown();

    // Sends the request and calls `done` once, on the thread's event loop,
    // never before send() has returned. `context` guards the call: once it is
    // destroyed `done` is not called (the request still completes, so a seat
    // release sent by a closing screen still reaches the service). Pass null
    // to have `done` called unconditionally. `done` must not throw; if it
    // does anyway, the failure is logged and goes no further.
    void send(Request request, QObject *context, Callback done);

    // Requests sent by this process so far (the start-up report counts
    // those sent once the home page is shown).
    static quint64 requestsSent();

    // Calls `done` with `result` on the next turn of the event loop, guarded
    // by `context` like send().
    static void deliverLater(QObject *context, Callback done, HttpResult result);

    static int transferTimeoutMs();
    // Tests shorten it; 0 or less restores the default.
    static void setTransferTimeoutMs(int ms);
    static constexpr int defaultTransferTimeoutMs = 30000;

    // The failure for a reply that ended in a network-layer error.
    static TransportException transportFailure(QNetworkReply::NetworkError error, const QString &errorString,
                                               const QUrl &url, int timeoutMs);

    QNetworkAccessManager &manager() { return *m_manager; }

private:
    HttpClient();
    void finish(QNetworkReply *reply, QObject *context, bool guarded, const Callback &done);

    QNetworkAccessManager *m_manager;
};
