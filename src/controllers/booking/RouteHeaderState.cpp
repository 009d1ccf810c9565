/*
 * Keeps the five values of a ticket search (two names, two ids and a date text) that the results
 * header shows, and lets a dialog page change them in place. The page receives this object as
 * "header" and calls its invokable methods. Each change ends in valuesChanged(), and nothing
 * reaches the results page until modifySearch() calls m_onModify. A second copy of the five values
 * remembers what that page gave last, so that giving it again does not undo the passenger's edits.
 * Dialog callbacks hold a QPointer, because a dialog may close after this object is gone.
 */
#include "RouteHeaderState.h"

#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "controllers/settings/SettingController.h"
#include "controllers/widgets/SearchLocationSheet.h"
#include "platform/Clock.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "repository/Repository.h"

#include <QLocale>
#include <QPointer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// The C locale writes Western digits in every app language: 5 May 2025 gives "2025-05-05", the
// form datePicked() reads back.
QString requestDate(const QDate &date)
{
    return QLocale::c().toString(date, u"yyyy-MM-dd"_s);
}
} // namespace

// Members are initialised in the order the class declares them, so the plain values are copied
// before the m_arg ones move the parameters away. Declaring the m_arg members first would leave
// the plain values to copy moved-from strings.
RouteHeaderState::RouteHeaderState(QString from, QString to, QString fromId, QString toId, QString jrDate,
                                   OnModify onModify, QObject *parent)
    : QObject(parent)
    , m_from(from), m_to(to), m_fromId(fromId), m_toId(toId), m_jrDate(jrDate)
    , m_argFrom(std::move(from)), m_argTo(std::move(to)), m_argFromId(std::move(fromId))
    , m_argToId(std::move(toId)), m_argJrDate(std::move(jrDate))
    , m_onModify(std::move(onModify))
    , m_settings(ControllerRegistry::instance().putIfAbsent<SettingController>(
          [] { return std::make_shared<SettingController>(); }))
{
    // The values stay the same on a language change, but dateDisplay is worded in the app language
    // and has to be read again.
    connect(&AppGlobals::instance(), &AppGlobals::currentLanguageCodeChanged, this, &RouteHeaderState::valuesChanged);
}

RouteHeaderState::~RouteHeaderState()
{
    // The dialog page holds a plain pointer to this object, so it is closed while the members
    // still exist.
    if (m_overlayId >= 0)
        Navigator::instance().close(m_overlayId);
}

const QUrl &RouteHeaderState::overlayScreen()
{
    static const QUrl page(u"qrc:/qml/pages/booking_process/ModifySearchOverlay.qml"_s);
    return page;
}

const QUrl &RouteHeaderState::datePickerScreen()
{
    static const QUrl page(u"qrc:/qml/pages/widgets/DatePickerDialog.qml"_s);
    return page;
}

void RouteHeaderState::setArguments(const QString &from, const QString &to, const QString &fromId,
                                    const QString &toId, const QString &jrDate)
{
    bool changed = false;
    // If the page gave "A" and the passenger picked "B", a second "A" equals the remembered
    // argument and "B" stays; a "C" replaces both.
    auto take = [&changed](QString &argument, QString &value, const QString &given) {
        if (given == argument)
            return;
        argument = given;
        value = given;
        changed = true;
    };
    take(m_argFrom, m_from, from);
    take(m_argTo, m_to, to);
    take(m_argFromId, m_fromId, fromId);
    take(m_argToId, m_toId, toId);
    take(m_argJrDate, m_jrDate, jrDate);
    if (changed)
        emit valuesChanged();
}

QString RouteHeaderState::formatDateDisplay(const QString &dateText)
{
    // Only the parse sees the trimmed text; an unreadable date is returned with its spaces.
    const auto date = Repository::travelDateOf(dateText.trimmed());
    if (!date)
        return dateText;
    const QString languageCode = AppGlobals::currentLanguageCode();
    const QLocale locale = AppLocale::localeFor(languageCode);
    return locale.toString(*date, u"dd MMM"_s) + AppLocale::comma(languageCode) + u' ' + locale.toString(*date, u"ddd"_s);
}

// The clock is read on each call, so the first day moves on at midnight even while the overlay is
// open.
QDate RouteHeaderState::pickerFirstDay() const
{
    return Platform::clock().now().date();
}

QDate RouteHeaderState::pickerInitialDay() const
{
    const auto date = Repository::travelDateOf(m_jrDate.trimmed());
    // An unreadable date opens the picker on today.
    const QDate initial = date ? *date : Platform::clock().now().date();
    // A date left behind by midnight opens on the first day that can be picked.
    return std::clamp(initial, pickerFirstDay(), pickerLastDay());
}

void RouteHeaderState::toggleModifyOverlay()
{
    // An open overlay stays open and no second one is stacked on it.
    if (m_overlayId >= 0)
        return;
    const QPointer<RouteHeaderState> self(this);
    // This callback alone sets the id back to -1, however the dialog was closed; without it the
    // overlay could not be opened again.
    m_overlayId = Navigator::instance().showDialog(
        RouteSpec{overlayScreen(), {{u"header"_s, QVariant::fromValue<QObject *>(this)}}},
        [self](const QVariant &) {
            if (!self)
                return;
            self->m_overlayId = -1;
            emit self->overlayOpenChanged();
        });
    emit overlayOpenChanged();
}

void RouteHeaderState::closeOverlay()
{
    if (m_overlayId >= 0)
        Navigator::instance().close(m_overlayId);
}

int RouteHeaderState::openDepartureSheet()
{
    const QPointer<RouteHeaderState> self(this);
    return SearchLocationSheet::show(CtmStrings::keySelectDeparture(), m_settings->areas(),
                                     [self](const CountryWiseAreaModel &area) {
                                         if (self)
                                             self->setFrom(area.nameOrEmpty(), area.id.value_or(QString()));
                                     });
}

int RouteHeaderState::openDestinationSheet()
{
    QList<CountryWiseAreaModel> areas;
    for (const auto &area : m_settings->areas()) {
        // The comparison is exact, including case and spaces, and an area without a name stays in
        // the list.
        if (!(area.name && *area.name == m_from))
            areas << area;
    }
    const QPointer<RouteHeaderState> self(this);
    return SearchLocationSheet::show(CtmStrings::keySelectDestination(), areas,
                                     [self](const CountryWiseAreaModel &area) {
                                         if (self)
                                             self->setTo(area.nameOrEmpty(), area.id.value_or(QString()));
                                     });
}

void RouteHeaderState::swap()
{
    // Name and id move together so that each id still belongs to its name. The remembered
    // arguments are left alone, so the same arguments given again do not undo the swap.
    std::swap(m_from, m_to);
    std::swap(m_fromId, m_toId);
    emit valuesChanged();
}

void RouteHeaderState::pickToday()
{
    setDate(Platform::clock().now().date());
}

void RouteHeaderState::pickTomorrow()
{
    setDate(Platform::clock().now().addSecs(24 * 60 * 60).date());
}

int RouteHeaderState::openDatePicker()
{
    // The dates travel as "yyyy-MM-dd" texts in both directions between this object and the
    // dialog.
    const QVariantMap properties{
        {u"firstDate"_s, requestDate(pickerFirstDay())},
        {u"initialDate"_s, requestDate(pickerInitialDay())},
        {u"lastDate"_s, requestDate(pickerLastDay())},
        {u"languageCode"_s, AppGlobals::currentLanguageCode()},
        {u"okText"_s, CtmStrings::keyOk()},
        {u"cancelText"_s, CtmStrings::keyCancel()},
        {u"readerTitle"_s, CtmStrings::keyJourneyDate()},
    };
    const QPointer<RouteHeaderState> self(this);
    // A cancelled picker closes without a result and changes nothing.
    return Navigator::instance().showDialog(RouteSpec{datePickerScreen(), properties}, [self](const QVariant &result) {
        if (self && result.isValid())
            self->datePicked(result.toString());
    });
}

void RouteHeaderState::datePicked(const QString &isoDate)
{
    // A text such as "2025-02-30" matches the pattern but is no real day; it gives an invalid date
    // and is dropped.
    const QDate date = QDate::fromString(isoDate, u"yyyy-MM-dd"_s);
    if (date.isValid())
        setDate(date);
}

void RouteHeaderState::modifySearch()
{
    closeOverlay();
    // A date the overlay kept past midnight is searched as today, never as a
    // day that has passed.
    const auto date = Repository::travelDateOf(m_jrDate.trimmed());
    // With "2025-05-04" kept and today 5 May, the search goes out as "2025-05-05". A text that
    // cannot be read as a date is handed on unchanged.
    if (date && *date < pickerFirstDay())
        setDate(pickerFirstDay());
    // Calling an empty std::function throws, so a header built without a callback stops here.
    if (m_onModify)
        m_onModify(m_from, m_to, m_fromId, m_toId, m_jrDate);
}

void RouteHeaderState::setFrom(const QString &name, const QString &id)
{
    m_from = name;
    m_fromId = id;
    emit valuesChanged();
}

void RouteHeaderState::setTo(const QString &name, const QString &id)
{
    m_to = name;
    m_toId = id;
    emit valuesChanged();
}

void RouteHeaderState::setDate(const QDate &date)
{
    m_jrDate = requestDate(date);
    emit valuesChanged();
}
