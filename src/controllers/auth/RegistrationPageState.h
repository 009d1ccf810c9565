#pragma once

#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

// The sign-up screen's request: the six inputs and the terms, checked by the
// account field rules, posted to the booking service as typed; a new account
// leaves the passenger on the sign-in page with the stack cleared.
//
// Each attempt starts with the last refusal's text cleared, so a reply never
// shows an earlier attempt's reason; a lost connection shows the connection
// text; while one attempt is under way another is not sent.
class RegistrationPageState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString appDisplayName READ appDisplayName CONSTANT)
public:
    using Json = nlohmann::ordered_json;

    struct Input
    {
        QString firstName;
        QString lastName;
        QString email;
        QString mobile;
        QString password;
        QString repassword;
        bool termsAccepted = false;
    };

    explicit RegistrationPageState(QObject *parent = nullptr);

    const QString &errorText() const { return m_errorText; }
    bool busy() const { return m_busy; }
    QString appDisplayName() const;

    // The request body: the service's keys in its order, the inputs untrimmed.
    static Json requestBody(const Input &input);
    // The first rule the inputs break, as its message; "" when they pass.
    static QString firstProblem(const Input &input);

    // REGISTER. False when nothing was sent: a field or the terms refused,
    // the passwords differ (said in a snack bar), or an attempt is under way.
    bool registerAccount(const Input &input);
    Q_INVOKABLE bool submit(const QString &firstName, const QString &lastName, const QString &email,
                            const QString &mobile, const QString &password, const QString &repassword,
                            bool termsAccepted);

    // The terms page over this one; the inputs stay as they are.
    Q_INVOKABLE void openTerms();
    // The sign-in page in place of this one.
    Q_INVOKABLE void openSignIn();

signals:
    void errorTextChanged();
    void busyChanged();
    // An attempt has ended: registered (the stack then holds the sign-in page) or not.
    void finished(bool registered);

private:
    void setErrorText(const QString &text);
    void setBusy(bool busy);

    QString m_errorText;
    bool m_busy = false;
};
