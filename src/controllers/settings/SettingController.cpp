#include "SettingController.h"

#include "common/AppGlobals.h"
#include "common/UserPreferences.h"
#include "platform/DebugLog.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QPointer>
#include <QRegularExpression>
#include <exception>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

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

} // namespace

SettingController::SettingController(QObject *parent) : Controller(parent) {}

void SettingController::setSettings(SettingModel settings)
{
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
    if (magnitude > max + (negative ? 1 : 0))
        return std::nullopt;
    if (negative)
        return magnitude == max + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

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

void SettingController::setupStaticValues(const SettingModel &record, Done done)
{
    if (record.buttoncolor)
        AppGlobals::setSettingsButtonColor(*record.buttoncolor);
    if (record.language)
        AppGlobals::setCurrentLanguageCode(*record.language);
    if (const auto max = parseInteger(record.maxTicket.value_or(QString())); max && *max > 0)
        AppGlobals::setSettingsMaxTicket(QString::number(*max));
    AppGlobals::setLoginLogoUrl(record.favicon.value_or(QString()));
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
        step(*saved, [done] {
            if (done)
                done({});
        });
    });
}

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
    Platform::preferences().setString(
        cacheKeyText(), QString::fromStdString(data.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

std::optional<SettingController::Json> SettingController::readSettingsCache()
{
    const auto text = Platform::preferences().getString(cacheKeyText());
    if (!text || *text == u"null"_s)
        return std::nullopt;
    const QByteArray bytes = text->toUtf8();
    Json decoded = Json::parse(bytes.constBegin(), bytes.constEnd());
    if (!decoded.is_object())
        throw Json::type_error::create(302, "the cached settings are not an object", &decoded);
    return decoded;
}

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
