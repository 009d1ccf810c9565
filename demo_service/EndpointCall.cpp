/*
 * Answers what handlers ask about a request: its language, its passenger and the stores to use.
 * The passenger is looked up in the call's own account store when it has one, otherwise in the
 * shared one.
 */
#include "EndpointCall.h"

#include "AccountStore.h"
#include "BookingStore.h"

using namespace Qt::StringLiterals;

namespace {

// The primary tag of the first language named: "ar-EG,ar;q=0.9" gives "ar".
QByteArray primaryLanguage(const QByteArray &value)
{
    // Order decides and q weights are ignored: "fr,ar;q=0.9" gives "fr", which language() then
    // answers in English.
    QByteArray first = value.split(',').constFirst();
    first = first.split(';').constFirst();
    first = first.split('-').constFirst();
    return first.trimmed().toLower();
}

} // namespace

QString EndpointCall::language() const
{
    for (const auto name : {"Language", "Accept-Language"}) {
        const QByteArray value = request.header(name);
        // A blank "Language" header counts as absent, so "Accept-Language" is still consulted.
        if (value.trimmed().isEmpty())
            continue;
        return primaryLanguage(value) == "ar" ? u"ar"_s : u"en"_s;
    }
    return u"en"_s;
}

QString EndpointCall::text(const QString &english, const QString &arabic) const
{
    return language() == u"ar" ? arabic : english;
}

AccountStore &EndpointCall::accountStore() const
{
    return accounts ? *accounts : AccountStore::shared();
}

BookingStore &EndpointCall::bookingStore() const
{
    return bookings ? *bookings : BookingStore::shared();
}

const DemoAccount *EndpointCall::passenger() const
{
    return accountStore().accountForRequest(request);
}
