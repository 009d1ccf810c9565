#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure whose message is already fit to show to the passenger.
class ApiResponseException : public std::exception
{
public:
    explicit ApiResponseException(QString message);

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
