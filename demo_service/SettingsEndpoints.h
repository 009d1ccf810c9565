#pragma once

#include "EndpointCall.h"
#include "EndpointReply.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

// What the app loads at start: the settings record, the text table, the countries and the locations.
class SettingsEndpoints
{
public:
    static EndpointReply appSettings(const EndpointCall &call);
    // Every language's texts, the one the request asks for first.
    static EndpointReply textTable(const EndpointCall &call);
    // Country names ("nicename") and location names in the request's language.
    static EndpointReply countries(const EndpointCall &call);
    static EndpointReply locations(const EndpointCall &call);

    // The zone the trips' times are written in: the settings' "timezone"
    // ("Africa/Cairo"), whatever the machine's own zone. Whether a bus has
    // left, and which day is today, are judged there.
    static QTimeZone timeZone();
    // The day it is at `now` in the service's zone.
    static QDate serviceDay(const QDateTime &now);
};
