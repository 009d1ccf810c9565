#pragma once

#include <QPointer>
#include <QQuickItem>

class QQuickWindow;

// Enter and Return press the focused button or list entry as Space does;
// Qt Quick's own controls answer Space only. In a single-line field, they
// press the default button of the form around it: the nearest item that
// declares a `defaultButton` (a dialog's frame, a card form), when it names
// one that can be pressed. One instance sits in the app window (Main.qml)
// and watches that window's key events.
class KeyActivation : public QQuickItem
{
    Q_OBJECT
public:
    explicit KeyActivation(QQuickItem *parent = nullptr);

    // Whether a key press on `item` would be taken as a press of it.
    static bool activates(const QQuickItem *item);
    // The button Enter in `field` presses, or none.
    static QQuickItem *defaultButtonFor(const QQuickItem *field);

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_pressed;
};
