#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "common/CtmAlertDialog.h"

// Button styles, box decorations and input decorations shared by the
// screens, as maps QML reads directly (keys below). The only inputs that
// change are the settings' button colour with its applied flag, and the
// primary colour of the app theme in force, which the app root sets from
// the settings (themePrimaryColor).
//
// QML: `import BusApp.Theme` gives the singleton `Theme` (this object) and
// `CtmAlertDialog` (the dialogs' button handler), after registerQmlTypes().
class ThemeHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor primaryColor READ themePrimaryColor NOTIFY themeChanged)
    Q_PROPERTY(QColor buttonBackground READ buttonBackground NOTIFY buttonStyleChanged)
    Q_PROPERTY(QVariantMap colors READ colors CONSTANT)
    Q_PROPERTY(QVariantMap styles READ styles CONSTANT)
public:
    static ThemeHelper &instance();
    static void registerQmlTypes();

    // The theme's primary colour: CtmColors::primaryColor until the app
    // root sets the settings' one.
    static QColor themePrimaryColor();
    static void setThemePrimaryColor(const QColor &color);

    // The filled buttons' background: the settings' button colour once a
    // settings record is applied (red when that text is not a colour), red
    // 0xFFF44336 before.
    static QColor buttonBackground();

    // {radius 10, minimumWidth 50, minimumHeight 50, background, shadowColor transparent}
    Q_INVOKABLE QVariantMap buttonStyle() const;
    // {color1, color2, gradientStart {x 0, y 0}, gradientEnd {x 1, y 1}, stops [0, 1],
    //  radius 10, shadowColor 0x42000000, shadowOffsetX 0, shadowOffsetY 4, shadowBlur 5}
    // An empty (or unreadable) colour text gives the theme's primary colour.
    Q_INVOKABLE QVariantMap buttonBoxDecoration(const QString &colour1 = {}, const QString &colour2 = {}) const;
    // {background primary, foreground white, fillWidth true, minimumHeight 50, radius 12, elevation 2}
    Q_INVOKABLE QVariantMap modernButtonStyle() const;
    // {label, hint, suffixIcon, filled, fillColor, padding {left top right bottom}, radius 12,
    //  borderColor, borderWidth, enabledBorderColor, enabledBorderWidth, focusedBorderColor,
    //  focusedBorderWidth, errorBorderColor, errorBorderWidth, focusedErrorBorderColor,
    //  focusedErrorBorderWidth}
    Q_INVOKABLE QVariantMap modernTextInputDecoration(const QString &label, const QString &hint,
                                                             const QString &suffixIcon = {}) const;
    // As above with labelColor and hasPlainBorder false (only the enabled,
    // focused, error and focused-error borders are set), radius 10, width 1.
    Q_INVOKABLE QVariantMap textInputDecoration(const QString &label) const;
    // {shadowColor black 10 %, shadowOffsetX 0, shadowOffsetY 5, shadowBlur 20}
    Q_INVOKABLE QVariantMap inputBoxDecorationShaddow() const;

    // The small alert with one CtmStrings::keyOk text button (white on black
    // 38 %) that closes it; built, not shown: CtmAlertDialog::show() shows it.
    static CtmAlertDialog::Prepared alartDialog(const QString &title, const QString &content);
    // Builds and shows it; returns the dialog's entry id.
    Q_INVOKABLE int showAlartDialog(const QString &title, const QString &content) const;

    QVariantMap colors() const;
    QVariantMap styles() const;

signals:
    void themeChanged();
    void buttonStyleChanged();

private:
    ThemeHelper();
    QColor m_primary;
};
