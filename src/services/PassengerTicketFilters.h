#pragma once

#include "models/BookingHistoryModel.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// When a ticket travels and which tab of the booking history it belongs to.
// The service writes journey dates and times in several forms; they are read
// leniently (ISO 8601 first, then fixed patterns, each strict) and in local
// time. "Today" is the device's local date, or the one a test gives.
class PassengerTicketFilters
{
public:
    enum Tab { Upcoming = 0, Past = 1, Cancelled = 2 };

    // The moment the journey starts: the journey date with its time, or with
    // the departure time ("startime", else the boarding time), or the bare
    // date at midnight; the booking moment when the journey date is missing
    // or unreadable; none when nothing can be read.
    static std::optional<QDateTime> journeyDateTime(const BookingHistoryModel &ticket);
    static std::optional<QDate> journeyDate(const BookingHistoryModel &ticket);

    // A ticket without a journey date is neither upcoming nor past. Today
    // counts as upcoming.
    static bool isUpcoming(const BookingHistoryModel &ticket, const QDate &today = QDate::currentDate());
    static bool isPast(const BookingHistoryModel &ticket, const QDate &today = QDate::currentDate());
    static bool isCancelledTab(const BookingHistoryModel &ticket);
    static bool showCancelButton(const BookingHistoryModel &ticket, const QDate &today = QDate::currentDate());
    static bool showCancellableBadge(const BookingHistoryModel &ticket, const QDate &today = QDate::currentDate());

    // Stable; undated tickets last in both directions; equal moments (and
    // two undated tickets) by booking id, ascending, by character codes.
    static void sortByJourneyDateTime(std::vector<BookingHistoryModel> &tickets, bool ascending);
    // The tickets of one tab in its order: Upcoming earliest first, Past and
    // Cancelled latest first; an unknown tab gives none. A new list.
    static std::vector<BookingHistoryModel> forTab(const std::vector<BookingHistoryModel> &tickets, int tab,
                                                   const QDate &today = QDate::currentDate());

    // The patterns tried, in order.
    static const QStringList &dateTimeFormats();
    static const QStringList &dateOnlyFormats();
    static const QStringList &timeFormats();

    static bool hasTimeComponent(const QString &text);
    static std::optional<QDateTime> tryParseDateTime(const QString &text);
    static std::optional<QDate> parseDateOnly(const QString &text);
    static std::optional<QDateTime> applyDepartureTime(const QDate &date, const std::optional<QString> &time);
};
