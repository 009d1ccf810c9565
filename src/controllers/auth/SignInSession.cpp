/*
 * Moves the app's stored state from one passenger to the next. start() compares the incoming user
 * id with the stored one, clears the booking data when they differ, and only then writes the new
 * token and id. forgetPassenger() clears without comparing. Both finish by telling the profile and
 * the payments under way about the change.
 */
#include "SignInSession.h"

#include "common/PaymentsUnderWay.h"
#include "common/UserPreferences.h"
#include "controllers/booking/BookingController.h"
#include "controllers/profile/ProfileController.h"
#include "controllers/settings/SettingController.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/KeyValueBox.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

using namespace Qt::StringLiterals;

namespace {

void forgetBookingState()
{
    auto &registry = ControllerRegistry::instance();
    if (registry.isRegistered<BookingController>()) {
        if (auto booking = registry.find<BookingController>())
            booking->reset();
    }
    // The recent searches live only in this run of the app; what one
    // passenger searched is not offered to whoever signs in next.
    if (registry.isRegistered<SettingController>()) {
        if (auto settings = registry.find<SettingController>())
            settings->setRecentSearches({});
    }
    // Takes the reason of a failed opening as well as of a failed removal. Either is only logged,
    // so the sign-in or sign-out goes on.
    QString error;
    if (KeyValueBox *box = KeyValueBox::defaultBox(&error)) {
        if (box->get(QString::fromLatin1(SignInSession::membersKey)))
            box->remove(QString::fromLatin1(SignInSession::membersKey), &error);
    }
    if (!error.isEmpty())
        debugPrint(u"Sign-in: the saved passengers could not be cleared: "_s + error);
}

} // namespace

void SignInSession::forgetPassenger()
{
    forgetBookingState();
    ProfileController::resetRegistered(false);
    // Payments under way stop working for the passenger who leaves; their
    // records stay theirs on disk.
    PaymentsUnderWay::instance().passengerSignedOut();
}

void SignInSession::start(const QString &token, const QString &userId)
{
    // Has to be read before saveUserID() overwrites it. A failed read leaves it unset, which
    // counts as another passenger and so clears the booking data.
    std::optional<QString> previous;
    try {
        previous = Platform::preferences().getString(QString::fromLatin1(UserPreferences::userIdKey));
    } catch (const std::exception &e) {
        debugPrint(u"Sign-in: the previous user id could not be read: "_s + QString::fromUtf8(e.what()));
    }
    // An empty id never proves the same passenger: "17" after "17" keeps the booking data, ""
    // after "" clears it.
    const bool samePassenger = previous && !previous->isEmpty() && *previous == userId;
    if (!samePassenger)
        forgetBookingState();
    DBHelper::setStore(token);
    UserPreferences::saveUserID(userId);
    ProfileController::resetRegistered(true);
    PaymentsUnderWay::instance().passengerSignedIn(userId);
}
