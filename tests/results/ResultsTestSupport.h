#pragma once

// Shared by the results tests: a day the sample trips run on, one search
// waited for, and trip records written inline.

#include "controllers/booking/BookingController.h"
#include "models/FindTicketListModel.h"

#include <QDate>
#include <QSignalSpy>
#include <QTest>
#include <memory>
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
    QSignalSpy finished(&booking, &BookingController::tripSearchFinished);
    booking.findTicketsTripCTR(body);
    // A sanitizer build on a busy machine can take tens of seconds to answer.
    return finished.wait(60000);
}

inline std::shared_ptr<FindTicketListModel> tripRecord(const Json &json)
{
    return std::make_shared<FindTicketListModel>(FindTicketListModel::fromJson(json));
}

} // namespace ResultsTestSupport
