#pragma once

#include "platform/Biometrics.h"
#include "platform/Controller.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

// The device's biometrics for the start-up unlock, for enrolling after a
// password sign-in and for the biometric sign-in with the credentials kept
// from the last password sign-in; and the step that ends every sign-in
// (completePostLogin): home, then the device's push registration in the
// background.
//
// Waiting for a prompt: authenticate() returns at once with authStatus
// "Authenticating" and authenticating true. When the prompt ends, the
// callback given to authenticate() runs and authenticationFinished() is
// emitted, once, with the outcome; authStatus then holds its text. A prompt
// the passenger never answers keeps authenticating true and reports nothing:
// a caller that will not wait any longer calls cancelAuthentication(), which
// closes the prompt and reports Abandoned. Only Authorized may let a caller
// go on into the signed-in session.
class BiometricAuthenticationController : public Controller
{
    Q_OBJECT
    Q_PROPERTY(QString authStatus READ authStatus NOTIFY authStatusChanged)
    Q_PROPERTY(bool authenticating READ isAuthenticating NOTIFY authenticatingChanged)
    // Null until the first check, then a bool.
    Q_PROPERTY(QVariant biometricsAvailable READ biometricsAvailableValue NOTIFY biometricsAvailableChanged)
public:
    enum class Outcome {
        Authorized,    // the passenger proved who they are
        NotAuthorized, // cancelled, or not recognised
        PlatformError, // the device refused the prompt; the message says why
        Failed,        // the biometric layer itself failed; the message says why
        Abandoned      // cancelAuthentication() ended the wait before an answer
    };
    Q_ENUM(Outcome)

    using Finished = std::function<void(Outcome outcome, const QString &message)>;
    // `error` is empty unless the biometric layer itself failed.
    using CheckDone = std::function<void(bool available, const QString &error)>;
    using BoolDone = std::function<void(bool value)>;

    BiometricAuthenticationController();
    ~BiometricAuthenticationController() override;

    static QString notAuthorizedText() { return QStringLiteral("Not Authorized"); }
    static QString authenticatingText() { return QStringLiteral("Authenticating"); }
    static QString authorizedText() { return QStringLiteral("Authorized"); }
    static QString errorPrefix() { return QStringLiteral("Error - "); }

    static QString loginFailedText() { return QStringLiteral("Login failed"); }
    static QString noCredentialsText() { return QStringLiteral("No stored credentials"); }
    static QString errorOccurredText() { return QStringLiteral("Error occurred"); }

    static QString unlockReason() { return QStringLiteral("Let OS determine authentication method"); }
    static QString loginReason() { return QStringLiteral("Scan your fingerprint or face to login"); }
    static QString enrollmentReason() { return QStringLiteral("Scan your fingerprint or face to enable quick login"); }
    static AuthenticationOptions unlockOptions();
    static AuthenticationOptions enrollmentOptions(bool biometricOnly);
    static AuthenticationOptions loginOptions();

    // How long the background registration after a sign-in waits for each
    // step; a step that runs out is left running and its answer ignored.
    struct PostLoginLimits
    {
        int permissionMs = 4000;
        int tokenMs = 8000;
        int requestMs = 15000;
    };
    void setPostLoginLimits(const PostLoginLimits &limits) { m_limits = limits; }
    const PostLoginLimits &postLoginLimits() const { return m_limits; }

    // How a background registration ended.
    enum class Registration { Sent, NoUserId, NoDeviceToken, TokenTimedOut, RequestTimedOut, Failed };
    Q_ENUM(Registration)

    QString authStatus() const { return m_authStatus; }
    // A prompt (unlock or enrolment) is open.
    bool isAuthenticating() const { return m_openPrompts > 0; }
    std::optional<bool> biometricsAvailable() const { return m_biometricsAvailable; }
    QVariant biometricsAvailableValue() const;

    // Asks the device whether it can check biometrics, then whether it
    // supports authentication at all; available when either is yes. A
    // refusal by the device counts as not available.
    void checkBiometrics(CheckDone done = {});
    // Checks only the first time; answers the flag (false while unknown).
    void ensureBiometricsChecked(BoolDone done);

    // The start-up unlock prompt. While one is open, a second call opens no
    // other prompt and waits for the same answer.
    Q_INVOKABLE void authenticate() { authenticate(Finished{}); }
    void authenticate(Finished done);
    // Closes the open prompt; its waiters hear Abandoned and a late answer
    // is ignored. Nothing happens when no prompt is open.
    Q_INVOKABLE void cancelAuthentication();

    // Proof for enrolling: biometrics only when some are enrolled; after a
    // failed biometric prompt one more that also takes the device PIN,
    // pattern or password. True when the passenger proved who they are.
    void enrollBiometric(BoolDone done);

    // Signs in again with the kept identifier and password after a
    // biometric-only prompt. True when a session token was stored; the
    // outcome's text is in authStatus. The session is untouched unless it
    // succeeds.
    void performBiometricLogin(BoolDone done);

    // Ends a sign-in: with `navigate` and a stored session the stack becomes
    // the home page; then the device's push registration starts in the
    // background (never awaited, never failing the sign-in).
    Q_INVOKABLE void completePostLogin(bool navigate = true);

signals:
    void authStatusChanged();
    void authenticatingChanged();
    void biometricsAvailableChanged();
    void authenticationFinished(BiometricAuthenticationController::Outcome outcome, const QString &message);
    void biometricLoginFinished(bool signedIn);
    void deviceRegistrationEnded(BiometricAuthenticationController::Registration how);

protected:
    void onClose() override;

private:
    Biometrics &device();
    void setAuthStatus(const QString &status);
    void setBiometricsAvailable(bool available);
    void promptOpened();
    void promptClosed();
    void finishUnlock(int generation, Outcome outcome, const QString &message);
    void authenticateForEnrollment(bool biometricOnly, Biometrics::BoolAnswer answer);
    void enrollWith(const QList<BiometricKind> &kinds, BoolDone done);
    void endEnrollment(bool ok, const std::optional<BiometricError> &error, const BoolDone &done);
    void signInWithKeptCredentials(BoolDone done);
    void endBiometricLogin(const QString &status, bool signedIn, const BoolDone &done);
    void registerFcmTokenInBackground();
    void requestNotificationPermission(std::function<void()> then);
    void registerDeviceToken(const QString &userId);
    void sendDeviceRegistration(const QString &userId, const QString &deviceToken);
    void endRegistration(Registration how);

    QPointer<Biometrics> m_device;
    QString m_authStatus;
    std::optional<bool> m_biometricsAvailable;
    std::vector<Finished> m_waiters;
    bool m_unlockOpen = false;
    int m_openPrompts = 0;
    // Identifies the open unlock prompt, so an answer to one that was
    // cancelled cannot end a later one.
    int m_generation = 0;
    PostLoginLimits m_limits;
};
