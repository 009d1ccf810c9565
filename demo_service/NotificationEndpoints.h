#pragma once

#include "EndpointTable.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

struct DemoState;

// The passengers' notification lists: the sample ones of
// data/notifications.json plus those sent while the service runs. A list is
// answered only to the passenger its session token belongs to, and marking
// read marks that passenger's notifications only.
class NotificationEndpoints
{
public:
    static const QList<Endpoint> &rows();

    // Every notification of a passenger, newest first, with its read state;
    // the samples' texts in Arabic when asked.
    static QList<nlohmann::ordered_json> listOf(const DemoState &state, const QString &userId, bool arabic = false);
    // Adds a notification for a passenger; its record as listed.
    static nlohmann::ordered_json send(DemoState &state, const QString &userId, const QString &subject,
                                       const QString &message, const QString &dateTime);
};
