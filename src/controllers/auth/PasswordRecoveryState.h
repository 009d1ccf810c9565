#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

// The three password-recovery screens' requests. The e-mail screen asks the
// booking service for a four-digit code (mailed to the passenger) and gets
// the slug that names this recovery; the code screen only collects the code
// (and may ask for a new one for the same address, which replaces the slug);
// the new-password screen sends code, slug and the new password twice.
//
// Both requests are form posts without the app's header sets. Each screen
// keeps the "message" of its last "fail" reply and shows it with a refusal.
class PasswordRecoveryState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The e-mail the last code request was for, and the slug it returned.
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY recoveryChanged)
    Q_PROPERTY(QString slug READ slug WRITE setSlug NOTIFY recoveryChanged)
public:
    using Json = nlohmann::ordered_json;

    // How a code request ended: the slug on success, else none.
    using CodeDone = std::function<void(bool sent, const QString &slug)>;

    explicit PasswordRecoveryState(QObject *parent = nullptr);

    const QString &errorText() const { return m_errorText; }
    bool busy() const { return m_busy; }
    const QString &email() const { return m_email; }
    void setEmail(const QString &email);
    const QString &slug() const { return m_slug; }
    void setSlug(const QString &slug);

    // SEND on the e-mail screen: the code request, then the code screen with
    // the slug (and the address, for a new code). False when nothing was
    // sent: the address is refused, or a request is under way.
    Q_INVOKABLE bool sendCode(const QString &email);
    // "Resend" on the code screen: the code request for the same address; on
    // success the new slug replaces the old one and a dialog says so.
    Q_INVOKABLE bool resendCode();
    // VERIFY on the code screen: the new-password screen with slug and code.
    Q_INVOKABLE void openNewPassword(const QString &code);
    // SUBMIT on the new-password screen: false when nothing was sent (a field
    // empty, the two differing, a request under way).
    Q_INVOKABLE bool resetPassword(const QString &code, const QString &password, const QString &repassword);

    // Exactly four ASCII digits.
    static bool isCompleteCode(const QString &code);
    // What a screen reader says for one of the code's four boxes, in the app
    // language: its place, and whether a digit is typed in it (never which).
    Q_INVOKABLE static QString codeBoxName(int index, const QString &code);
    static Json codeRequest(const QString &email);
    static Json resetRequest(const QString &code, const QString &slug, const QString &password,
                             const QString &repassword);

    static constexpr auto verificationPage = "qrc:/qml/pages/authentication/ForgotPasswordVerificationPage.qml";
    static constexpr auto recoveryPage = "qrc:/qml/pages/authentication/ForgotPasswordRecoveryPage.qml";

signals:
    void errorTextChanged();
    void busyChanged();
    void recoveryChanged();
    // A request has ended, successfully or not.
    void finished(bool succeeded);

private:
    void requestCode(const QString &email, CodeDone done);
    void setErrorText(const QString &text);
    void setBusy(bool busy);

    QString m_errorText;
    bool m_busy = false;
    QString m_email;
    QString m_slug;
};
