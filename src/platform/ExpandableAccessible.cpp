#include "ExpandableAccessible.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace {

// The class name Qt gives the type of qml/platform/ExpandableHeading.qml and
// of every object declared from it.
constexpr QByteArrayView expandableTypePrefix = "ExpandableHeading_QMLTYPE_";

QObject *accessibleAttached(const QObject *item)
{
    for (QObject *child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child;
    }
    return nullptr;
}

// Asked for every object Qt makes accessible, before Qt Quick's own factory
// answers; the type is known from the moment the heading is made.
QAccessibleInterface *expandableFactory(const QString &, QObject *object)
{
    if (!ExpandableAccessible::isExpandableType(object))
        return nullptr;
    const QObject *attached = accessibleAttached(object);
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
    if (!object || !object->inherits("QQuickItem"))
        return false;
    for (const QMetaObject *type = object->metaObject(); type; type = type->superClass()) {
        if (QByteArrayView(type->className()).startsWith(expandableTypePrefix))
            return true;
    }
    return false;
}

ExpandableAccessible::ExpandableAccessible(QQuickItem *heading)
    : QAccessibleObject(heading)
{
}

QQuickItem *ExpandableAccessible::heading() const
{
    return static_cast<QQuickItem *>(object());
}

QObject *ExpandableAccessible::attached() const
{
    return object() ? accessibleAttached(object()) : nullptr;
}

QWindow *ExpandableAccessible::window() const
{
    return heading() ? heading()->window() : nullptr;
}

// As Qt Quick places an item: under its nearest accessible ancestor, or
// under the window when there is none below the window's content item.
QAccessibleInterface *ExpandableAccessible::parent() const
{
    if (!heading())
        return nullptr;
    QQuickWindow *shownIn = heading()->window();
    QQuickItem *content = shownIn ? shownIn->contentItem() : nullptr;
    for (QQuickItem *up = heading()->parentItem(); up; up = up->parentItem()) {
        if (up == content)
            break;
        if (QAccessibleInterface *ancestor = QAccessible::queryAccessibleInterface(up))
            return ancestor;
    }
    return shownIn ? QAccessible::queryAccessibleInterface(shownIn) : nullptr;
}

// Its words are its name: the labels drawn inside are not read again.
QAccessibleInterface *ExpandableAccessible::child(int) const { return nullptr; }
int ExpandableAccessible::childCount() const { return 0; }
int ExpandableAccessible::indexOfChild(const QAccessibleInterface *) const { return -1; }
QAccessibleInterface *ExpandableAccessible::childAt(int, int) const { return nullptr; }

QString ExpandableAccessible::text(QAccessible::Text kind) const
{
    if (!object())
        return {};
    const QObject *about = attached();
    switch (kind) {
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

void ExpandableAccessible::setText(QAccessible::Text, const QString &) {}

QRect ExpandableAccessible::rect() const
{
    QQuickItem *item = heading();
    if (!item || !item->window() || !item->isVisible())
        return {};
    const QPointF corner = item->mapToScene(QPointF(0, 0));
    return QRect(item->window()->mapToGlobal(corner.toPoint()), item->size().toSize());
}

// What Qt Quick reports for the delegate it is made from, unless the
// heading says otherwise.
QAccessible::Role ExpandableAccessible::role() const
{
    const QObject *about = attached();
    const auto set = about ? QAccessible::Role(about->property("role").toInt()) : QAccessible::NoRole;
    return set != QAccessible::NoRole ? set : QAccessible::ListItem;
}

QAccessible::State ExpandableAccessible::state() const
{
    QAccessible::State state;
    QQuickItem *item = heading();
    if (!item)
        return state;
    const QQuickWindow *shownIn = item->window();
    state.invisible = !shownIn || !shownIn->isVisible() || !item->isVisible();
    const QRect view = shownIn ? QRect(shownIn->mapToGlobal(QPoint(0, 0)), shownIn->size()) : QRect();
    state.offscreen = !view.intersects(rect());
    state.disabled = !item->isEnabled();
    state.focusable = item->isEnabled() && item->activeFocusOnTab();
    state.focused = item->hasActiveFocus();
    state.pressed = item->property("down").toBool();
    const bool open = item->property("expanded").toBool();
    state.expandable = true;
    state.expanded = open;
    state.collapsed = !open;
    return state;
}

void *ExpandableAccessible::interface_cast(QAccessible::InterfaceType kind)
{
    if (kind == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return QAccessibleObject::interface_cast(kind);
}

QStringList ExpandableAccessible::actionNames() const
{
    if (!heading() || !heading()->isEnabled())
        return {};
    return {pressAction(), toggleAction(), setFocusAction()};
}

void ExpandableAccessible::doAction(const QString &actionName)
{
    QQuickItem *item = heading();
    if (!item || !item->isEnabled())
        return;
    if (actionName == pressAction() || actionName == toggleAction())
        QMetaObject::invokeMethod(item, "toggleRequested");
    else if (actionName == setFocusAction())
        item->forceActiveFocus(Qt::OtherFocusReason);
}

QStringList ExpandableAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == pressAction() || actionName == toggleAction())
        return {u"Space"_s, u"Return"_s};
    return {};
}
