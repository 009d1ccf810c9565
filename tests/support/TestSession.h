#pragma once

#include <QString>

class DemoBookingService;

// A signed-in passenger for tests that are not about signing in: a fresh
// token issued by the local service's account store, stored in the session
// box as a sign-in would, with the passenger's user id under "uId" (set in
// memory at once, so nothing waits).
namespace TestSession {

// Signs in the account with this e-mail or mobile number (the sample
// passenger by default); returns the token, or "" when there is no such
// account.
QString signIn(DemoBookingService &service, const QString &identifier = {});
// The same for the service's second sample passenger.
QString signInSecond(DemoBookingService &service);
// The user id of the account behind `identifier` ("" for none).
QString userIdOf(DemoBookingService &service, const QString &identifier);

} // namespace TestSession
