#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

// How the app writes and reads dates. Anything sent to the service uses the
// C locale, so its digits are Western whatever the app language; anything
// shown follows the app language (month names, and Arabic-Indic digits in
// Arabic).
//
// QML: the singleton `DateHelper` of "BusApp.Screens" (the date picker's
// month title and day numbers).
class DateHelper : public QObject
{
    Q_OBJECT
public:
    static DateHelper &instance();

    // "yyyy-MM-dd", Western digits.
    static QString requestDate(const QDate &date);
    // "dd MMM, yyyy" in the locale of the language code.
    static QString displayDate(const QDate &date, const QString &languageCode);
    // "dd/MM/yyyy" in the default locale of date formatting.
    static QString shortDate(const QDate &date);
    // "yyyy-MM-dd HH:mm:ss.zzz" with Western digits (2025-03-07 00:00:00.000).
    static QString fullDateTimeText(const QDateTime &dateTime);
    // Midnight at the start of that day, local time.
    static QDateTime startOfDay(const QDate &date);

    // An ISO 8601 date, or date-time after a blank or "T", with an optional
    // fraction of a second and an optional zone ("Z", "+02", "+0200",
    // "+02:00"). Without a zone the value is local time; with one it is
    // converted to UTC. None for anything else, an impossible date included.
    static std::optional<QDateTime> parseIso(const QString &text);
    // A strict "yyyy-MM-dd" read, nothing else accepted.
    static std::optional<QDate> parseRequestDate(const QString &text);

    // The calendar date of an ISO date or date-time as "dd/MM/yyyy" in the
    // default locale of date formatting; "" when the text is no such date.
    // A zoned value keeps its UTC calendar date.
    static QString formatDateOrTimeAgo(const QString &text);

    // For the date picker: the month's name and the year in the language's
    // locale, and a day number in its digits.
    Q_INVOKABLE QString monthTitle(int year, int month, const QString &languageCode) const;
    Q_INVOKABLE QString dayNumber(int day, const QString &languageCode) const;
    // A day as a screen reader says it: weekday, day, month and year in the
    // language's locale; "" for a text that is no "yyyy-MM-dd" date.
    Q_INVOKABLE QString spokenDay(const QString &isoDate, const QString &languageCode) const;
    // The "yyyy-MM-dd" day `days` after (before, when negative) `isoDate`,
    // when it lies between `firstDate` and `lastDate` (both included); ""
    // when it does not, or when a text is no such date. The date picker's
    // arrow keys move by it.
    Q_INVOKABLE QString shiftedDay(const QString &isoDate, int days, const QString &firstDate,
                                   const QString &lastDate) const;

private:
    DateHelper() = default;
};
