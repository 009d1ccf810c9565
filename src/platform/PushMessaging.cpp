/*
 * Plays the push client without a push service. Requests answer from a zero timer bound to this
 * object, so callbacks run after the call returns and are dropped if the object is destroyed
 * first. initialize() has to succeed before the other requests can; they check that first, then
 * the error text set for them, both when the timer fires. Injected messages bypass this and are
 * emitted immediately.
 */
#include "PushMessaging.h"

#include "DeploymentSettings.h"
#include "KeyValueBox.h"

#include <QTimer>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
// Renaming this key would orphan the stored token and give the installation a new one.
const QString tokenKey = u"device_token"_s;
}

PushOptions PushOptions::fromDeployment()
{
    // The values are matched by position, so their order must follow the fields of PushOptions.
    const auto &settings = DeploymentSettings::instance();
    return {settings.value(u"fcm_api_key"_s), settings.value(u"fcm_app_id"_s), settings.value(u"fcm_sender_id"_s),
            settings.value(u"fcm_project_id"_s), settings.value(u"fcm_storage_bucket"_s)};
}

LocalPushMessaging::LocalPushMessaging(QString tokenBoxName, QObject *parent)
    : PushMessaging(parent)
    , m_boxName(std::move(tokenBoxName))
{
}

QString LocalPushMessaging::notInitializedError()
{
    return u"Push messaging is not initialised"_s;
}

void LocalPushMessaging::initialize(const PushOptions &options, Done done)
{
    QTimer::singleShot(0, this, [this, options, done = std::move(done)] {
        // A failure changes nothing: a client initialised earlier stays so, with its earlier
        // options.
        if (initializeError.isEmpty()) {
            m_options = options;
            m_initialized = true;
        }
        if (done)
            done(initializeError);
    });
}

void LocalPushMessaging::requestPermission(PermissionAnswer answer)
{
    // Counted at the call, so requests that fail or have no callback count too.
    ++m_permissionRequests;
    QTimer::singleShot(0, this, [this, answer = std::move(answer)] {
        if (!answer)
            return;
        if (!m_initialized)
            return answer(Permission::NotDetermined, notInitializedError());
        if (!permissionError.isEmpty())
            return answer(Permission::NotDetermined, permissionError);
        answer(permission, {});
    });
}

void LocalPushMessaging::getToken(TokenAnswer answer)
{
    QTimer::singleShot(0, this, [this, answer = std::move(answer)] {
        if (!answer)
            return;
        if (!m_initialized)
            return answer(std::nullopt, notInitializedError());
        if (!tokenError.isEmpty())
            return answer(std::nullopt, tokenError);
        QString error;
        const QString token = tokenNow(&error);
        if (token.isEmpty())
            return answer(std::nullopt, error);
        answer(token, {});
    });
}

void LocalPushMessaging::getInitialMessage(MessageAnswer answer)
{
    QTimer::singleShot(0, this, [this, answer = std::move(answer)] {
        if (!answer)
            return;
        // Both error returns come before the message is taken, so a failed request leaves it for
        // the next one.
        if (!m_initialized)
            return answer(std::nullopt, notInitializedError());
        if (!initialMessageError.isEmpty())
            return answer(std::nullopt, initialMessageError);
        // The starting push is reported once: a second start-up screen in
        // the same process must not reopen the list.
        auto initial = std::exchange(m_initial, std::nullopt);
        answer(std::move(initial), {});
    });
}

void LocalPushMessaging::inject(const RemoteMessage &message)
{
    emit messageReceived(message);
}

void LocalPushMessaging::injectOpened(const RemoteMessage &message)
{
    emit messageOpenedApp(message);
}

// Looks in memory, then in the box, and only then makes a token. Returns empty, with error filled,
// only when the box cannot be opened; nothing is cached then, so the next call tries again.
QString LocalPushMessaging::tokenNow(QString *error)
{
    if (!m_token.isEmpty())
        return m_token;
    KeyValueBox *box = nullptr;
    if (!m_boxName.isEmpty()) {
        QString why;
        box = KeyValueBox::open(m_boxName, &why);
        if (!box) {
            *error = u"Cannot open the token store: "_s + why;
            return {};
        }
        if (const auto stored = box->getString(tokenKey); stored && !stored->isEmpty())
            return m_token = *stored;
    }
    // "local-" plus 32 hex digits, 38 characters. An empty stored token also leads here and is
    // overwritten.
    m_token = u"local-"_s + QUuid::createUuid().toString(QUuid::Id128);
    // Should the write fail, the token still serves this run; the next start
    // makes a new one, which the app registers again after sign-in.
    if (box)
        box->put(tokenKey, m_token.toStdString());
    return m_token;
}
