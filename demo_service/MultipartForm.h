#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A "multipart/form-data" body as the service reads it (QtHttpServer leaves
// multipart bodies unparsed).
struct MultipartForm
{
    struct Part
    {
        QString name;
        QString fileName;      // empty for a text field
        QByteArray contentType; // empty when the part named none
        QByteArray data;
        bool isFile() const { return !fileName.isEmpty(); }
    };

    QList<Part> parts;

    const Part *part(const QString &name) const;

    // None when the content type names no boundary or the body does not
    // follow it.
    static std::optional<MultipartForm> parse(const QByteArray &contentType, const QByteArray &body);
};
