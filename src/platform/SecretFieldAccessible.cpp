#include "SecretFieldAccessible.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace {

// The class name Qt gives the type of qml/platform/SecretTextField.qml and of
// every object declared from it.
constexpr QByteArrayView secretTypePrefix = "SecretTextField_QMLTYPE_";

// Qt Quick makes an item accessible by giving it the Accessible attached
// object (a child of the item); an item without one, or ignored, is left out
// of the tree.
QAccessibleInterface *secretFieldFactory(const QString &, QObject *object)
{
    if (!SecretFieldAccessible::isSecretFieldType(object))
        return nullptr;
    QObject *attached = QuickLeafAccessible::attachedOf(object);
    if (!attached || attached->property("ignored").toBool())
        return nullptr;
    return new SecretFieldAccessible(static_cast<QQuickItem *>(object));
}

// The events in which Qt Quick carries a field's text or part of it, or
// that it sends once per character typed or removed: the caret moves with
// every key, so a reader counting its moves would learn a secret's length
// whatever place the event names.
bool carriesText(QAccessible::Event type)
{
    switch (type) {
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
    case QAccessible::ValueChanged:
    case QAccessible::TextSelectionChanged:
    case QAccessible::TextCaretMoved:
    case QAccessible::TextAttributeChanged:
    case QAccessible::TextColumnChanged:
        return true;
    default:
        return false;
    }
}

// The handler installed before this filter, if any (a test's recorder).
QAccessible::UpdateHandler earlierHandler = nullptr;

// An item that is in no window is in no tree a reader can walk, so an event
// about it tells a reader nothing; and one such item is a control Qt Quick
// is destroying: QQuickItem's destructor takes the item out of its parent
// and reports it hidden once the control's own classes are already gone.
// With a listener registered, the platform's bridge then asks the item for
// its role, which Qt Quick answers through a virtual function of the
// control: called on what is left of the object, it runs whatever the
// plain item's table holds in that place and overwrites the item, and the
// destructor crashes when it goes on.
bool aboutItemOutsideAnyWindow(const QAccessibleEvent *event)
{
    const auto *item = qobject_cast<const QQuickItem *>(event->object());
    return item && !item->window();
}

void filterUpdate(QAccessibleEvent *event)
{
    if (aboutItemOutsideAnyWindow(event))
        return;
    if (carriesText(event->type()) && SecretFieldAccessible::holdsSecret(event->object()))
        return;
    if (earlierHandler) {
        earlierHandler(event);
        return;
    }
    // With no handler installed, Qt hands the event to the platform's bridge.
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

} // namespace

void SecretFieldAccessible::install()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QAccessible::installFactory(&secretFieldFactory);
    earlierHandler = QAccessible::installUpdateHandler(&filterUpdate);
}

bool SecretFieldAccessible::isSecretFieldType(const QObject *object)
{
    return object && object->inherits("QQuickTextInput") && isOfQmlType(object, secretTypePrefix);
}

bool SecretFieldAccessible::holdsSecret(const QObject *object)
{
    return isSecretFieldType(object) && object->property("secret").toBool();
}

SecretFieldAccessible::SecretFieldAccessible(QQuickItem *field)
    : QuickLeafAccessible(field)
{
}

bool SecretFieldAccessible::secretNow() const
{
    return object() && object()->property("secret").toBool();
}

QString SecretFieldAccessible::typed() const
{
    return secretNow() || !object() ? QString() : object()->property("text").toString();
}

QString SecretFieldAccessible::text(QAccessible::Text kind) const
{
    if (!object())
        return {};
    switch (kind) {
    case QAccessible::Name: {
        const QObject *about = attached();
        const QString name = about ? about->property("name").toString() : QString();
        return name.isEmpty() ? object()->property("placeholderText").toString() : name;
    }
    case QAccessible::Description: {
        const QObject *about = attached();
        return about ? about->property("description").toString() : QString();
    }
    case QAccessible::Value:
        return typed();
    default:
        return {};
    }
}

void SecretFieldAccessible::setText(QAccessible::Text kind, const QString &text)
{
    if (kind == QAccessible::Value && object() && !item()->property("readOnly").toBool())
        object()->setProperty("text", text);
}

QAccessible::Role SecretFieldAccessible::role() const
{
    return QAccessible::EditableText;
}

QAccessible::State SecretFieldAccessible::state() const
{
    QAccessible::State state;
    QQuickItem *const shown = item();
    if (!shown)
        return state;
    // Not by its opacity: a code field drawn as digit boxes is see-through.
    const QQuickWindow *shownIn = shown->window();
    state.invisible = !shownIn || !shownIn->isVisible() || !shown->isVisible();
    const QRect view = shownIn ? QRect(shownIn->mapToGlobal(QPoint(0, 0)), shownIn->size()) : QRect();
    state.offscreen = !view.intersects(rect());
    const bool enabled = shown->isEnabled();
    const bool readOnly = shown->property("readOnly").toBool();
    state.disabled = !enabled;
    state.focusable = enabled;
    state.focused = shown->hasActiveFocus();
    state.readOnly = readOnly || !enabled;
    state.editable = enabled && !readOnly;
    state.passwordEdit = secretNow();
    state.selectableText = !secretNow();
    return state;
}

void *SecretFieldAccessible::interface_cast(QAccessible::InterfaceType kind)
{
    if (kind == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (kind == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return QAccessibleObject::interface_cast(kind);
}

void SecretFieldAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
    if (selectionIndex != 0 || secretNow() || !object())
        return;
    *startOffset = object()->property("selectionStart").toInt();
    *endOffset = object()->property("selectionEnd").toInt();
}

int SecretFieldAccessible::selectionCount() const
{
    int start = 0;
    int end = 0;
    selection(0, &start, &end);
    return start != end ? 1 : 0;
}

void SecretFieldAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void SecretFieldAccessible::removeSelection(int)
{
    if (object() && !secretNow())
        QMetaObject::invokeMethod(object(), "deselect");
}

void SecretFieldAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0 && object() && !secretNow())
        QMetaObject::invokeMethod(object(), "select", Q_ARG(int, startOffset), Q_ARG(int, endOffset));
}

// The place of the cursor would tell a secret's length.
int SecretFieldAccessible::cursorPosition() const
{
    return secretNow() || !object() ? 0 : object()->property("cursorPosition").toInt();
}

void SecretFieldAccessible::setCursorPosition(int position)
{
    if (object() && !secretNow())
        object()->setProperty("cursorPosition", position);
}

QString SecretFieldAccessible::text(int startOffset, int endOffset) const
{
    return typed().mid(startOffset, endOffset - startOffset);
}

int SecretFieldAccessible::characterCount() const
{
    return int(typed().size());
}

QRect SecretFieldAccessible::characterRect(int offset) const
{
    if (secretNow() || !item() || !item()->window())
        return {};
    QRectF at;
    QMetaObject::invokeMethod(item(), "positionToRectangle", Q_RETURN_ARG(QRectF, at), Q_ARG(int, offset));
    const QPointF corner = item()->mapToScene(at.topLeft());
    return QRect(item()->window()->mapToGlobal(corner.toPoint()), at.size().toSize());
}

int SecretFieldAccessible::offsetAtPoint(const QPoint &point) const
{
    if (secretNow() || !item() || !item()->window())
        return -1;
    const QPointF local = item()->mapFromScene(item()->window()->mapFromGlobal(point));
    int offset = -1;
    QMetaObject::invokeMethod(item(), "positionAt", Q_RETURN_ARG(int, offset), Q_ARG(qreal, local.x()),
                              Q_ARG(qreal, local.y()));
    return offset;
}

void SecretFieldAccessible::scrollToSubstring(int, int) {}

QString SecretFieldAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = offset;
    *endOffset = offset;
    return {};
}

QStringList SecretFieldAccessible::actionNames() const
{
    return item() && item()->isEnabled() ? QStringList{setFocusAction()} : QStringList{};
}

void SecretFieldAccessible::doAction(const QString &actionName)
{
    if (actionName == setFocusAction() && item() && item()->isEnabled())
        item()->forceActiveFocus(Qt::OtherFocusReason);
}

QStringList SecretFieldAccessible::keyBindingsForAction(const QString &) const
{
    return {};
}
