/*
 * Keeps string preferences in an INI file and writes each change out at once.
 */
#include "PreferencesStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

SettingsPreferencesStore::SettingsPreferencesStore(const QString &filePath)
{
    // Creates missing parent folders before QSettings needs to write there.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

// Defined here because unique_ptr needs the complete QSettings, which the header only declares.
SettingsPreferencesStore::~SettingsPreferencesStore() = default;

std::optional<QString> SettingsPreferencesStore::getString(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    // Only an absent key is invalid; a stored empty string comes back as "".
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void SettingsPreferencesStore::setString(const QString &key, const QString &value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
}

void SettingsPreferencesStore::remove(const QString &key)
{
    m_settings->remove(key);
    m_settings->sync();
}

QString SettingsPreferencesStore::filePath() const
{
    return m_settings->fileName();
}
