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

    // A sheet or dialog just opened takes the keyboard: its first control
    // Tab reaches, unless the focus is already inside it; `scope` itself
    // when it has none. Qt keeps Tab inside a popup once the focus is in it.
    Q_INVOKABLE void takeKeyboard(QQuickItem *scope);
    // The first control inside `scope` that Tab reaches, or none.
    static QQuickItem *firstTabStop(QQuickItem *scope);
    Q_INVOKABLE QQuickItem *firstControl(QQuickItem *scope) const { return firstTabStop(scope); }

    // The item that has the keyboard in the window `anyItem` is shown in
    // (what opened a sheet, asked as the sheet opens), or none.
    Q_INVOKABLE QQuickItem *focusedItem(QQuickItem *anyItem) const;
    // A sheet or dialog that closes hands the keyboard back to the control
    // that opened it, where that is still shown and enabled: else Qt gives
    // it to whatever the page last focused, and a list scrolls there.
    // False when the control cannot take it.
    Q_INVOKABLE bool giveBack(QQuickItem *control) const;
};
