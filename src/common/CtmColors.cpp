/*
 * Hands the colour constants to QML as one map and turns hex texts into colours, giving the
 * caller's fallback for a text it cannot read.
 */
#include "CtmColors.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

// The keys are what QML looks up, so a new constant needs its own line here.
QVariantMap CtmColors::all()
{
    return {
        {u"primaryColor"_s, primaryColor()},
        {u"appScaffoldBgColor"_s, appScaffoldBgColor()},
        {u"appRedColor"_s, appRedColor()},
        {u"appBgColor"_s, appBgColor()},
        {u"appWhiteColor"_s, appWhiteColor()},
        {u"blackColor"_s, blackColor()},
        {u"companyTextColor"_s, companyTextColor()},
        {u"appGrayColor"_s, appGrayColor()},
        {u"appGray400Color"_s, appGray400Color()},
        {u"materialRed"_s, materialRed()},
        {u"materialGreen"_s, materialGreen()},
        {u"materialGrey300"_s, materialGrey300()},
    };
}

QColor CtmColors::fromHex(const QString &text, const QColor &fallback)
{
    // Anchored, so the whole trimmed text must be six or eight digits; "#FFF" gives the fallback.
    static const QRegularExpression hex(
        QRegularExpression::anchoredPattern(u"#?([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})"_s));
    const auto m = hex.match(text.trimmed());
    if (!m.hasMatch())
        return fallback;
    const QString digits = m.captured(1);
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok)
        return fallback;
    // Six digits carry no alpha, so full alpha is added: "3498DB" becomes 0xFF3498DB.
    return QColor::fromRgba(digits.size() == 6 ? (0xFF000000u | value) : value);
}
