#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class SupportController;

// The contact form: for a signed-in passenger the name, mobile number and
// e-mail come from the profile, and each is locked only when the profile
// gave a value the form accepts, so an incomplete profile can still be
// completed by hand. The form closes only once the inquiry was accepted.
class ContactSupportScreenState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *controller READ controllerObject WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(QString name READ name NOTIFY prefilled)
    Q_PROPERTY(QString mobile READ mobile NOTIFY prefilled)
    Q_PROPERTY(QString email READ email NOTIFY prefilled)
    Q_PROPERTY(bool nameLocked READ nameLocked NOTIFY prefilled)
    Q_PROPERTY(bool mobileLocked READ mobileLocked NOTIFY prefilled)
    Q_PROPERTY(bool emailLocked READ emailLocked NOTIFY prefilled)
public:
    struct Identity
    {
        QString name;
        QString mobile;
        QString email;
        bool nameLocked = false;
        bool mobileLocked = false;
        bool emailLocked = false;
    };

    explicit ContactSupportScreenState(QObject *parent = nullptr);

    QObject *controllerObject() const;
    void setController(QObject *controller);
    SupportController *controller() const;

    bool loading() const;
    bool sending() const;
    QString name() const { return m_identity.name; }
    QString mobile() const { return m_identity.mobile; }
    QString email() const { return m_identity.email; }
    bool nameLocked() const { return m_identity.nameLocked; }
    bool mobileLocked() const { return m_identity.mobileLocked; }
    bool emailLocked() const { return m_identity.emailLocked; }

    // The identity fields from a profile's names, mobile number and e-mail:
    // "first last" trimmed (a missing part counts as ""), each field locked
    // when its text passes the form's own rule.
    static Identity identityFrom(const QString &firstName, const QString &lastName, const QString &mobile,
                                 const QString &email);
    void setIdentity(const Identity &identity);

    // The form opened: without a session the fields stay empty and open.
    Q_INVOKABLE void start();

    // Sends the trimmed texts; on acceptance closes the form's navigator
    // entry. False when nothing was sent (one inquiry is under way).
    Q_INVOKABLE bool submit(const QString &mobile, const QString &subject, const QString &message,
                            const QString &name, const QString &email, int formEntryId);

signals:
    void controllerChanged();
    void loadingChanged();
    void sendingChanged();
    void prefilled();
    // The inquiry was refused or failed; the form keeps its texts.
    void inquiryNotSent(const QString &message);

private:
    QPointer<SupportController> m_controller;
    Identity m_identity;
};
