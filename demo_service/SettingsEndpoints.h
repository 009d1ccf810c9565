#pragma once

#include "EndpointCall.h"
#include "EndpointReply.h"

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
};
