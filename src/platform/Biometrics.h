#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// The kinds of biometric a device can have enrolled.
enum class BiometricKind { Face, Fingerprint, Iris, Strong, Weak };

// How the system prompt behaves.
struct AuthenticationOptions
{
    // The system explains itself (no hardware, nothing enrolled, locked out).
    bool useErrorDialogs = true;
    // The prompt survives the app going to the background and back.
    bool stickyAuth = false;
    // A hint that the result guards something sensitive.
    bool sensitiveTransaction = true;
    // Refuse the device PIN, pattern or password as a substitute.
    bool biometricOnly = false;

    bool operator==(const AuthenticationOptions &) const = default;
};

// Why the device refused a request. A platform error is the device's own
// refusal (no hardware, locked out, prompt already open...); anything else is
// a fault of this layer.
struct BiometricError
{
    enum class Kind { Platform, Other };
    Kind kind = Kind::Platform;
    QString code;
    QString message;

    // The message, else the code: never an empty explanation.
    QString text() const { return message.isEmpty() ? code : message; }
};

// The device's biometric authentication. Every request answers once,
// through its callback, on the UI thread and never before the call returns;
// an answer with an error carries no meaningful value.
class Biometrics : public QObject
{
    Q_OBJECT
public:
    using BoolAnswer = std::function<void(bool value, std::optional<BiometricError> error)>;
    using KindsAnswer = std::function<void(QList<BiometricKind> kinds, std::optional<BiometricError> error)>;

    using QObject::QObject;

    // Whether biometric hardware is there to be used.
    virtual void canCheckBiometrics(BoolAnswer answer) = 0;
    // Whether the device can authenticate its user at all (biometrics or a
    // device credential).
    virtual void isDeviceSupported(BoolAnswer answer) = 0;
    virtual void enrolledBiometrics(KindsAnswer answer) = 0;
    // Shows the system prompt with `reason`; true when the user proved who
    // they are, false when they cancelled or were not recognised.
    virtual void authenticate(const QString &reason, const AuthenticationOptions &options, BoolAnswer answer) = 0;
    // Closes an open prompt; its pending answer becomes false.
    virtual void stopAuthentication() = 0;
};

// A desktop without biometric hardware: nothing to check, nothing enrolled,
// and every prompt refused with a platform error.
class DesktopBiometrics : public Biometrics
{
    Q_OBJECT
public:
    using Biometrics::Biometrics;

    void canCheckBiometrics(BoolAnswer answer) override;
    void isDeviceSupported(BoolAnswer answer) override;
    void enrolledBiometrics(KindsAnswer answer) override;
    void authenticate(const QString &reason, const AuthenticationOptions &options, BoolAnswer answer) override;
    void stopAuthentication() override {}

    static QString notAvailableCode();
    static QString notAvailableMessage();
};

// A device that answers as the test tells it; it records every prompt.
class FakeBiometrics : public Biometrics
{
    Q_OBJECT
public:
    enum class Mode {
        Approve,    // the user proves who they are
        Refuse,     // the user cancels, or is not recognised
        Fail,       // the device refuses the prompt with `error`
        NeverAnswer // the prompt stays open until answerPending() or stopAuthentication()
    };
    Q_ENUM(Mode)

    struct Prompt
    {
        QString reason;
        AuthenticationOptions options;
    };

    using Biometrics::Biometrics;

    void canCheckBiometrics(BoolAnswer answer) override;
    void isDeviceSupported(BoolAnswer answer) override;
    void enrolledBiometrics(KindsAnswer answer) override;
    void authenticate(const QString &reason, const AuthenticationOptions &options, BoolAnswer answer) override;
    void stopAuthentication() override;

    // Answers the open prompts (NeverAnswer) now; false when none was open.
    bool answerPending(bool value, std::optional<BiometricError> error = std::nullopt);
    int pendingCount() const { return int(m_pending.size()); }

    // The answers for prompts, in order; when it runs dry, `mode` answers.
    std::vector<Mode> script;
    Mode mode = Mode::Approve;
    BiometricError error{BiometricError::Kind::Platform, QStringLiteral("NotAvailable"),
                         QStringLiteral("Biometric hardware not available")};

    bool canCheck = true;
    bool deviceSupported = true;
    QList<BiometricKind> enrolled{BiometricKind::Fingerprint};
    // When set, the three queries fail with it.
    std::optional<BiometricError> queryError;

    QList<Prompt> prompts;
    int stopCount = 0;

private:
    void answerLater(BoolAnswer answer, bool value, std::optional<BiometricError> error);

    std::vector<BoolAnswer> m_pending;
};
