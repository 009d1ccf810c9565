#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// What a repository operation passes on for a failure that is none of the
// request failures it knows (a body that cannot be encoded, an unexpected
// error): "Exception: " followed by the original description, so the cause
// stays readable in the description.
class GenericException : public std::exception
{
public:
    explicit GenericException(const QString &wrappedDescription);

    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};
