/*
 * Turns dates into text and back. Text for the service is written with the C locale, while shown
 * text takes its locale from a language code or from the default QLocale. Parsing checks the shape
 * by regular expression and then the calendar, and a failure comes back as nullopt or, in the
 * methods that return text, as an empty string. No state is kept between calls.
 */
#include "DateHelper.h"

#include "common/AppLocale.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

using namespace Qt::StringLiterals;

DateHelper &DateHelper::instance()
{
    static DateHelper helper;
    return helper;
}

QString DateHelper::requestDate(const QDate &date)
{
    return QLocale::c().toString(date, u"yyyy-MM-dd"_s);
}

QString DateHelper::displayDate(const QDate &date, const QString &languageCode)
{
    return AppLocale::localeFor(languageCode).toString(date, u"dd MMM"_s + AppLocale::comma(languageCode) + u" yyyy"_s);
}

QString DateHelper::shortDate(const QDate &date)
{
    return QLocale().toString(date, u"dd/MM/yyyy"_s);
}

QString DateHelper::fullDateTimeText(const QDateTime &dateTime)
{
    // QDateTime keeps milliseconds only, so the microsecond digits that the
    // form allows are always zero and never written.
    return QLocale::c().toString(dateTime, u"yyyy-MM-dd HH:mm:ss.zzz"_s);
}

QDateTime DateHelper::startOfDay(const QDate &date)
{
    // On a day when a clock change skips midnight, QDate gives the first moment that exists, such
    // as 01:00.
    return date.startOfDay();
}

std::optional<QDateTime> DateHelper::parseIso(const QString &text)
{
    // Groups 1 to 3 are the date, 4 to 7 the time with its fraction, 8 the zone. The zone may
    // follow a bare date too: 2025-03-07+02:00 counts as midnight there and becomes 22:00 UTC on 6
    // March.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        uR"((\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?)"_s));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern lets 2025-02-30 through; QDate refuses it.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    QTime time(0, 0);
    if (match.hasCaptured(4)) {
        int ms = 0;
        // Padded or cut to three digits, not rounded: .5 is 500 ms, .1239 is 123 ms.
        if (match.hasCaptured(7))
            ms = match.captured(7).left(3).leftJustified(3, u'0').toInt();
        time = QTime(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.hasCaptured(6) ? match.captured(6).toInt() : 0, ms);
        if (!time.isValid())
            return std::nullopt;
    }
    if (!match.hasCaptured(8))
        return QDateTime(date, time);
    const QString zone = match.captured(8);
    int offsetSecs = 0;
    if (zone.compare(u"Z"_s, Qt::CaseInsensitive) != 0) {
        const QString digits = zone.mid(1).remove(u':');
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (hours > 18 || minutes > 59)
            return std::nullopt;
        // +0230 gives 9000 seconds and -02 gives -7200; the sign covers the minutes as well.
        offsetSecs = (hours * 3600 + minutes * 60) * (zone.startsWith(u'-') ? -1 : 1);
    }
    return QDateTime(date, time, QTimeZone(offsetSecs)).toUTC();
}

std::optional<QDate> DateHelper::parseRequestDate(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(uR"(\d{4}-\d{2}-\d{2})"_s));
    // No trimming here, unlike parseIso: a blank around the date makes it fail.
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(text, u"yyyy-MM-dd"_s);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString DateHelper::formatDateOrTimeAgo(const QString &text)
{
    const auto parsed = parseIso(text);
    if (!parsed)
        return {};
    // A zoned text has been moved to UTC by now, so 2025-03-07T01:00+02:00 is written as
    // 06/03/2025.
    return shortDate(parsed->date());
}

QString DateHelper::monthTitle(int year, int month, const QString &languageCode) const
{
    // Month 0 or 13 makes no valid date, hence the empty title.
    const QDate first(year, month, 1);
    if (!first.isValid())
        return {};
    // The locale's pattern writes the year in Western digits even in Arabic.
    return AppLocale::shownDigits(AppLocale::localeFor(languageCode).toString(first, u"MMMM yyyy"_s), languageCode);
}

QString DateHelper::dayNumber(int day, const QString &languageCode) const
{
    QLocale locale = AppLocale::localeFor(languageCode);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(day);
}

QString DateHelper::spokenDay(const QString &isoDate, const QString &languageCode) const
{
    const auto day = parseRequestDate(isoDate);
    if (!day)
        return {};
    return AppLocale::localeFor(languageCode).toString(*day, u"dddd d MMMM yyyy"_s);
}

QString DateHelper::shiftedDay(const QString &isoDate, int days, const QString &firstDate,
                               const QString &lastDate) const
{
    const auto from = parseRequestDate(isoDate);
    const auto first = parseRequestDate(firstDate);
    const auto last = parseRequestDate(lastDate);
    if (!from || !first || !last)
        return {};
    // addDays carries over month and year ends: 2025-01-31 and 1 give 2025-02-01.
    const QDate to = from->addDays(days);
    // Both ends are allowed; if firstDate lies after lastDate, no day fits and the result is
    // empty.
    if (to < *first || to > *last)
        return {};
    return requestDate(to);
}
