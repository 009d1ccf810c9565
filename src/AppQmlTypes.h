#pragma once

// Makes the app's C++ types reachable from QML: the platform singletons
// ("BusApp.Platform"), the texts ("BusApp.Texts"), the theme ("BusApp.Theme")
// and the screens' state classes and helpers ("BusApp.Screens"). The app and
// the screen tests call it before the first QML file is loaded; later calls
// do nothing.
class AppQmlTypes
{
public:
    static void registerAll();
};
