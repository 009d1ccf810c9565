#pragma once

#include "QuickLeafAccessible.h"

#include <QAccessibleObject>
#include <QPointer>

class QAccessibleEvent;
class QQuickItem;

// A field that takes a secret (a password, a card number, a security code, a
// one-time code) as assistive technology meets it: named by its label,
// reported as a password field, its text never given out. Qt Quick reports
// any text field's text as its accessible value and sends each typed
// character in its text-change events, whatever its echo mode, so these
// fields get an interface of their own, and their text events are dropped
// before they reach the platform's accessibility bridge.
//
// A field is a secret field when it is a `SecretTextField` (qml/platform)
// whose `secret` property is true; the type is known from the moment the
// field is made, before Qt first asks for its interface.
class SecretFieldAccessible : public QuickLeafAccessible,
                              public QAccessibleTextInterface,
                              public QAccessibleActionInterface
{
public:
    // Installs the interface factory and the event filter; once per process.
    static void install();
    // Made as a SecretTextField, whatever its `secret` now says.
    static bool isSecretFieldType(const QObject *object);
    // A SecretTextField holding a secret now.
    static bool holdsSecret(const QObject *object);

    explicit SecretFieldAccessible(QQuickItem *field);

    // QAccessibleInterface
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text kind, const QString &text) override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType kind) override;

    // QAccessibleTextInterface: what is typed, or nothing for a secret.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // QAccessibleActionInterface
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    bool secretNow() const;
    QString typed() const;
};
