/*
 * Works out where a leaf sits in the accessibility tree and on the screen from the live item on
 * each call, with nothing cached. The item is null once the object is destroyed, so window, parent
 * and rect test it before going on. The two static helpers recognise objects by class name alone.
 */
#include "QuickLeafAccessible.h"

#include <QQuickItem>
#include <QQuickWindow>

QObject *QuickLeafAccessible::attachedOf(const QObject *item)
{
    // Only direct children are searched, by class name, because the attached type is private to Qt
    // Quick.
    for (QObject *child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child;
    }
    return nullptr;
}

bool QuickLeafAccessible::isOfQmlType(const QObject *object, QByteArrayView typePrefix)
{
    // A type declared from the wanted one has its own class name, so the walk goes on through its
    // base classes. A null object skips the loop and gives false.
    for (const QMetaObject *type = object ? object->metaObject() : nullptr; type; type = type->superClass()) {
        if (QByteArrayView(type->className()).startsWith(typePrefix))
            return true;
    }
    return false;
}

QuickLeafAccessible::QuickLeafAccessible(QQuickItem *item)
    : QAccessibleObject(item)
{
}

QQuickItem *QuickLeafAccessible::item() const
{
    return static_cast<QQuickItem *>(object());
}

QObject *QuickLeafAccessible::attached() const
{
    return object() ? attachedOf(object()) : nullptr;
}

QWindow *QuickLeafAccessible::window() const
{
    return item() ? item()->window() : nullptr;
}

// As Qt Quick places an item: under its nearest accessible ancestor, or
// under the window when there is none below the window's content item.
QAccessibleInterface *QuickLeafAccessible::parent() const
{
    if (!item())
        return nullptr;
    QQuickWindow *shownIn = item()->window();
    QQuickItem *content = shownIn ? shownIn->contentItem() : nullptr;
    for (QQuickItem *up = item()->parentItem(); up; up = up->parentItem()) {
        // Tested before the query, so the content item is never returned as a parent.
        if (up == content)
            break;
        if (QAccessibleInterface *ancestor = QAccessible::queryAccessibleInterface(up))
            return ancestor;
    }
    return shownIn ? QAccessible::queryAccessibleInterface(shownIn) : nullptr;
}

QAccessibleInterface *QuickLeafAccessible::child(int) const { return nullptr; }
int QuickLeafAccessible::childCount() const { return 0; }
int QuickLeafAccessible::indexOfChild(const QAccessibleInterface *) const { return -1; }
QAccessibleInterface *QuickLeafAccessible::childAt(int, int) const { return nullptr; }

QRect QuickLeafAccessible::rect() const
{
    QQuickItem *shown = item();
    if (!shown || !shown->window() || !shown->isVisible())
        return {};
    // Only the corner is mapped: scene (10, 20) in a window at (100, 50) gives (110, 70). The size
    // is the item's own, without any scaling.
    const QPointF corner = shown->mapToScene(QPointF(0, 0));
    return QRect(shown->window()->mapToGlobal(corner.toPoint()), shown->size().toSize());
}
