#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

// Settings fixed per deployment: the booking service's origin and the other
// addresses and credentials the app is given rather than told by the service.
// Read once at start from a settings file and the environment; the defaults
// point at the local booking service on loopback.
//
// Sources, later ones winning:
//   1. the built-in defaults below;
//   2. an INI file: $BUS_BOOKING_SETTINGS, else <app config folder>/deployment.ini;
//   3. environment variables BUS_<KEY IN UPPER CASE>, e.g. BUS_SERVICE_ORIGIN.
// Values of secret keys are never written to the log.
class DeploymentSettings
{
public:
    static DeploymentSettings &instance();

    // Re-reads the file and the environment over the defaults.
    void load();
    // Tests set values directly; the origin rule (and the guarded addresses'
    // rule) still applies.
    void set(const QString &key, const QString &value);
    void reset();

    // A value written as "{origin}..." (the defaults of the addresses the
    // local booking service serves) comes back under the service's origin.
    QString value(const QString &key) const;
    static QStringList keys();
    static bool isSecret(const QString &key);
    // Addresses that carry card data, merchant credentials or tokens follow
    // the origin's rule: a value that breaks it is refused and logged, and
    // the previous value stays.
    static bool isGuardedAddress(const QString &key);

    // "scheme://host[:port]/" with its closing "/".
    QString serviceOrigin() const { return value(QStringLiteral("service_origin")); }

    // Plain http is accepted only for loopback hosts; anything else must be https.
    static bool acceptableOrigin(const QUrl &origin, QString *why = nullptr);

private:
    DeploymentSettings();
    void apply(const QString &key, const QString &value, const QString &source);

    QMap<QString, QString> m_values;
};
