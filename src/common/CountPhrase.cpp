/*
 * Picks the noun form that fits a count and joins it to the number: inLanguage() sends Arabic to
 * arabic() and otherwise chooses between two forms, while seats() and stops() supply Arabic forms
 * built once, on first use.
 */
#include "CountPhrase.h"

#include "AppLocale.h"

using namespace Qt::StringLiterals;

QString CountPhrase::arabic(qint64 count, const ArabicNoun &noun)
{
    if (count == 1)
        return noun.one;
    if (count == 2)
        return noun.two;
    const QString digits = AppLocale::shownDigits(QString::number(count), u"ar"_s);
    // The last two digits decide: 103 takes few (3) and 111 takes many (11), while 0, 100, 101 and
    // 102 fall through to hundreds.
    const qint64 lastTwo = (count < 0 ? -count : count) % 100;
    if (lastTwo >= 3 && lastTwo <= 10)
        return digits + u' ' + noun.few;
    if (lastTwo >= 11)
        return digits + u' ' + noun.many;
    return digits + u' ' + noun.hundreds;
}

QString CountPhrase::inLanguage(qint64 count, const QString &languageCode, const QString &one, const QString &many,
                                const ArabicNoun &arabicNoun)
{
    if (languageCode == u"ar"_s)
        return arabic(count, arabicNoun);
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

const CountPhrase::ArabicNoun &CountPhrase::seats()
{
    static const ArabicNoun noun{u"مقعد واحد"_s, u"مقعدان"_s, u"مقاعد"_s, u"مقعدًا"_s, u"مقعد"_s};
    return noun;
}

const CountPhrase::ArabicNoun &CountPhrase::stops()
{
    static const ArabicNoun noun{u"محطة واحدة"_s, u"محطتان"_s, u"محطات"_s, u"محطة"_s, u"محطة"_s};
    return noun;
}
