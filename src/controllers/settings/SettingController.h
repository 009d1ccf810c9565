#pragma once

#include "models/SettingModel.h"
#include "platform/Controller.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

// The app settings from the booking service: the record in force, its cache
// in the preferences ("app_settings") and the step that applies a record to
// the process-wide values.
class SettingController : public Controller
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap settings READ settingsMap NOTIFY settingsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(int maxSeatsPerBooking READ maxSeatsPerBooking NOTIFY settingsChanged)
public:
    using Json = nlohmann::ordered_json;
    using Done = std::function<void(QString error)>;

    explicit SettingController(QObject *parent = nullptr);

    // Every value absent until a record is loaded.
    const SettingModel &settings() const { return m_settings; }
    void setSettings(SettingModel settings);
    QVariantMap settingsMap() const { return m_settings.toVariantMap(); }

    // True until the first settings pass of the load has finished.
    bool isLoading() const { return m_isLoading; }
    void setLoading(bool loading);

    // The seat limit per booking: the settings' "max_ticket" when it is a
    // whole number above 0, else the last such value applied, else 6.
    int maxSeatsPerBooking() const;

    // Applies a record to the process-wide values: the button colour, the
    // language, the seat limit, the sign-in logo, the applied flag, and last
    // the saved "language_code", which wins over the record's language.
    // Values the record has no usable text for stay as they are. `done` gets
    // an error only when the saved language cannot be read; everything before
    // that step has then taken effect.
    static void setupStaticValues(const SettingModel &record, Done done = {});

    // How dates follow a language: called with the code once the saved
    // language has been applied, and calls `ready` when the date-format
    // locale data is loaded and set. Without one, dates are not touched.
    using DateLocaleStep = std::function<void(const QString &code, std::function<void()> ready)>;
    static void setDateFormatLocaleStep(DateLocaleStep step);

    // The cached record, applied like a fresh one. A cache that is missing or
    // holds the text "null" changes nothing; one that cannot be read is
    // logged and left in place, and the values in force stay.
    void _loadCachedSettings(std::function<void()> done = {});

    // A fresh reply's "data": builds the record, caches "data" with all its
    // members, then applies the record. A record of the wrong shape is logged
    // and neither cached nor applied, so the cached settings stay in force.
    // Returns whether the record was accepted; `done` runs either way.
    bool acceptFreshSettings(const Json &data, std::function<void()> done = {});

    // "app_settings": the JSON text of the last record the service delivered.
    static void writeSettingsCache(const Json &data);
    // The cached text decoded as a JSON object; none when there is no cache.
    // Throws when the cached text is not a JSON object.
    static std::optional<Json> readSettingsCache();

    // Whole numbers as the service writes them in texts: decimal digits with
    // an optional sign, or a "0x" hexadecimal form; anything else is none.
    static std::optional<qint64> parseInteger(const QString &text);

    static constexpr auto cacheKey = "app_settings";

signals:
    void settingsChanged();
    void isLoadingChanged();

private:
    void applyRecord(const QString &logPrefix, std::function<void()> done);

    SettingModel m_settings;
    bool m_isLoading = true;
};
