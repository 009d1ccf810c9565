#pragma once

class QQmlEngine;

// Makes the platform layer's objects reachable from QML as singletons of the
// module "BusApp.Platform": Navigator, MessageHost, Controllers, Lifecycle.
class QmlBridge
{
public:
    static void registerPlatformTypes();
};
