#pragma once

// Shared by the results tests: a day the sample trips run on, one search
// waited for, and trip records written inline.

#include "Utils/DateHelper.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/TripResultsPageState.h"
#include "controllers/settings/SettingController.h"
#include "models/FindTicketListModel.h"
#include "platform/ControllerRegistry.h"

#include <QDate>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>

namespace ResultsTestSupport {

using Json = nlohmann::ordered_json;

// The sample service has daily trips from Cairo ("1") to Alexandria ("2"),
// and none for days gone by.
inline QDate travelDay()
{
    return QDate::currentDate().addDays(7);
}

inline Json searchBody(const char *from = "1", const char *to = "2", const QDate &day = travelDay())
{
    return {{"pick_location_id", from},
            {"drop_location_id", to},
            {"journeydate", day.toString(QStringLiteral("yyyy-MM-dd")).toStdString()}};
}

// Runs one search and waits for its reply to be handled.
inline bool search(BookingController &booking, const Json &body = searchBody())
{
    // This search's own answer, applied: another search's answer (one the
    // screens started a moment before) also ends with tripSearchFinished,
    // and would leave the trips still loading.
    auto answer = std::make_shared<std::optional<bool>>();
    booking.findTicketsTripCTR(body, [answer](bool applied) { *answer = applied; });
    // A sanitizer build on a busy machine can take tens of seconds to answer.
    if (!QTest::qWaitFor([&answer] { return answer->has_value(); }, 60000))
        return false;
    return answer->value_or(false);
}

// The home search from Cairo to Alexandria on the travel day, as the form
// sends it: the form's places and date are set from the registered
// settings' areas, the trip search runs, and false comes back when it
// did not answer.
inline bool searchSampleRoute(FindTicketController &form, BookingController &booking)
{
    const auto settings = ControllerRegistry::instance().find<SettingController>();
    if (!settings)
        return false;
    for (const auto &area : settings->areas()) {
        if (area.id == QStringLiteral("1"))
            form.setFromLocation(area.id, area.nameOrEmpty());
        if (area.id == QStringLiteral("2"))
            form.setToLocation(area.id, area.nameOrEmpty());
    }
    form.setDepartDate(DateHelper::startOfDay(travelDay()));
    booking.setJourneyDate(DateHelper::fullDateTimeText(form.departDate()));
    return search(booking, form.requestBody(nullptr));
}

// That search, then its results page opened as the home page opens it.
inline std::shared_ptr<TripResultsPageState> openSampleResults()
{
    auto &registry = ControllerRegistry::instance();
    auto form = registry.findOrPut<FindTicketController>();
    auto booking = registry.findOrPut<BookingController>();
    if (!searchSampleRoute(*form, *booking))
        return nullptr;
    return TripResultsPageState::open(form->fromName(), form->toName(),
                                      DateHelper::fullDateTimeText(form->departDate()), form->requestBody(nullptr));
}

inline std::shared_ptr<FindTicketListModel> tripRecord(const Json &json)
{
    return std::make_shared<FindTicketListModel>(FindTicketListModel::fromJson(json));
}

} // namespace ResultsTestSupport
