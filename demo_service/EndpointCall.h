#pragma once

#include "RecordedRequest.h"

#include <QString>

class BookingStore;
class AccountStore;
class PaymentEndpoints;
struct DemoAccount;
struct DemoState;

// A request as a built-in handler sees it.
struct EndpointCall
{
    const RecordedRequest &request;
    // What follows the path of a prefix row ("17" for "triplist/boardings/17"), without the query.
    QString id;
    // The service's origin, "http://127.0.0.1:PORT/", for addresses in replies.
    QString origin;
    // The service's bookings; null gives BookingStore::shared().
    BookingStore *bookings = nullptr;
    // The service's accounts and sessions; null gives AccountStore::shared().
    AccountStore *accounts = nullptr;
    // What the running service remembers between requests.
    DemoState *state = nullptr;
    // Who holds or has booked which seat; null for a service without its
    // paying side (the seat plan is then the sample's).
    const PaymentEndpoints *payments = nullptr;

    // "ar" when the "Language" header, or failing that "Accept-Language", asks for Arabic; else "en".
    QString language() const;
    // The text of the request's language.
    QString text(const QString &english, const QString &arabic) const;

    AccountStore &accountStore() const;
    BookingStore &bookingStore() const;
    // The signed-in passenger: the owner of the request's bearer token, or
    // null when it carries none the service issued.
    const DemoAccount *passenger() const;
};
