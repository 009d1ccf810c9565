/*
 * Builds the shared styles and page insets as small value structs and turns them into QVariantMaps
 * that QML can read. Each getter returns a fresh value, so callers share no state and may alter
 * what they get. all() calls the getters and files each result under the getter's own name, which
 * gives C++ and QML the same numbers. A new getter reaches QML through that map only once it has
 * an entry there.
 */
#include "CtmStyle.h"

#include "CtmColors.h"

using namespace Qt::StringLiterals;

QVariantMap CtmStyle::TextStyle::toVariantMap() const
{
    QVariantMap map{{u"weight"_s, weight}};
    // An unset member leaves its key out of the map; cTxtFormatKeyStyle, for instance, gives
    // weight and color but no pixelSize.
    if (color)
        map.insert(u"color"_s, *color);
    if (size)
        map.insert(u"pixelSize"_s, *size);
    return map;
}

QVariantMap CtmStyle::BoxDecoration::toVariantMap() const
{
    QVariantMap map{{u"radius"_s, radius}};
    if (color)
        map.insert(u"color"_s, *color);
    return map;
}

CtmStyle::TextStyle CtmStyle::ctmPaymentBtnTxtStyle()
{
    return {CtmColors::appWhiteColor(), 20, 700};
}

CtmStyle::TextStyle CtmStyle::ctmSignUpTxtStyle()
{
    // Delegating ties the two together: a change to the payment style changes this one too.
    return ctmPaymentBtnTxtStyle();
}

CtmStyle::TextStyle CtmStyle::ctmPaymentBtnTxtStyleSize14()
{
    return {CtmColors::appWhiteColor(), 14, 700};
}

CtmStyle::TextStyle CtmStyle::cTxtFormatKeyStyle()
{
    return {QColor::fromRgba(0xFF000000), std::nullopt, 600};
}

CtmStyle::TextStyle CtmStyle::textWhiteColorBold()
{
    return {CtmColors::appWhiteColor(), std::nullopt, 600};
}

CtmStyle::BoxDecoration CtmStyle::decorationBorderAll10()
{
    return {10, std::nullopt};
}

QMarginsF CtmStyle::pageRootMargin()
{
    return {20, 10, 20, 10};
}

QMarginsF CtmStyle::pageRootPadding()
{
    return {20, 10, 20, 10};
}

QVariantMap CtmStyle::marginsMap(const QMarginsF &m)
{
    return {{u"left"_s, m.left()}, {u"top"_s, m.top()}, {u"right"_s, m.right()}, {u"bottom"_s, m.bottom()}};
}

QVariantMap CtmStyle::all()
{
    // The keys are plain strings, so renaming a getter does not rename its key.
    return {
        {u"ctmPaymentBtnTxtStyle"_s, ctmPaymentBtnTxtStyle().toVariantMap()},
        {u"ctmSignUpTxtStyle"_s, ctmSignUpTxtStyle().toVariantMap()},
        {u"ctmPaymentBtnTxtStyleSize14"_s, ctmPaymentBtnTxtStyleSize14().toVariantMap()},
        {u"cTxtFormatKeyStyle"_s, cTxtFormatKeyStyle().toVariantMap()},
        {u"textWhiteColorBold"_s, textWhiteColorBold().toVariantMap()},
        {u"decorationBorderAll10"_s, decorationBorderAll10().toVariantMap()},
        {u"pageRootMargin"_s, marginsMap(pageRootMargin())},
        {u"pageRootPadding"_s, marginsMap(pageRootPadding())},
    };
}
