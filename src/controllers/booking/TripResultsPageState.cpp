/*
 * Runs the trip results page: it owns the card list and the route header, joins them to the
 * registry's controllers and carries out what the passenger does on the page. open() creates the
 * state, pushes the page and then calls attach(), because the entry id that tells whether this
 * page is on top exists only after the push. Until attach() the controllers are null, so the
 * accessors and actions that use them test for that. A modified search updates the page first,
 * then the booking and the form, and asks for new trips after the next frame. Callbacks that may
 * outlive the page hold a QPointer to it and do nothing once it is gone.
 */
#include "TripResultsPageState.h"

#include "RouteGenerator.h"
#include "Utils/DateHelper.h"
#include "common/CtmStrings.h"
#include "common/FirstLegStore.h"
#include "common/UserPreferences.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FilterController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/RouteHeaderState.h"
#include "controllers/booking/TripResultsListModel.h"
#include "controllers/settings/SettingController.h"
#include "local_store/DBHelper.h"
#include "models/JsonRead.h"
#include "platform/ControllerRegistry.h"
#include "platform/FrameScheduler.h"

#include <QLocale>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
// Gives the request's value for a key as text, and an empty string when the request is not an
// object, lacks the key or holds null there. The object test comes first because a request of
// another kind has no keys to look up.
QString requestText(const nlohmann::ordered_json &request, const char *key)
{
    if (!request.is_object())
        return {};
    const auto it = request.find(key);
    if (it == request.end() || it->is_null())
        return {};
    return JsonRead::textForm(*it);
}

// Turns an empty id into no id, the form in which the search form takes a location without one.
std::optional<QString> idOrNone(const QString &id)
{
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

} // namespace

// The request is read for its two location ids only; names and date come as separate arguments.
// The header and the card list are children of this object and are deleted with it.
TripResultsPageState::TripResultsPageState(QString fromName, QString toName, QString journeyDateText,
                                           const Json &searchRequest, QObject *parent)
    : QObject(parent)
    , m_fromName(std::move(fromName))
    , m_toName(std::move(toName))
    , m_pickLocationId(requestText(searchRequest, "pick_location_id"))
    , m_dropLocationId(requestText(searchRequest, "drop_location_id"))
    , m_journeyDateText(std::move(journeyDateText))
    , m_cards(new TripResultsListModel(this))
{
    const QPointer<TripResultsPageState> self(this);
    m_header = new RouteHeaderState(
        m_fromName, m_toName, m_pickLocationId, m_dropLocationId, m_journeyDateText,
        [self](const QString &from, const QString &to, const QString &fromId, const QString &toId,
               const QString &date) {
            if (self)
                self->onModify(from, to, fromId, toId, date);
        },
        this);
    // The cards are built once, when attach() has handed the list its trips
    // and filters, not once for each of them (a thousand trips' cards take
    // some 10 ms to build).
    m_cards->setActive(false);
    // The list is inactive here, so this only stores the ids and marks it dirty; attach() triggers
    // the actual build.
    m_cards->setLocationIds(m_pickLocationId, m_dropLocationId);
}

TripResultsPageState::~TripResultsPageState() = default;

const QUrl &TripResultsPageState::page()
{
    static const QUrl url(u"qrc:/qml/pages/booking_process/TripResultsPage.qml"_s);
    return url;
}

const QUrl &TripResultsPageState::filterSheet()
{
    static const QUrl url(u"qrc:/qml/pages/booking_process/FilterSheet.qml"_s);
    return url;
}

const QUrl &TripResultsPageState::bookingHistoryPage()
{
    static const QUrl url(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s);
    return url;
}

// The order matters: the page is pushed with a plain pointer that owns nothing, the shared pointer
// goes to the navigator right after, and attach() follows with the new entry's id. The caller
// receives a shared pointer too.
std::shared_ptr<TripResultsPageState> TripResultsPageState::open(const QString &fromName, const QString &toName,
                                                                 const QString &journeyDateText,
                                                                 const Json &searchRequest,
                                                                 Navigator::ResultCallback onClosed)
{
    auto state = std::make_shared<TripResultsPageState>(fromName, toName, journeyDateText, searchRequest);
    auto &navigator = Navigator::instance();
    const int id = navigator.push(RouteSpec{page(), {{u"pageState"_s, QVariant::fromValue<QObject *>(state.get())}}},
                                  std::move(onClosed));
    navigator.retainForTop(state);
    state->attach(id);
    return state;
}

// Stores the entry id first, since isShown() relies on it further down. The controllers come from
// the registry, so a filter or form that already exists there is reused with its present state.
void TripResultsPageState::attach(int entryId)
{
    m_entryId = entryId;
    m_filter = ControllerRegistry::instance().findOrPut<FilterController>();
    m_settings = ControllerRegistry::instance().findOrPut<SettingController>();
    m_booking = ControllerRegistry::instance().findOrPut<BookingController>();
    m_form = ControllerRegistry::instance().findOrPut<FindTicketController>();

    connect(m_booking.get(), &BookingController::tripsLoadedChanged, this, &TripResultsPageState::resultsChanged);
    connect(m_booking.get(), &BookingController::tripListChanged, this, &TripResultsPageState::resultsChanged);
    connect(m_booking.get(), &BookingController::messageChanged, this, &TripResultsPageState::resultsChanged);
    m_cards->setBookingController(m_booking);
    m_cards->setFilterController(m_filter);
    // Both setters above only marked the list dirty, so this one call builds the cards, or leaves
    // them for later if another page already covers this one.
    m_cards->setActive(isShown());
    // Each change of the page stack re-evaluates visibility: covering the page pauses its
    // rebuilds, and returning to it catches up on missed changes.
    connect(&Navigator::instance(), &Navigator::stackChanged, this, [this] { m_cards->setActive(isShown()); });
    // The filter and booking were null until now, so anything read from them earlier is out of
    // date.
    emit filterChanged();
    emit resultsChanged();
}

QObject *TripResultsPageState::headerObject() const
{
    return m_header;
}

QObject *TripResultsPageState::cardsObject() const
{
    return m_cards;
}

QObject *TripResultsPageState::filterObject() const
{
    return m_filter.get();
}

bool TripResultsPageState::tripsLoaded() const
{
    return m_booking && m_booking->tripsLoaded();
}

bool TripResultsPageState::hasTrips() const
{
    return m_booking && !m_booking->tripList().isEmpty();
}

QString TripResultsPageState::noTripsTitle() const
{
    // An answer that listed no trip says nothing of the route on other days.
    return m_booking && m_booking->searchFailed() ? CtmStrings::keyNoTripFoundText() : CtmStrings::keyNoTripsOnThisDay();
}

QString TripResultsPageState::noTripsDescription() const
{
    // The booking's message is the last failure's (or its first "no data
    // found!"): it is for a search that failed, not one that found nothing.
    const QString message = m_booking && m_booking->searchFailed() ? m_booking->message() : QString();
    // A failed search with an empty message also gets the general description, so the text area is
    // not left blank.
    return message.isEmpty() ? CtmStrings::keyNoTripsFoundDesc() : message;
}

// True while the entry id is negative; after that, only when this page's own entry is on top. A
// second results page on the stack has another id and does not count.
bool TripResultsPageState::isShown() const
{
    if (m_entryId < 0)
        return true;
    const auto *top = Navigator::instance().topPage();
    return top && top->id == m_entryId;
}

// Builds a fresh item for each action, so it takes the row's present record and the date as last
// modified. Callers check first that the row has a trip.
BusListItem TripResultsPageState::itemFor(int row) const
{
    return BusListItem(m_cards->trip(row), m_booking, m_journeyDateText);
}

// Starts the booking of a row. A second tap is ignored until the first has reported its outcome,
// and so is a tap on a covered page or on a row that a rebuild has removed.
void TripResultsPageState::openTrip(int row)
{
    if (m_handingOff || !isShown() || !m_cards->trip(row))
        return;
    // Set before the call, so that an outcome reported immediately still leaves the flag cleared.
    m_handingOff = true;
    const QPointer<TripResultsPageState> self(this);
    itemFor(row).handleBooking([self](BusListItem::Outcome outcome) {
        if (!self)
            return;
        // Cleared before the signal, so a listener may open another trip from its handler.
        self->m_handingOff = false;
        emit self->handOffFinished(outcome);
    });
}

void TripResultsPageState::openPhotos(int row)
{
    if (m_cards->trip(row) && isShown())
        itemFor(row).openPhotos();
}

void TripResultsPageState::openPolicy(int row)
{
    if (m_cards->trip(row) && isShown())
        itemFor(row).openPolicy();
}

// Returns what the navigator gives for the sheet, or -1 when there is no filter controller yet.
// The sheet edits the shared filter directly, and the card list follows through the filter's own
// signals.
int TripResultsPageState::showFilterSheet()
{
    if (!m_filter)
        return -1;
    // The company section offers the names known when the sheet opens.
    return Navigator::instance().showBottomSheet(
        RouteSpec{filterSheet(),
                  {{u"filter"_s, QVariant::fromValue<QObject *>(m_filter.get())},
                   {u"companyOptions"_s, m_filter->companyNames()}}});
}

void TripResultsPageState::resetFilters()
{
    if (m_filter)
        m_filter->resetFilters();
}

// Empties the form before going back, so the page underneath is uncovered with its fields already
// cleared.
void TripResultsPageState::searchAnother()
{
    if (m_form)
        m_form->clearAll();
    Navigator::instance().pop();
}

void TripResultsPageState::goToDashboard()
{
    if (m_form)
        m_form->clearAfterBooking();
    Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
}

void TripResultsPageState::setSelectedTabIndex(int index)
{
    if (m_selectedTabIndex == index)
        return;
    m_selectedTabIndex = index;
    emit selectedTabIndexChanged();
}

// Tab 0 goes back one page and leaves the selected index alone; tabs 1 to 3 mark themselves
// selected and push a page on top. Other indexes do nothing.
void TripResultsPageState::onTabChanged(int index)
{
    auto &navigator = Navigator::instance();
    switch (index) {
    case 0:
        // With nothing beneath this page the tap has no effect.
        if (navigator.canPop())
            navigator.pop();
        return;
    case 1:
        setSelectedTabIndex(1);
        navigator.push(RouteSpec{bookingHistoryPage(), {}});
        return;
    case 2:
        setSelectedTabIndex(2);
        // The stored token decides the target: profile when there is one, login otherwise.
        navigator.push(DBHelper::getToken() ? RouteGenerator::generatorRoute(u"/profile"_s, {})
                                            : RouteGenerator::generatorRoute(u"/login"_s, {}));
        return;
    case 3:
        setSelectedTabIndex(3);
        navigator.push(RouteGenerator::generatorRoute(u"/support"_s, {}));
        return;
    default:
        return;
    }
}

// Applies a modified search from the header. Fields, header and card list are updated before
// searchChanged goes out, so listeners read the new route everywhere, and the journey date is set
// on the booking before the request is sent.
void TripResultsPageState::onModify(const QString &from, const QString &to, const QString &fromId,
                                    const QString &toId, const QString &dateText)
{
    m_fromName = from;
    m_toName = to;
    m_pickLocationId = fromId;
    m_dropLocationId = toId;
    m_journeyDateText = dateText;
    m_header->setArguments(from, to, fromId, toId, dateText);
    m_cards->setLocationIds(fromId, toId);
    emit searchChanged();

    updateSearchState(from, to, fromId, toId, dateText);
    const QPointer<TripResultsPageState> self(this);
    // The ids and date are captured by value, because the references passed in may be gone by the
    // time the next frame has passed.
    FrameScheduler::afterNextFrame(this, [self, fromId, toId, dateText] {
        if (self)
            self->requestChangeEndPoints(fromId, toId, dateText);
    });
}

// Carries the modified search to the booking and the form. A date that does not parse leaves their
// dates untouched, while the route is still updated on an outbound leg.
void TripResultsPageState::updateSearchState(const QString &from, const QString &to, const QString &fromId,
                                             const QString &toId, const QString &dateText)
{
    const auto when = DateHelper::parseIso(dateText.trimmed());
    const std::optional<QDate> day = when ? std::optional<QDate>(when->date()) : std::nullopt;
    if (day && m_booking)
        m_booking->setJourneyDate(DateHelper::fullDateTimeText(DateHelper::startOfDay(*day)));

    // On the return leg of a return trip the form keeps the outbound route;
    // only its return date follows, so the stored first leg is kept.
    const QPointer<TripResultsPageState> self(this);
    // The answer comes through a callback, so both the page and its form are tested again inside
    // it.
    FirstLegStore::isStored([self, from, to, fromId, toId, day](bool returnLeg) {
        if (!self || !self->m_form)
            return;
        FindTicketController &form = *self->m_form;
        if (returnLeg) {
            if (day)
                form.setReturnDate(DateHelper::startOfDay(*day));
        } else {
            form.setFromLocation(idOrNone(fromId), from);
            form.setToLocation(idOrNone(toId), to);
            if (day)
                form.setDepartDate(DateHelper::startOfDay(*day));
        }
        // Sent for either leg, even when the date could not be read, but not when the page or form
        // is gone.
        emit self->searchStateUpdated();
    });
}

// Reduces a date text to its day: one that parses as 9 March 2025, 14:30 gives "2025-03-09". Text
// that does not parse is returned as it came, surrounding spaces included.
QString TripResultsPageState::journeyDateOf(const QString &dateText)
{
    const auto when = DateHelper::parseIso(dateText.trimmed());
    if (!when)
        return dateText;
    // The C locale keeps the digits Latin whatever language the app shows, as the request needs a
    // fixed form.
    return QLocale::c().toString(when->date(), u"yyyy-MM-dd"_s);
}

// Builds the whole request from its arguments, without reading the page's fields. Empty ids are
// sent as empty strings, not left out.
TripResultsPageState::Json TripResultsPageState::changeEndPointsBody(const QString &pickLocationId,
                                                                     const QString &dropLocationId,
                                                                     const QString &dateText)
{
    Json body = Json::object();
    body["pick_location_id"] = pickLocationId.toStdString();
    body["drop_location_id"] = dropLocationId.toStdString();
    body["journeydate"] = journeyDateOf(dateText).toStdString();
    return body;
}

// Hands the new search to the booking; its signals, connected in attach(), then bring the results
// back to the page and the card list.
void TripResultsPageState::requestChangeEndPoints(const QString &pickLocationId, const QString &dropLocationId,
                                                  const QString &dateText)
{
    if (!m_booking)
        return;
    m_booking->findTicketsTripCTR(changeEndPointsBody(pickLocationId, dropLocationId, dateText));
}
