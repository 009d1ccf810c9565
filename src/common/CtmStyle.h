#pragma once

#include <QColor>
#include <QMarginsF>
#include <QVariantMap>
#include <optional>

// The shared text styles, one box decoration and the page insets. A style
// leaves unset what it does not name (size, family, colour), so the
// surrounding text decides those.
class CtmStyle
{
public:
    struct TextStyle
    {
        std::optional<QColor> color;
        std::optional<qreal> size;
        int weight = 400; // CSS-style weight, as QML's font.weight takes it
        bool operator==(const TextStyle &) const = default;
        // Only the members that are set.
        QVariantMap toVariantMap() const;
    };

    struct BoxDecoration
    {
        qreal radius = 0;
        std::optional<QColor> color;
        bool operator==(const BoxDecoration &) const = default;
        QVariantMap toVariantMap() const;
    };

    // Labels of the payment buttons: white, 20, bold.
    static TextStyle ctmPaymentBtnTxtStyle();
    // The registration button: the very same values.
    static TextStyle ctmSignUpTxtStyle();
    // Ticket share and invoice buttons: white, 14, bold.
    static TextStyle ctmPaymentBtnTxtStyleSize14();
    // Passenger rows of checkout: pure black 0xFF000000 (not blackColor), 600.
    static TextStyle cTxtFormatKeyStyle();
    // PayPal payment views: white, 600.
    static TextStyle textWhiteColorBold();

    // Corner radius 10 and nothing else.
    static BoxDecoration decorationBorderAll10();

    // Left 20, top 10, right 20, bottom 10.
    static QMarginsF pageRootMargin();
    static QMarginsF pageRootPadding();

    // Everything above by name, for QML.
    static QVariantMap all();
    static QVariantMap marginsMap(const QMarginsF &m);
};
