/*
 * Maps a request's method and path to the handler that answers it. The rows are gathered once from
 * this list and the endpoint groups, then searched in order, so an earlier row hides a later one
 * that matches the same request.
 */
#include "EndpointTable.h"

#include "AccountEndpoints.h"
#include "BookingEndpoints.h"
#include "CompanyEndpoints.h"
#include "NotificationEndpoints.h"
#include "RegistrationEndpoints.h"
#include "RequestRoadEndpoints.h"
#include "SettingsEndpoints.h"
#include "SupportEndpoints.h"
#include "TicketEndpoints.h"

using namespace Qt::StringLiterals;

// Built on the first call and kept until the program ends, so the row pointers find() returns stay
// valid.
const QList<Endpoint> &EndpointTable::rows()
{
    // The first row that matches answers: the groups with real sample data
    // first, the plain stand-ins for the rest of the service last.
    static const QList<Endpoint> table = [] {
        QList<Endpoint> all = {
            {u"GET"_s, u"website/seetings"_s, &SettingsEndpoints::appSettings},
            {u"GET"_s, u"website/settings"_s, &SettingsEndpoints::appSettings},
            {u"GET"_s, u"localize/strings?app=true"_s, &SettingsEndpoints::textTable},
            {u"GET"_s, u"countries"_s, &SettingsEndpoints::countries},
            {u"GET"_s, u"locations"_s, &SettingsEndpoints::locations},
            {u"POST"_s, u"triplist"_s, &BookingEndpoints::tripList},
            {u"GET"_s, u"tickets/seatnew/"_s, &BookingEndpoints::seatPlan},
            {u"GET"_s, u"stands"_s, &BookingEndpoints::stands},
            {u"GET"_s, u"triplist/boardings/"_s, &BookingEndpoints::boardings},
            {u"GET"_s, u"triplist/droppings/"_s, &BookingEndpoints::droppings},
            {u"GET"_s, u"company"_s, &BookingEndpoints::companies},
            {u"GET"_s, u"offers"_s, &BookingEndpoints::offers},
        };
        all += CompanyEndpoints::rows();
        all += TicketEndpoints::rows();
        all += AccountEndpoints::rows();
        all += RegistrationEndpoints::rows();
        all += SupportEndpoints::rows();
        all += NotificationEndpoints::rows();
        all += RequestRoadEndpoints::rows();
        return all;
    }();
    return table;
}

// The method is compared exactly, case included. Null means no row matched, and id is then left as
// the caller had it.
const Endpoint *EndpointTable::find(const QString &method, const QString &path, QString *id)
{
    for (const auto &row : rows()) {
        if (row.method == method && matches(row.path, path, id))
            return &row;
    }
    return nullptr;
}

// A pattern without a final "/" must equal the whole path, query included: "stands?x=1" does not
// match "stands". One ending in "/" ignores the query and needs something after the prefix:
// "triplist/boardings/17?x=1" gives the id "17", while "triplist/boardings/" alone does not match.
bool EndpointTable::matches(const QString &pattern, const QString &path, QString *id)
{
    if (!pattern.endsWith(u'/')) {
        if (pattern != path)
            return false;
        if (id)
            id->clear();
        return true;
    }
    const QString bare = path.section(u'?', 0, 0);
    if (bare.size() <= pattern.size() || !bare.startsWith(pattern))
        return false;
    if (id)
        *id = bare.mid(pattern.size());
    return true;
}
