#pragma once

#include <QAccessibleObject>
#include <QByteArrayView>

class QQuickItem;

// What an item of our own accessibility interfaces shares with the way Qt
// Quick presents an item: its window, its place in the tree (under its
// nearest accessible ancestor) and its on-screen rectangle. It is a leaf:
// what it draws inside is read through its own name, not again as children.
class QuickLeafAccessible : public QAccessibleObject
{
public:
    // The `Accessible` attached object Qt Quick made for an item, or none.
    static QObject *attachedOf(const QObject *item);
    // Whether an object is of the QML type whose class names Qt starts with
    // `typePrefix` ("Name_QMLTYPE_"), or declared from it.
    static bool isOfQmlType(const QObject *object, QByteArrayView typePrefix);

    explicit QuickLeafAccessible(QQuickItem *item);

    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QRect rect() const override;

protected:
    QQuickItem *item() const;
    QObject *attached() const;
};
