#include "AccessibilityWalk.h"

#include <QAccessible>
#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>

namespace AccessibilityWalk {
namespace {

const QString iconFont = QStringLiteral("Material Icons");

bool usesIconFont(const QObject *object)
{
    const QVariant font = object ? object->property("font") : QVariant();
    return font.isValid() && font.value<QFont>().family() == iconFont;
}

// Every text drawn in the icon font anywhere in the window.
void collectGlyphs(QQuickItem *item, QSet<QString> &glyphs)
{
    if (!item)
        return;
    if (usesIconFont(item)) {
        const QString text = item->property("text").toString();
        if (!text.isEmpty())
            glyphs.insert(text);
    }
    for (QQuickItem *child : item->childItems())
        collectGlyphs(child, glyphs);
}

bool isInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ListItem:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

// Qt offers "Press" itself for these roles, whether anything answers it or
// not; a screen's `Accessible.onPressAction` handler adds its own.
bool roleOffersPress(QAccessible::Role role)
{
    return role == QAccessible::Button || role == QAccessible::CheckBox || role == QAccessible::RadioButton
           || role == QAccessible::Link;
}

bool pressIsAnswered(QAccessibleInterface *iface)
{
    QAccessibleActionInterface *actions = iface->actionInterface();
    if (!actions)
        return false;
    const auto names = actions->actionNames();
    const auto presses = names.count(QAccessibleActionInterface::pressAction());
    return presses > (roleOffersPress(iface->role()) ? 1 : 0);
}

QString describe(QAccessibleInterface *iface)
{
    QObject *object = iface->object();
    QString what = object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?");
    if (object && !object->objectName().isEmpty())
        what += QLatin1Char(' ') + object->objectName();
    for (QObject *up = object ? object->parent() : nullptr; up; up = up->parent()) {
        if (!up->objectName().isEmpty()) {
            what += QStringLiteral(" in ") + up->objectName();
            break;
        }
    }
    return what;
}

void walk(QAccessibleInterface *iface, const QSet<QString> &glyphs, QStringList &problems, int depth, bool pressing)
{
    if (!iface || !iface->isValid() || depth > 200)
        return;
    auto *item = qobject_cast<QQuickItem *>(iface->object());
    if (item && !item->isVisible())
        return;
    const QAccessible::Role role = iface->role();
    QString name = iface->text(QAccessible::Name).trimmed();
    // Qt never gives out a password field's name (so its text cannot leak);
    // a screen reader reads its description there instead.
    if (name.isEmpty() && role == QAccessible::EditableText && iface->state().passwordEdit)
        name = iface->text(QAccessible::Description).trimmed();
    const bool glyphName = glyphs.contains(name) || isGlyphName(name);

    if (item && usesIconFont(item) && role == QAccessible::StaticText)
        problems << QStringLiteral("icon glyph read out as \"%1\": %2").arg(name, describe(iface));

    // A page reports itself as a tab and a plain list row as a list item;
    // only controls that can be pressed count as such.
    const bool pressable = item && item->inherits("QQuickAbstractButton");
    const bool interactive = isInteractive(role)
                             && ((role != QAccessible::PageTab && role != QAccessible::ListItem) || pressable);
    // A page is what a screen reader names on arriving: it says where the
    // passenger is, in its title or its bar's words.
    if (role == QAccessible::PageTab && !pressable && item && item->inherits("QQuickPage") && item->isVisible()
        && name.isEmpty())
        problems << QStringLiteral("page with no name: %1").arg(describe(iface));
    if (interactive && item && item->isEnabled()) {
        if (name.isEmpty())
            problems << QStringLiteral("no name: %1").arg(describe(iface));
        else if (glyphName)
            problems << QStringLiteral("named by an icon glyph \"%1\": %2").arg(name, describe(iface));
        if (pressable) {
            // Where a screen reader says the control is must be where it is
            // drawn: a control flipped by a transform is reported beside itself.
            const QRect reported = iface->rect();
            const QRectF drawn = item->mapRectToScene(item->boundingRect());
            const QPointF origin = item->window() ? QPointF(item->window()->mapToGlobal(QPoint(0, 0))) : QPointF();
            const QRectF windowRect(origin, item->window() ? QSizeF(item->window()->size()) : QSizeF());
            const QRectF drawnOnScreen = drawn.translated(origin);
            if (windowRect.contains(drawnOnScreen.center()) && !windowRect.contains(QRectF(reported).center()))
                problems << QStringLiteral("reported off screen at %1,%2 while drawn at %3,%4: %5 \"%6\"")
                                .arg(reported.x()).arg(reported.y())
                                .arg(drawnOnScreen.x()).arg(drawnOnScreen.y())
                                .arg(describe(iface), name);
            if (pressing && !pressIsAnswered(iface))
                problems << QStringLiteral("press action does nothing: %1 \"%2\"").arg(describe(iface), name);
            const int policy = item->property("focusPolicy").toInt();
            if (pressing && !(policy & Qt::TabFocus))
                problems << QStringLiteral("not reachable by keyboard: %1 \"%2\"").arg(describe(iface), name);
        }
    }
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), glyphs, problems, depth + 1, pressing);
}

} // namespace

void activate()
{
    // Tells every control that exists now to publish its role.
    QAccessible::setActive(true);
}

bool isGlyphName(const QString &name)
{
    static const QRegularExpression ligature(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)+$"));
    return ligature.match(name).hasMatch();
}

namespace {
QStringList run(QQuickWindow *window, bool pressing)
{
    QStringList problems;
    if (!window)
        return {QStringLiteral("no window")};
    activate();
    QSet<QString> glyphs;
    collectGlyphs(window->contentItem(), glyphs);
    walk(QAccessible::queryAccessibleInterface(window), glyphs, problems, 0, pressing);
    problems.removeDuplicates();
    return problems;
}
} // namespace

QStringList check(QQuickWindow *window)
{
    return run(window, true);
}

QStringList checkNamesAndPlaces(QQuickWindow *window)
{
    return run(window, false);
}

} // namespace AccessibilityWalk
