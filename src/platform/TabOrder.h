#pragma once

#include <QObject>

class QQuickItem;

// The keyboard's Tab order follows the order of an item's children, which
// is not always the order in which they are shown (a page makes its content
// item after its header and footer bars). Moves a child before or after a
// sibling; what is drawn on top is unchanged for items that do not overlap.
class TabOrder : public QObject
{
    Q_OBJECT
public:
    static TabOrder &instance();

    // False when the two are not children of one parent.
    Q_INVOKABLE bool placeBefore(QQuickItem *item, QQuickItem *sibling);
    Q_INVOKABLE bool placeAfter(QQuickItem *item, QQuickItem *sibling);
};
