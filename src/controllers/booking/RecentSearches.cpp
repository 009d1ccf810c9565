/*
 * Keeps the list of past ticket searches and turns a chosen one back into a filled search form.
 * Saving builds a map from the form, drops an older entry for the same route and day and appends
 * the new one to the list held by the SettingController, so the newest is last. Reading reverses
 * that order, cuts it to shownCount and renames the places from the current list of areas. A tap
 * on a row goes through the same reversed list, checks the entry, fills the FindTicketController
 * and then signals that a search is wanted. Rows are computed on each call, so language, list and
 * area changes only have to emit rowsChanged.
 */
#include "RecentSearches.h"

#include "Utils/DateHelper.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/settings/SettingController.h"
#include "platform/ControllerRegistry.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {
const QString fromKey = u"from"_s;
const QString toKey = u"to"_s;
const QString dateKey = u"date"_s;
const QString journeyDateKey = u"journeyDate"_s;
const QString pickKey = u"pick_location_id"_s;
const QString dropKey = u"drop_location_id"_s;

// Maps Arabic-Indic and extended Arabic-Indic digits to ASCII by their offset in the block: U+0665
// minus U+0660 is 5, which gives '5'. Other characters pass through, and the text is a copy, so
// the caller's string is untouched.
QString westernDigits(QString text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
    }
    return text;
}

QString textOf(const QVariantMap &entry, const QString &key)
{
    const QVariant value = entry.value(key);
    return value.isNull() ? QString() : value.toString();
}

// The place of `id` as the current list of places names it (the list comes
// in the app's language), else the name the entry was saved with.
QString recentPlaceName(const QList<CountryWiseAreaModel> &areas, const QString &id, const QString &saved)
{
    if (id.isEmpty())
        return saved;
    for (const auto &area : areas) {
        // An area that matches the id but has no name is passed over, so the saved name is shown
        // rather than a blank.
        if (area.id == id && !area.nameOrEmpty().isEmpty())
            return area.nameOrEmpty();
    }
    return saved;
}

} // namespace

RecentSearches::RecentSearches(QObject *parent) : Controller(parent)
{
    connect(&AppGlobals::instance(), &AppGlobals::currentLanguageCodeChanged, this, &RecentSearches::rowsChanged);
}

// Called whenever the settings are looked up, so it must be cheap to repeat: the same object
// returns at once, which also prevents double connections and repeated signals. A different object
// replaces the old one, whose connections to this are dropped first.
void RecentSearches::followSettings(SettingController *settings) const
{
    if (!settings || m_followed == settings)
        return;
    if (m_followed)
        disconnect(m_followed, nullptr, this, nullptr);
    m_followed = settings;
    connect(settings, &SettingController::recentSearchesChanged, this, &RecentSearches::rowsChanged);
    // The names shown are the list of places' own, which a language switch replaces.
    connect(settings, &SettingController::areasChanged, this, &RecentSearches::rowsChanged);
}

QString RecentSearches::routeText(const QString &from, const QString &to, bool rightToLeft)
{
    // A line takes its direction from its first letter, so a Latin name in
    // the Arabic list (or an Arabic one in the English list) would turn the
    // line round and read it backwards: the mark sets the language's own
    // direction, and each name is isolated so its letters cannot pull the
    // arrow to their side.
    const QChar mark = rightToLeft ? QChar(0x200F) : QChar(0x200E);
    const auto isolated = [](const QString &name) { return QChar(0x2068) + name + QChar(0x2069); };
    // The names stay in from, to order in both directions and only the arrow changes, because
    // Unicode does not mirror arrow characters in right-to-left text.
    return mark + isolated(from) + (rightToLeft ? u" ← "_s : u" → "_s) + isolated(to);
}

QVariantList RecentSearches::rows() const
{
    const auto settings = ControllerRegistry::instance().find<SettingController>();
    if (!settings)
        return {};
    // Listening starts here, on the first read that finds settings, so rowsChanged can follow
    // later changes to them.
    followSettings(settings.get());
    const QLocale shown = AppLocale::localeFor(AppGlobals::currentLanguageCode());
    const bool rightToLeft = shown.textDirection() == Qt::RightToLeft;
    QVariantList rows;
    const QVariantList all = settings->recentSearches();
    const QVariantList entries = shownEntries(all);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QVariantMap entry = entries.at(i).toMap();
        const auto date = parseRecentSearchDate(entry.value(dateKey));
        const QString from = recentPlaceName(settings->areas(), textOf(entry, pickKey), textOf(entry, fromKey));
        const QString to = recentPlaceName(settings->areas(), textOf(entry, dropKey), textOf(entry, toKey));
        // The route carries invisible direction characters, while routeName is the same line
        // without them. A date that cannot be parsed is shown as saved. The index counts in the
        // shown order, newest first, which is what repeatRow expects.
        rows << QVariantMap{{fromKey, from},
                            {toKey, to},
                            {u"route"_s, routeText(from, to, rightToLeft)},
                            {u"routeName"_s, from + (rightToLeft ? u" ← "_s : u" → "_s) + to},
                            {dateKey, date ? DateHelper::displayDate(*date, AppGlobals::currentLanguageCode())
                                           : textOf(entry, dateKey)},
                            {u"index"_s, int(i)}};
    }
    return rows;
}

QVariantMap RecentSearches::entryFor(const FindTicketController &form)
{
    // Both ids and a valid departure are required; the empty map tells saveRecentSearch to store
    // nothing, and the ids can be dereferenced below.
    if (!form.fromLocationId() || !form.toLocationId() || !form.departDate().isValid())
        return {};
    // The C locale writes ASCII digits whatever the app language. 5 March 2025 is stored as
    // "05/03/2025" under date and "2025-03-05" under journeyDate.
    const QDate day = form.departDate().date();
    return {
        {fromKey, form.fromName()},
        {toKey, form.toName()},
        {dateKey, QLocale::c().toString(day, u"dd/MM/yyyy"_s)},
        {journeyDateKey, QLocale::c().toString(day, u"yyyy-MM-dd"_s)},
        {pickKey, *form.fromLocationId()},
        {dropKey, *form.toLocationId()},
    };
}

QVariantList RecentSearches::withEntry(const QVariantList &list, const QVariantMap &entry)
{
    QVariantList kept;
    for (const QVariant &element : list) {
        if (element.typeId() == QMetaType::QVariantMap) {
            const QVariantMap old = element.toMap();
            // Ids and day decide what counts as the same search; names are ignored, since they
            // change with the language. Elements that are not maps are kept as they are.
            if (old.value(pickKey) == entry.value(pickKey) && old.value(dropKey) == entry.value(dropKey)
                && old.value(journeyDateKey) == entry.value(journeyDateKey))
                continue;
        }
        kept << element;
    }
    kept << entry;
    return kept;
}

void RecentSearches::saveRecentSearch(SettingController &settings, const FindTicketController &form)
{
    const QVariantMap entry = entryFor(form);
    if (entry.isEmpty())
        return;
    settings.setRecentSearches(withEntry(settings.recentSearches(), entry));
}

QVariantList RecentSearches::shownEntries(const QVariantList &list)
{
    QVariantList shown;
    // Walks back from the end: with five entries and a shownCount of 3 it would give positions 4,
    // 3, 2. The signed index lets an empty list end the loop at once.
    for (qsizetype i = list.size() - 1; i >= 0 && shown.size() < shownCount; --i)
        shown << list.at(i);
    return shown;
}

std::optional<QString> RecentSearches::resolveLocationIdByName(const QList<CountryWiseAreaModel> &areas,
                                                              const QString &name)
{
    // The comparison ignores case and outer spaces, and the first matching area wins. A blank name
    // finds nothing, so it cannot match an area without a name.
    const QString key = name.trimmed().toLower();
    if (key.isEmpty())
        return std::nullopt;
    for (const auto &area : areas) {
        if (area.nameOrEmpty().trimmed().toLower() == key)
            return area.id;
    }
    return std::nullopt;
}

std::optional<QDate> RecentSearches::parseRecentSearchDate(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    const QString text = westernDigits(value.toString().trimmed());
    if (text.isEmpty())
        return std::nullopt;
    // Day comes before month in the slashed and dashed forms, so "05/03/2025" is 5 March. The
    // patterns need two-digit days and months.
    for (const auto &pattern : {u"yyyy-MM-dd"_s, u"dd/MM/yyyy"_s, u"dd-MM-yyyy"_s}) {
        const QDate date = QDate::fromString(text, pattern);
        if (date.isValid())
            return date;
    }
    return std::nullopt;
}

QString RecentSearches::unreadableDateMessage()
{
    return CtmStrings::_getStr(std::nullopt, u"The date of this search cannot be read. Please pick the date again."_s,
                               u"تعذرت قراءة تاريخ هذا البحث. يرجى اختيار التاريخ مرة أخرى."_s);
}

// Every check runs before the first setter, so any result other than Ready leaves the form
// unchanged. Busy is silent, while the other two refusals show an alert.
RecentSearches::Repeat RecentSearches::repeat(const QVariantMap &entry)
{
    auto &registry = ControllerRegistry::instance();
    const auto booking = registry.find<BookingController>();
    if (booking && booking->isSearching())
        return Repeat::Busy;

    const QString from = textOf(entry, fromKey);
    const QString to = textOf(entry, toKey);
    const auto settings = ControllerRegistry::instance().findOrPut<SettingController>();
    // A saved id is preferred; an entry without one is looked up by its saved name, which works
    // only if the current list of areas still has that name.
    std::optional<QString> pick = textOf(entry, pickKey);
    if (pick->isEmpty())
        pick = resolveLocationIdByName(settings->areas(), from);
    std::optional<QString> drop = textOf(entry, dropKey);
    if (drop->isEmpty())
        drop = resolveLocationIdByName(settings->areas(), to);
    if (!pick || !drop) {
        CtmAlertDialog::fieldAlertDialog(CtmStrings::fieldAlert(), CtmStrings::plzSelectLocation());
        return Repeat::MissingLocation;
    }

    // A search on a date other than the one shown would be a different
    // search, so an unreadable date stops here and the form stays as it was.
    const QVariant journeyDate = entry.value(journeyDateKey);
    // The fallback to date is for an entry whose journeyDate is absent or null, not for one whose
    // journeyDate fails to parse.
    const QVariant dateValue = journeyDate.isNull() ? entry.value(dateKey) : journeyDate;
    const auto date = parseRecentSearchDate(dateValue);
    if (!date) {
        CtmAlertDialog::fieldAlertDialog(CtmStrings::fieldAlert(), unreadableDateMessage());
        return Repeat::UnreadableDate;
    }

    const auto form = ControllerRegistry::instance().findOrPut<FindTicketController>();
    form->setFromLocation(pick, recentPlaceName(settings->areas(), *pick, from));
    form->setToLocation(drop, recentPlaceName(settings->areas(), *drop, to));
    // Entries hold no return date, so one left in the form from another search is cleared.
    form->clearReturnDate();
    form->setDepartDate(DateHelper::startOfDay(*date));
    return Repeat::Ready;
}

bool RecentSearches::repeatRow(int row)
{
    const auto settings = ControllerRegistry::instance().find<SettingController>();
    if (!settings)
        return false;
    followSettings(settings.get());
    // Rebuilds the list in the order rows() used, so the row number picks the entry the user saw
    // as long as the stored list has not changed since.
    const QVariantList entries = shownEntries(settings->recentSearches());
    if (row < 0 || row >= entries.size())
        return false;
    if (repeat(entries.at(row).toMap()) != Repeat::Ready)
        return false;
    // Emitted only once the form is filled, so a listener can start the search straight from it.
    emit searchRequested();
    return true;
}
