/*
 * Keeps one process-wide instance of each platform service and hands it out by reference. Setters
 * and accessors meet in the single object behind services(), whose slots start empty. An accessor
 * that finds its slot empty fills it with a fallback and keeps that, so a service may be used
 * before anything is installed. A setter destroys the object it replaces, so a reference taken
 * earlier must not be used after it.
 */
#include "Platform.h"

#include "Clock.h"
#include "Connectivity.h"
#include "PreferencesStore.h"
#include "SecureStore.h"
#include "UrlLauncher.h"
#include "Biometrics.h"
#include "FreedesktopNotifications.h"
#include "LocalNotifications.h"
#include "PushMessaging.h"
#include "PaymentSheet.h"
#include "ProcessorPaymentSheet.h"

#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {
// A null slot means neither set nor asked for yet. Slots are destroyed in reverse order, the
// payment sheet first and the preferences last.
struct Services
{
    std::unique_ptr<PreferencesStore> preferences;
    std::unique_ptr<SecureStore> secureStore;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Connectivity> connectivity;
    std::unique_ptr<UrlLauncher> urlLauncher;
    std::unique_ptr<Biometrics> biometrics;
    std::unique_ptr<PushMessaging> pushMessaging;
    std::unique_ptr<LocalNotifications> localNotifications;
    std::unique_ptr<PaymentSheet> paymentSheet;
};

Services &services()
{
    // Built on the first call, so static initialisers elsewhere may already use the accessors. The
    // language guards this construction only; the accessors fill their slots without a lock.
    static Services s;
    return s;
}
} // namespace

// Leaves the payment sheet alone: paymentSheet() creates it on first use. A second call replaces
// the services set here with new objects.
void Platform::installDefaults()
{
    // Qt builds this path from the organisation and application names, so they must be set before
    // this runs.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    setPreferences(std::make_unique<SettingsPreferencesStore>(config + u"/preferences.ini"_s));
    setSecureStore(std::make_unique<KeychainSecureStore>(u"bus-booking"_s));
    setClock(std::make_unique<SystemClock>());
    setConnectivity(std::make_unique<NetworkInformationConnectivity>());
    setUrlLauncher(std::make_unique<DesktopUrlLauncher>());
    setBiometrics(std::make_unique<DesktopBiometrics>());
    // The box name is what makes the device token outlast the process; the fallback in
    // pushMessaging() has none.
    setPushMessaging(std::make_unique<LocalPushMessaging>(u"push_messaging"_s));
    // The desktop's own notifications where its service runs; a kept list otherwise.
    if (FreedesktopNotifications::isServiceRunning())
        setLocalNotifications(std::make_unique<FreedesktopNotifications>());
    else
        setLocalNotifications(std::make_unique<DesktopLocalNotifications>());
}

// Until something is installed, in-memory stand-ins keep every accessor safe.
PreferencesStore &Platform::preferences()
{
    // A reference to the slot itself, so the fallback stored below is what later calls return too.
    auto &s = services().preferences;
    if (!s)
        s = std::make_unique<MemoryPreferencesStore>();
    return *s;
}

SecureStore &Platform::secureStore()
{
    auto &s = services().secureStore;
    if (!s)
        s = std::make_unique<MemorySecureStore>();
    return *s;
}

Clock &Platform::clock()
{
    auto &s = services().clock;
    if (!s)
        s = std::make_unique<SystemClock>();
    return *s;
}

Connectivity &Platform::connectivity()
{
    auto &s = services().connectivity;
    if (!s)
        s = std::make_unique<FakeConnectivity>();
    return *s;
}

UrlLauncher &Platform::urlLauncher()
{
    auto &s = services().urlLauncher;
    if (!s)
        s = std::make_unique<RecordingUrlLauncher>();
    return *s;
}

// Passing null empties the slot, and the next accessor call then makes its fallback again.
void Platform::setPreferences(std::unique_ptr<PreferencesStore> store) { services().preferences = std::move(store); }
void Platform::setSecureStore(std::unique_ptr<SecureStore> store) { services().secureStore = std::move(store); }
void Platform::setClock(std::unique_ptr<Clock> clock) { services().clock = std::move(clock); }
void Platform::setConnectivity(std::unique_ptr<Connectivity> c) { services().connectivity = std::move(c); }
void Platform::setUrlLauncher(std::unique_ptr<UrlLauncher> l) { services().urlLauncher = std::move(l); }

Biometrics &Platform::biometrics()
{
    auto &s = services().biometrics;
    if (!s)
        s = std::make_unique<DesktopBiometrics>();
    return *s;
}

PushMessaging &Platform::pushMessaging()
{
    auto &s = services().pushMessaging;
    if (!s)
        s = std::make_unique<LocalPushMessaging>();
    return *s;
}

LocalNotifications &Platform::localNotifications()
{
    auto &s = services().localNotifications;
    if (!s)
        s = std::make_unique<DesktopLocalNotifications>();
    return *s;
}

void Platform::setBiometrics(std::unique_ptr<Biometrics> b) { services().biometrics = std::move(b); }
void Platform::setPushMessaging(std::unique_ptr<PushMessaging> m) { services().pushMessaging = std::move(m); }
void Platform::setLocalNotifications(std::unique_ptr<LocalNotifications> n) { services().localNotifications = std::move(n); }

// A sheet created here has no publishable key yet, so setPublishableKey() must come before
// initPaymentSheet(), which otherwise answers with an error.
PaymentSheet &Platform::paymentSheet()
{
    auto &s = services().paymentSheet;
    if (!s)
        s = std::make_unique<ProcessorPaymentSheet>();
    return *s;
}

void Platform::setPaymentSheet(std::unique_ptr<PaymentSheet> sheet)
{
    services().paymentSheet = std::move(sheet);
}
