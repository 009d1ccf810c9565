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
};
