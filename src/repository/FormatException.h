#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A text that should have had a given form did not: an address that is not
// a URI, a date that is not a date, an amount that is not a number, a reply
// that is not the JSON it should be. Raised before anything is sent when it
// concerns the request.
class FormatException : public std::exception
{
public:
    explicit FormatException(const QString &what);

    // "FormatException: " and the reason.
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};
