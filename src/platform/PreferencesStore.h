#pragma once

#include <QMap>
#include <QString>
#include <memory>
#include <optional>

class QSettings;

// The platform's preferences store of strings.
class PreferencesStore
{
public:
    virtual ~PreferencesStore() = default;
    virtual std::optional<QString> getString(const QString &key) const = 0;
    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void remove(const QString &key) = 0;
    // Where the values live on disk, empty when they live in memory only.
    virtual QString filePath() const = 0;
};

// On QSettings in an INI file of the app's own config folder.
class SettingsPreferencesStore : public PreferencesStore
{
public:
    explicit SettingsPreferencesStore(const QString &filePath);
    ~SettingsPreferencesStore() override;
    std::optional<QString> getString(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    void remove(const QString &key) override;
    QString filePath() const override;

private:
    std::unique_ptr<QSettings> m_settings;
};

class MemoryPreferencesStore : public PreferencesStore
{
public:
    std::optional<QString> getString(const QString &key) const override
    {
        const auto it = values.constFind(key);
        return it == values.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    void setString(const QString &key, const QString &value) override { values.insert(key, value); }
    void remove(const QString &key) override { values.remove(key); }
    QString filePath() const override { return {}; }

    QMap<QString, QString> values;
};
