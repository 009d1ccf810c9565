/*
 * Puts the app's controllers into the shared registry. SettingController and NetworkController are
 * built here unless already registered, so a second call keeps the existing instances; the other
 * three are handed to lazyPut. SettingController goes in first.
 */
#include "SettingBinding.h"

#include "controllers/NetworkController.h"
#include "controllers/auth/AuthenticationController.h"
#include "controllers/booking/BookingController.h"
#include "controllers/profile/ProfileController.h"
#include "controllers/settings/SettingController.h"
#include "platform/ControllerRegistry.h"

void SettingBinding::dependencies()
{
    auto &registry = ControllerRegistry::instance();
    if (!registry.isRegistered<SettingController>())
        registry.put(std::make_shared<SettingController>(), true);
    registry.lazyPut<AuthenticationController>();
    registry.lazyPut<BookingController>();
    registry.lazyPut<ProfileController>();
    if (!registry.isRegistered<NetworkController>())
        registry.put(std::make_shared<NetworkController>(), true);
}
