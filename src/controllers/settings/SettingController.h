#pragma once

#include "models/CountryModel.h"
#include "models/CountryWiseAreaModel.h"
#include "models/DocTypeModel.h"
#include "models/SettingModel.h"
#include "platform/Controller.h"
#include "repository/HttpClient.h"

#include <QList>
#include <QVariantList>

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
    Q_PROPERTY(int countryCount READ countryCount NOTIFY countriesChanged)
    Q_PROPERTY(int areaCount READ areaCount NOTIFY areasChanged)
    Q_PROPERTY(QVariantList recentSearches READ recentSearches NOTIFY recentSearchesChanged)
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
    static constexpr auto languageKey = "language";

    // The load of the start: cached texts and settings, then the service's
    // settings, texts, countries and locations asked for together (none
    // needs another's answer, and the home page shows them all); `done`
    // follows the settings and the locale, the rest land when they come.
    // Runs once, from the init hook; never fails.
    void _initController(std::function<void()> done = {});
    // Every request of the start has ended (answered or failed) and what
    // it brought is in use: the home page has what it shows.
    bool startLoaded() const { return m_startPending == 0; }
    // The cached text table's entry for the current language becomes the
    // texts in use. Returns the failure, empty when the texts were set or
    // there was nothing cached (the texts in use then stay).
    QString getLocalData();
    // Why a fresh text table would be refused, empty when it is accepted: it
    // must be an object with an entry for `code`, and its "en" and "ar"
    // entries must read as text records. Only an accepted table is cached.
    static QString textTableProblem(const Json &table, const QString &code);
    void appSettingsCTR(std::function<void()> done = {});
    // The settings reply applied (or its failure logged); then `done`.
    void acceptSettingsReply(const HttpResult &reply, std::function<void()> done);
    void appLanguagesSettingsCTR(std::function<void()> done = {});
    // `ended` runs once the reply (or its failure) has been handled.
    void countryCTR(std::function<void()> ended = {});
    void countryWiseAreaLocationCTR(std::function<void()> ended = {});
    void regDocTypeList();

    const QList<CountryModel> &countries() const { return m_countries; }
    const QList<CountryWiseAreaModel> &areas() const { return m_areas; }
    const QList<DocTypeModel> &docTypes() const { return m_docTypes; }
    int countryCount() const { return int(m_countries.size()); }
    int areaCount() const { return int(m_areas.size()); }

    // Recent searches of this process only, newest last.
    QVariantList recentSearches() const { return m_recentSearches; }
    void setRecentSearches(QVariantList entries);

    // Sorted by name by plain code-unit comparison; a nameless one first.
    static void sortAreas(QList<CountryWiseAreaModel> &areas);

signals:
    void settingsChanged();
    void isLoadingChanged();
    void countriesChanged();
    void areasChanged();
    void recentSearchesChanged();
    // A locations reply (or its failure) has been handled, whatever it held.
    void locationsHandled();
    // The texts in use were replaced, or the app locale was set again.
    void localeApplied(const QString &code);
    void startLoadedChanged();

protected:
    void onInit() override;

private:
    void applyLocale();
    void readLocations(const HttpResult &reply);

    void applyRecord(const QString &logPrefix, std::function<void()> done);
    void startRequestEnded();
    // The start's settings are in: the locale, the lists again when they
    // named another language, the texts, then `done`.
    void startSettingsApplied(const QString &askedIn, const std::function<void()> &done);
    // The fresh texts take over once both they and the settings (which may
    // name the language) are in.
    void applyFreshTextsWhenReady();

    SettingModel m_settings;
    bool m_isLoading = true;
    // Requests of the start not yet ended; -1 before the start's load began.
    int m_startPending = -1;
    bool m_startSettingsIn = false;
    bool m_startTextsIn = false;
    QList<CountryModel> m_countries;
    QList<CountryWiseAreaModel> m_areas;
    QList<DocTypeModel> m_docTypes;
    QVariantList m_recentSearches;
};
