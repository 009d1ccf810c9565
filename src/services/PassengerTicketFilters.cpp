/*
 * Turns the loosely written dates of a ticket into one local moment and derives everything else
 * from it. journeyDateTime() tries the journey text, then the separate departure time, then the
 * booking date; journeyDate() cuts the result to a day, and the upcoming and past tests compare
 * that day with today. Whether a ticket is cancelled comes from PassengerTicketsApi and overrides
 * its date. forTab() combines these tests and sorts what it picked. The functions keep no state
 * besides the constant pattern lists.
 */
#include "PassengerTicketFilters.h"

#include "PassengerTicketsApi.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Leading blanks are skipped and only the space character separates, so " 2024-05-01 10:30" gives
// "2024-05-01" and empty text gives empty text.
QString firstWord(const QString &text)
{
    return text.section(u' ', 0, 0, QString::SectionSkipEmpty);
}

// A strict read: the whole text must match and the values must be valid.
// English AM/PM markers whatever the device's language.
std::optional<QDateTime> readDateTime(const QString &text, const QString &format)
{
    const QDateTime value = QLocale::c().toDateTime(text, format);
    if (!value.isValid())
        return std::nullopt;
    return value;
}

// Strict like readDateTime: trailing text or an impossible day such as 31/02/2024 gives nothing.
std::optional<QDate> readDate(const QString &text, const QString &format)
{
    const QDate value = QLocale::c().toDate(text, format);
    if (!value.isValid())
        return std::nullopt;
    return value;
}

} // namespace

const QStringList &PassengerTicketFilters::dateTimeFormats()
{
    static const QStringList formats = {u"yyyy-MM-dd HH:mm:ss"_s, u"yyyy-MM-dd HH:mm"_s, u"dd/MM/yyyy HH:mm:ss"_s,
                                        u"dd/MM/yyyy HH:mm"_s,    u"dd-MM-yyyy HH:mm:ss"_s, u"dd-MM-yyyy HH:mm"_s};
    return formats;
}

const QStringList &PassengerTicketFilters::dateOnlyFormats()
{
    // Slashed and dashed forms put the day first, so "03/04/2024" is 3 April.
    static const QStringList formats = {u"yyyy-MM-dd"_s, u"dd/MM/yyyy"_s, u"dd-MM-yyyy"_s};
    return formats;
}

const QStringList &PassengerTicketFilters::timeFormats()
{
    // The 24-hour forms come first but cannot swallow a marker, since the whole text must match:
    // "2:30 PM" fails them and is read by "h:mm a" as 14:30.
    static const QStringList formats = {u"HH:mm:ss"_s, u"HH:mm"_s, u"h:mm:ss a"_s, u"h:mm a"_s, u"hh:mm a"_s};
    return formats;
}

// Only a cheap test of whether a full date-time read is worth trying; it does not validate.
// "2024-05-01" has no colon and fails, "2024-05-01 10:30" passes on the blank, and a bare "10:30"
// passes on the pattern.
bool PassengerTicketFilters::hasTimeComponent(const QString &text)
{
    const QString t = text.trimmed();
    if (!t.contains(u':'))
        return false;
    if (t.contains(u' ') || t.contains(u'T'))
        return true;
    static const QRegularExpression clock(u"\\d{1,2}:\\d{2}"_s);
    return clock.match(t).hasMatch();
}

std::optional<QDateTime> PassengerTicketFilters::tryParseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QString iso = t;
    const qsizetype blank = iso.indexOf(u' ');
    // Only the first blank is replaced, giving the ISO reader its usual separator: "2024-05-01
    // 10:30" becomes "2024-05-01T10:30".
    if (blank >= 0)
        iso[blank] = u'T';
    const QDateTime isoValue = QDateTime::fromString(iso, Qt::ISODateWithMs);
    // Text with a zone or offset is converted, because callers take the calendar day from the
    // result. On a device at UTC+2, "2024-05-01T23:00:00Z" becomes 01:00 on 2 May and so counts
    // for that day.
    if (isoValue.isValid())
        return isoValue.timeSpec() == Qt::LocalTime ? isoValue : isoValue.toLocalTime();
    for (const QString &format : dateTimeFormats()) {
        if (auto value = readDateTime(t, format))
            return value;
    }
    // Last resort when the day is readable but the time is not: "02/05/2024 09:15 AM" matches no
    // date-time pattern and gives 2 May at 00:00.
    const QString word = firstWord(t);
    for (const QString &format : dateOnlyFormats()) {
        if (auto day = readDate(word, format))
            return QDateTime(*day, QTime(0, 0));
    }
    return std::nullopt;
}

std::optional<QDate> PassengerTicketFilters::parseDateOnly(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QDate isoDay = QDate::fromString(t, Qt::ISODate);
    if (isoDay.isValid())
        return isoDay;
    for (const QString &format : dateOnlyFormats()) {
        if (auto day = readDate(t, format))
            return day;
    }
    return std::nullopt;
}

// Missing, blank and unreadable times all give nullopt, which journeyDateTime() turns into
// midnight instead of losing the date.
std::optional<QDateTime> PassengerTicketFilters::applyDepartureTime(const QDate &date,
                                                                    const std::optional<QString> &time)
{
    if (!time || time->trimmed().isEmpty())
        return std::nullopt;
    const QString t = time->trimmed();
    for (const QString &format : timeFormats()) {
        const QTime value = QLocale::c().toTime(t, format);
        if (value.isValid())
            return QDateTime(date, value);
    }
    return std::nullopt;
}

std::optional<QDateTime> PassengerTicketFilters::journeyDateTime(const BookingHistoryModel &ticket)
{
    const QString journey = ticket.journeydata.value_or(QString()).trimmed();
    if (!journey.isEmpty()) {
        if (hasTimeComponent(journey)) {
            if (auto moment = tryParseDateTime(journey))
                return moment;
        }
        // Reached when the text has no time or could not be read with it. For "2024-05-01" and a
        // departure time of "08:30" the result is 1 May 08:30.
        if (const auto day = parseDateOnly(firstWord(journey))) {
            // A departure time that is present but blank still wins over the
            // boarding time; it then reads as no time at all.
            const std::optional<QString> time = ticket.startime ? ticket.startime : ticket.pickStandTime;
            if (auto moment = applyDepartureTime(*day, time))
                return moment;
            return QDateTime(*day, QTime(0, 0));
        }
    }
    // The booking date stands in only when the journey text yields no day. The tabs then sort and
    // divide the ticket by its booking day.
    return tryParseDateTime(ticket.bookingDate.value_or(QString()));
}

std::optional<QDate> PassengerTicketFilters::journeyDate(const BookingHistoryModel &ticket)
{
    const auto moment = journeyDateTime(ticket);
    if (!moment)
        return std::nullopt;
    return moment->date();
}

// Together with isPast() this splits the dated tickets without overlap. When neither the journey
// nor the booking date can be read, both return false.
bool PassengerTicketFilters::isUpcoming(const BookingHistoryModel &ticket, const QDate &today)
{
    const auto day = journeyDate(ticket);
    return day && *day >= today;
}

bool PassengerTicketFilters::isPast(const BookingHistoryModel &ticket, const QDate &today)
{
    const auto day = journeyDate(ticket);
    return day && *day < today;
}

// The date plays no part: a cancelled ticket stays in this tab whether its journey is ahead or
// over.
bool PassengerTicketFilters::isCancelledTab(const BookingHistoryModel &ticket)
{
    return !PassengerTicketsApi::isTicketActiveNotCancelled(ticket);
}

bool PassengerTicketFilters::showCancelButton(const BookingHistoryModel &ticket, const QDate &today)
{
    return PassengerTicketsApi::isTicketActiveNotCancelled(ticket) && isUpcoming(ticket, today);
}

// Builds on showCancelButton(), so the badge cannot appear on a ticket whose button is hidden,
// whatever the preview says.
bool PassengerTicketFilters::showCancellableBadge(const BookingHistoryModel &ticket, const QDate &today)
{
    return showCancelButton(ticket, today) && ticket.cancellationPreviewCanCancel();
}

void PassengerTicketFilters::sortByJourneyDateTime(std::vector<BookingHistoryModel> &tickets, bool ascending)
{
    // Each moment is read once, not once per comparison.
    using Key = std::pair<std::optional<QDateTime>, std::size_t>;
    std::vector<Key> keys;
    keys.reserve(tickets.size());
    // The keys carry indexes into tickets, and the comparison reads booking ids through them, so
    // the tickets must stay in place until the sort is done.
    for (std::size_t i = 0; i < tickets.size(); ++i)
        keys.emplace_back(journeyDateTime(tickets[i]), i);
    const auto idOf = [&tickets](std::size_t i) { return tickets[i].bookingId.value_or(QString()); };
    std::stable_sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) {
        if (!a.first && !b.first)
            return idOf(a.second) < idOf(b.second);
        // Exactly one side is dated here. It goes first whatever the direction, which is why
        // ascending is not consulted.
        if (!a.first || !b.first)
            return bool(a.first);
        if (*a.first != *b.first)
            return ascending ? *a.first < *b.first : *a.first > *b.first;
        // Ids compare as text, so "10" comes before "9".
        return idOf(a.second) < idOf(b.second);
    });
    std::vector<BookingHistoryModel> sorted;
    sorted.reserve(tickets.size());
    // Each index occurs once in keys, so no ticket is moved from twice.
    for (const auto &key : keys)
        sorted.push_back(std::move(tickets[key.second]));
    tickets = std::move(sorted);
}

std::vector<BookingHistoryModel> PassengerTicketFilters::forTab(const std::vector<BookingHistoryModel> &tickets,
                                                                int tab, const QDate &today)
{
    std::vector<BookingHistoryModel> chosen;
    for (const auto &ticket : tickets) {
        // Cancelled is decided first, so a ticket lands in at most one tab. An active ticket with
        // no readable date lands in none.
        const bool cancelled = isCancelledTab(ticket);
        if ((tab == Upcoming && !cancelled && isUpcoming(ticket, today))
            || (tab == Past && !cancelled && isPast(ticket, today)) || (tab == Cancelled && cancelled))
            chosen.push_back(ticket);
    }
    // The range test relies on Upcoming and Cancelled being the lowest and highest Tab values.
    if (tab >= Upcoming && tab <= Cancelled)
        sortByJourneyDateTime(chosen, tab == Upcoming);
    return chosen;
}
