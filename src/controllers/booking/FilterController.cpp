/*
 * Keeps the passenger's picked trip filters and decides whether a trip passes them. Toggles change
 * one of three lists of picked texts and then emit signals; a trip must match each list that is
 * not empty. For the time filter, the trip's start time is parsed to an hour, the hour is mapped
 * to a band, and the band's label is looked up among the picks. The company names on offer are
 * requested on init, and a failed or unusable reply leaves the names already held in place.
 */
#include "FilterController.h"

#include "Strings.h"
#include "TripCardModel.h"
#include "common/ApiResponseException.h"
#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "common/RestApiStatus.h"
#include "models/FindTicketListModel.h"
#include "models/JsonRead.h"
#include "models/LanguageModel.h"
#include "platform/DebugLog.h"
#include "platform/MessageHost.h"
#include "repository/Repository.h"

#include <QStringView>

using namespace Qt::StringLiterals;

namespace {
// A Western, Arabic-Indic or extended Arabic-Indic digit's value, else -1.
int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= 0x0660 && u <= 0x0669)
        return u - 0x0660;
    if (u >= 0x06F0 && u <= 0x06F9)
        return u - 0x06F0;
    return -1;
}

// Reads up to `most` digits at `at`, moving past them; how many it read.
int readDigits(QStringView text, qsizetype &at, int most, int &value)
{
    int count = 0;
    value = 0;
    // The count and the bounds are tested before the character is read. With `most` at 2, "123"
    // gives 12 and leaves `at` on the 3; "7:05" gives 7 and leaves it on the colon.
    for (int d; count < most && at < text.size() && (d = digitValue(text[at])) >= 0; ++at, ++count)
        value = value * 10 + d;
    return count;
}
} // namespace

FilterController::FilterController(QObject *parent) : Controller(parent)
{
    // The band labels are built from the language texts, so a change of those texts changes the
    // labels too.
    connect(&Strings::instance(), &Strings::changed, this, &FilterController::timeBandsChanged);
}

void FilterController::onInit()
{
    fetchCompanies();
}

bool FilterController::hasSelection() const
{
    return !m_selection.busTypes.isEmpty() || !m_selection.companies.isEmpty() || !m_selection.times.isEmpty();
}

QStringList FilterController::busTypes()
{
    // These exact texts are compared with a trip's bus type in passes(), so they are matching keys
    // as well as the source of the labels. A changed spelling would stop matching.
    return {u"Hiace new design"_s, u"Hiace old design"_s, u"Coaster"_s,
            u"Double decker bus"_s, u"Mani bus"_s, u"Normal bus"_s};
}

QStringList FilterController::busTypeLabels()
{
    const QString language = AppGlobals::currentLanguageCode();
    QStringList labels;
    // One label is added per type in the same order, so a position means the same type in both
    // lists.
    for (const QString &type : busTypes())
        labels << TripCardModel::localizedBusType(type, language);
    return labels;
}

QStringList FilterController::timeBandLabels()
{
    const auto texts = CtmStrings::languageObject();
    // passes() uses the band's numeric value as a position in this list, so the order here must
    // follow the enum's. A missing text falls back to English.
    return {texts->keyMorning.value_or(u"Morning"_s), texts->keyAfternoon.value_or(u"Afternoon"_s),
            texts->keyEvening.value_or(u"Evening"_s), texts->keyNight.value_or(u"Night"_s)};
}

FilterController::Band FilterController::bandOfHour(int hour)
{
    if (hour >= 6 && hour <= 11)
        return Band::Morning;
    if (hour >= 12 && hour <= 16)
        return Band::Afternoon;
    if (hour >= 17 && hour <= 20)
        return Band::Evening;
    // Night runs across midnight: 21 to 23 and 0 to 5.
    return Band::Night;
}

// Takes hours and two-digit minutes, then optional seconds with an optional fraction, then an
// optional AM or PM marker in English or Arabic. The result is an hour from 0 to 23, or nothing
// when any part does not fit: "14:30" gives 14, "2:30 PM" gives 14, "2:3" gives nothing.
std::optional<int> FilterController::getHoursFromTimeString(const QString &text)
{
    // Read by hand rather than with a pattern: every filter change reads the
    // time of every trip, and a pattern match costs some twenty times more.
    const QStringView s = QStringView(text).trimmed();
    qsizetype at = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (readDigits(s, at, 2, hour) == 0 || at >= s.size() || s[at] != u':')
        return std::nullopt;
    ++at;
    if (readDigits(s, at, 2, minute) != 2)
        return std::nullopt;
    if (at < s.size() && s[at] == u':') {
        ++at;
        if (readDigits(s, at, 2, second) != 2)
            return std::nullopt;
        // A fraction is accepted only after seconds and needs at least one digit; its digits are
        // skipped, since they cannot change the hour.
        if (at < s.size() && s[at] == u'.') {
            const qsizetype fractionStart = ++at;
            while (at < s.size() && digitValue(s[at]) >= 0)
                ++at;
            if (at == fractionStart)
                return std::nullopt;
        }
    }
    while (at < s.size() && s[at].isSpace())
        ++at;
    // `at` is at most the text's size, so the slice is valid and empty at the end. Everything left
    // must be the marker itself, so trailing text such as "AM x" is rejected.
    const QStringView marker = s.sliced(at);
    const bool am = marker.compare(u"AM", Qt::CaseInsensitive) == 0 || marker == u"ص";
    const bool pm = marker.compare(u"PM", Qt::CaseInsensitive) == 0 || marker == u"م";
    if ((!marker.isEmpty() && !am && !pm) || minute > 59 || second > 59)
        return std::nullopt;
    // Without a marker the hour is on the 24-hour clock; two digits can read as high as 99, hence
    // the limit.
    if (marker.isEmpty())
        return hour <= 23 ? std::optional<int>(hour) : std::nullopt;
    if (hour < 1 || hour > 12)
        return std::nullopt;
    // The remainder turns 12 into 0 before the PM half is added: 12 AM gives 0, 12 PM gives 12 and
    // 7 PM gives 19.
    return (hour % 12) + (pm ? 12 : 0);
}

// Picks within one list are alternatives, while the lists themselves must all agree. The labels
// are passed in, so a caller testing many trips can build them once.
bool FilterController::passes(const FindTicketListModel &trip, const Selection &selection,
                              const QStringList &bandLabels)
{
    // A trip that lacks the value fails as soon as that filter has a pick; the company check below
    // works the same way.
    if (!selection.busTypes.isEmpty() && !(trip.tripBusTypes && selection.busTypes.contains(*trip.tripBusTypes)))
        return false;
    if (!selection.companies.isEmpty() && !(trip.companyName && selection.companies.contains(*trip.companyName)))
        return false;
    if (selection.times.isEmpty())
        return true;
    // A missing start time becomes empty text, which does not parse, so the trip is dropped while
    // a time is picked.
    const auto hour = getHoursFromTimeString(trip.startTime.value_or(QString()));
    if (!hour)
        return false;
    const auto index = qsizetype(bandOfHour(*hour));
    return index < bandLabels.size() && selection.times.contains(bandLabels.at(index));
}

bool FilterController::passes(const FindTicketListModel &trip) const
{
    return passes(trip, m_selection, timeBandLabels());
}

bool FilterController::toggle(QStringList &list, const QString &text)
{
    // removeOne reports whether the text was there, so a second toggle undoes the first and no
    // duplicate builds up.
    if (!list.removeOne(text))
        list.append(text);
    return true;
}

void FilterController::toggleBusType(const QString &busType)
{
    toggle(m_selection.busTypes, busType);
    emit selectedBusTypesChanged();
    emit selectionChanged();
}

void FilterController::toggleCompanyName(const QString &company)
{
    toggle(m_selection.companies, company);
    emit selectedCompaniesChanged();
    emit selectionChanged();
}

void FilterController::toggleTime(const QString &label)
{
    toggle(m_selection.times, label);
    emit selectedTimesChanged();
    emit selectionChanged();
}

void FilterController::resetFilters()
{
    // With nothing picked, no signals go out, which spares listeners a pointless refresh.
    if (!hasSelection())
        return;
    // All three lists are emptied before the first signal, so no listener sees a half-cleared
    // selection.
    m_selection = {};
    emit selectedBusTypesChanged();
    emit selectedCompaniesChanged();
    emit selectedTimesChanged();
    emit selectionChanged();
}

void FilterController::fetchCompanies()
{
    // A reply that arrives after the controller is closed is dropped, without a companiesHandled
    // signal.
    Repository::getCompanyListRepository(this, [this](HttpResult result) {
        if (!isClosed())
            applyCompanies(result);
    });
}

// No value means the reply was not a usable company list; an empty list is a valid answer with no
// companies.
std::optional<QStringList> FilterController::companyNamesOf(const HttpResponse &reply)
{
    const auto json = RestApiStatus::decodeBody(reply, u"company"_s);
    if (!json.is_object() || JsonRead::textForm(json.value("status", JsonRead::Json())) != u"success"_s)
        return std::nullopt;
    const auto list = json.find("companyList");
    if (list == json.end() || !list->is_array())
        return std::nullopt;
    QStringList names;
    for (const auto &company : *list) {
        // One malformed entry rejects the whole reply rather than yielding a partial list.
        if (!company.is_object())
            return std::nullopt;
        // A company without a name offers nothing to pick.
        const auto name = company.value("name", JsonRead::Json());
        if (!name.is_null())
            names << JsonRead::textForm(name);
    }
    return names;
}

void FilterController::applyCompanies(const HttpResult &result)
{
    if (!result) {
        debugPrint(u"[API] Company list failed: "_s + result.errorDescription());
        showError(RestApiStatus::friendlyError(result.error()));
        emit companiesHandled(false);
        return;
    }
    if (result->statusCode != 200) {
        showError(CtmStrings::_getStr(std::nullopt, u"Exception: "_s + QLatin1StringView(companiesFailed),
                                      u"تعذر تحميل الشركات"_s));
        emit companiesHandled(false);
        return;
    }
    try {
        const auto names = companyNamesOf(*result);
        // An unchanged list emits no change signal. An unusable reply keeps the old names and
        // reports false below without showing an error.
        if (names && *names != m_companyNames) {
            m_companyNames = *names;
            emit companyNamesChanged();
        }
        emit companiesHandled(names.has_value());
    } catch (const ApiResponseException &e) {
        showError(e.message());
        emit companiesHandled(false);
    }
}

void FilterController::showError(const QString &message)
{
    MessageHost::SnackBar bar;
    bar.kind = MessageHost::SnackBar::Kind::Titled;
    bar.title = CtmStrings::_getStr(std::nullopt, u"Error"_s, u"خطأ"_s);
    bar.message = message;
    MessageHost::instance().showSnackBar(bar);
}
