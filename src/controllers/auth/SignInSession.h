#pragma once

#include <QString>

// What every sign-in (password or biometric) stores, in one place, so none
// of them can leave half a session or a trace of the passenger before.
//
// start() stores the session token and the service's user id ("uId", empty
// when the reply named none: never the typed identifier). When the user id
// differs from the one stored before (or none was), what the app holds of
// the previous passenger goes first: the booking state, the recent
// searches, the saved passengers ("booking_members") and the profile; the
// profile of the new
// session is then fetched when a profile controller is registered.
//
// forgetPassenger() is the same clean-up on sign-out.
class SignInSession
{
public:
    static void start(const QString &token, const QString &userId);
    static void forgetPassenger();

    static constexpr auto membersKey = "booking_members";
};
