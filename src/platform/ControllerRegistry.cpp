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
    slot.owner = slot.permanent ? -1 : Navigator::instance().topEntryId();
    slot.replaceable = false;
    slot.held = false;
    slot.releaseAsked = 0;
    QQmlEngine::setObjectOwnership(slot.instance.get(), QQmlEngine::CppOwnership);
    // Keep it alive through its own init, which may run anything.
    const auto keep = slot.instance;
    keep->runInit();
}

std::shared_ptr<Controller> ControllerRegistry::putImpl(const QString &key, std::shared_ptr<Controller> c,
                                                        bool permanent)
{
    auto it = m_slots.find(key);
    if (it != m_slots.end() && it->second.instance && (!it->second.replaceable || it->second.held))
        return it->second.instance;
    if (it != m_slots.end() && it->second.instance) {
        const auto old = std::move(it->second.instance);
        old->runClose();
    }
    Slot &slot = m_slots[key];
    slot.instance = std::move(c);
    slot.permanent = permanent;
    const auto registered = slot.instance;
    initialise(slot);
    return registered;
}

void ControllerRegistry::lazyPutImpl(const QString &key, Factory factory)
{
    Slot &slot = m_slots[key];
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
            slot.releaseAsked = std::max(slot.releaseAsked, closeAndRemove ? 2 : 1);
            continue;
        }
        if (closeAndRemove) {
            closing.push_back(std::move(slot.instance));
        } else {
            slot.replaceable = true;
            slot.owner = -1;
        }
    }
    for (const auto &c : closing)
        c->runClose();
}

void ControllerRegistry::holdBeyondPages(const Controller *controller, bool hold)
{
    for (auto &[key, slot] : m_slots) {
        if (!controller || slot.instance.get() != controller)
            continue;
        if (slot.held == hold)
            return;
        slot.held = hold;
        if (!hold && slot.releaseAsked > 0) {
            // Queued by key, not by pointer: a call left in the queue at exit owns nothing.
            const QString name = key;
            QTimer::singleShot(0, this, [this, name, controller] { releaseHeld(name, controller); });
        }
        return;
    }
}

bool ControllerRegistry::isHeldBeyondPages(const Controller *controller) const
{
    for (const auto &[key, slot] : m_slots) {
        if (controller && slot.instance.get() == controller)
            return slot.held;
    }
    return false;
}

void ControllerRegistry::releaseHeld(const QString &key, const Controller *controller)
{
    const auto it = m_slots.find(key);
    if (it == m_slots.end() || it->second.instance.get() != controller || it->second.held)
        return;
    Slot &slot = it->second;
    const int asked = std::exchange(slot.releaseAsked, 0);
    if (asked == 1) {
        slot.replaceable = true;
        slot.owner = -1;
        return;
    }
    if (asked == 2) {
        const auto closing = std::move(slot.instance);
        closing->runClose();
    }
}

void ControllerRegistry::clear()
{
    std::vector<std::shared_ptr<Controller>> closing;
    for (auto &[key, slot] : m_slots) {
        if (slot.instance)
            closing.push_back(std::move(slot.instance));
    }
    m_slots.clear();
    for (const auto &c : closing)
        c->runClose();
}
