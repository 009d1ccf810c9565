#pragma once

#include <QAccessible>
#include <QQuickItem>
#include <QString>

// What a screen reader is told the control is ("" for no control).
inline QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return face ? face->text(QAccessible::Name) : QString();
}

// The first shown item of that object name under `root` (itself included).
// A hidden item hides everything under it, and closed dialogs linger hidden
// until destroyed, so hidden subtrees are not searched.
// Items of the web engine keep their type information private, which the
// sanitizer's type check of these calls would take for a broken object.
#if defined(__clang__)
__attribute__((no_sanitize("vptr")))
#endif
inline QQuickItem *findShownItem(QQuickItem *root, const QString &name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findShownItem(child, name))
            return found;
    }
    return nullptr;
}

// No popup of the window is half way through opening or closing: each shown
// one has finished opening.
inline bool popupsStill(const QObject *window)
{
    if (!window)
        return true;
    for (const QObject *object : window->findChildren<QObject *>()) {
        if (object->inherits("QQuickPopup") && object->property("visible").toBool()
            && !object->property("opened").toBool())
            return false;
    }
    return true;
}
