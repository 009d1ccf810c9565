/*
 * Keeps one slot per class name, holding a live controller, a factory to make one, or both.
 * putImpl and findImpl fill the slot and run the controller's init; releaseOwnedBy later closes
 * it, marks it replaceable or, when held, moves it to the detached list. An instance leaves its
 * slot or list before its runClose, so a close that calls back into the registry does not meet
 * itself there.
 */
#include "ControllerRegistry.h"

#include "Navigator.h"

#include <QQmlEngine>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <vector>

ControllerRegistry &ControllerRegistry::instance()
{
    static ControllerRegistry registry;
    return registry;
}

void ControllerRegistry::initialise(Slot &slot)
{
    // Read before the init runs, so a page that the init opens does not become the owner.
    slot.owner = slot.permanent ? -1 : Navigator::instance().topEntryId();
    slot.replaceable = false;
    slot.held = false;
    // findByName hands the bare pointer to QML, whose engine could otherwise claim a parentless
    // object and delete it under the shared pointers.
    QQmlEngine::setObjectOwnership(slot.instance.get(), QQmlEngine::CppOwnership);
    // Keep it alive through its own init, which may run anything.
    const auto keep = slot.instance;
    keep->runInit();
}

std::shared_ptr<Controller> ControllerRegistry::putImpl(const QString &key, std::shared_ptr<Controller> c,
                                                        bool permanent)
{
    auto it = m_slots.find(key);
    // A registered instance wins: the one passed in is let go without init or close, and the
    // caller gets the existing one.
    if (it != m_slots.end() && it->second.instance && !it->second.replaceable)
        return it->second.instance;
    if (it != m_slots.end() && it->second.instance) {
        const auto old = std::move(it->second.instance);
        old->runClose();
    }
    // Looked up again rather than through the iterator, because the close above may have removed
    // the entry.
    Slot &slot = m_slots[key];
    slot.instance = std::move(c);
    slot.permanent = permanent;
    // A copy for the return value: the init may remove or replace what the slot holds.
    const auto registered = slot.instance;
    initialise(slot);
    return registered;
}

void ControllerRegistry::lazyPutImpl(const QString &key, Factory factory)
{
    Slot &slot = m_slots[key];
    // The first factory stays; a later lazy registration of the same key is ignored.
    if (!slot.factory)
        slot.factory = std::move(factory);
}

std::shared_ptr<Controller> ControllerRegistry::findImpl(const QString &key)
{
    auto it = m_slots.find(key);
    if (it == m_slots.end())
        return nullptr;
    Slot &slot = it->second;
    if (slot.instance)
        return slot.instance;
    if (!slot.factory)
        return nullptr;
    slot.instance = slot.factory();
    // A factory that gives null leaves the slot as it was, so the next lookup calls it again.
    if (!slot.instance)
        return nullptr;
    const auto created = slot.instance;
    initialise(slot);
    return created;
}

bool ControllerRegistry::isRegisteredImpl(const QString &key) const
{
    const auto it = m_slots.find(key);
    return it != m_slots.end() && (it->second.instance || it->second.factory);
}

void ControllerRegistry::removeImpl(const QString &key)
{
    auto it = m_slots.find(key);
    if (it == m_slots.end())
        return;
    const auto old = std::move(it->second.instance);
    m_slots.erase(it);
    if (old)
        old->runClose();
}

QObject *ControllerRegistry::findByName(const QString &className)
{
    auto found = findImpl(className);
    if (!found)
        return nullptr;
    Navigator::instance().retainForTop(found);
    return found.get();
}

void ControllerRegistry::releaseOwnedBy(int entryId, bool closeAndRemove)
{
    std::vector<std::shared_ptr<Controller>> closing;
    for (auto &[key, slot] : m_slots) {
        if (!slot.instance || slot.permanent || slot.owner != entryId)
            continue;
        if (slot.held) {
            // Its work goes on apart from the pages; the type's next user
            // starts afresh.
            m_detached.push_back({std::move(slot.instance), true});
            slot.held = false;
            slot.owner = -1;
            continue;
        }
        if (closeAndRemove) {
            // Only the instance goes. A lazy factory stays in the slot, so the next findImpl makes
            // a new controller, whereas removeImpl drops both.
            closing.push_back(std::move(slot.instance));
        } else {
            slot.replaceable = true;
            slot.owner = -1;
        }
    }
    // Closed after the loop, since a close may erase the very slot the loop stands on.
    for (const auto &c : closing)
        c->runClose();
}

void ControllerRegistry::holdBeyondPages(const Controller *controller, bool hold)
{
    // Emptied slots hold null, so a null argument would match one of them.
    if (!controller)
        return;
    for (auto &[key, slot] : m_slots) {
        if (slot.instance.get() != controller)
            continue;
        slot.held = hold;
        return;
    }
    const auto detached = std::find_if(m_detached.begin(), m_detached.end(),
                                       [controller](const Detached &d) { return d.instance.get() == controller; });
    // An unchanged flag ends here, so letting go twice in a row queues one release.
    if (detached == m_detached.end() || detached->held == hold)
        return;
    detached->held = hold;
    if (hold)
        return;
    // By pointer value only: a call left in the queue at exit finds nothing.
    const auto *address = controller;
    QTimer::singleShot(0, this, [this, address] { releaseDetached(address); });
}

bool ControllerRegistry::isHeldBeyondPages(const Controller *controller) const
{
    if (!controller)
        return false;
    for (const auto &[key, slot] : m_slots) {
        if (slot.instance.get() == controller)
            return slot.held;
    }
    const auto detached = std::find_if(m_detached.begin(), m_detached.end(),
                                       [controller](const Detached &d) { return d.instance.get() == controller; });
    return detached != m_detached.end() && detached->held;
}

bool ControllerRegistry::isDetached(const Controller *controller) const
{
    return controller && std::any_of(m_detached.begin(), m_detached.end(),
                                     [controller](const Detached &d) { return d.instance.get() == controller; });
}

// Let go, held, then let go again queues two calls: the first to run closes the controller and the
// second finds nothing.
void ControllerRegistry::releaseDetached(const Controller *controller)
{
    const auto it = std::find_if(m_detached.begin(), m_detached.end(),
                                 [controller](const Detached &d) { return d.instance.get() == controller; });
    // Held again meanwhile: its work goes on.
    if (it == m_detached.end() || it->held)
        return;
    const auto closing = std::move(it->instance);
    m_detached.erase(it);
    closing->runClose();
}

// Permanent and held controllers are closed too, and lazy factories are forgotten. Both containers
// are empty before the first close, registered ones going in key order and detached ones after
// them.
void ControllerRegistry::clear()
{
    std::vector<std::shared_ptr<Controller>> closing;
    for (auto &[key, slot] : m_slots) {
        if (slot.instance)
            closing.push_back(std::move(slot.instance));
    }
    m_slots.clear();
    for (auto &detached : m_detached)
        closing.push_back(std::move(detached.instance));
    m_detached.clear();
    for (const auto &c : closing)
        c->runClose();
}
