#pragma once

#include "platform/Biometrics.h"
#include "platform/Controller.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

// The device's biometrics for the start-up unlock and for enrolling after a
// password sign-in.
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

    static QString unlockReason() { return QStringLiteral("Let OS determine authentication method"); }
    static QString enrollmentReason() { return QStringLiteral("Scan your fingerprint or face to enable quick login"); }
    static AuthenticationOptions unlockOptions();
    static AuthenticationOptions enrollmentOptions(bool biometricOnly);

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

signals:
    void authStatusChanged();
    void authenticatingChanged();
    void biometricsAvailableChanged();
    void authenticationFinished(BiometricAuthenticationController::Outcome outcome, const QString &message);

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

    QPointer<Biometrics> m_device;
    QString m_authStatus;
    std::optional<bool> m_biometricsAvailable;
    std::vector<Finished> m_waiters;
    bool m_unlockOpen = false;
    int m_openPrompts = 0;
    // Identifies the open unlock prompt, so an answer to one that was
    // cancelled cannot end a later one.
    int m_generation = 0;
};
