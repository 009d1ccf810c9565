/*
 * Backs the home page and its trip search: it turns the form controller's values into display
 * text, opens the place sheets and the date picker, and runs the search. The form, booking and
 * settings controllers are shared through the registry, so the user's choices live in them and not
 * in this object, which passes their changes on to the page. Choices in a sheet or dialog come
 * back later through callbacks that check their target still exists. A search clears the saved
 * first leg, checks the form, requests the trips and opens the results, in that order.
 */
#include "FindTicketPageState.h"

#include "controllers/booking/HomeBadgeController.h"
#include "controllers/booking/OffersStrip.h"
#include "controllers/booking/RecentSearches.h"
#include "controllers/booking/TripResultsPageState.h"

#include "Utils/DateHelper.h"
#include "common/FirstLegStore.h"
#include "common/AppGlobals.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/UserPreferences.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/RecentSearches.h"
#include "controllers/settings/SettingController.h"
#include "controllers/widgets/SearchLocationSheet.h"
#include "local_store/DBHelper.h"
#include "platform/Clock.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"

using namespace Qt::StringLiterals;

namespace {
// The pickers end on the first day of 2101.
const QDate lastPickableDate(2101, 1, 1);

// Reads the same clock as the form controller, so the today and tomorrow marks agree with the
// form's own idea of the day.
QDate today()
{
    return Platform::clock().now().date();
}


} // namespace

FindTicketPageState::FindTicketPageState(QObject *parent) : QObject(parent)
{
    auto &registry = ControllerRegistry::instance();
    m_settings = registry.putIfAbsent<SettingController>([] { return std::make_shared<SettingController>(); });
    m_booking = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
    m_form = registry.putIfAbsent<FindTicketController>([] { return std::make_shared<FindTicketController>(); });
    m_signedIn = DBHelper::getToken().has_value();
    // The home page's recent searches, offers strip and bell outlive any one
    // home page: a home page that replaces another keeps them.
    registry.putIfAbsent<RecentSearches>([] { return std::make_shared<RecentSearches>(); }, true);
    registry.putIfAbsent<OffersStrip>([] { return std::make_shared<OffersStrip>(); }, true);
    registry.putIfAbsent<HomeBadgeController>([] { return std::make_shared<HomeBadgeController>(); }, true);

    connect(m_booking.get(), &BookingController::isSearchingChanged, this, &FindTicketPageState::isSearchingChanged);
    connect(m_form.get(), &FindTicketController::departDateChanged, this, &FindTicketPageState::datesChanged);
    connect(m_form.get(), &FindTicketController::returnDateChanged, this, &FindTicketPageState::datesChanged);
    // A new day may leave the dates alone but still changes which of them is today or tomorrow, so
    // the page has to read them again.
    connect(m_form.get(), &FindTicketController::dayChanged, this, &FindTicketPageState::datesChanged);
    connect(&AppGlobals::instance(), &AppGlobals::currentLanguageCodeChanged, this, [this] {
        emit datesChanged();
        // A page rebuilt for another language starts without a search.
        m_booking->setIsSearching(false);
    });
    // The places chosen in one language are named in the next one's words
    // once its list of places has come.
    m_form->renameLocations(m_settings->areas());
    // Needed besides the call above, since the list may still hold the former language's names at
    // that point.
    connect(m_settings.get(), &SettingController::areasChanged, this,
            [this] { m_form->renameLocations(m_settings->areas()); });
    connect(&AppGlobals::instance(), &AppGlobals::appDisplayNameChanged, this,
            &FindTicketPageState::appDisplayNameChanged);

    // A new home page never starts behind a busy find button.
    QMetaObject::invokeMethod(
        this, [this] { m_booking->setIsSearching(false); }, Qt::QueuedConnection);
}

FindTicketPageState::~FindTicketPageState() = default;

bool FindTicketPageState::isSearching() const
{
    return m_booking->isSearching();
}

QString FindTicketPageState::appDisplayName() const
{
    return AppGlobals::appDisplayName();
}

QString FindTicketPageState::departDateText() const
{
    return DateHelper::displayDate(m_form->departDate().date(), AppGlobals::currentLanguageCode());
}

QString FindTicketPageState::returnDateText() const
{
    if (!m_form->hasReturnDate())
        return {};
    return DateHelper::displayDate(m_form->returnDate().date(), AppGlobals::currentLanguageCode());
}

bool FindTicketPageState::todaySelected() const
{
    return m_form->departDate().date() == today();
}

bool FindTicketPageState::tomorrowSelected() const
{
    return m_form->departDate().date() == today().addDays(1);
}

// The sign-in state is a copy taken at construction, so it goes stale until this is called; the
// signal comes only when the token has appeared or vanished.
void FindTicketPageState::refresh()
{
    const bool signedIn = DBHelper::getToken().has_value();
    if (signedIn == m_signedIn)
        return;
    m_signedIn = signedIn;
    emit signedInChanged();
}

int FindTicketPageState::openDepartureSheet()
{
    // A weak pointer, so this callback does not keep the form alive and a choice made after the
    // form has gone is dropped.
    std::weak_ptr<FindTicketController> form = m_form;
    return SearchLocationSheet::show(CtmStrings::keySelectDeparture(), m_settings->areas(),
                                     [form](const CountryWiseAreaModel &area) {
                                         if (auto f = form.lock())
                                             f->setFromLocation(area.id, area.nameOrEmpty());
                                     });
}

int FindTicketPageState::openDestinationSheet()
{
    QList<CountryWiseAreaModel> items;
    const QString fromName = m_form->fromName();
    for (const auto &area : m_settings->areas()) {
        // Leaves the departure out of the destinations, by name rather than by id. With no
        // departure chosen the name is empty, and only entries without a name drop out.
        if (area.nameOrEmpty() != fromName)
            items << area;
    }
    std::weak_ptr<FindTicketController> form = m_form;
    return SearchLocationSheet::show(CtmStrings::keySelectDestination(), items,
                                     [form](const CountryWiseAreaModel &area) {
                                         if (auto f = form.lock())
                                             f->setToLocation(area.id, area.nameOrEmpty());
                                     });
}

void FindTicketPageState::swapLocations()
{
    m_form->swapLocations();
}

// Dates travel to the dialog and back as request-date text, which departPicked and returnPicked
// parse. An invalid result leaves the form as it was.
int FindTicketPageState::openPicker(const QDate &first, const QDate &initial, bool forReturn)
{
    const QVariantMap properties{
        {u"firstDate"_s, DateHelper::requestDate(first)},
        {u"initialDate"_s, DateHelper::requestDate(initial)},
        {u"lastDate"_s, DateHelper::requestDate(lastPickableDate)},
        {u"languageCode"_s, AppGlobals::currentLanguageCode()},
        {u"okText"_s, CtmStrings::keyOk()},
        {u"cancelText"_s, CtmStrings::keyCancel()},
        {u"readerTitle"_s, forReturn ? CtmStrings::keyReturnDate() : CtmStrings::keyJourneyDate()},
    };
    QPointer<FindTicketPageState> self(this);
    return Navigator::instance().showDialog({QUrl(QString::fromLatin1(datePickerDialog)), properties},
                                            [self, forReturn](const QVariant &result) {
                                                if (!self || !result.isValid())
                                                    return;
                                                if (forReturn)
                                                    self->returnPicked(result.toString());
                                                else
                                                    self->departPicked(result.toString());
                                            });
}

int FindTicketPageState::openDepartPicker()
{
    return openPicker(today(), m_form->departDate().date(), false);
}

int FindTicketPageState::openReturnPicker()
{
    const QDate depart = m_form->departDate().date();
    const QDate ret = m_form->returnDate().date();
    // The picker must not start on a day before its first one, the departure. Departure 15 May
    // with return 12 May opens on 15 May; with return 18 May it opens on 18 May.
    const QDate initial = (!m_form->hasReturnDate() || ret < depart) ? depart : ret;
    return openPicker(depart, initial, true);
}

void FindTicketPageState::departPicked(const QString &isoDate)
{
    const auto date = DateHelper::parseRequestDate(isoDate);
    // Picking the day already set must change nothing: setDepartDate would replace the time of day
    // with the start of the day and drop the saved first leg. Text that does not parse is ignored
    // as well.
    if (!date || *date == m_form->departDate().date())
        return;
    m_form->setDepartDate(DateHelper::startOfDay(*date));
}

void FindTicketPageState::returnPicked(const QString &isoDate)
{
    const auto date = DateHelper::parseRequestDate(isoDate);
    if (!date || (m_form->hasReturnDate() && *date == m_form->returnDate().date()))
        return;
    m_form->setReturnDate(DateHelper::startOfDay(*date));
}

// There is no test for the same day here, unlike in departPicked: a departure today at 14:30 goes
// back to the start of the day, and the saved first leg is dropped.
void FindTicketPageState::pickToday()
{
    m_form->setDepartDate(DateHelper::startOfDay(today()));
}

void FindTicketPageState::pickTomorrow()
{
    m_form->setDepartDate(DateHelper::startOfDay(today().addDays(1)));
}

void FindTicketPageState::clearReturn()
{
    m_form->clearReturnDate();
}

void FindTicketPageState::saveRecentSearch()
{
    RecentSearches::saveRecentSearch(*m_settings, *m_form);
}

// Runs in stages, each begun from the callback of the one before. The busy flag on the shared
// booking controller goes up here and comes down in finish, so a new way out has to call finish
// too, or the find button stays busy and m_searchInFlight blocks the next search.
void FindTicketPageState::executeFindTicketsSearch(bool saveToRecent)
{
    if (m_searchInFlight)
        return;
    m_searchInFlight = true;
    m_booking->setIsSearching(true);

    QPointer<FindTicketPageState> self(this);
    // Strong pointers, so the search can go on with the form and booking controllers even when
    // this page is destroyed; the page itself is held weakly.
    const auto booking = m_booking;
    const auto form = m_form;
    // Every road ends here, also when the page has gone meanwhile.
    auto finish = [self, booking] {
        booking->setIsSearching(false);
        if (!self)
            return;
        self->m_searchInFlight = false;
        emit self->searchFinished();
    };

    // No saved first leg of a return trip outlives a home search.
    FirstLegStore::clear([self, booking, form, finish, saveToRecent](const QString &) {
        try {
            // The page may have been open since a day that has passed.
            form->catchUpWithToday();
            switch (form->searchProblem()) {
            case FindTicketController::SearchProblem::MissingLocation:
                CtmAlertDialog::fieldAlertDialog(CtmStrings::fieldAlert(), CtmStrings::plzSelectLocation());
                return finish();
            case FindTicketController::SearchProblem::DatesOutOfOrder:
                CtmAlertDialog::fieldAlertDialog(CtmStrings::validationAlert(), CtmStrings::dateNotAllow());
                return finish();
            case FindTicketController::SearchProblem::None:
                break;
            }
            // Read after the catch-up above, so the journey date and the request body name the
            // same day and not one gone by.
            const QString dateText = DateHelper::fullDateTimeText(form->departDate());
            booking->setJourneyDate(dateText);
            const auto &offer = booking->selectedOffer();
            const auto body = form->requestBody(offer ? &*offer : nullptr);
            if (saveToRecent && self)
                self->saveRecentSearch();
            // Copied now, because the form can be edited while the request is under way and the
            // results page must get the names that were searched.
            const QString fromName = form->fromName();
            const QString toName = form->toName();
            booking->findTicketsTripCTR(body, [self, finish, fromName, toName, dateText, body](bool applied) {
                // A newer search took over (it opens its own results), or
                // the page has gone: nothing to show.
                if (!applied || !self)
                    return finish();
                // finish is handed on rather than called, so the search counts as running until
                // open reports back; a second search from this page is refused until then.
                TripResultsPageState::open(fromName, toName, dateText, body, [finish](const QVariant &) { finish(); });
                emit self->resultsOpened(Navigator::instance().topEntryId());
            });
        } catch (const std::exception &e) {
            // Covers what is thrown while this callback itself runs; a trip reply that arrives
            // later is handled outside this try.
            debugPrint(u"Trip search stopped: "_s + QString::fromUtf8(e.what()));
            finish();
        }
    });
}

// Tab 0 clears the form in place, tabs 1 to 3 push a page over this one, and any other index only
// registers the push token.
void FindTicketPageState::onTabChanged(int index)
{
    auto &nav = Navigator::instance();
    std::weak_ptr<FindTicketController> form = m_form;
    auto registerToken = [form] {
        if (auto f = form.lock())
            f->registerToken();
    };
    switch (index) {
    case 0:
        m_form->clearAll();
        m_booking->setIsSearching(false);
        return;
    case 1:
        // Registration waits until the history page reports its result, whereas tabs 2 and 3
        // register at once.
        nav.push(RouteSpec::page("booking_process/BookingHistoryPage.qml"), [registerToken](const QVariant &) { registerToken(); });
        return;
    case 2:
        // Asks the store and not m_signedIn, which may be stale.
        if (DBHelper::getToken())
            nav.push(RouteSpec::page("profile_settings/ProfilePage.qml"));
        else
            nav.push(RouteSpec::page("authentication/LoginPage.qml", {{u"backFlag"_s, true}}));
        // Also runs when the login page has just been pushed; with nobody signed in, registerToken
        // ends at once without a permission prompt.
        registerToken();
        return;
    case 3:
        nav.push(RouteSpec::page("company_info/SupportScreen.qml"));
        registerToken();
        return;
    default:
        registerToken();
        return;
    }
}
