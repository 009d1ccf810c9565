/*
 * Gives ExpandableHeading items their own accessibility interface. Once installed, the factory is
 * asked about objects and answers for headings that are not marked ignored; the interface then
 * reads the item's live properties at each query, so nothing is cached here. Actions go the other
 * way, from the assistive tool to the item. The item may be gone while the interface remains,
 * which is why the methods check for null first.
 */
#include "ExpandableAccessible.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace {

// The class name Qt gives the type of qml/platform/ExpandableHeading.qml and
// of every object declared from it.
constexpr QByteArrayView expandableTypePrefix = "ExpandableHeading_QMLTYPE_";

// Asked for every object Qt makes accessible, before Qt Quick's own factory
// answers; the type is known from the moment the heading is made.
QAccessibleInterface *expandableFactory(const QString &, QObject *object)
{
    if (!ExpandableAccessible::isExpandableType(object))
        return nullptr;
    const QObject *attached = QuickLeafAccessible::attachedOf(object);
    // Null passes the object on to the other factories.
    if (attached && attached->property("ignored").toBool())
        return nullptr;
    return new ExpandableAccessible(static_cast<QQuickItem *>(object));
}

} // namespace

void ExpandableAccessible::install()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QAccessible::installFactory(&expandableFactory);
}

bool ExpandableAccessible::isExpandableType(const QObject *object)
{
    // The QQuickItem test must stay: expandableFactory relies on it for its unchecked static_cast.
    return object && object->inherits("QQuickItem") && isOfQmlType(object, expandableTypePrefix);
}

ExpandableAccessible::ExpandableAccessible(QQuickItem *heading)
    : QuickLeafAccessible(heading)
{
}

QString ExpandableAccessible::text(QAccessible::Text kind) const
{
    if (!object())
        return {};
    const QObject *about = attached();
    switch (kind) {
    // A name set through Accessible wins; without one the heading's own text is read out.
    case QAccessible::Name: {
        const QString name = about ? about->property("name").toString() : QString();
        return name.isEmpty() ? object()->property("text").toString() : name;
    }
    case QAccessible::Description:
        return about ? about->property("description").toString() : QString();
    default:
        return {};
    }
}

// Assistive tools cannot rename a heading.
void ExpandableAccessible::setText(QAccessible::Text, const QString &) {}

// What Qt Quick reports for the delegate it is made from, unless the
// heading says otherwise.
QAccessible::Role ExpandableAccessible::role() const
{
    const QObject *about = attached();
    // An unset role reads as 0, which is NoRole, and so falls through to ListItem.
    const auto set = about ? QAccessible::Role(about->property("role").toInt()) : QAccessible::NoRole;
    return set != QAccessible::NoRole ? set : QAccessible::ListItem;
}

QAccessible::State ExpandableAccessible::state() const
{
    QAccessible::State state;
    QQuickItem *const shown = item();
    if (!shown)
        return state;
    const QQuickWindow *shownIn = shown->window();
    state.invisible = !shownIn || !shownIn->isVisible() || !shown->isVisible();
    // Both rectangles are in screen coordinates. Without a window this one is empty, intersects
    // nothing, and the heading counts as offscreen.
    const QRect view = shownIn ? QRect(shownIn->mapToGlobal(QPoint(0, 0)), shownIn->size()) : QRect();
    state.offscreen = !view.intersects(rect());
    state.disabled = !shown->isEnabled();
    state.focusable = shown->isEnabled() && shown->activeFocusOnTab();
    state.focused = shown->hasActiveFocus();
    state.pressed = shown->property("down").toBool();
    // Exactly one of expanded and collapsed is set; an item lacking the property counts as
    // collapsed.
    const bool open = shown->property("expanded").toBool();
    state.expandable = true;
    state.expanded = open;
    state.collapsed = !open;
    return state;
}

void *ExpandableAccessible::interface_cast(QAccessible::InterfaceType kind)
{
    // The cast matters: with two base classes the action part lies at its own address, and a void
    // pointer to the whole object would be misread by the caller.
    if (kind == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return QAccessibleObject::interface_cast(kind);
}

QStringList ExpandableAccessible::actionNames() const
{
    if (!item() || !item()->isEnabled())
        return {};
    return {pressAction(), toggleAction(), setFocusAction()};
}

void ExpandableAccessible::doAction(const QString &actionName)
{
    QQuickItem *const shown = item();
    if (!shown || !shown->isEnabled())
        return;
    // Press and toggle do the same: they ask the heading through toggleRequested and leave its
    // expanded property unwritten here.
    if (actionName == pressAction() || actionName == toggleAction())
        QMetaObject::invokeMethod(shown, "toggleRequested");
    else if (actionName == setFocusAction())
        shown->forceActiveFocus(Qt::OtherFocusReason);
}

QStringList ExpandableAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == pressAction() || actionName == toggleAction())
        return {u"Space"_s, u"Return"_s};
    return {};
}
