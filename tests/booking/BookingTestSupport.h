#pragma once

// Shared by the booking controller tests: dates the local service has trips
// for, and waiting on the controller's requests.

#include "controllers/booking/BookingController.h"

#include <QDate>
#include <QSignalSpy>
#include <QTest>
#include <nlohmann/json.hpp>

namespace BookingTestSupport {

using Json = nlohmann::ordered_json;

// A day the sample trips run on (every trip but the weekly ones runs daily;
// the service has none for past days).
inline QDate travelDay(int daysAhead = 7)
{
    return QDate::currentDate().addDays(daysAhead);
}

inline QString isoDate(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

inline Json search(const char *from, const char *to, const QDate &day = travelDay())
{
    return {{"pick_location_id", from}, {"drop_location_id", to}, {"journeydate", isoDate(day).toStdString()}};
}

// Runs one search and waits until its reply has been handled; returns
// whether that reply was applied.
inline bool runSearch(BookingController &controller, const Json &body, int timeoutMs = 15000)
{
    bool finished = false;
    bool applied = false;
    controller.findTicketsTripCTR(body, [&](bool a) {
        finished = true;
        applied = a;
    });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(finished, timeoutMs); }();
    return applied;
}

inline QStringList companyNames(const BookingController &controller)
{
    QStringList names;
    for (const auto &trip : controller.tripList())
        names << trip->companyName.value_or(QStringLiteral("<none>"));
    return names;
}

// The request body as sent, as JSON.
inline Json sentJson(const QByteArray &body)
{
    return Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

} // namespace BookingTestSupport
