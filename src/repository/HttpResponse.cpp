/*
 * Looks up headers of a stored reply and turns its body into text. text() gives the body and
 * content type to decodeText(), which asks charsetOf() for the charset and otherwise reads UTF-8.
 * Both helpers are static, so they also work on bytes that belong to no HttpResponse.
 */
#include "HttpResponse.h"

#include <QStringDecoder>

HttpResponse::HttpResponse(int statusCode, QByteArray body, Headers headers)
    : statusCode(statusCode)
    , headers(std::move(headers))
    , body(std::move(body))
{
}

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString HttpResponse::text() const
{
    return decodeText(body, contentType());
}

QByteArray HttpResponse::charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    // Part 0 is the media type, so parameters start at 1.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts.at(i).trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        // The size test keeps a lone quote mark from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.trimmed().toLower();
    }
    return {};
}

QString HttpResponse::decodeText(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray charset = charsetOf(contentType);
    // UTF-8 skips this branch for the path below, which also takes charsets without a decoder.
    if (!charset.isEmpty() && charset != "utf-8" && charset != "utf8") {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    // A leading byte-order mark is not part of the text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}
