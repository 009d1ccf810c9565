#pragma once

#include <memory>

class Clock;
class Connectivity;
class PreferencesStore;
class SecureStore;
class UrlLauncher;
class Biometrics;
class PushMessaging;
class LocalNotifications;
class PaymentSheet;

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

    // The device's biometrics, the push-messaging client and the app's own
    // notifications; until installed: no biometrics, an in-memory push
    // client and recorded notifications.
    static Biometrics &biometrics();
    static PushMessaging &pushMessaging();
    static LocalNotifications &localNotifications();

    static void setBiometrics(std::unique_ptr<Biometrics> biometrics);
    static void setPushMessaging(std::unique_ptr<PushMessaging> messaging);
    static void setLocalNotifications(std::unique_ptr<LocalNotifications> notifications);

    // The card processor's payment sheet; until installed, the app's own
    // sheet (it needs the QML window only when presented).
    static PaymentSheet &paymentSheet();
    static void setPaymentSheet(std::unique_ptr<PaymentSheet> sheet);
};
