/*
 * Turns a colour text from the service's settings into a QColor by bringing each accepted length
 * to eight AARRGGBB digits.
 */
#include "HexColor.h"

#include <algorithm>

using namespace Qt::StringLiterals;

std::optional<QColor> HexColor::fromSettingsText(const QString &text)
{
    QString digits = text;
    digits.remove(u'#').remove(u"0x"_s).remove(u"0X"_s);
    digits = digits.trimmed().toUpper();

    const auto isHex = [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); };
    if (digits.isEmpty() || !std::all_of(digits.cbegin(), digits.cend(), isHex))
        return std::nullopt;

    // An opaque alpha digit turns RGB into ARGB for the doubling below: "1AF" becomes "F1AF" and
    // then "FF11AAFF".
    if (digits.size() == 3)
        digits.prepend(u'F');
    if (digits.size() == 4) {
        QString doubled;
        for (const QChar c : std::as_const(digits))
            doubled += QString(2, c);
        digits = doubled;
    } else if (digits.size() == 6) {
        digits.prepend(u"FF"_s);
    } else if (digits.size() != 8) {
        return std::nullopt;
    }
    bool ok = false;
    // Eight hex digits fill exactly 32 bits, so the value fits a uint.
    const uint argb = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return QColor::fromRgba(argb);
}
