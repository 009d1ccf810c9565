/*
 * Filters a window's key events and sends Space to a button when Enter is pressed. itemChange()
 * keeps the filter on whichever window holds this item. eventFilter() picks the target, either the
 * form's default button or the focused item, and notes it in m_pressed for the release. Events it
 * does not handle return false and go on to the window as usual.
 */
#include "KeyActivation.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickWindow>

namespace {
bool isEnter(const QKeyEvent *event)
{
    // The keypad's Enter carries KeypadModifier, so that one is masked out; Ctrl+Enter still fails
    // the test.
    const Qt::KeyboardModifiers others = event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && others == Qt::NoModifier;
}
} // namespace

KeyActivation::KeyActivation(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
}

bool KeyActivation::activates(const QQuickItem *item)
{
    // Checked by class name because QQuickAbstractButton is a private Qt class.
    return item && item->isEnabled() && item->isVisible() && item->inherits("QQuickAbstractButton");
}

QQuickItem *KeyActivation::defaultButtonFor(const QQuickItem *field)
{
    if (!field || !field->inherits("QQuickTextInput"))
        return nullptr;
    for (const QQuickItem *up = field->parentItem(); up; up = up->parentItem()) {
        const QVariant declared = up->property("defaultButton");
        if (!declared.isValid())
            continue;
        auto *button = declared.value<QQuickItem *>();
        // A named button that cannot be pressed ends the search, so Enter does not reach an outer
        // form's button; a null one lets the search go on.
        if (button)
            return activates(button) ? button : nullptr;
    }
    return nullptr;
}

void KeyActivation::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemSceneChange) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = value.window;
        if (m_window)
            m_window->installEventFilter(this);
    }
    QQuickItem::itemChange(change, value);
}

bool KeyActivation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!isEnter(key))
        return false;
    QQuickItem *focused = m_window->activeFocusItem();
    if (event->type() == QEvent::KeyPress) {
        // In a field of a form, Enter is the form's own button.
        if (QQuickItem *button = defaultButtonFor(focused))
            focused = button;
        if (!activates(focused))
            return false;
        // Repeated presses are swallowed, so holding Enter neither presses again nor presses a
        // control that has since taken the focus.
        if (key->isAutoRepeat())
            return true;
        // Set before sending, as the press may move the focus. If the button is destroyed, the
        // QPointer becomes null.
        m_pressed = focused;
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(focused, &space);
        return true;
    }
    // The release goes to the control that took the press, even if the
    // press moved the focus (a dialog that opened).
    if (!m_pressed)
        return false;
    QQuickItem *target = m_pressed;
    m_pressed.clear();
    if (key->isAutoRepeat())
        return true;
    QKeyEvent space(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(target, &space);
    return true;
}
