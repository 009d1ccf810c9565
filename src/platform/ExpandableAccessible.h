#pragma once

#include "QuickLeafAccessible.h"

#include <QAccessibleObject>

class QQuickItem;

// A heading that opens and closes what lies under it (an FAQ answer), as
// assistive technology meets it: expandable, and expanded or collapsed as
// it is drawn. Qt Quick's own interface has no such states and its
// Accessible attached type cannot set them, so these headings get an
// interface of their own.
//
// A heading is one when it is an `ExpandableHeading` (qml/platform); its
// `expanded` property says whether it is open, and ReaderEvents tells the
// reader when that changes.
class ExpandableAccessible : public QuickLeafAccessible, public QAccessibleActionInterface
{
public:
    // Installs the interface factory; once per process.
    static void install();
    // Made as an ExpandableHeading.
    static bool isExpandableType(const QObject *object);

    explicit ExpandableAccessible(QQuickItem *heading);

    // QAccessibleInterface
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text kind, const QString &text) override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType kind) override;

    // QAccessibleActionInterface: press and toggle open or close it.
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;
};
