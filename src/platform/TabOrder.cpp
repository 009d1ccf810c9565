/*
 * Steers the Tab key by restacking sibling items, since the focus chain follows the order of
 * children, and moves the active focus into a scope or back to a control. Requests that cannot be
 * met are answered with false or null, or ignored.
 */
#include "TabOrder.h"

#include <QQuickItem>
#include <QQuickWindow>

TabOrder &TabOrder::instance()
{
    static TabOrder order;
    return order;
}

bool TabOrder::placeBefore(QQuickItem *item, QQuickItem *sibling)
{
    // Stacking is defined only between different children of the same parent.
    if (!item || !sibling || item == sibling || !item->parentItem() || item->parentItem() != sibling->parentItem())
        return false;
    item->stackBefore(sibling);
    return true;
}

namespace {
// A scope counts as holding itself, so callers that want something inside it compare the two
// separately.
bool holds(const QQuickItem *scope, const QQuickItem *item)
{
    for (const QQuickItem *up = item; up; up = up->parentItem()) {
        if (up == scope)
            return true;
    }
    return false;
}
} // namespace

QQuickItem *TabOrder::firstTabStop(QQuickItem *scope)
{
    if (!scope)
        return nullptr;
    QQuickItem *first = scope->nextItemInFocusChain(true);
    // With no tab stop inside, the chain leads out of the scope or back to it, and neither counts.
    return first && first != scope && holds(scope, first) ? first : nullptr;
}

void TabOrder::takeKeyboard(QQuickItem *scope)
{
    if (!scope || !scope->isVisible())
        return;
    const QQuickWindow *window = scope->window();
    const QQuickItem *focused = window ? window->activeFocusItem() : nullptr;
    // Focus already on something inside stays put, but focus on the scope itself is moved to its
    // first stop.
    if (focused && focused != scope && holds(scope, focused))
        return;
    if (QQuickItem *first = firstTabStop(scope))
        first->forceActiveFocus(Qt::TabFocusReason);
    else
        scope->forceActiveFocus(Qt::PopupFocusReason);
}

bool TabOrder::placeAfter(QQuickItem *item, QQuickItem *sibling)
{
    if (!item || !sibling || item == sibling || !item->parentItem() || item->parentItem() != sibling->parentItem())
        return false;
    item->stackAfter(sibling);
    return true;
}

QQuickItem *TabOrder::focusedItem(QQuickItem *anyItem) const
{
    QQuickWindow *window = anyItem ? anyItem->window() : nullptr;
    return window ? window->activeFocusItem() : nullptr;
}

bool TabOrder::giveBack(QQuickItem *control) const
{
    if (!control || !control->window() || !control->isVisible() || !control->isEnabled())
        return false;
    for (QQuickItem *up = control; up; up = up->parentItem()) {
        if (!up->isVisible())
            return false;
    }
    if (!control->hasActiveFocus())
        control->forceActiveFocus(Qt::PopupFocusReason);
    // Asking for focus does not ensure getting it, so the answer is read back from the control.
    return control->hasActiveFocus();
}
