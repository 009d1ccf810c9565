/*
 * Registers the platform singletons and one creatable type with QML, which must happen before any
 * QML that imports the module is loaded.
 */
#include "QmlBridge.h"
#include "SecretFieldAccessible.h"
#include "ExpandableAccessible.h"
#include "ReaderEvents.h"

#include "AppLifecycle.h"
#include "ControllerRegistry.h"
#include "KeyActivation.h"
#include "TabOrder.h"
#include "MessageHost.h"
#include "Navigator.h"

#include <QQmlEngine>

void QmlBridge::registerPlatformTypes()
{
    static bool done = false;
    if (done)
        return;
    // Later calls return early, so nothing is registered twice.
    done = true;
    SecretFieldAccessible::install();
    ExpandableAccessible::install();
    constexpr auto uri = "BusApp.Platform";
    // QML uses these very C++ objects rather than creating its own, so they must outlive the
    // engine.
    qmlRegisterSingletonInstance(uri, 1, 0, "Navigator", &Navigator::instance());
    qmlRegisterSingletonInstance(uri, 1, 0, "MessageHost", &MessageHost::instance());
    qmlRegisterSingletonInstance(uri, 1, 0, "Controllers", &ControllerRegistry::instance());
    qmlRegisterSingletonInstance(uri, 1, 0, "Lifecycle", &AppLifecycle::instance());
    // Unlike its neighbours, a type that QML instantiates itself, as often as needed.
    qmlRegisterType<KeyActivation>(uri, 1, 0, "KeyActivation");
    qmlRegisterSingletonInstance(uri, 1, 0, "TabOrder", &TabOrder::instance());
    qmlRegisterSingletonInstance(uri, 1, 0, "ReaderEvents", &ReaderEvents::instance());
}
