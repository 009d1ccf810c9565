/*
 * Takes the app from its start screen to home or sign-in. start() begins push messaging and runs
 * the navigation check without waiting for it; the check reads the biometric opt-in, may ask for
 * an unlock, and ends in goTo(). Callbacks that touch this object hold a QPointer and stop once it
 * is gone, while m_active stops navigation from a screen that was removed but still exists.
 */
#include "SplashScreenState.h"

#include "common/AppGlobals.h"
#include "common/UserPreferences.h"
#include "controllers/auth/BiometricAuthenticationController.h"
#include "controllers/fcm/FCMService.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/Navigator.h"

using namespace Qt::StringLiterals;

SplashScreenState::SplashScreenState(QObject *parent) : QObject(parent)
{
    m_biometric = ControllerRegistry::instance().putIfAbsent<BiometricAuthenticationController>(
        [] { return std::make_shared<BiometricAuthenticationController>(); });
}

SplashScreenState::~SplashScreenState() = default;

void SplashScreenState::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
}

void SplashScreenState::start()
{
    // A second call would put up a second unlock prompt and navigate twice.
    if (m_started)
        return;
    m_started = true;
    FCMService::instance().initFCM([](const QString &error) {
        if (!error.isEmpty())
            debugPrint(u"FCM initialization error: "_s + error);
    });
    checkNavigation();
}

void SplashScreenState::checkNavigation()
{
    // The notification decides the page then. goTo() asks again, because the flag may change while
    // an answer is awaited.
    if (AppGlobals::openedFromNotification())
        return;
    QPointer<SplashScreenState> self(this);
    UserPreferences::getBioMetricsAvailable([self](std::optional<QString> optIn, QString error) {
        if (!self)
            return;
        if (!error.isEmpty())
            debugPrint(u"Biometric preference could not be read: "_s + error);
        // Only the exact text "true" opts in; a missing or unreadable preference goes home without
        // a prompt.
        const bool optedIn = optIn && *optIn == u"true"_s;
        if (!optedIn || !DBHelper::getToken())
            return self->goTo(u"/find_ticket"_s);

        self->m_biometric->authenticate(
            [self](BiometricAuthenticationController::Outcome outcome, const QString &message) {
                if (!self)
                    return;
                if (outcome == BiometricAuthenticationController::Outcome::Authorized)
                    return self->goTo(u"/find_ticket"_s);
                // A plain refusal is not logged, but every outcome other than Authorized ends the
                // session below.
                if (outcome != BiometricAuthenticationController::Outcome::NotAuthorized)
                    debugPrint(u"Biometric auth error: "_s + message);
                self->endSessionAndSignIn();
            });
    });
}

void SplashScreenState::endSessionAndSignIn()
{
    QPointer<SplashScreenState> self(this);
    DBHelper::object.logout([self](const QString &error) {
        if (!error.isEmpty())
            debugPrint(u"Session could not be removed: "_s + error);
        // Sign-in opens even when the logout reported an error.
        if (self)
            self->goTo(u"/login"_s);
    });
}

void SplashScreenState::goTo(const QString &route)
{
    if (!m_active || AppGlobals::openedFromNotification())
        return;
    emit navigated(route);
    Navigator::instance().replaceAllNamed(route);
}
