#pragma once

#include <QColor>
#include <QString>
#include <optional>

// Colours the booking service sends in its settings ("bottomfootercolor",
// "buttoncolor"). The theme reads its own colours by a rule of its own.
class HexColor
{
public:
    HexColor() = delete;

    // Every "#", "0x" and "0X" is dropped, the rest trimmed and upper-cased;
    // then 3 digits are RGB and 4 ARGB (each digit doubled), 6 RRGGBB fully
    // opaque, 8 AARRGGBB. Anything else is not a colour.
    static std::optional<QColor> fromSettingsText(const QString &text);
};
