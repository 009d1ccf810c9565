#pragma once

#include <memory>

class Clock;
class Connectivity;
class PreferencesStore;
class SecureStore;
class UrlLauncher;

// The platform services the app runs on. install() sets up the real ones;
// tests replace any of them with their doubles before the code under test
// runs. Every accessor returns a live object.
class Platform
{
public:
    // The real services: preferences in the app's config folder, the
    // desktop's secret service, the system clock, QNetworkInformation.
    static void installDefaults();

    static PreferencesStore &preferences();
    static SecureStore &secureStore();
    static Clock &clock();
    static Connectivity &connectivity();
    static UrlLauncher &urlLauncher();

    static void setPreferences(std::unique_ptr<PreferencesStore> store);
    static void setSecureStore(std::unique_ptr<SecureStore> store);
    static void setClock(std::unique_ptr<Clock> clock);
    static void setConnectivity(std::unique_ptr<Connectivity> connectivity);
    static void setUrlLauncher(std::unique_ptr<UrlLauncher> launcher);
};
