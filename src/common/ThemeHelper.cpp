/*
 * Gathers the app's look into maps and properties that QML reads from one shared object. Its only
 * state is the primary colour; the button colour is read from AppGlobals on every call, and the
 * remaining values are constants or come from CtmColors and CtmStyle. Changes reach QML by two
 * signals: setThemePrimaryColor emits themeChanged, and a settings change is relayed as
 * buttonStyleChanged. The style maps are snapshots, so one already handed out keeps its old
 * colours. registerQmlTypes has to run before QML that imports the module is loaded.
 */
#include "ThemeHelper.h"

#include "common/AppGlobals.h"
#include "common/CtmColors.h"
#include "common/CtmStrings.h"
#include "common/CtmStyle.h"

#include <QPointF>
#include <QQmlEngine>

using namespace Qt::StringLiterals;

namespace {
// Takes the sides in QMarginsF's order: left, top, right, bottom.
QVariantMap padding(qreal left, qreal top, qreal right, qreal bottom)
{
    return CtmStyle::marginsMap(QMarginsF(left, top, right, bottom));
}
} // namespace

ThemeHelper &ThemeHelper::instance()
{
    static ThemeHelper helper;
    return helper;
}

ThemeHelper::ThemeHelper()
    : m_primary(CtmColors::primaryColor())
{
    // The button colour has no copy here, so relaying the signal is all it takes for bindings on
    // buttonBackground to read the new value.
    connect(&AppGlobals::instance(), &AppGlobals::settingsChanged, this, &ThemeHelper::buttonStyleChanged);
}

void ThemeHelper::registerQmlTypes()
{
    // Makes a repeated call do nothing. The flag has no lock, so calls belong on one thread.
    static bool done = false;
    if (done)
        return;
    done = true;
    constexpr auto uri = "BusApp.Theme";
    qmlRegisterSingletonInstance(uri, 1, 0, "Theme", &instance());
    qmlRegisterSingletonInstance(uri, 1, 0, "CtmAlertDialog", &CtmAlertDialog::instance());
}

QColor ThemeHelper::themePrimaryColor()
{
    return instance().m_primary;
}

void ThemeHelper::setThemePrimaryColor(const QColor &color)
{
    auto &self = instance();
    // An invalid colour means a return to the default. The substitution comes before the
    // comparison, so an invalid colour while the default is in force emits nothing.
    const QColor next = color.isValid() ? color : CtmColors::primaryColor();
    if (next == self.m_primary)
        return;
    // Stored before the signal, because the handlers read the colour back through
    // themePrimaryColor.
    self.m_primary = next;
    emit self.themeChanged();
}

QColor ThemeHelper::buttonBackground()
{
    // Until a settings record is applied its colour text is not looked at, whatever it holds.
    if (!AppGlobals::settingsApplied())
        return CtmColors::materialRed();
    return CtmColors::fromHex(AppGlobals::settingsButtonColor(), CtmColors::materialRed());
}

QVariantMap ThemeHelper::buttonStyle() const
{
    return {
        {u"radius"_s, 10},
        {u"minimumWidth"_s, 50},
        {u"minimumHeight"_s, 50},
        {u"background"_s, buttonBackground()},
        {u"shadowColor"_s, QColor(Qt::transparent)},
    };
}

QVariantMap ThemeHelper::buttonBoxDecoration(const QString &colour1, const QString &colour2) const
{
    const QColor primary = themePrimaryColor();
    // Each end of the gradient falls back on its own: with colour1 given and colour2 empty, the
    // gradient runs from colour1 to the primary colour.
    const auto pick = [&primary](const QString &text) {
        return text.isEmpty() ? primary : CtmColors::fromHex(text, primary);
    };
    // The points are fractions of the box, so (0, 0) to (1, 1) runs from the top left to the
    // bottom right corner. The shadow needs fromRgba, which keeps the alpha byte: 0x42 is 66 of
    // 255, about 26 % black. QColor's constructor from the same number would ignore the alpha and
    // give solid black.
    return {
        {u"color1"_s, pick(colour1)},
        {u"color2"_s, pick(colour2)},
        {u"gradientStart"_s, QPointF(0, 0)},
        {u"gradientEnd"_s, QPointF(1, 1)},
        {u"stops"_s, QVariantList{0.0, 1.0}},
        {u"radius"_s, 10},
        {u"shadowColor"_s, QColor::fromRgba(0x42000000)},
        {u"shadowOffsetX"_s, 0},
        {u"shadowOffsetY"_s, 4},
        {u"shadowBlur"_s, 5},
    };
}

QVariantMap ThemeHelper::modernButtonStyle() const
{
    return {
        {u"background"_s, themePrimaryColor()},
        {u"foreground"_s, CtmColors::appWhiteColor()},
        {u"fillWidth"_s, true},
        {u"minimumHeight"_s, 50},
        {u"radius"_s, 12},
        {u"elevation"_s, 2},
    };
}

QVariantMap ThemeHelper::modernTextInputDecoration(const QString &label, const QString &hint,
                                                   const QString &suffixIcon) const
{
    // Grey serves both the plain and the enabled border, red both error borders, so focus on a
    // faulty field shows by width alone: 1.5 grows to 2.
    const QColor grey300 = CtmColors::materialGrey300();
    const QColor red = CtmColors::materialRed();
    return {
        {u"label"_s, label},
        {u"hint"_s, hint},
        {u"suffixIcon"_s, suffixIcon},
        {u"filled"_s, true},
        {u"fillColor"_s, CtmColors::appWhiteColor()},
        {u"padding"_s, padding(16, 16, 16, 16)},
        {u"radius"_s, 12},
        {u"hasPlainBorder"_s, true},
        {u"borderColor"_s, grey300},
        {u"borderWidth"_s, 1},
        {u"enabledBorderColor"_s, grey300},
        {u"enabledBorderWidth"_s, 1},
        {u"focusedBorderColor"_s, themePrimaryColor()},
        {u"focusedBorderWidth"_s, 2},
        {u"errorBorderColor"_s, red},
        {u"errorBorderWidth"_s, 1.5},
        {u"focusedErrorBorderColor"_s, red},
        {u"focusedErrorBorderWidth"_s, 2},
    };
}

QVariantMap ThemeHelper::textInputDecoration(const QString &label) const
{
    // There is no borderColor or borderWidth here; hasPlainBorder false tells the reader of the
    // map not to look for them. The padding is 20 at the sides and 10 above and below.
    return {
        {u"label"_s, label},
        {u"labelColor"_s, themePrimaryColor()},
        {u"hint"_s, QString()},
        {u"filled"_s, true},
        {u"fillColor"_s, CtmColors::appWhiteColor()},
        {u"padding"_s, padding(20, 10, 20, 10)},
        {u"radius"_s, 10},
        {u"hasPlainBorder"_s, false},
        {u"enabledBorderColor"_s, CtmColors::appGray400Color()},
        {u"enabledBorderWidth"_s, 1},
        {u"focusedBorderColor"_s, CtmColors::appGrayColor()},
        {u"focusedBorderWidth"_s, 1},
        {u"errorBorderColor"_s, CtmColors::appRedColor()},
        {u"errorBorderWidth"_s, 1},
        {u"focusedErrorBorderColor"_s, CtmColors::appRedColor()},
        {u"focusedErrorBorderWidth"_s, 1},
    };
}

QVariantMap ThemeHelper::inputBoxDecorationShaddow() const
{
    // Alpha 0x1A is 26 of 255, hence the 10 %.
    return {
        {u"shadowColor"_s, QColor::fromRgba(0x1A000000)},
        {u"shadowOffsetX"_s, 0},
        {u"shadowOffsetY"_s, 5},
        {u"shadowBlur"_s, 20},
    };
}

CtmAlertDialog::Prepared ThemeHelper::alartDialog(const QString &title, const QString &content)
{
    CtmAlertDialog::Button ok;
    ok.label = CtmStrings::keyOk();
    ok.style = CtmAlertDialog::Button::Style::Text;
    ok.color = QColor::fromRgba(0x61000000);
    ok.textColor = CtmColors::appWhiteColor();
    // The same list serves twice: the dialog base is built from it, and it goes into the result
    // beside the dialog.
    const QList<CtmAlertDialog::Button> buttons{ok};
    auto dialog = CtmAlertDialog::buildDialogBase(buttons, content, title);
    // Set after buildDialogBase, as they adjust the object it returns, and before the move below,
    // after which dialog must not be used.
    dialog.kind = u"alert"_s;
    dialog.contentProperties.insert(u"equalWidth"_s, false);
    return {std::move(dialog), buttons};
}

int ThemeHelper::showAlartDialog(const QString &title, const QString &content) const
{
    return CtmAlertDialog::show(alartDialog(title, content));
}

QVariantMap ThemeHelper::colors() const
{
    return CtmColors::all();
}

QVariantMap ThemeHelper::styles() const
{
    return CtmStyle::all();
}
