#pragma once

#include "Controller.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// The app-wide registry of controllers, looked up by type.
//
// Lifetime: a controller that is not permanent is tied to the navigator entry
// that is on top when it is first initialised (none when nothing is shown yet:
// it then lives on). When that entry leaves the stack:
//  - pushed directly, or a dialog or sheet: the controller is closed and
//    removed; the next user finds none and creates a fresh one;
//  - opened by route name: it stays findable, but the next put() of its type
//    replaces it (the old one is closed then).
// Otherwise put() of a registered type keeps the existing instance. Holders
// keep shared ownership, so a released controller is never a dangling pointer.
class ControllerRegistry : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<std::shared_ptr<Controller>()>;

    static ControllerRegistry &instance();

    template<typename T>
    std::shared_ptr<T> put(std::shared_ptr<T> controller, bool permanent = false)
    {
        return std::static_pointer_cast<T>(putImpl(key<T>(), std::move(controller), permanent));
    }
    // Creates the controller with `make` only when none is registered.
    template<typename T, typename Make>
    std::shared_ptr<T> putIfAbsent(Make make, bool permanent = false)
    {
        if (auto existing = find<T>())
            return existing;
        return put<T>(make(), permanent);
    }
    // The registered instance, or a default-made one registered now.
    template<typename T>
    std::shared_ptr<T> findOrPut()
    {
        return putIfAbsent<T>([] { return std::make_shared<T>(); });
    }
    template<typename T>
    void lazyPut(std::function<std::shared_ptr<T>()> make)
    {
        lazyPutImpl(key<T>(), [make = std::move(make)]() -> std::shared_ptr<Controller> { return make(); });
    }
    template<typename T>
    void lazyPut()
    {
        lazyPut<T>([] { return std::make_shared<T>(); });
    }
    // The registered instance (created now when registered lazily), or null.
    template<typename T>
    std::shared_ptr<T> find()
    {
        return std::static_pointer_cast<T>(findImpl(key<T>()));
    }
    template<typename T>
    bool isRegistered() const
    {
        return isRegisteredImpl(key<T>());
    }
    template<typename T>
    void remove()
    {
        removeImpl(key<T>());
    }

    // For screens: the controller registered under that class name, created
    // on first use when registered lazily. The current page keeps it alive.
    Q_INVOKABLE QObject *findByName(const QString &className);
    Q_INVOKABLE bool isRegisteredName(const QString &className) const { return isRegisteredImpl(className); }

    // Called by the navigator when an entry leaves the stack.
    void releaseOwnedBy(int entryId, bool closeAndRemove);
    // Work under way that must not end with a page (a payment): while held,
    // the controller outlives the entry it is tied to. Once that entry has
    // left, the held controller is no longer the registered one: it finishes
    // its work on its own and the next user of its type gets a fresh one (a
    // new booking never inherits an old payment's state). Let go, it is
    // closed on the next turn of the event loop (never from under its own
    // call); let go while its entry is still there, it stays registered.
    void holdBeyondPages(const Controller *controller, bool hold);
    bool isHeldBeyondPages(const Controller *controller) const;
    // Held past its entry's leaving: no longer the registered instance.
    bool isDetached(const Controller *controller) const;
    // The registered instance, never created here.
    template<typename T>
    std::shared_ptr<T> current() const
    {
        const auto it = m_slots.find(key<T>());
        return it == m_slots.end() ? nullptr : std::static_pointer_cast<T>(it->second.instance);
    }
    // Closes and drops everything (tests, and process exit).
    void clear();

private:
    struct Slot
    {
        std::shared_ptr<Controller> instance;
        Factory factory;
        bool permanent = false;
        int owner = -1;
        bool replaceable = false;
        bool held = false;
    };

    template<typename T>
    static QString key()
    {
        return QString::fromLatin1(T::staticMetaObject.className());
    }

    std::shared_ptr<Controller> putImpl(const QString &key, std::shared_ptr<Controller> c, bool permanent);
    void lazyPutImpl(const QString &key, Factory factory);
    std::shared_ptr<Controller> findImpl(const QString &key);
    bool isRegisteredImpl(const QString &key) const;
    void removeImpl(const QString &key);
    void initialise(Slot &slot);
    void releaseDetached(const Controller *controller);

    std::map<QString, Slot> m_slots;
    // Held controllers whose entry has left: alive until let go.
    struct Detached
    {
        std::shared_ptr<Controller> instance;
        bool held = true;
    };
    std::vector<Detached> m_detached;
};
