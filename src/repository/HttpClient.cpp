#include "HttpClient.h"

#include "platform/DebugLog.h"
#include "platform/DeploymentSettings.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <atomic>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
int g_timeoutMs = HttpClient::defaultTransferTimeoutMs;
HttpClient *g_client = nullptr;

void invokeSafely(const HttpClient::Callback &done, HttpResult result)
{
    if (!done)
        return;
    try {
        done(std::move(result));
    } catch (const std::exception &e) {
        debugPrint(u"A reply handler failed: "_s + QString::fromUtf8(e.what()));
    } catch (...) {
        debugPrint(u"A reply handler failed with an unknown error"_s);
    }
}

QString hostAndPort(const QUrl &url)
{
    const int port = url.port(url.scheme() == u"https"_s ? 443 : 80);
    return url.host() + u':' + QString::number(port);
}

// Errors of the connection itself, as opposed to replies of an error status.
bool isNetworkLayerError(QNetworkReply::NetworkError error)
{
    return error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
}

// The authorities of the deployment setting "ca_certificates" join the
// system's in the default TLS configuration, so every HTTPS request of the
// process (images too) trusts a service whose certificate a private
// authority issued. Applied once per value of the setting. Certificate and
// host-name checks stay as they are: a certificate no trusted authority
// issued, or one for another host, still fails the request.
//
// Nothing here touches the TLS configuration while the setting is empty and
// never was set: reading it loads the TLS backend and its libraries (some
// 4 MiB), which a run against a plain-HTTP local service never needs, and
// an HTTPS request loads them itself.
void applyTrustedAuthorities(QNetworkAccessManager &manager)
{
    static QString applied;
    const QString path = DeploymentSettings::instance().value(u"ca_certificates"_s).trimmed();
    if (path == applied)
        return;
    // The configuration as it was before this first changed it.
    static const QSslConfiguration baseline = QSslConfiguration::defaultConfiguration();
    applied = path;
    QSslConfiguration configuration = baseline;
    if (!path.isEmpty()) {
        const QList<QSslCertificate> authorities =
            QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (authorities.isEmpty()) {
            debugPrint(u"Deployment setting ca_certificates: no PEM certificate in "_s + path
                       + u"; only the system's authorities are trusted"_s);
        } else {
            // Setting the list ends the loading of the system's roots on
            // demand, so they are named explicitly (read once: there are
            // a few hundred).
            static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
            configuration.setCaCertificates(system + authorities);
        }
    }
    QSslConfiguration::setDefaultConfiguration(configuration);
    // A kept-alive connection was verified against the old authorities.
    manager.clearConnectionCache();
}
} // namespace

HttpClient &HttpClient::instance()
{
    if (!g_client) {
        g_client = new HttpClient;
        // The manager's HTTP thread must end before the process does: left
        // running past the application object, it still serves its sockets
        // (a peer's close, a time-out) while the process's teardown frees
        // what that work uses.
        qAddPostRoutine(&HttpClient::shutDown);
    }
    return *g_client;
}

void HttpClient::shutDown()
{
    // Replies still in flight are dropped without their callbacks; the
    // manager's destructor ends its HTTP thread and waits for it.
    delete std::exchange(g_client, nullptr);
}

HttpClient::HttpClient()
    : m_manager(new QNetworkAccessManager(this))
{
    m_manager->setAutoDeleteReplies(false);
}

int HttpClient::transferTimeoutMs()
{
    return g_timeoutMs;
}

void HttpClient::setTransferTimeoutMs(int ms)
{
    g_timeoutMs = ms > 0 ? ms : defaultTransferTimeoutMs;
}

TransportException HttpClient::transportFailure(QNetworkReply::NetworkError error, const QString &errorString,
                                                const QUrl &url, int timeoutMs)
{
    using Kind = TransportException::Kind;
    const QString where = u" ("_s + hostAndPort(url) + u')';
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        return {Kind::HostLookup, u"SocketException: Failed host lookup: '"_s + url.host() + u"'"_s};
    case QNetworkReply::ConnectionRefusedError:
        return {Kind::Refused, u"SocketException: Connection refused"_s + where};
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out aborts the reply
        return {Kind::TimedOut, u"TimeoutException: Connection timed out after "_s + QString::number(timeoutMs)
                                    + u" ms"_s + where};
    case QNetworkReply::RemoteHostClosedError:
        return {Kind::ConnectionClosed, u"SocketException: Connection closed before the full reply was received"_s
                                            + where};
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return {Kind::Unreachable, u"SocketException: Network is unreachable"_s + where};
    case QNetworkReply::SslHandshakeFailedError:
        return {Kind::Tls, u"HandshakeException: "_s + errorString};
    default:
        break;
    }
    // Other low-level failures still carry the socket's own wording.
    const QString lower = errorString.toLower();
    if (lower.contains(u"unreachable"_s))
        return {Kind::Unreachable, u"SocketException: Network is unreachable"_s + where};
    if (lower.contains(u"refused"_s))
        return {Kind::Refused, u"SocketException: Connection refused"_s + where};
    if (lower.contains(u"timed out"_s) || lower.contains(u"timeout"_s))
        return {Kind::TimedOut, u"TimeoutException: Connection timed out"_s + where};
    return {Kind::Other, u"ClientException: "_s + errorString + where};
}

void HttpClient::deliverLater(QObject *context, Callback done, HttpResult result)
{
    const bool guarded = context != nullptr;
    QPointer<QObject> guard(context);
    QObject *target = context ? context : QCoreApplication::instance();
    QMetaObject::invokeMethod(
        target,
        [guard, guarded, done = std::move(done), result = std::move(result)]() mutable {
            if (guarded && !guard)
                return;
            invokeSafely(done, std::move(result));
        },
        Qt::QueuedConnection);
}

namespace {
std::atomic<quint64> sentRequests{0};
} // namespace

quint64 HttpClient::requestsSent()
{
    return sentRequests.load();
}

void HttpClient::send(Request request, QObject *context, Callback done)
{
    ++sentRequests;
    applyTrustedAuthorities(*m_manager);
    QNetworkRequest req(request.url);
    req.setTransferTimeout(g_timeoutMs);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    const bool multipart = request.multipart != nullptr;
    bool namesLanguage = false;
    for (const auto &[name, value] : std::as_const(request.headers)) {
        if (multipart && name.compare(u"content-type"_s, Qt::CaseInsensitive) == 0)
            continue;
        if (name.compare(u"accept-language"_s, Qt::CaseInsensitive) == 0)
            namesLanguage = true;
        req.setRawHeader(name.toUtf8(), value.toUtf8());
    }
    // A request that names no language must carry none, or the service
    // answers in the machine's language. Qt's HTTP layer writes its own
    // "Accept-Language" (from the system locale) whenever the request's is
    // missing or empty, so the header goes out with a blank value instead:
    // no language tag at all.
    if (!namesLanguage)
        req.setRawHeader("Accept-Language", " ");

    QNetworkReply *reply = nullptr;
    if (multipart) {
        req.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArray("multipart/form-data; boundary=") + request.multipart->boundary());
        reply = m_manager->sendCustomRequest(req, request.method, request.multipart.get());
        request.multipart.release()->setParent(reply);
    } else if (request.method == "GET") {
        reply = m_manager->get(req);
    } else if (request.method == "POST") {
        reply = m_manager->post(req, request.body);
    } else {
        reply = m_manager->sendCustomRequest(req, request.method, request.body);
    }

    const bool guarded = context != nullptr;
    QPointer<QObject> guard(context);
    const int timeoutMs = g_timeoutMs;
    const QByteArray method = request.method;
    connect(reply, &QNetworkReply::finished, this, [reply, guard, guarded, done = std::move(done), timeoutMs, method] {
        reply->deleteLater();
        const auto error = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (isNetworkLayerError(error) || !status.isValid()) {
            const TransportException failure =
                transportFailure(error, reply->errorString(), reply->request().url(), timeoutMs);
            debugPrint(u"Request failed: "_s + QString::fromLatin1(method) + u' '
                       + reply->request().url().toString(QUrl::RemoveQuery) + u": "_s + failure.description());
            if (guarded && !guard)
                return;
            invokeSafely(done, HttpResult::failure(failure));
            return;
        }
        HttpResponse response(status.toInt(), reply->readAll());
        for (const auto &pair : reply->rawHeaderPairs())
            response.headers.append({pair.first, pair.second});
        if (guarded && !guard)
            return;
        invokeSafely(done, HttpResult::success(std::move(response)));
    });
}
