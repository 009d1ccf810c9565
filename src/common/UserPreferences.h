#pragma once

#include <QString>
#include <functional>
#include <optional>

// Typed access to the app's preference keys and to the credentials kept for
// biometric re-login. The credentials live only in the platform's secure
// store: when it cannot keep them, saving fails and biometric re-login is not
// offered; they never fall back to the preferences.
//
// Every operation answers through its callback on a later turn of the event
// loop, never from inside the call; an empty error means success. A write or
// removal has completed when its callback runs.
class UserPreferences
{
public:
    using TextDone = std::function<void(std::optional<QString> value, QString error)>;
    using Done = std::function<void(QString error)>;

    // "language_code": the language the passenger chose.
    void getLanguageCode(TextDone done) const;
    void setLanguageCode(const QString &code, Done done = {}) const;

    // "uId": the service's user id of the signed-in passenger.
    static void getUserId(TextDone done);
    static void saveUserID(const QString &id, Done done = {});

    // The sign-in identifier and password, from the secure store.
    static void getUserEmailOrPhone(TextDone done);
    static void getUserPassword(TextDone done);
    // Writes "user_id", then "user_password". On a failure neither stays
    // behind and `done` gets the reason.
    static void saveUser(const QString &identifier, const QString &password, Done done);
    // Removes both credentials, then "bioMetrics_available". Every removal is
    // tried even when one fails, so biometric re-login is never offered with
    // credentials that should be gone; the first failure is reported. The
    // secure store is left alone when the opt-in reads as anything but on.
    static void clearUser(Done done);

    // "bioMetrics_available": "true" or "false"; absent means never asked.
    static void getBioMetricsAvailable(TextDone done);
    static void setBioMetricsAvailable(const QString &value, Done done = {});

    // "keyStoreRoundTripDetails": the first leg of a return trip, as JSON text.
    static void getRoundTripDetails(TextDone done);
    static void saveRoundTripDetails(const QString &json, Done done = {});
    static void clearRoundTripDetails(Done done = {});

    // "sign_in_device_id": the app's own random id for this installation,
    // made at its first sign-in and sent with every one, so that the service
    // knows a device its passenger signed in from before. Not a secret of
    // the passenger's; empty when the preferences cannot keep it.
    static QString signInDeviceId();

    static constexpr auto languageCodeKey = "language_code";
    static constexpr auto deviceIdKey = "sign_in_device_id";
    static constexpr auto userIdKey = "uId";
    static constexpr auto bioMetricsKey = "bioMetrics_available";
    static constexpr auto roundTripKey = "keyStoreRoundTripDetails";
    static constexpr auto credentialIdKey = "user_id";
    static constexpr auto credentialPasswordKey = "user_password";

private:
    static void readPreference(const char *key, TextDone done);
    static void writePreference(const char *key, const QString &value, Done done);
    static void removePreference(const char *key, Done done);
};
