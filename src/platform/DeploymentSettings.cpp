#include "DeploymentSettings.h"

#include "DebugLog.h"

#include <QHostAddress>
#include <QSettings>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {
struct Entry
{
    const char *key;
    const char *defaultValue;
    bool secret;
    // An address that carries card data, merchant credentials or tokens:
    // held to the service origin's rule.
    bool guarded = false;
};

// The local booking service listens on 127.0.0.1:8478 unless told otherwise.
// The addresses it serves itself (the gateway, PayPal, the card processor,
// images, the public-IP echo) are written relative to "{origin}": they
// follow the service's origin, wherever it listens, unless a setting names
// them.
constexpr Entry entries[] = {
    {"service_origin", "http://127.0.0.1:8478/", false},
    {"notification_list_url", "", false, true}, // empty: the API base + "notifications/user/"
    {"public_ip_url", "{origin}ip", false},
    {"stripe_payment_intents_url", "{origin}stripe/v1/payment_intents", false, true},
    {"operator_logo_host", "{origin}", false},
    {"offers_placeholder_image", "{origin}images/offer_placeholder.png", false},
    {"fallback_image_url", "{origin}images/placeholder.png", false},
    {"fcm_api_key", "", true},
    {"fcm_app_id", "", false},
    {"fcm_sender_id", "", false},
    {"fcm_project_id", "", false},
    {"fcm_storage_bucket", "", false},
    {"gateway_public_key", "", true},
    {"gateway_api_password", "", true},
    // The card gateway's merchant API (its production environment).
    {"gateway_merchant_api_url", "{origin}gateway/", false, true},
    {"gateway_callback_url", "{origin}booking_service/modules/api/v1/tickets/geidea-callback", false, true},
    {"gateway_return_url", "{origin}payment-return", false, true},
    {"gateway_customer_email", "", false},
    {"paypal_api_url", "{origin}paypal", false, true},
    {"paypal_return_url", "{origin}paypal/return", false, true},
    {"paypal_cancel_url", "{origin}paypal/cancel", false, true},
    {"stripe_merchant_display_name", "Bus Booking", false},
    {"paypal_currencies_url", "https://developer.paypal.com/docs/reports/reference/paypal-supported-currencies/", false},
    {"pay_later_payment_detail", "", false},
    {"support_phone", "", false},
    {"support_mail", "", false},
    // A PEM file of certificate authorities trusted besides the system's,
    // for a service whose certificate a private authority issued.
    {"ca_certificates", "", false},
    // The operator whose reviews are shown until a screen names another.
    {"review_company_id", "19", false},
};

const Entry *entryFor(const QString &key)
{
    for (const auto &e : entries) {
        if (key == QLatin1StringView(e.key))
            return &e;
    }
    return nullptr;
}

const QString originPlaceholder = u"{origin}"_s;

QString normalisedOrigin(QString origin)
{
    origin = origin.trimmed();
    if (!origin.isEmpty() && !origin.endsWith(u'/'))
        origin += u'/';
    return origin;
}
} // namespace

DeploymentSettings &DeploymentSettings::instance()
{
    static DeploymentSettings settings;
    return settings;
}

DeploymentSettings::DeploymentSettings()
{
    reset();
}

void DeploymentSettings::reset()
{
    m_values.clear();
    for (const auto &e : entries)
        m_values.insert(QString::fromLatin1(e.key), QString::fromLatin1(e.defaultValue));
}

QStringList DeploymentSettings::keys()
{
    QStringList all;
    for (const auto &e : entries)
        all << QString::fromLatin1(e.key);
    return all;
}

bool DeploymentSettings::isSecret(const QString &key)
{
    const Entry *e = entryFor(key);
    return e && e->secret;
}

QString DeploymentSettings::value(const QString &key) const
{
    const QString value = m_values.value(key);
    if (key == u"service_origin"_s || !value.startsWith(originPlaceholder))
        return value;
    return serviceOrigin() + value.mid(originPlaceholder.size());
}

bool DeploymentSettings::acceptableOrigin(const QUrl &origin, QString *why)
{
    const auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!origin.isValid() || origin.host().isEmpty())
        return fail(u"not a valid address"_s);
    const QString scheme = origin.scheme().toLower();
    if (scheme == u"https"_s)
        return true;
    if (scheme != u"http"_s)
        return fail(u"scheme must be https"_s);
    const QString host = origin.host();
    if (host == u"localhost"_s)
        return true;
    const QHostAddress address(host);
    if (!address.isNull() && address.isLoopback())
        return true;
    return fail(u"plain http is only allowed for loopback addresses"_s);
}

bool DeploymentSettings::isGuardedAddress(const QString &key)
{
    const Entry *e = entryFor(key);
    return e && e->guarded;
}

void DeploymentSettings::apply(const QString &key, const QString &value, const QString &source)
{
    const Entry *entry = entryFor(key);
    if (!entry) {
        debugPrint(u"Deployment setting ignored (unknown key): "_s + key);
        return;
    }
    // Empty keeps the built-in road; "{origin}..." follows the origin, which
    // is checked on its own.
    const QString address = value.trimmed();
    if (entry->guarded && !address.isEmpty() && !address.startsWith(originPlaceholder)) {
        const QUrl url(address);
        QString why;
        if (!acceptableOrigin(url, &why)) {
            // Only where it pointed: a user, password or query may be a secret.
            const QString shown = url.isValid() && !url.host().isEmpty()
                                      ? url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                                                     | QUrl::RemoveFragment)
                                            .toString()
                                      : u"(unreadable)"_s;
            debugPrint(u"Deployment setting "_s + key + u" from "_s + source + u" refused ("_s + shown + u"): "_s
                       + why + u"; the previous value is kept"_s);
            return;
        }
        m_values.insert(key, address);
        return;
    }
    if (key == u"service_origin"_s) {
        const QString origin = normalisedOrigin(value);
        QString why;
        if (!acceptableOrigin(QUrl(origin), &why)) {
            debugPrint(u"Deployment setting service_origin from "_s + source + u" refused: "_s + why);
            return;
        }
        m_values.insert(key, origin);
        return;
    }
    m_values.insert(key, value);
}

void DeploymentSettings::set(const QString &key, const QString &value)
{
    apply(key, value, u"code"_s);
}

void DeploymentSettings::load()
{
    reset();
    QString path = qEnvironmentVariable("BUS_BOOKING_SETTINGS");
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/deployment.ini"_s;
    QSettings file(path, QSettings::IniFormat);
    for (const QString &key : file.allKeys())
        apply(key, file.value(key).toString(), path);
    for (const auto &e : entries) {
        const QString key = QString::fromLatin1(e.key);
        const QByteArray env = "BUS_" + QByteArray(e.key).toUpper();
        if (qEnvironmentVariableIsSet(env.constData()))
            apply(key, qEnvironmentVariable(env.constData()), QString::fromLatin1(env));
    }
}
