#include "TabOrder.h"

#include <QQuickItem>

TabOrder &TabOrder::instance()
{
    static TabOrder order;
    return order;
}

bool TabOrder::placeBefore(QQuickItem *item, QQuickItem *sibling)
{
    if (!item || !sibling || item == sibling || !item->parentItem() || item->parentItem() != sibling->parentItem())
        return false;
    item->stackBefore(sibling);
    return true;
}

bool TabOrder::placeAfter(QQuickItem *item, QQuickItem *sibling)
{
    if (!item || !sibling || item == sibling || !item->parentItem() || item->parentItem() != sibling->parentItem())
        return false;
    item->stackAfter(sibling);
    return true;
}
