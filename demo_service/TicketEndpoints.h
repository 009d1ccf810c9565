#pragma once

#include "EndpointCall.h"
#include "EndpointReply.h"

#include <QList>

struct Endpoint;

// The signed-in passenger's tickets, kept in the service's BookingStore:
// GET "passangers/tickets" (with "include_cancellation_preview=1" each
// ticket carries its "cancellation_preview"), GET
// "passangers/tickets/cancel-preview?booking_id=&ticket_id=", the multipart
// POST "passangers/tickets/cancel" ("booking_id", "ticket_id", optional
// "detail") and GET "tickets/bookingid/<booking id>". Without a session
// they answer 401.
class TicketEndpoints
{
public:
    static const QList<Endpoint> &rows();

    static EndpointReply ticketList(const EndpointCall &call);
    static EndpointReply cancelPreview(const EndpointCall &call);
    static EndpointReply cancel(const EndpointCall &call);
    static EndpointReply ticketDetails(const EndpointCall &call);
};
