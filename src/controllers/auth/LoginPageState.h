#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

class BiometricAuthenticationController;

// What the sign-in screen holds and does: the two fields and their checks,
// the password sign-in with the biometric offer after it, and the biometric
// sign-in of the face button. The screen only draws it.
//
// A sign-in stores the session only when the service sent a token: a
// refusal, a reply without a token, or no reply at all shows its message and
// leaves the session as it was. While one runs (busy) nothing starts another.
class LoginPageState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier NOTIFY identifierChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString identifierError READ identifierError NOTIFY errorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(bool faceButtonVisible READ faceButtonVisible NOTIFY faceButtonVisibleChanged)
    // The settings' sign-in logo; "" for the app's own picture.
    Q_PROPERTY(QString logoUrl READ logoUrl CONSTANT)
public:
    explicit LoginPageState(QObject *parent = nullptr);
    ~LoginPageState() override;

    static constexpr auto connectionFailedText = "Unable to sign in. Please check your connection and try again.";
    static constexpr auto offerAgainText =
        "Fingerprint or face was not verified. Tap Add to try again, or Cancel to continue without biometrics.";
    static constexpr auto notOptedInText = "Please sign in once and enable fingerprint or face login when prompted.";
    static constexpr auto noCredentialsText =
        "Please sign in manually once with your credentials to enable biometric login.";

    const QString &identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier);
    const QString &password() const { return m_password; }
    void setPassword(const QString &password);
    const QString &identifierError() const { return m_identifierError; }
    const QString &passwordError() const { return m_passwordError; }
    bool isBusy() const { return m_busy; }
    bool faceButtonVisible() const;
    QString logoUrl() const;

    // After the first frame: checks the biometrics and reads the kept
    // credentials.
    Q_INVOKABLE void start();
    // The Sign In button: checks the fields, then signs in.
    Q_INVOKABLE void submitLogin();
    // The face button.
    Q_INVOKABLE void biometricLogin();
    Q_INVOKABLE void forgotPassword();
    Q_INVOKABLE void signUp();

    BiometricAuthenticationController *biometric() const { return m_biometric.get(); }
    // How long the biometric offer waits for the keyring to say the
    // credentials were kept; past it the sign-in ends without the offer.
    void setKeptCredentialsWaitMs(int ms) { m_offerWait.setInterval(ms); }

signals:
    void identifierChanged();
    void passwordChanged();
    void errorsChanged();
    void busyChanged();
    void faceButtonVisibleChanged();
    // The kept credentials have been read (start()).
    void started();
    // A password sign-in ended: whether a session was stored.
    void signInFinished(bool signedIn);

private:
    void setBusy(bool busy);
    bool validate();
    void handlePostLoginBiometricPrompt(const QString &identifier, const QString &password);
    void offerBiometrics(const QString &identifier, const QString &password);
    void skipBiometricAndFinish();
    void enrollBiometricAndFinish(const QString &identifier, const QString &password);
    void finishLogin();
    // Biometric sign-in is offered only once the keyring has said the
    // credentials it would use were kept.

    std::shared_ptr<BiometricAuthenticationController> m_biometric;
    QString m_identifier;
    QString m_password;
    QString m_identifierError;
    QString m_passwordError;
    bool m_busy = false;
    std::optional<QString> m_savedIdentifier;
    std::optional<QString> m_savedPassword;
    // The keyring's answer to this sign-in's credentials: none yet, kept, or not.
    bool m_offerWaiting = false;
    QTimer m_offerWait;
};
