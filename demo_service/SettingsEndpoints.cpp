#include "SettingsEndpoints.h"

#include "SampleData.h"

#include <QStringList>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const QStringList languages = {u"en"_s, u"ar"_s};

// Image addresses in the sample data are written relative to "{origin}",
// which only the running service knows.
void fillInOrigin(Json &value, const QString &origin)
{
    if (value.is_string()) {
        QString text = QString::fromStdString(value.get<std::string>());
        value = text.replace(u"{origin}"_s, origin).toStdString();
        return;
    }
    if (!value.is_structured())
        return;
    for (auto &member : value)
        fillInOrigin(member, origin);
}

// The sample keeps the Arabic form of a name under `key`_ar; the reply
// carries only the form of the request's language, under `key`.
Json localised(const Json &entry, const std::string &key, const QString &language)
{
    Json out = entry;
    const std::string arabicKey = key + "_ar";
    if (language == u"ar" && out.contains(arabicKey))
        out[key] = out[arabicKey];
    out.erase(arabicKey);
    return out;
}

Json localisedList(const Json &list, const std::string &key, const QString &language)
{
    Json out = Json::array();
    for (const auto &entry : list)
        out.push_back(localised(entry, key, language));
    return out;
}

} // namespace

QTimeZone SettingsEndpoints::timeZone()
{
    static const QTimeZone zone = [] {
        const Json &settings = SampleData::json(u"settings.json"_s);
        const Json name = settings.is_object() ? settings.value("timezone", Json()) : Json();
        QTimeZone named(name.is_string() ? QByteArray::fromStdString(name.get<std::string>()) : QByteArray());
        // Without the zone's rules on the machine the trips' times are read as Cairo's standard time.
        return named.isValid() ? named : QTimeZone(2 * 3600);
    }();
    return zone;
}

QDate SettingsEndpoints::serviceDay(const QDateTime &now)
{
    return now.toTimeZone(timeZone()).date();
}

EndpointReply SettingsEndpoints::appSettings(const EndpointCall &call)
{
    Json settings = SampleData::json(u"settings.json"_s);
    // The name and the titles are shown as they come, so they come in the
    // passenger's language; the app asks again when the language changes.
    for (const char *key : {"logotext", "apptitle", "copyright"})
        settings = localised(settings, key, call.language());
    fillInOrigin(settings, call.origin);
    return EndpointReply::success(std::move(settings),
                                  call.text(u"Settings retrieved successfully"_s,
                                            u"تم جلب الإعدادات بنجاح"_s));
}

EndpointReply SettingsEndpoints::textTable(const EndpointCall &call)
{
    QStringList order = languages;
    order.move(order.indexOf(call.language()), 0);
    Json table = Json::object();
    for (const auto &language : std::as_const(order))
        table[language.toStdString()] = SampleData::json(u"texts_%1.json"_s.arg(language));
    return EndpointReply::success(std::move(table),
                                  call.text(u"Language strings retrieved successfully"_s,
                                            u"تم جلب نصوص اللغة بنجاح"_s));
}

EndpointReply SettingsEndpoints::countries(const EndpointCall &call)
{
    return EndpointReply::success(
        localisedList(SampleData::json(u"countries.json"_s), "nicename", call.language()),
        call.text(u"Countries retrieved successfully"_s, u"تم جلب الدول بنجاح"_s));
}

EndpointReply SettingsEndpoints::locations(const EndpointCall &call)
{
    return EndpointReply::success(
        localisedList(SampleData::json(u"locations.json"_s), "name", call.language()),
        call.text(u"Locations retrieved successfully"_s, u"تم جلب المواقع بنجاح"_s));
}
