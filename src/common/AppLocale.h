#pragma once

#include <QLocale>
#include <QString>

// The app-wide locale switch: the default locale (dates, numbers, the
// toolkit's own texts) and the layout direction, right to left for Arabic.
class AppLocale
{
public:
    static void apply(const QString &languageCode);
    // The locale of a language code, English for one Qt does not know.
    static QLocale localeFor(const QString &languageCode);
    // A text shown to the passenger with its Western digits written in the
    // language's own: Arabic-Indic throughout the Arabic UI, unchanged in
    // English. For times, counts and dates the service sends as text; never
    // for anything sent back.
    static QString shownDigits(const QString &text, const QString &languageCode);
    // A seat's label as shown: a number in the language's digits ("١١");
    // a label with letters ("A1") as printed on the bus, kept left to right
    // inside an Arabic line so that its parts stay in order.
    static QString shownSeat(const QString &label, const QString &languageCode);
    // The comma between parts of a date or a list: "،" in Arabic, "," else.
    static QString comma(const QString &languageCode);
};
