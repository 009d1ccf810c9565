/*
 * Drives three kinds of device prompt (unlock, enrolling, sign-in with kept credentials) and the
 * push registration that follows a sign-in. Each operation is a chain of asynchronous steps: a
 * step's callback first tests a QPointer to the controller, then starts the next step or calls the
 * matching end function, which sets the status and tells the caller. Unlock callers share one
 * prompt through a waiter list, and a generation number ties an answer to its prompt. Registration
 * steps race a timer, and whichever comes first decides. All prompts count into one number, from
 * which the authenticating property is read.
 */
#include "BiometricAuthenticationController.h"

#include "SignInRequest.h"
#include "SignInSession.h"

#include "common/UserPreferences.h"
#include "local_store/DBHelper.h"
#include "platform/DebugLog.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PushMessaging.h"
#include "repository/Repository.h"

#include <QTimer>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Runs `work` once: when the step answers, or when `ms` have passed with
// `onTimeout` instead. The step itself is left to finish on its own.
struct Deadline
{
    // Shared on purpose: the timer's lambda and the answer's lambda each hold a copy of the
    // Deadline, and both copies must see the same flag. A plain bool would be copied, and both
    // sides would believe they came first.
    std::shared_ptr<bool> settled = std::make_shared<bool>(false);

    // True for the first caller only. If the timer fires at 4000 ms and the answer comes at 5000
    // ms, the timer gets true and acts, the answer gets false and stops.
    bool settle() const
    {
        if (*settled)
            return false;
        *settled = true;
        return true;
    }
};

} // namespace

BiometricAuthenticationController::BiometricAuthenticationController()
    : m_device(&Platform::biometrics())
    , m_authStatus(notAuthorizedText())
{
}

BiometricAuthenticationController::~BiometricAuthenticationController()
{
    // Nobody is left to hear the answer: do not leave the prompt on screen.
    if (m_unlockOpen && m_device)
        m_device->stopAuthentication();
}

// The base of all three option sets: enrolling and login copy it and change only biometricOnly, so
// an edit here reaches those prompts too.
AuthenticationOptions BiometricAuthenticationController::unlockOptions()
{
    AuthenticationOptions options;
    options.useErrorDialogs = true;
    options.stickyAuth = true;
    options.sensitiveTransaction = true;
    options.biometricOnly = false;
    return options;
}

AuthenticationOptions BiometricAuthenticationController::enrollmentOptions(bool biometricOnly)
{
    AuthenticationOptions options = unlockOptions();
    options.biometricOnly = biometricOnly;
    return options;
}

AuthenticationOptions BiometricAuthenticationController::loginOptions()
{
    AuthenticationOptions options = unlockOptions();
    options.biometricOnly = true;
    return options;
}

// An empty QVariant means no check has finished yet, which a binding can tell apart from a checked
// false.
QVariant BiometricAuthenticationController::biometricsAvailableValue() const
{
    return m_biometricsAvailable ? QVariant(*m_biometricsAvailable) : QVariant();
}

// m_device is a QPointer, so it turns null when the component is destroyed, and the next call here
// binds the current one.
Biometrics &BiometricAuthenticationController::device()
{
    // The platform's component may have been swapped since we were made.
    if (!m_device)
        m_device = &Platform::biometrics();
    return *m_device;
}

void BiometricAuthenticationController::setAuthStatus(const QString &status)
{
    // An unchanged text emits nothing, so two refusals in a row may show as one change. Code that
    // must hear each result should use the finished signals or the callbacks.
    if (status == m_authStatus)
        return;
    m_authStatus = status;
    emit authStatusChanged();
}

void BiometricAuthenticationController::setBiometricsAvailable(bool available)
{
    // An empty optional is not equal to false, so a first answer of false is still stored and
    // announced.
    if (m_biometricsAvailable == available)
        return;
    m_biometricsAvailable = available;
    emit biometricsAvailableChanged();
}

void BiometricAuthenticationController::promptOpened()
{
    // Only the step from 0 to 1 open prompts changes the property; a second prompt opened
    // meanwhile raises the count silently.
    if (m_openPrompts++ == 0)
        emit authenticatingChanged();
}

void BiometricAuthenticationController::promptClosed()
{
    // Keeps the count from going below zero, which would make the next promptOpened() miss its
    // signal. With two prompts open, the first close goes from 2 to 1 silently and the second
    // emits.
    if (m_openPrompts == 0)
        return;
    if (--m_openPrompts == 0)
        emit authenticatingChanged();
}

void BiometricAuthenticationController::checkBiometrics(CheckDone done)
{
    QPointer self(this);
    // Uses self without testing it, so a caller must have tested it first, as both callbacks below
    // do.
    const auto failed = [self, done](const BiometricError &error) {
        // A refusal by the platform is an answer about the device: the flag becomes false and the
        // caller gets no error text.
        if (error.kind == BiometricError::Kind::Platform) {
            self->setBiometricsAvailable(false);
            if (done)
                done(false, {});
            return;
        }
        // Not the device's answer: the flag keeps what it knew.
        if (done)
            done(self->m_biometricsAvailable.value_or(false), error.text());
    };
    device().canCheckBiometrics([self, done, failed](bool canCheck, std::optional<BiometricError> error) {
        if (!self)
            return;
        if (error)
            return failed(*error);
        // Asked even when canCheck is already true, and an error here discards that yes. Without
        // errors either yes is enough: canCheck false with supported true, as on a device that has
        // only a PIN, gives available.
        self->device().isDeviceSupported([self, done, failed, canCheck](bool supported,
                                                                         std::optional<BiometricError> error) {
            if (!self)
                return;
            if (error)
                return failed(*error);
            self->setBiometricsAvailable(canCheck || supported);
            if (done)
                done(canCheck || supported, {});
        });
    });
}

void BiometricAuthenticationController::ensureBiometricsChecked(BoolDone done)
{
    // A stored false counts as checked too; only an empty flag leads to a new check. The zero
    // timer makes the answer arrive after this call has returned, as a device answer normally
    // would, and drops it if the controller is destroyed first.
    if (m_biometricsAvailable) {
        QTimer::singleShot(0, this, [this, done = std::move(done)] {
            if (done)
                done(m_biometricsAvailable.value_or(false));
        });
        return;
    }
    // The error text is dropped here. A failure that is not the platform's leaves an unknown flag
    // empty, so the next call asks the device again.
    checkBiometrics([done = std::move(done)](bool available, const QString &) {
        if (done)
            done(available);
    });
}

void BiometricAuthenticationController::authenticate(Finished done)
{
    // Joins the list before the test for an open prompt, so a second caller is answered by the
    // prompt already on screen.
    m_waiters.push_back(std::move(done));
    setAuthStatus(authenticatingText());
    if (m_unlockOpen)
        return;
    // Set before the device is called, so that even an answer given at once finds the prompt
    // marked open and is not dropped by finishUnlock().
    m_unlockOpen = true;
    // The callback carries this number back. If prompt 1 is cancelled and prompt 2 opened, a late
    // answer to the first brings 1 while m_generation is 2, and is ignored.
    const int generation = ++m_generation;
    promptOpened();
    QPointer self(this);
    device().authenticate(unlockReason(), unlockOptions(),
                          [self, generation](bool ok, std::optional<BiometricError> error) {
                              if (!self)
                                  return;
                              // The bool counts only when there is no error; with one, the error's
                              // kind picks the outcome and its text becomes the message.
                              if (!error) {
                                  self->finishUnlock(generation, ok ? Outcome::Authorized : Outcome::NotAuthorized, {});
                                  return;
                              }
                              const auto outcome = error->kind == BiometricError::Kind::Platform
                                                       ? Outcome::PlatformError
                                                       : Outcome::Failed;
                              self->finishUnlock(generation, outcome, error->text());
                          });
}

void BiometricAuthenticationController::cancelAuthentication()
{
    if (!m_unlockOpen)
        return;
    // Close the prompt before the waiters run: one of them may open the next.
    device().stopAuthentication();
    finishUnlock(m_generation, Outcome::Abandoned, {});
}

void BiometricAuthenticationController::finishUnlock(int generation, Outcome outcome, const QString &message)
{
    // Lets each prompt end once. After a cancel m_unlockOpen is false, so the device's own answer
    // to the closed prompt stops here; if a new prompt is open by then, the generation differs
    // instead.
    if (!m_unlockOpen || generation != m_generation)
        return;
    m_unlockOpen = false;
    switch (outcome) {
    case Outcome::Authorized:
        setAuthStatus(authorizedText());
        break;
    case Outcome::NotAuthorized:
    case Outcome::Abandoned:
        setAuthStatus(notAuthorizedText());
        break;
    case Outcome::PlatformError:
    case Outcome::Failed:
        setAuthStatus(errorPrefix() + message);
        break;
    }
    promptClosed();
    // The list is emptied before anyone is called. A waiter may call authenticate() again: its new
    // entry goes into a fresh list, is not run with this outcome, and does not disturb the loop
    // below.
    auto waiters = std::exchange(m_waiters, {});
    emit authenticationFinished(outcome, message);
    for (const auto &waiter : waiters) {
        if (waiter)
            waiter(outcome, message);
    }
}

// Asks first which biometrics are enrolled, since that decides the kind of prompt. An error at
// this step ends the enrolment without showing one.
void BiometricAuthenticationController::enrollBiometric(BoolDone done)
{
    QPointer self(this);
    device().enrolledBiometrics([self, done](QList<BiometricKind> kinds, std::optional<BiometricError> error) {
        if (!self)
            return;
        if (error)
            return self->endEnrollment(false, error, done);
        self->enrollWith(kinds, done);
    });
}

void BiometricAuthenticationController::enrollWith(const QList<BiometricKind> &kinds, BoolDone done)
{
    // With nothing enrolled only the device credential can prove anything,
    // so that prompt comes at once and is not repeated.
    const bool biometricOnly = !kinds.isEmpty();
    QPointer self(this);
    authenticateForEnrollment(biometricOnly, [self, biometricOnly, done](bool ok, std::optional<BiometricError> error) {
        if (!self)
            return;
        // The second prompt needs all three: no error, not recognised, and a first prompt that
        // took biometrics only. An error ends the enrolment at once, and with no enrolled kinds
        // the device credential has already been offered.
        if (error || ok || !biometricOnly)
            return self->endEnrollment(ok, error, done);
        self->authenticateForEnrollment(false, [self, done](bool ok, std::optional<BiometricError> error) {
            if (self)
                self->endEnrollment(ok, error, done);
        });
    });
}

// Counts as an open prompt but has no part in the unlock's waiters or generation; its answer goes
// to the given callback alone.
void BiometricAuthenticationController::authenticateForEnrollment(bool biometricOnly, Biometrics::BoolAnswer answer)
{
    setAuthStatus(authenticatingText());
    promptOpened();
    QPointer self(this);
    device().authenticate(enrollmentReason(), enrollmentOptions(biometricOnly),
                          [self, answer = std::move(answer)](bool ok, std::optional<BiometricError> error) {
                              if (!self)
                                  return;
                              // Closed before the answer is passed on, because the answer may open
                              // the second prompt. The count then goes 1, 0, 1 rather than up to
                              // 2.
                              self->promptClosed();
                              answer(ok, std::move(error));
                          });
}

void BiometricAuthenticationController::endEnrollment(bool ok, const std::optional<BiometricError> &error,
                                                      const BoolDone &done)
{
    // Whatever failed, enrolment ends in a status the sign-in screen can show.
    if (error)
        setAuthStatus(errorPrefix() + error->text());
    else
        setAuthStatus(ok ? authorizedText() : notAuthorizedText());
    // An error outweighs ok, so the caller hears true only for a proof that came without one.
    if (done)
        done(ok && !error);
}

// The prompt comes first, and the kept credentials are read only after it succeeds. Each way out
// below passes through endBiometricLogin(), except when the controller has been destroyed.
void BiometricAuthenticationController::performBiometricLogin(BoolDone done)
{
    setAuthStatus(authenticatingText());
    promptOpened();
    QPointer self(this);
    device().authenticate(loginReason(), loginOptions(), [self, done](bool ok, std::optional<BiometricError> error) {
        if (!self)
            return;
        self->promptClosed();
        // A platform refusal shows the device's own text; another failure shows only the general
        // one.
        if (error) {
            const bool platform = error->kind == BiometricError::Kind::Platform;
            return self->endBiometricLogin(platform ? errorPrefix() + error->text() : errorOccurredText(), false,
                                           done);
        }
        if (!ok)
            return self->endBiometricLogin(notAuthorizedText(), false, done);
        // This means the passenger passed the prompt, not that the server accepted the sign-in. A
        // later failure overwrites it, so wait for biometricLoginFinished or the callback before
        // relying on it.
        self->setAuthStatus(authorizedText());
        self->signInWithKeptCredentials(done);
    });
}

// Reads the identifier, then the password, then posts both. A read error ends in "Error occurred",
// while a value that is simply absent ends in "No stored credentials".
void BiometricAuthenticationController::signInWithKeptCredentials(BoolDone done)
{
    QPointer self(this);
    UserPreferences::getUserEmailOrPhone([self, done](std::optional<QString> identifier, QString error) {
        if (!self)
            return;
        if (!error.isEmpty()) {
            debugPrint(u"Biometric sign-in: the kept identifier could not be read: "_s + error);
            return self->endBiometricLogin(errorOccurredText(), false, done);
        }
        UserPreferences::getUserPassword([self, done, identifier](std::optional<QString> password, QString error) {
            if (!self)
                return;
            if (!error.isEmpty()) {
                debugPrint(u"Biometric sign-in: the kept password could not be read: "_s + error);
                return self->endBiometricLogin(errorOccurredText(), false, done);
            }
            // The identifier is trimmed as at sign-in; the password is kept as typed.
            const QString who = identifier.value_or(QString()).trimmed();
            // Absent and empty are treated alike, and no request is sent for either. The test also
            // guards the dereference of password in the next statement.
            if (who.isEmpty() || !password || password->isEmpty())
                return self->endBiometricLogin(noCredentialsText(), false, done);
            Repository::loginRep(SignInRequest::body(who, *password), self,
                                 [self, done](HttpResult result) {
                                     if (!self)
                                         return;
                                     const auto reply = SignInRequest::read(result);
                                     using Kind = SignInRequest::Reply::Kind;
                                     switch (reply.kind) {
                                     case Kind::Accepted:
                                         // The one place here that starts a session, so the other
                                         // branches leave the existing one as it was. It comes
                                         // before completePostLogin(), whose registration belongs
                                         // to the signed-in user. False leaves the move to the
                                         // home page to the caller.
                                         SignInSession::start(reply.token, reply.userId);
                                         self->completePostLogin(false);
                                         return self->endBiometricLogin(authorizedText(), true, done);
                                     case Kind::NoToken:
                                         // An accepted reply without a token normally counts as a
                                         // failed login; one marked dataNotText gets the general
                                         // error text instead.
                                         if (reply.dataNotText)
                                             return self->endBiometricLogin(errorOccurredText(), false, done);
                                         return self->endBiometricLogin(loginFailedText(), false, done);
                                     case Kind::Refused:
                                         return self->endBiometricLogin(loginFailedText(), false, done);
                                     case Kind::Unreadable:
                                         debugPrint(u"Biometric sign-in failed: "_s + reply.message);
                                         return self->endBiometricLogin(errorOccurredText(), false, done);
                                     }
                                 });
        });
    });
}

// The status is set first, so signal listeners and the callback both read the final text from
// authStatus().
void BiometricAuthenticationController::endBiometricLogin(const QString &status, bool signedIn, const BoolDone &done)
{
    setAuthStatus(status);
    emit biometricLoginFinished(signedIn);
    if (done)
        done(signedIn);
}

void BiometricAuthenticationController::completePostLogin(bool navigate)
{
    // Without a stored token the page stack is left alone. The registration below starts in either
    // case and does not depend on navigate.
    if (navigate && DBHelper::getToken())
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
    registerFcmTokenInBackground();
}

// The steps run strictly in turn: permission, user id, device token, request. Each needs the one
// before to have ended, and endRegistration() reports where the chain stopped.
void BiometricAuthenticationController::registerFcmTokenInBackground()
{
    QPointer self(this);
    requestNotificationPermission([self] {
        if (!self)
            return;
        UserPreferences::getUserId([self](std::optional<QString> userId, QString error) {
            if (!self)
                return;
            if (!error.isEmpty() || !userId || userId->isEmpty())
                return self->endRegistration(Registration::NoUserId);
            self->registerDeviceToken(*userId);
        });
    });
}

// Calls `then` once, from the timer or from the answer. The permission itself is not looked at, so
// a denied one also goes on to the next step.
void BiometricAuthenticationController::requestNotificationPermission(std::function<void()> then)
{
    // Running out of time here is no failure: the registration goes on.
    const Deadline deadline;
    QPointer self(this);
    QTimer::singleShot(m_limits.permissionMs, this, [deadline, then] {
        if (deadline.settle())
            then();
    });
    Platform::pushMessaging().requestPermission([self, deadline, then](PushMessaging::Permission, QString) {
        if (self && deadline.settle())
            then();
    });
}

void BiometricAuthenticationController::registerDeviceToken(const QString &userId)
{
    const Deadline deadline;
    QPointer self(this);
    // The controller is the timer's context object, so the timer cannot fire after its destruction
    // and self needs no test here. The platform's callback has no such tie and tests it.
    QTimer::singleShot(m_limits.tokenMs, this, [self, deadline] {
        if (deadline.settle())
            self->endRegistration(Registration::TokenTimedOut);
    });
    Platform::pushMessaging().getToken([self, deadline, userId](std::optional<QString> token, QString error) {
        if (!self || !deadline.settle())
            return;
        // An error, a missing token and an empty token all end as NoDeviceToken; only a usable
        // token is sent.
        if (!error.isEmpty() || !token || token->isEmpty())
            return self->endRegistration(Registration::NoDeviceToken);
        self->sendDeviceRegistration(userId, *token);
    });
}

// Ends in one report. With the default limit of 15000 ms, a reply after 16 seconds finds the
// deadline settled and is ignored, because RequestTimedOut has already been emitted.
void BiometricAuthenticationController::sendDeviceRegistration(const QString &userId, const QString &deviceToken)
{
    const Deadline deadline;
    QPointer self(this);
    QTimer::singleShot(m_limits.requestMs, this, [self, deadline] {
        if (deadline.settle())
            self->endRegistration(Registration::RequestTimedOut);
    });
    const nlohmann::ordered_json device{{"user_id", userId.toStdString()},
                                        {"device_token", deviceToken.toStdString()},
                                        {"device_type", "android"}};
    Repository::registerTokenRep(device, this, [self, deadline](HttpResult result) {
        if (!self || !deadline.settle())
            return;
        // The reply is not read: a registration never fails a sign-in.
        self->endRegistration(result ? Registration::Sent : Registration::Failed);
    });
}

void BiometricAuthenticationController::endRegistration(Registration how)
{
    emit deviceRegistrationEnded(how);
}

// Closing ends an open unlock through the normal path, so its waiters hear Abandoned while the
// controller still exists. The destructor only takes the prompt off the screen and calls no
// waiter.
void BiometricAuthenticationController::onClose()
{
    cancelAuthentication();
}
