#pragma once

#include <QString>

// A count with its noun, as the language writes it. Arabic changes the
// noun's form with the number (one, two, three to ten, eleven to ninety-nine,
// and again from a hundred) and writes its own digits; English has one and
// many.
class CountPhrase
{
public:
    struct ArabicNoun
    {
        QString one;      // "مقعد واحد": the noun alone, with "one" after it
        QString two;      // "مقعدان": the dual, no digit
        QString few;      // 3 to 10: "مقاعد"
        QString many;     // 11 to 99: "مقعدًا"
        QString hundreds; // 100 and on, and 0: "مقعد"
    };

    // "١٤ مقعدًا", "محطة واحدة", "٣ محطات".
    static QString arabic(qint64 count, const ArabicNoun &noun);
    // The Arabic phrase in Arabic, else the number and `one` or `many`.
    static QString inLanguage(qint64 count, const QString &languageCode, const QString &one, const QString &many,
                              const ArabicNoun &arabicNoun);

    static const ArabicNoun &seats();
    static const ArabicNoun &stops();
};
