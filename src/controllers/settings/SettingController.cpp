/*
 * Loads and applies the app-wide settings, the translated texts and the country and location
 * lists, caching settings and texts in the preferences. _initController uses the cached texts,
 * sends four requests and applies the cached settings before the fresh ones. Both records pass
 * through setSettings and applyRecord, which push their values into AppGlobals and let the saved
 * language override the record's. Fresh settings and texts meet in applyFreshTextsWhenReady,
 * because the language in force picks the text entry. m_startPending counts the requests still
 * open; startLoadedChanged is emitted when it reaches zero, and failed requests count as ended
 * too.
 */
#include "SettingController.h"

#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "common/RestApiStatus.h"
#include "models/JsonRead.h"
#include "models/LanguageModel.h"
#include "repository/Repository.h"
#include "common/UserPreferences.h"
#include "platform/DebugLog.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <exception>
#include <limits>

#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

// One step for the whole process, created on first use and empty until setDateFormatLocaleStep
// fills it; setupStaticValues checks for the empty case before calling it.
SettingController::DateLocaleStep &dateLocaleStep()
{
    static SettingController::DateLocaleStep step;
    return step;
}

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

QString cacheKeyText()
{
    return QString::fromLatin1(SettingController::cacheKey);
}

// A store that cannot be read counts as none saved: the record's language
// then holds until the read below reports the failure.
bool savedLanguagePresent()
{
    try {
        return Platform::preferences().getString(QLatin1StringView(UserPreferences::languageCodeKey)).has_value();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

SettingController::SettingController(QObject *parent) : Controller(parent) {}

void SettingController::setSettings(SettingModel settings)
{
    // Fresh settings equal to the cached ones end here, so the usual start signals the record once
    // and not twice.
    if (settings == m_settings)
        return;
    m_settings = std::move(settings);
    emit settingsChanged();
}

void SettingController::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

// Reads a whole text as a signed 64-bit integer, decimal or with a 0x prefix: "+6" gives 6 and
// "0x1F" gives 31. Empty text, surrounding blanks, a bare "0x" and values out of range give
// nullopt.
std::optional<qint64> SettingController::parseInteger(const QString &text)
{
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(u"([+-]?)(?:0x([0-9A-Fa-f]+)|([0-9]+))"_s));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const bool hex = match.capturedLength(2) > 0;
    bool ok = false;
    // Unsigned first, so the sign is applied once and an overflow is caught.
    const qulonglong magnitude = hex ? match.captured(2).toULongLong(&ok, 16) : match.captured(3).toULongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    const bool negative = match.captured(1) == u"-"_s;
    constexpr auto max = qulonglong(std::numeric_limits<qint64>::max());
    // The negative range reaches one further than the positive: 9223372036854775808 is refused
    // without a sign but accepted after a minus.
    if (magnitude > max + (negative ? 1 : 0))
        return std::nullopt;
    // The lowest value is returned directly, since its magnitude does not fit a qint64 and could
    // not be negated there.
    if (negative)
        return magnitude == max + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

// Takes the first usable limit: the current record's, then the one last applied to AppGlobals,
// then 6. A text that is absent, unreadable, zero, negative or beyond int is passed over, so "0"
// or "3000000000" in the record falls through to the applied limit.
int SettingController::maxSeatsPerBooking() const
{
    const auto positive = [](const std::optional<QString> &text) -> std::optional<int> {
        const auto value = parseInteger(text.value_or(QString()));
        if (value && *value > 0 && *value <= std::numeric_limits<int>::max())
            return int(*value);
        return std::nullopt;
    };
    if (const auto fromSettings = positive(m_settings.maxTicket))
        return *fromSettings;
    if (const auto applied = positive(AppGlobals::settingsMaxTicket()))
        return *applied;
    return 6;
}

void SettingController::setDateFormatLocaleStep(DateLocaleStep step)
{
    dateLocaleStep() = std::move(step);
}

// Pushes the record into AppGlobals, then reads the saved language and runs the date locale step
// for it. `done` gets an empty text on success, also when no language is saved or no step is set,
// and otherwise the error of the language read.
void SettingController::setupStaticValues(const SettingModel &record, Done done)
{
    if (record.buttoncolor)
        AppGlobals::setSettingsButtonColor(*record.buttoncolor);
    // The saved language wins below; taking the record's first would show
    // a frame of the service's default language (a settings read after a
    // language change flipped the whole UI back for a moment).
    if (record.language && !savedLanguagePresent())
        AppGlobals::setCurrentLanguageCode(*record.language);
    // Stored as plain decimal, so "0x0A" becomes "10". A limit that is missing, unreadable or not
    // positive leaves the one already applied in force.
    if (const auto max = parseInteger(record.maxTicket.value_or(QString())); max && *max > 0)
        AppGlobals::setSettingsMaxTicket(QString::number(*max));
    // Unlike the colour and the currency, a missing favicon is applied too: it empties the logo
    // address rather than keeping the last one.
    AppGlobals::setLoginLogoUrl(record.favicon.value_or(QString()));
    if (record.currencyCode)
        AppGlobals::setSettingsCurrencyCode(*record.currencyCode);
    AppGlobals::setSettingsApplied(true);

    UserPreferences().getLanguageCode([done = std::move(done)](std::optional<QString> saved, QString error) {
        const auto finish = [&done](const QString &e) {
            if (done)
                done(e);
        };
        if (!error.isEmpty())
            return finish(error);
        if (!saved)
            return finish({});
        AppGlobals::setCurrentLanguageCode(*saved);
        const auto &step = dateLocaleStep();
        if (!step)
            return finish({});
        // `done` is captured by copy because the step may finish after this callback has returned;
        // `finish` holds only a reference and must not be used here.
        step(*saved, [done] {
            if (done)
                done({});
        });
    });
}

// Applies m_settings and sets the display name once the language handling has ended. An error
// there is only logged, under the caller's prefix, and `done` runs either way, even when the
// controller is gone by then.
void SettingController::applyRecord(const QString &logPrefix, std::function<void()> done)
{
    QPointer<SettingController> self(this);
    setupStaticValues(m_settings, [self, logPrefix, done = std::move(done)](QString error) {
        if (!error.isEmpty())
            debugPrint(logPrefix + error);
        // A record without a name keeps the one in force rather than blanking
        // the title, the drawer and the ticket.
        if (self && self->m_settings.logotext)
            AppGlobals::setAppDisplayName(*self->m_settings.logotext);
        if (done)
            done();
    });
}

void SettingController::writeSettingsCache(const Json &data)
{
    // Writes the JSON as it was received, not one rebuilt from the model. The replace handler
    // swaps invalid UTF-8 for the replacement character, where the default handler would throw and
    // nothing would be cached.
    Platform::preferences().setString(
        cacheKeyText(), QString::fromStdString(data.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

std::optional<SettingController::Json> SettingController::readSettingsCache()
{
    const auto text = Platform::preferences().getString(cacheKeyText());
    // A stored "null" counts as no cache, like a missing entry. Text that is not JSON, or JSON
    // that is not an object, throws instead, and _loadCachedSettings logs it.
    if (!text || *text == u"null"_s)
        return std::nullopt;
    const QByteArray bytes = text->toUtf8();
    Json decoded = Json::parse(bytes.constBegin(), bytes.constEnd());
    if (!decoded.is_object())
        throw Json::type_error::create(302, "the cached settings are not an object", &decoded);
    return decoded;
}

// `done` runs on every path, whether the cache is missing, unreadable or applied. The start relies
// on this: its fresh settings wait for that call.
void SettingController::_loadCachedSettings(std::function<void()> done)
{
    const QString prefix = u"Error loading cached settings: "_s;
    try {
        const auto cached = readSettingsCache();
        if (!cached) {
            if (done)
                done();
            return;
        }
        setSettings(SettingModel::fromJson(*cached));
    } catch (const std::exception &e) {
        debugPrint(prefix + errorText(e));
        if (done)
            done();
        return;
    }
    applyRecord(prefix, std::move(done));
}

bool SettingController::acceptFreshSettings(const Json &data, std::function<void()> done)
{
    const QString prefix = u"Settings load error (optional endpoint): "_s;
    try {
        // Parsing comes before any change, so a record that fromJson rejects by throwing leaves
        // both m_settings and the cached copy as they were.
        auto record = SettingModel::fromJson(data);
        setSettings(std::move(record));
        writeSettingsCache(data);
    } catch (const std::exception &e) {
        debugPrint(prefix + errorText(e));
        if (done)
            done();
        return false;
    }
    applyRecord(prefix, std::move(done));
    return true;
}

// ---- The load of the start -------------------------------------------------

void SettingController::onInit()
{
    _initController();
}

void SettingController::applyLocale()
{
    const QString code = AppGlobals::currentLanguageCode();
    AppLocale::apply(code);
    emit localeApplied(code);
}

void SettingController::_initController(std::function<void()> done)
{
    // The cached texts go in before any request is sent, so the first screens have strings without
    // waiting for the network.
    const QString textsError = getLocalData();
    if (!textsError.isEmpty())
        debugPrint(u"Cached language strings could not be used: "_s + textsError);

    QPointer<SettingController> self(this);
    // Settings, texts, countries, locations.
    m_startPending = 4;
    // Both flags and the counter are set before the requests go out, so that a request that ends
    // early finds them ready.
    m_startSettingsIn = false;
    m_startTextsIn = false;
    // The lists are asked for in the language in force now; settings that
    // name another one have them asked for again.
    const QString askedIn = AppGlobals::currentLanguageCode();
    appLanguagesSettingsCTR([self] {
        if (!self)
            return;
        self->m_startTextsIn = true;
        self->applyFreshTextsWhenReady();
        self->startRequestEnded();
    });
    countryCTR([self] {
        if (self)
            self->startRequestEnded();
    });
    countryWiseAreaLocationCTR([self] {
        if (self)
            self->startRequestEnded();
    });
    // The fresh settings are asked for now but applied over the cached ones
    // only once those are in.
    struct FreshSettings
    {
        bool cachedIn = false;
        std::optional<HttpResult> reply;
        std::function<void(const HttpResult &)> apply;
    };
    // Shared by the reply callback and the cache callback, whichever comes first. A reply that
    // arrives before the cached settings are in is parked in `reply`; a later one goes straight to
    // `apply`.
    auto fresh = std::make_shared<FreshSettings>();
    Repository::initSettings(this, [fresh](const HttpResult &reply) {
        if (!fresh->cachedIn)
            fresh->reply = reply;
        else if (fresh->apply)
            fresh->apply(reply);
    });
    _loadCachedSettings([self, fresh, askedIn, done = std::move(done)]() mutable {
        if (!self)
            return;
        fresh->cachedIn = true;
        fresh->apply = [self, askedIn, done = std::move(done)](const HttpResult &reply) mutable {
            if (!self)
                return;
            self->acceptSettingsReply(reply, [self, askedIn, done = std::move(done)] {
                if (self)
                    self->startSettingsApplied(askedIn, done);
            });
        };
        // Handles the parked reply now, and empties the slot so that it is used once.
        if (fresh->reply)
            fresh->apply(*std::exchange(fresh->reply, std::nullopt));
    });
}

// Runs when the settings reply has been dealt with, also after a failed one, when the cached
// settings stay in force. Loading ends here, without waiting for the lists or the texts.
void SettingController::startSettingsApplied(const QString &askedIn, const std::function<void()> &done)
{
    applyLocale();
    setLoading(false);
    m_startSettingsIn = true;
    if (AppGlobals::currentLanguageCode() != askedIn) {
        QPointer<SettingController> self(this);
        // Added before this request's own end is counted below, so the counter cannot reach zero
        // too soon. With the other three already ended it stands at 1, goes to 3 here, to 2 at the
        // end of this method, and to 0 after the two repeated lists.
        m_startPending += 2;
        countryCTR([self] {
            if (self)
                self->startRequestEnded();
        });
        countryWiseAreaLocationCTR([self] {
            if (self)
                self->startRequestEnded();
        });
    }
    applyFreshTextsWhenReady();
    regDocTypeList();
    if (done)
        done();
    startRequestEnded();
}

void SettingController::applyFreshTextsWhenReady()
{
    // Called when either the settings or the texts end; the first call returns here and the second
    // does the work. Reading the texts earlier could pick the entry of a language that the
    // settings are about to replace.
    if (!m_startSettingsIn || !m_startTextsIn)
        return;
    const QString error = getLocalData();
    if (error.isEmpty())
        applyLocale();
    else
        debugPrint(u"Language strings fetch failed: "_s + error);
}

void SettingController::startRequestEnded()
{
    // The first test ignores an end that comes when nothing is pending, so the counter never drops
    // below zero and the signal is not repeated.
    if (m_startPending <= 0 || --m_startPending > 0)
        return;
    emit startLoadedChanged();
}

// Loads the stored texts for the language in force into CtmStrings. An empty return means they
// were loaded or none are stored; any other text is the reason they were not used, and the strings
// set before then stay.
QString SettingController::getLocalData()
{
    const QString code = AppGlobals::currentLanguageCode();
    const auto stored = Platform::preferences().getString(QLatin1StringView(languageKey));
    if (!stored || *stored == u"null"_s)
        return {};
    try {
        const QByteArray bytes = stored->toUtf8();
        const Json table = Json::parse(bytes.constBegin(), bytes.constEnd());
        if (!table.is_object())
            return u"the text table is not an object"_s;
        const auto entry = table.find(code.toStdString());
        if (entry == table.end())
            return u"the text table has no entry for \""_s + code + u'"';
        if (!entry->is_object())
            return u"the text table's entry for \""_s + code + u"\" is not an object"_s;
        // fromJson runs before the setter, so an entry it rejects by throwing never replaces the
        // strings in use.
        CtmStrings::setLanguageObject(LanguageModel::fromJson(*entry));
    } catch (const std::exception &e) {
        return errorText(e);
    }
    emit localeApplied(code);
    return {};
}

// Says why a fetched table must not be cached, or returns an empty text when it may be. The
// language in force must have an entry; the other one may be missing. With "ar" in force, a table
// holding only "ar" passes and one holding only "en" is refused.
QString SettingController::textTableProblem(const Json &table, const QString &code)
{
    if (!table.is_object())
        return u"the text table is not an object"_s;
    const auto entry = table.find(code.toStdString());
    if (entry == table.end())
        return u"the text table has no entry for \""_s + code + u'"';
    // Both languages are checked: the language screen switches to the other
    // one from this same cache.
    for (const char *language : {"en", "ar"}) {
        const auto it = table.find(language);
        if (it == table.end())
            continue;
        try {
            // The result is dropped: the call is made only to see whether it throws.
            LanguageModel::fromJson(*it);
        } catch (const std::exception &e) {
            return u"the text table's entry for \""_s + QLatin1StringView(language) + u"\": "_s + errorText(e);
        }
    }
    return {};
}

void SettingController::appSettingsCTR(std::function<void()> done)
{
    QPointer<SettingController> self(this);
    Repository::initSettings(this, [self, done = std::move(done)](const HttpResult &reply) mutable {
        if (self)
            self->acceptSettingsReply(reply, std::move(done));
    });
}

// Takes a settings reply through its checks and hands the data on to acceptFreshSettings. No
// reply, an unreadable body, a refusal, or missing or null data each leave the current settings
// alone and still run `done`, so the start goes on without fresh settings.
void SettingController::acceptSettingsReply(const HttpResult &reply, std::function<void()> done)
{
    QPointer<SettingController> self(this);
    {
        const QString prefix = u"Settings load error (optional endpoint): "_s;
        const auto finish = [&done] {
            if (done)
                done();
        };
        if (!reply) {
            debugPrint(prefix + reply.errorDescription());
            return finish();
        }
        Json body;
        try {
            const QByteArray bytes = reply->body;
            body = JsonRead::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        } catch (const std::exception &e) {
            debugPrint(prefix + errorText(e));
            return finish();
        }
        if (!RestApiStatus::isSuccessEnvelope(body)) {
            debugPrint(u"Settings API non-success: "_s + QString::number(reply->statusCode) + u' '
                       + QString::fromUtf8(reply->body));
            return finish();
        }
        const auto data = body.find("data");
        if (data == body.end() || data->is_null() || !self)
            return finish();
        self->acceptFreshSettings(*data, std::move(done));
    }
}

// Only refreshes the stored table. The strings on screen change when getLocalData reads it again,
// which the start does through applyFreshTextsWhenReady. `done` runs after success, refusal and
// failure alike.
void SettingController::appLanguagesSettingsCTR(std::function<void()> done)
{
    Repository::initDynamicLanguageSettings(this, [done = std::move(done)](const HttpResult &reply) {
        const QString prefix = u"Language settings load error (offline or network issue): "_s;
        if (!reply) {
            debugPrint(prefix + reply.errorDescription());
        } else {
            try {
                const QByteArray bytes = reply->body;
                const Json body = JsonRead::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
                if (RestApiStatus::isSuccessEnvelope(body) && body.contains("data")) {
                    // A table the app would refuse must not push the good cached one out.
                    const QString problem = textTableProblem(body.at("data"), AppGlobals::currentLanguageCode());
                    if (problem.isEmpty())
                        Platform::preferences().setString(QLatin1StringView(languageKey),
                                                          QString::fromStdString(body.at("data").dump()));
                    else
                        debugPrint(u"Language strings refused, the cached ones stay: "_s + problem);
                }
            } catch (const std::exception &e) {
                debugPrint(prefix + errorText(e));
            }
        }
        if (done)
            done();
    });
}

namespace {
// The list a list reply carries, or none when the envelope says it failed.
std::optional<nlohmann::ordered_json> listOf(const HttpResponse &response, const QString &label)
{
    auto body = RestApiStatus::decodeBody(response, label);
    if (!RestApiStatus::isSuccessEnvelope(body) || !body.contains("data"))
        return std::nullopt;
    auto &data = body.at("data");
    // A successful reply whose data is no list is thrown as an error for the caller to log,
    // whereas a refused one quietly gives none.
    if (!data.is_array())
        throw nlohmann::ordered_json::type_error::create(302, "\"data\" is not a list", &data);
    // Moves the list out of the local body, which is about to be destroyed, to avoid copying it.
    return std::move(data);
}
} // namespace

void SettingController::countryCTR(std::function<void()> ended)
{
    QPointer<SettingController> self(this);
    Repository::countryNameRep(this, [self, ended = std::move(ended)](const HttpResult &reply) {
        if (!self)
            return;
        // Runs `ended` on each way out below, early returns and caught errors included; without it
        // a failed list would leave the start's counter waiting.
        const auto end = qScopeGuard([&ended] {
            if (ended)
                ended();
        });
        if (!reply) {
            debugPrint(u"Country list request failed: "_s + reply.errorDescription());
            return;
        }
        try {
            const auto list = listOf(*reply, u"countries"_s);
            if (!list)
                return;
            // Cleared only once a list is in hand, so a failed or refused reply keeps the
            // countries already shown. Listeners hear of the clearing and of each addition: three
            // countries give four signals.
            self->m_countries.clear();
            emit self->countriesChanged();
            for (const auto &element : *list) {
                self->m_countries.append(CountryModel::fromJson(element));
                emit self->countriesChanged();
            }
        } catch (const std::exception &e) {
            debugPrint(u"Country list load failed: "_s + errorText(e));
        }
    });
}

void SettingController::countryWiseAreaLocationCTR(std::function<void()> ended)
{
    QPointer<SettingController> self(this);
    Repository::countryWiseAreaLocationRep(this, [self, ended = std::move(ended)](const HttpResult &reply) {
        if (!self)
            return;
        self->readLocations(reply);
        // Emitted after failures too, so it tells that the reply was handled, not that the areas
        // changed; areasChanged tells that.
        emit self->locationsHandled();
        if (ended)
            ended();
    });
}

void SettingController::readLocations(const HttpResult &reply)
{
    if (!reply) {
        debugPrint(u"Locations request failed: "_s + reply.errorDescription());
        return;
    }
    // Collected apart from m_areas, which is replaced only at the end: a failed request, a refusal
    // or a body that is no list keeps the old areas.
    QList<CountryWiseAreaModel> areas;
    try {
        const auto list = listOf(*reply, u"locations"_s);
        if (!list)
            return;
        for (std::size_t i = 0; i < list->size(); ++i) {
            // One unreadable location is skipped, not the rest of the list.
            try {
                areas.append(CountryWiseAreaModel::fromJson(list->at(i)));
            } catch (const std::exception &e) {
                debugPrint(u"Locations load failed: location "_s + QString::number(i) + u" skipped: "_s
                           + errorText(e));
            }
        }
    } catch (const std::exception &e) {
        debugPrint(u"Locations load failed: "_s + errorText(e));
        return;
    }
    sortAreas(areas);
    m_areas = std::move(areas);
    emit areasChanged();
    debugPrint(u"[API] Locations loaded: "_s + QString::number(m_areas.size()) + u" areas"_s);
}

void SettingController::sortAreas(QList<CountryWiseAreaModel> &areas)
{
    // Stable, so areas with equal names keep the service's order. The comparison is case-sensitive
    // by character code: "Zagreb" comes before "abha", and empty names come first.
    std::stable_sort(areas.begin(), areas.end(), [](const CountryWiseAreaModel &a, const CountryWiseAreaModel &b) {
        return QString::compare(a.nameOrEmpty(), b.nameOrEmpty(), Qt::CaseSensitive) < 0;
    });
}

void SettingController::regDocTypeList()
{
    m_docTypes.append(DocTypeModel{});
    m_docTypes.append(DocTypeModel{});
}

void SettingController::setRecentSearches(QVariantList entries)
{
    // Replaces the whole list and signals each time, without the check for equal content that
    // setSettings makes.
    m_recentSearches = std::move(entries);
    emit recentSearchesChanged();
}
