#pragma once

#include "EndpointTable.h"

#include <QList>
#include <QMap>
#include <QString>

// The support inquiries of the contact form: "inquiries/create" takes a
// form of "mobile", "subject", "message", "name" and "email", refuses one
// with a field missing or an address without "@", and keeps what it took.
// Each running service (by its origin) keeps its own inquiries.
class SupportEndpoints
{
public:
    static const QList<Endpoint> &rows();

    struct Inquiry
    {
        int id = 0;
        QMap<QString, QString> fields;
    };
    // What the service at `origin` has taken, oldest first.
    static QList<Inquiry> inquiries(const QString &origin);
    // Drops what the service at `origin` kept (it stops, or a test starts over).
    static void forget(const QString &origin);
};
