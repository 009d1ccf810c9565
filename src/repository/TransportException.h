#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The request never got a complete reply: no address for the host, refused
// or dropped connection, time-out, TLS failure. The description names the
// cause in the words RestApiStatus::friendlyError looks for ("failed host
// lookup", "connection refused", "timed out", "network is unreachable",
// "socketexception"), so the passenger sees the no-internet text for these.
class TransportException : public std::exception
{
public:
    enum class Kind { HostLookup, Refused, TimedOut, Unreachable, ConnectionClosed, Tls, Other };

    TransportException(Kind kind, QString description);

    Kind kind() const { return m_kind; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    QString m_description;
    QByteArray m_utf8;
};
