#pragma once

#include <QColor>
#include <QVariantMap>

// The app's fixed colours. Values are ARGB; "white", "red accent" and the
// greys are the Material palette's.
class CtmColors
{
public:
    // The theme's primary colour while the settings name none.
    static QColor primaryColor() { return QColor::fromRgba(0xFF3498DB); }
    static QColor appScaffoldBgColor() { return QColor::fromRgba(0xFFF5F7FA); }
    // Red accent: error snack bars, confirm buttons, error borders.
    static QColor appRedColor() { return QColor::fromRgba(0xFFFF5252); }
    static QColor appBgColor() { return QColor::fromRgba(0xFFFFFFFF); }
    static QColor appWhiteColor() { return QColor::fromRgba(0xFFFFFFFF); }
    // Dark slate, not black: pure black is only cTxtFormatKeyStyle's.
    static QColor blackColor() { return QColor::fromRgba(0xFF2C3E50); }
    static QColor companyTextColor() { return QColor::fromRgba(0xFF2C3E50); }
    static QColor appGrayColor() { return QColor::fromRgba(0xFF9E9E9E); }
    static QColor appGray400Color() { return QColor::fromRgba(0xFFBDBDBD); }

    // Palette values the styles refer to by name.
    static QColor materialRed() { return QColor::fromRgba(0xFFF44336); }
    static QColor materialGreen() { return QColor::fromRgba(0xFF4CAF50); }
    static QColor materialGrey300() { return QColor::fromRgba(0xFFE0E0E0); }

    // Every constant above by name, for QML.
    static QVariantMap all();

    // "#RRGGBB" (opaque) or "#AARRGGBB", the "#" optional. Anything else
    // gives `fallback`: a colour the service sends wrong must not turn a
    // button invisible.
    static QColor fromHex(const QString &text, const QColor &fallback);
};
