#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// A reply as received: status code, headers and body, whatever the status.
class HttpResponse
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    HttpResponse() = default;
    HttpResponse(int statusCode, QByteArray body, Headers headers = {});

    int statusCode = 0;
    Headers headers;
    QByteArray body;

    // The first header of that name, matched without regard to case.
    QByteArray header(QByteArrayView name) const;
    QByteArray contentType() const { return header("content-type"); }

    // The body decoded by the charset the content type names; UTF-8 when it
    // names none or one this build cannot decode. Bytes that are not valid
    // in that charset become U+FFFD rather than failing.
    QString text() const;

    static QString decodeText(const QByteArray &body, const QByteArray &contentType);
    // The "charset" parameter of a content type, lower case, unquoted; empty when absent.
    static QByteArray charsetOf(const QByteArray &contentType);
};
