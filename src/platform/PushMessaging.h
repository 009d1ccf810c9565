#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// The messaging project the client belongs to; deployment settings.
struct PushOptions
{
    QString apiKey; // a secret: never logged
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString storageBucket;

    // From the "fcm_*" deployment settings.
    static PushOptions fromDeployment();
};

// The visible part of a push.
struct RemoteNotification
{
    QString title;
    QString body;
};

struct RemoteMessage
{
    QString messageId;
    std::optional<RemoteNotification> notification;
    QVariantMap data;
};
Q_DECLARE_METATYPE(RemoteMessage)

// The push-messaging client. Every request answers once, through its
// callback, on the UI thread and never before the call returns; an empty
// error means success. Messages arrive as signals.
class PushMessaging : public QObject
{
    Q_OBJECT
public:
    enum class Permission { Authorized, Denied, NotDetermined, Provisional };
    Q_ENUM(Permission)

    using Done = std::function<void(QString error)>;
    using PermissionAnswer = std::function<void(Permission permission, QString error)>;
    using TokenAnswer = std::function<void(std::optional<QString> token, QString error)>;
    using MessageAnswer = std::function<void(std::optional<RemoteMessage> message, QString error)>;

    using QObject::QObject;

    virtual void initialize(const PushOptions &options, Done done) = 0;
    virtual void requestPermission(PermissionAnswer answer) = 0;
    // The device's push address; a secret of sorts: never logged.
    virtual void getToken(TokenAnswer answer) = 0;
    // The push whose tap started the app, handed out once per process.
    virtual void getInitialMessage(MessageAnswer answer) = 0;

signals:
    // A push that arrived while the app is in the foreground.
    void messageReceived(const RemoteMessage &message);
    // A tap on the system's notification of a push brought the app back.
    void messageOpenedApp(const RemoteMessage &message);
};

// The desktop's client: there is no push service, so messages come from
// whoever injects them (tests, the local booking service). The token is
// kept in a key-value box and so stays the same for one installation; with
// no box name it lives only as long as the object.
class LocalPushMessaging : public PushMessaging
{
    Q_OBJECT
public:
    explicit LocalPushMessaging(QString tokenBoxName = {}, QObject *parent = nullptr);

    void initialize(const PushOptions &options, Done done) override;
    void requestPermission(PermissionAnswer answer) override;
    void getToken(TokenAnswer answer) override;
    void getInitialMessage(MessageAnswer answer) override;

    // A push arriving while the app is in the foreground.
    void inject(const RemoteMessage &message);
    // A tap on a push's system notification reopening the app.
    void injectOpened(const RemoteMessage &message);
    // The push that will have started the app.
    void setInitialMessage(const RemoteMessage &message) { m_initial = message; }

    bool isInitialized() const { return m_initialized; }
    const PushOptions &options() const { return m_options; }
    int permissionRequests() const { return m_permissionRequests; }

    // The answer to permission requests.
    Permission permission = Permission::Authorized;
    // Failures on demand: a non-empty text makes that request fail with it.
    QString initializeError;
    QString permissionError;
    QString tokenError;
    QString initialMessageError;

    static QString notInitializedError();

private:
    QString tokenNow(QString *error);

    QString m_boxName;
    QString m_token;
    PushOptions m_options;
    std::optional<RemoteMessage> m_initial;
    bool m_initialized = false;
    int m_permissionRequests = 0;
};
