/*
 * Holds the state of a booking, from the trip search through seats, stands, passengers and offers
 * to the finished tickets, and publishes it through change signals. Each request takes the next
 * number of its own counter, and its reply is applied only while that number is still the latest.
 * The apply functions check the transport, then the envelope, then the records, and store the
 * outcome through setters that signal a change. reset() advances the counters before it clears the
 * state, so replies still on their way cannot bring back the old passenger's data.
 */
#include "BookingController.h"

#include "SeatHoldTimer.h"
#include "SeatLayouts.h"
#include "SeatRowsModel.h"
#include "TripListModel.h"

#include "common/ApiResponseException.h"
#include "common/AppGlobals.h"
#include "common/CtmAlertDialog.h"
#include "common/RestApiStatus.h"
#include "models/JsonRead.h"
#include "models/PayLaterModel.h"
#include "platform/DebugLog.h"
#include "platform/FrameScheduler.h"
#include "platform/Navigator.h"
#include "repository/FormatException.h"
#include "repository/Repository.h"
#include "services/PassengerTicketsApi.h"
#include "common/CtmStrings.h"

#include <QLocale>
#include <QPointer>
#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
// The controller's own fixed texts, in the language the passenger reads.
QString bookingText(const char *english, const QString &arabic)
{
    return CtmStrings::_getStr(std::nullopt, QString::fromLatin1(english), arabic);
}

QString bookingErrorTitle()
{
    return CtmStrings::_getStr(std::nullopt, u"Error"_s, u"خطأ"_s);
}

QString bookingAlertTitle()
{
    return CtmStrings::_getStr(std::nullopt, u"Alert"_s, u"تنبيه"_s);
}

QString bookingServerText()
{
    return CtmStrings::_getStr(std::nullopt, u"Server"_s, u"الخادم"_s);
}

QString invalidDataText()
{
    return bookingText(BookingController::invalidDataMessage, u"وصلت من الخادم بيانات بصيغة غير صحيحة"_s);
}

QString noTripsText()
{
    return bookingText(BookingController::noTripsMessage, u"لا توجد رحلات متاحة في التاريخ المحدد"_s);
}

QString initialText()
{
    return bookingText(BookingController::initialMessage, u"لم يتم العثور على بيانات!"_s);
}


using Json = nlohmann::ordered_json;

// The reply readers look fields up here and then test the type of the value they get, rather than
// whether the key is present.
const Json &member(const Json &object, const char *key)
{
    return JsonRead::firstNonNull(object, {key});
}

bool isNumber200(const Json &value)
{
    // The type is tested before get(), which would throw on a text. 200 and 200.0 both pass, the
    // text "200" does not.
    return value.is_number() && value.get<double>() == 200.0;
}

// The reply's own "message" when it is a text, else `fallback`.
QString replyMessage(const Json &reply, const QString &fallback)
{
    const Json &message = member(reply, "message");
    return message.is_string() ? QString::fromStdString(message.get<std::string>()) : fallback;
}

template <typename Record>
QVariantList variantList(const std::vector<Record> &records)
{
    // Goes through each record's toJson(), so the screens see the same keys as the record's JSON
    // form.
    QVariantList list;
    list.reserve(qsizetype(records.size()));
    for (const auto &record : records)
        list.append(SeatRowsModel::toVariant(record.toJson()));
    return list;
}

QString textOrEmpty(const std::optional<QString> &id)
{
    return id.value_or(QString());
}

// The text the passenger sees for a request that got no usable reply.
QString failureText(const HttpResult &result)
{
    if (const auto format = result.errorAs<FormatException>()) {
        QString reason = format->description();
        // The prefix is 17 characters long with its blank, so "FormatException: bad body" is shown
        // as "bad body". A description without the prefix is shown whole.
        return reason.startsWith(u"FormatException: "_s) ? reason.mid(17) : reason;
    }
    return RestApiStatus::friendlyError(result.error());
}

// The passenger entry's result: a list of member maps. Anything else, or a
// member that cannot be read, gives none, so the passengers stay as they were.
std::optional<std::vector<Member>> membersFrom(const QVariant &result)
{
    // A text is ruled out by its type before the conversion test, so it cannot be taken for a list
    // of members.
    if (result.typeId() == QMetaType::QString || !result.canConvert<QVariantList>())
        return std::nullopt;
    std::vector<Member> members;
    const QVariantList entries = result.toList();
    for (const QVariant &entry : entries) {
        if (!entry.canConvert<QVariantMap>())
            return std::nullopt;
        // Rebuilt as JSON so that Member::fromJson() does the checking: a null stays null and a
        // text stays a text.
        Json object = Json::object();
        const QVariantMap map = entry.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it.value().isNull())
                object[it.key().toStdString()] = nullptr;
            else if (it.value().typeId() == QMetaType::QString)
                object[it.key().toStdString()] = it.value().toString().toStdString();
            else
                object[it.key().toStdString()] = Json::array(); // not a text: refused below
        }
        try {
            members.push_back(Member::fromJson(object));
        } catch (const std::exception &e) {
            debugPrint(u"Passenger entry: unreadable member: "_s + QString::fromStdString(JsonRead::reason(e)));
            return std::nullopt;
        }
    }
    return members;
}

} // namespace

BookingController::BookingController(QObject *parent)
    : Controller(parent)
    , m_trips(new TripListModel(this))
    , m_seatRows(new SeatRowsModel(this))
    , m_message(initialText())
    , m_journeyDate(QString::fromLatin1(emptyDateText))
{
    // Creates m_hold, which startSessionTimer() later uses without testing it for null.
    installSeatHold();
}

BookingController::~BookingController() = default;

// The home page shows the offers: they are asked for as soon as the
// controller is made (at the start, with the settings' requests), so the
// service answers while the screens load.
void BookingController::onInit()
{
    getOfferListAPI();
}

void BookingController::onClose()
{
    // A closed controller must not go on counting down a hold.
    if (m_hold)
        m_hold->stop();
}

// --- Trip search ---------------------------------------------------------------

void BookingController::findTicketsTripCTR(const Json &request, SearchDone done)
{
    // Numbers the search so that only the latest one is applied. With searches 1 and 2 under way,
    // reply 1 finds m_searchSeq at 2 and is dropped, and the trips count as not loaded until reply
    // 2 comes.
    const quint64 search = ++m_searchSeq;
    setTripsLoaded(false);
    setMessage(initialText());
    Repository::bookingFindTicketsTripRep(request, this, [this, search, done](HttpResult result) {
        const bool applied = search == m_searchSeq;
        if (applied) {
            // Applied before the loaded flag is raised, so whoever reacts to tripsLoadedChanged()
            // finds the final trips and message.
            applyTripSearch(result);
            setTripsLoaded(true);
        } else {
            debugPrint(u"[API] Trip search reply dropped: a newer search is running"_s);
        }
        // Sent for a dropped reply too, with false, so that a caller waiting on its own search is
        // not left without an end.
        emit tripSearchFinished(applied);
        if (done)
            done(applied);
    });
}

void BookingController::findTickets(const QVariantMap &request)
{
    Json body = Json::object();
    for (auto it = request.begin(); it != request.end(); ++it) {
        // Nulls are left out of the request altogether; other values are sent as text, so a number
        // 2 goes out as "2".
        if (it.value().isNull())
            continue;
        body[it.key().toStdString()] = it.value().toString().toStdString();
    }
    findTicketsTripCTR(body);
}

void BookingController::applyTripSearch(const HttpResult &result)
{
    // Whatever goes wrong, the failure replaces the previous search's trips
    // on screen instead of hiding behind them.
    m_searchFailed = true;
    // No reply at all. The trips of the previous search go as well, so the message is not hidden
    // by a list that no longer answers the request.
    if (!result) {
        debugPrint(u"[API] Trip search failed: "_s + result.errorDescription());
        setTripList({});
        setMessage(bookingText(fetchFailedMessage, u"تعذر جلب الرحلات. يرجى المحاولة مرة أخرى."_s));
        return;
    }

    Json reply;
    try {
        reply = RestApiStatus::decodeBody(*result, u"triplist"_s);
    } catch (const ApiResponseException &e) {
        debugPrint(u"[API] Trip search reply unreadable: "_s + e.message());
        setTripList({});
        setMessage(e.message());
        return;
    }
    if (!reply.is_object()) {
        setTripList({});
        setMessage(invalidDataText());
        return;
    }

    // The service turned the search down. Its own message is shown when it sent one as text,
    // otherwise the no-trips text.
    if (JsonRead::textForm(member(reply, "status")) != u"success") {
        setTripList({});
        setMessage(replyMessage(reply, noTripsText()));
        return;
    }
    const Json &data = member(reply, "data");
    // A success without the number 200 or without data is treated as no trips. m_searchFailed
    // stays true here, as on the other early returns.
    if (!isNumber200(member(reply, "response")) || data.is_null()) {
        setTripList({});
        setMessage(noTripsText());
        return;
    }
    if (!data.is_array()) {
        setTripList({});
        setMessage(invalidDataText());
        return;
    }

    // One bad record does not cost the passenger the others: of 5 entries with one that is not an
    // object and one that fromJson() rejects, 3 are listed and the log counts 2 skipped.
    QList<TripPtr> trips;
    int skipped = 0;
    for (const Json &element : data) {
        if (!element.is_object()) {
            ++skipped;
            continue;
        }
        try {
            trips.append(std::make_shared<FindTicketListModel>(FindTicketListModel::fromJson(element)));
        } catch (const std::exception &) {
            ++skipped; // the record has logged why
        }
    }
    if (skipped > 0)
        debugPrint(u"[API] Trip search: %1 unreadable trip(s) skipped"_s.arg(skipped));
    // Reached only with a readable "data" list. An empty list counts as a good search too, and the
    // message is then still the one set when the search began.
    m_searchFailed = false;
    setTripList(std::move(trips));
}

const QList<BookingController::TripPtr> &BookingController::tripList() const
{
    return m_trips->trips();
}

BookingController::TripPtr BookingController::trip(int index) const
{
    const auto &trips = m_trips->trips();
    // Null for an index outside the list, such as -1 or the count itself, so callers have to test
    // the pointer.
    return index >= 0 && index < trips.size() ? trips.at(index) : nullptr;
}

QObject *BookingController::tripsModel() const
{
    return m_trips;
}

int BookingController::tripCount() const
{
    return m_trips->count();
}

void BookingController::setTripList(QList<TripPtr> trips)
{
    // Only empty over empty is silent. Otherwise the lists are not compared, and the signal goes
    // out even when the same trips come back.
    if (trips.isEmpty() && m_trips->trips().isEmpty())
        return;
    m_trips->setTrips(std::move(trips));
    emit tripListChanged();
}

void BookingController::setTripsLoaded(bool loaded)
{
    // An unchanged value sends no signal, so bindings on the property are not evaluated again for
    // nothing. The simple setters that follow keep the same rule.
    if (m_tripsLoaded == loaded)
        return;
    m_tripsLoaded = loaded;
    emit tripsLoadedChanged();
}

void BookingController::setMessage(const QString &message)
{
    if (m_message == message)
        return;
    m_message = message;
    emit messageChanged();
}

void BookingController::setIsSearching(bool searching)
{
    if (m_isSearching == searching)
        return;
    m_isSearching = searching;
    emit isSearchingChanged();
}

void BookingController::setJourneyDate(const QString &date)
{
    if (m_journeyDate == date)
        return;
    m_journeyDate = date;
    emit journeyDateChanged();
}

void BookingController::setSelectedSubtripId(const QString &id)
{
    if (m_selectedSubtripId == id)
        return;
    m_selectedSubtripId = id;
    emit selectedSubtripIdChanged();
}

void BookingController::setSelectedTripId(const QString &id)
{
    if (m_selectedTripId == id)
        return;
    m_selectedTripId = id;
    emit selectedTripIdChanged();
}

// Throws FormatException when the text is no travel date; the message quotes the text untrimmed.
// The day and month always take two digits, so 5 March 2025 reads 05/03/2025 in an English locale.
QString BookingController::formatDate(const QString &text)
{
    const auto date = Repository::travelDateOf(text.trimmed());
    if (!date)
        throw FormatException(u"Invalid date format: '"_s + text + u"'"_s);
    return QLocale().toString(*date, u"dd/MM/yyyy"_s);
}

QString BookingController::formatDateText(const QString &text) const
{
    // The variant for callers that cannot catch: an unreadable date gives an empty text instead of
    // an exception.
    try {
        return formatDate(text);
    } catch (const FormatException &) {
        return {};
    }
}

// --- Seat plan and seat choice ------------------------------------------------------

void BookingController::dynamicSeatPan(const QString &subtripId, const QString &journeyDate)
{
    // Kept so that reloadSeatPlan() can repeat the same request without the screen passing the
    // trip again.
    m_seatPlanSubtripId = subtripId;
    m_seatPlanDate = journeyDate;
    const quint64 load = ++m_seatPlanSeq;
    // Emptied before the request is sent, so the seats of the trip shown before cannot be taken
    // for this one's while it loads.
    m_seatRows->setRows({});
    setSeatPlanLoading(true);
    Repository::seatPlanDynamicRepo(subtripId, journeyDate, this, [this, load](HttpResult result) {
        // The loading flag is left alone here: it belongs to the newer load, which lowers it when
        // its own reply is applied. After a reset(), the flag has already been lowered there.
        if (load != m_seatPlanSeq) {
            debugPrint(u"[API] Seat plan reply dropped: a newer load is running"_s);
            return;
        }
        applySeatPlan(result);
    });
}

void BookingController::reloadSeatPlan()
{
    // Does nothing until a seat plan has been asked for with a trip id.
    if (!m_seatPlanSubtripId.isEmpty())
        dynamicSeatPan(m_seatPlanSubtripId, m_seatPlanDate);
}

void BookingController::applySeatPlan(const HttpResult &result)
{
    // Lowered first, so the screen is no longer loading whichever way the reply turns out,
    // including behind an error dialog.
    setSeatPlanLoading(false);
    const QString title = CtmAlertDialog::serverErrorTitle();
    if (!result) {
        debugPrint(u"[API] Seat plan failed: "_s + result.errorDescription());
        CtmAlertDialog::apiServerErrorAlertDialog(title, failureText(result));
        emit seatPlanFinished(false);
        return;
    }
    // The body sorts itself into three outcomes. A new plan fills the rows; no plan ends quietly
    // with the rows still empty; a server error shows its message in the passenger's language.
    SeatLayouts::Reply reply = SeatLayouts::readReply(result->body);
    switch (reply.outcome) {
    case SeatLayouts::Reply::Outcome::NewPlan:
        m_seatRows->setRows(std::move(reply.rows));
        emit seatPlanFinished(true);
        return;
    case SeatLayouts::Reply::Outcome::NoPlan:
        emit seatPlanFinished(false);
        return;
    case SeatLayouts::Reply::Outcome::ServerError:
        if (!reply.message.isEmpty())
            debugPrint(u"[API] Seat plan unusable: "_s + reply.message);
        CtmAlertDialog::apiServerErrorAlertDialog(
            title, CtmStrings::_getStr(std::nullopt, reply.message, reply.messageArabic));
        emit seatPlanFinished(false);
        return;
    }
}

QObject *BookingController::seatRowsModel() const
{
    return m_seatRows;
}

void BookingController::setSeatPlanLoading(bool loading)
{
    if (m_seatPlanLoading == loading)
        return;
    m_seatPlanLoading = loading;
    emit seatPlanLoadingChanged();
}

void BookingController::setSelectedSeats(const QStringList &seats)
{
    // The order of the seats counts: the same seats chosen in another order are a change, and they
    // also change the text of getSelectedSeatsString().
    if (m_selectedSeats == seats)
        return;
    m_selectedSeats = seats;
    emit selectedSeatsChanged();
}

void BookingController::setTotalPrice(double total)
{
    if (m_totalPrice == total)
        return;
    m_totalPrice = total;
    emit totalPriceChanged();
}

void BookingController::clearSelectedSeats()
{
    setSelectedSeats({});
    setTotalPrice(0.0);
    // The setters have signalled their own properties already; this general update waits for the
    // next frame.
    scheduleUpdate();
}

QString BookingController::getSelectedSeatsString() const
{
    // Seats "A1" and "A2" give "A1,A2"; with no seats the text is empty. startSessionTimer()
    // passes this text to the hold.
    return m_selectedSeats.join(u',');
}

void BookingController::scheduleUpdate()
{
    FrameScheduler::afterNextFrame(this, [this] {
        // The controller may have been closed between the request and the frame, and is then left
        // alone.
        if (!isClosed())
            update();
    });
}

// --- Seat hold --------------------------------------------------------------------

void BookingController::installSeatHold()
{
    // Read before the timer is swapped. If the old hold stood at 120 seconds and the new one reads
    // differently, remainingSecondsChanged() has to be sent by hand below, because replacing the
    // object sends nothing by itself.
    const int before = remainingSeconds();
    if (m_hold) {
        // Stopped and disconnected first, because deleteLater() keeps the object until the event
        // loop gets to it, and an old expiry must not be reported as the new hold's. Deferred
        // deletion also allows a call from within one of the timer's own signals.
        m_hold->stop();
        m_hold->disconnect(this);
        m_hold->deleteLater();
    }
    m_hold = new SeatHoldTimer(this);
    connect(m_hold, &SeatHoldTimer::remainingSecondsChanged, this, &BookingController::remainingSecondsChanged);
    connect(m_hold, &SeatHoldTimer::expired, this, &BookingController::holdExpired);
    emit seatHoldChanged();
    if (before != m_hold->remainingSeconds())
        emit remainingSecondsChanged();
}

void BookingController::startSessionTimer()
{
    m_hold->start(getSelectedSeatsString());
}

QObject *BookingController::seatHoldObject() const
{
    return m_hold;
}

int BookingController::remainingSeconds() const
{
    // Without a timer, as during the constructor's first installSeatHold(), the full hold length
    // is reported.
    return m_hold ? m_hold->remainingSeconds() : SeatHoldTimer::holdSeconds;
}

QString BookingController::remainingTime() const
{
    return SeatHoldTimer::formatTime(remainingSeconds());
}

// --- Stands and points ---------------------------------------------------------------

void BookingController::standLocationCTR()
{
    requestStandList(StandList::Stands);
}

void BookingController::standBoardingCTR()
{
    requestStandList(StandList::Boardings);
}

void BookingController::standDroppingCTR()
{
    requestStandList(StandList::Droppings);
}

void BookingController::requestStandList(StandList list)
{
    // Each kind of list has its own counter, so stands, boarding and dropping points can load side
    // by side, and only a newer request of the same kind makes a reply stale.
    const quint64 call = ++m_standSeq[int(list)];
    // Noted when the request leaves, because the passenger may switch language before the reply
    // arrives and the names would still be in this one.
    const QString language = AppGlobals::currentLanguageCode();
    auto done = [this, list, call, language](HttpResult result) {
        if (call != m_standSeq[int(list)]) {
            debugPrint(u"[API] Stand reply dropped: a newer request of its kind is running"_s);
            return;
        }
        // Any HTTP reply counts as answered, a refusal included. A lost connection does not, so it
        // neither marks the language of the names nor sets off a request for them.
        const bool answered = result.ok();
        applyStandList(list, result);
        // Names asked for in a language since left are asked for again.
        if (list == StandList::Stands && answered)
            m_standLocationsLanguage = language;
        // Points that name stands the list lacks: the names are asked for
        // (once a reply of points; the list's own reply asks nothing more).
        if (list != StandList::Stands && answered && standLocationsOutdated())
            requestStandList(StandList::Stands);
        emit standRequestFinished();
    };
    // The callback is moved into the one request that is sent. Both kinds of points are asked for
    // by m_standSubtripId, so that id has to be set before they are requested; the stands need no
    // id.
    switch (list) {
    case StandList::Stands:
        Repository::standLocRepo(this, std::move(done));
        return;
    case StandList::Boardings:
        Repository::standBoardingRepo(m_standSubtripId, this, std::move(done));
        return;
    case StandList::Droppings:
        Repository::standDroppingRepo(m_standSubtripId, this, std::move(done));
        return;
    }
}

void BookingController::applyStandList(StandList list, const HttpResult &result)
{
    // Indexed by the enum's value, so the order has to stay stands, boarding points, dropping
    // points.
    static const QString names[] = {u"stands"_s, u"boarding points"_s, u"dropping points"_s};
    const QString &name = names[int(list)];
    // Without a reply the list already on screen is kept.
    if (!result) {
        debugPrint(u"[API] Loading %1 failed: "_s.arg(name) + result.errorDescription());
        return;
    }

    // Only now, with a reply in hand, does the old content go.
    switch (list) {
    case StandList::Stands:
        setStandLocations({});
        break;
    case StandList::Boardings:
        setBoardingPoints({});
        break;
    case StandList::Droppings:
        setDroppingPoints({});
        break;
    }

    const int status = result->statusCode;
    // Checked before the body is decoded, since an ended session leads to the sign-in page
    // whatever the body holds. The list has been emptied by then.
    if (status == 401) {
        debugPrint(u"[API] Loading %1: the session has ended (401)"_s.arg(name));
        openSignIn();
        return;
    }

    Json reply;
    try {
        reply = RestApiStatus::decodeBody(*result, name);
    } catch (const ApiResponseException &e) {
        debugPrint(u"[API] Loading %1: "_s.arg(name) + e.message());
        return;
    }
    // The HTTP status and the envelope both have to agree. is_object() comes before the envelope
    // check, so that check is never given a list or a bare value.
    const bool accepted = (status == 200 || status == 201 || status == 202) && reply.is_object()
                          && RestApiStatus::isSuccessEnvelope(reply);
    if (!accepted) {
        debugPrint(u"[API] Loading %1: no list (HTTP %2)"_s.arg(name).arg(status));
        return;
    }
    const Json &data = member(reply, "data");
    if (!data.is_array()) {
        debugPrint(u"[API] Loading %1: \"data\" is not a list"_s.arg(name));
        return;
    }

    // Unreadable entries are logged and left out, and the readable ones are still shown. Boarding
    // and dropping points share one record type, so a single loop reads both.
    int skipped = 0;
    if (list == StandList::Stands) {
        std::vector<StandLocationModel> stands;
        for (const Json &element : data) {
            try {
                stands.push_back(StandLocationModel::fromJson(element));
            } catch (const std::exception &e) {
                ++skipped;
                debugPrint(u"[API] Unreadable stand skipped: "_s + QString::fromStdString(JsonRead::reason(e)));
            }
        }
        setStandLocations(std::move(stands));
    } else {
        std::vector<StandDroppingBoardModel> points;
        for (const Json &element : data) {
            try {
                points.push_back(StandDroppingBoardModel::fromJson(element));
            } catch (const std::exception &e) {
                ++skipped;
                debugPrint(u"[API] Unreadable point skipped: "_s + QString::fromStdString(JsonRead::reason(e)));
            }
        }
        if (list == StandList::Boardings)
            setBoardingPoints(std::move(points));
        else
            setDroppingPoints(std::move(points));
    }
    if (skipped > 0)
        debugPrint(u"[API] Loading %1: %2 unreadable entries skipped"_s.arg(name).arg(skipped));
}

void BookingController::openSignIn()
{
    // Clears the whole page stack, whereas applyPayLater() and bookingHistoryCTR() put the sign-in
    // page on top of the current one.
    Navigator::instance().replaceAllNamed(u"/login"_s);
}

void BookingController::setStandLocations(std::vector<StandLocationModel> stands)
{
    // A list extended by the trip's own points keeps the language of the
    // names it had; one set with none yet takes the language in force.
    if (m_standLocationsLanguage.isEmpty())
        m_standLocationsLanguage = AppGlobals::currentLanguageCode();
    if (stands == m_standLocations)
        return;
    m_standLocations = std::move(stands);
    emit standLocationsChanged();
}

bool BookingController::standLocationsOutdated() const
{
    if (m_standLocations.empty() || m_standLocationsLanguage != AppGlobals::currentLanguageCode())
        return true;
    // A list built so far from a trip's own points may lack the stands of
    // the points the service sent since: those would be shown as unknown.
    const auto listed = [this](const StandDroppingBoardModel &point) {
        return !point.standId || std::any_of(m_standLocations.cbegin(), m_standLocations.cend(),
                                              [&](const StandLocationModel &s) { return s.id == point.standId; });
    };
    // Both kinds of points are checked. With stands 1 and 2 listed, a boarding point at stand 3
    // makes the list outdated; a point without a stand id is passed over, and with no points at
    // all nothing is missing.
    return !std::all_of(m_boardingPoints.cbegin(), m_boardingPoints.cend(), listed)
           || !std::all_of(m_droppingPoints.cbegin(), m_droppingPoints.cend(), listed);
}

void BookingController::setBoardingPoints(std::vector<StandDroppingBoardModel> points)
{
    if (points == m_boardingPoints)
        return;
    m_boardingPoints = std::move(points);
    emit boardingPointsChanged();
}

void BookingController::setDroppingPoints(std::vector<StandDroppingBoardModel> points)
{
    if (points == m_droppingPoints)
        return;
    m_droppingPoints = std::move(points);
    emit droppingPointsChanged();
}

QVariantList BookingController::standLocationsList() const
{
    return variantList(m_standLocations);
}

QVariantList BookingController::boardingPointsList() const
{
    return variantList(m_boardingPoints);
}

QVariantList BookingController::droppingPointsList() const
{
    return variantList(m_droppingPoints);
}

QString BookingController::standName(const QString &standId) const
{
    // The first stand with the id decides. An unknown id and a stand without a name both give an
    // empty text.
    for (const auto &stand : m_standLocations) {
        if (textOrEmpty(stand.id) == standId)
            return stand.name.value_or(QString());
    }
    return {};
}

void BookingController::setStandSubtripId(const QString &id)
{
    if (m_standSubtripId == id)
        return;
    m_standSubtripId = id;
    emit standSubtripIdChanged();
}

// --- Passengers ------------------------------------------------------------------------

void BookingController::setPassengers(std::vector<Member> passengers)
{
    if (passengers == m_passengers)
        return;
    m_passengers = std::move(passengers);
    emit passengersChanged();
}

QVariantList BookingController::passengersList() const
{
    return variantList(m_passengers);
}

void BookingController::setTicketCount(int count)
{
    if (m_ticketCount == count)
        return;
    m_ticketCount = count;
    emit ticketCountChanged();
}

const QUrl &BookingController::addMemberScreen()
{
    static const QUrl screen(u"qrc:/qml/pages/booking_process/AddMemberScreen.qml"_s);
    return screen;
}

void BookingController::addMembers(std::function<void()> done)
{
    // The result may come after the controller is gone. The passengers are then not touched, but
    // `done` still runs.
    QPointer<BookingController> self(this);
    const RouteSpec screen{addMemberScreen(), {{u"ticketCount"_s, m_ticketCount}}};
    Navigator::instance().push(screen, [self, done](const QVariant &result) {
        // A null result means the entry was left without completing it, so the passengers chosen
        // before stay. A result that membersFrom() cannot read leaves them as well.
        if (self && !result.isNull()) {
            if (auto members = membersFrom(result))
                self->setPassengers(std::move(*members));
        }
        if (done)
            done();
    });
}

// --- Offers ------------------------------------------------------------------------------

void BookingController::getOfferListAPI()
{
    const quint64 call = ++m_offersSeq;
    setOffersLoading(true);
    Repository::getOfferListAPI(this, [this, call](HttpResult result) {
        // A newer load is under way and will lower the loading flag itself, so this reply leaves
        // it raised.
        if (call != m_offersSeq)
            return;
        applyOffers(result);
        setOffersLoading(false);
    });
}

void BookingController::applyOffers(const HttpResult &result)
{
    // A background load: whatever happens, the passenger stays where they are.
    if (!result) {
        debugPrint(u"[API] Offers failed: "_s + result.errorDescription());
        // Offline, the dialog itself gives the no-internet texts instead.
        CtmAlertDialog::apiServerErrorAlertDialog(bookingErrorTitle(), bookingServerText());
        emit offersFinished(false);
        return;
    }
    // From here down to the assignments at the end, each early return leaves the offers shown
    // before as they were and reports offersFinished(false) once.
    Json reply;
    try {
        reply = RestApiStatus::decodeBody(*result, u"offers"_s);
    } catch (const ApiResponseException &e) {
        CtmAlertDialog::apiServerErrorAlertDialog(bookingErrorTitle(), e.message());
        emit offersFinished(false);
        return;
    }
    if (!reply.is_object()) {
        CtmAlertDialog::apiServerErrorAlertDialog(bookingErrorTitle(), invalidDataText());
        emit offersFinished(false);
        return;
    }

    if (JsonRead::textForm(member(reply, "success")) != u"true") {
        const QString message = replyMessage(reply, QString());
        setMessage(message);
        CtmAlertDialog::apiServerErrorAlertDialog(bookingAlertTitle(), message);
        emit offersFinished(false);
        return;
    }
    const Json &data = member(reply, "data");
    // A success without data ends without a dialog; nothing went wrong that the passenger needs to
    // be told.
    if (data.is_null()) {
        emit offersFinished(false);
        return;
    }
    const Json &items = member(data, "offers");
    if (!items.is_array()) {
        debugPrint(u"[API] Offers: \"data\".\"offers\" is not a list"_s);
        CtmAlertDialog::apiServerErrorAlertDialog(bookingErrorTitle(), invalidDataText());
        emit offersFinished(false);
        return;
    }

    std::vector<Offer> offers;
    for (const Json &item : items) {
        try {
            // An entry that is not an object ends up in the same catch as an offer that fromJson()
            // cannot read: logged and skipped.
            JsonRead::requireObject(item, "an offer");
            offers.push_back(Offer::fromJson(item));
        } catch (const std::exception &e) {
            debugPrint(u"[API] Unreadable offer skipped: "_s + QString::fromStdString(JsonRead::reason(e)));
        }
    }
    // Offers listed, none readable: a failure of the load, not an empty
    // list; what was shown before stays.
    if (offers.empty() && !items.empty()) {
        CtmAlertDialog::apiServerErrorAlertDialog(bookingErrorTitle(), bookingServerText());
        emit offersFinished(false);
        return;
    }

    // The company chips: each id once, first named sighting wins, in order seen.
    std::vector<Company> companies;
    for (const Offer &offer : offers) {
        for (const Company &company : offer.companies) {
            // Suppose one offer lists id 1 named "null" and id 2 named "X", and the next lists id
            // 1 named "Y" and id 2 named "Z". The first id 1 is passed over for want of a name, so
            // the chips become 2 "X", then 1 "Y"; "Z" comes too late. The test for "null" ignores
            // case.
            if (!company.id || company.id->isEmpty())
                continue;
            if (!company.name || company.name->trimmed().isEmpty() || company.name->toLower() == u"null")
                continue;
            const bool seen = std::any_of(companies.begin(), companies.end(),
                                          [&](const Company &taken) { return taken.id == company.id; });
            if (!seen)
                companies.push_back(company);
        }
    }

    // The full list gets a copy and the filtered list takes the original below, so `offers` must
    // not be used after that move.
    setOfferList(offers);
    setOfferCompanies(std::move(companies));
    setFilteredOffers(std::move(offers));
    // A fresh load starts unfiltered, in step with the filtered list that now holds every offer.
    setSelectedCompany(std::nullopt);
    emit offersFinished(true);
}

void BookingController::selectCompanyFilter(const std::optional<Company> &company)
{
    setSelectedCompany(company);
    // No company means all offers. Otherwise an offer stays when one of its companies has the same
    // id; names are not compared. The filter always starts from the full list, so choosing a
    // second company does not narrow the first one's result.
    if (!company) {
        setFilteredOffers(m_offerList);
    } else {
        std::vector<Offer> filtered;
        for (const Offer &offer : m_offerList) {
            const bool lists = std::any_of(offer.companies.begin(), offer.companies.end(),
                                           [&](const Company &c) { return c.id == company->id; });
            if (lists)
                filtered.push_back(offer);
        }
        setFilteredOffers(std::move(filtered));
    }
    update();
}

void BookingController::selectCompanyFilterById(const QString &companyId)
{
    // An empty id is the way to ask for all offers.
    if (companyId.isEmpty()) {
        selectCompanyFilter(std::nullopt);
        return;
    }
    for (const Company &company : m_offerCompanies) {
        if (company.id == companyId) {
            selectCompanyFilter(company);
            return;
        }
    }
    // An id without a chip is still applied, carrying no name: the offers that list this id
    // remain, and when there are none the filtered list is empty rather than complete.
    Company unknown;
    unknown.id = companyId;
    selectCompanyFilter(unknown);
}

QVariantList BookingController::offerListVariant() const
{
    return variantList(m_offerList);
}

QVariantList BookingController::filteredOffersVariant() const
{
    return variantList(m_filteredOffers);
}

QVariantList BookingController::offerCompaniesVariant() const
{
    return variantList(m_offerCompanies);
}

QVariant BookingController::selectedCompanyVariant() const
{
    // An invalid QVariant stands for no chosen company, which the screens can tell from a company
    // with empty fields.
    return m_selectedCompany ? SeatRowsModel::toVariant(m_selectedCompany->toJson()) : QVariant();
}

void BookingController::setOffersLoading(bool loading)
{
    if (m_offersLoading == loading)
        return;
    m_offersLoading = loading;
    emit offersLoadingChanged();
}

void BookingController::setOfferList(std::vector<Offer> offers)
{
    if (offers == m_offerList)
        return;
    m_offerList = std::move(offers);
    emit offerListChanged();
}

void BookingController::setFilteredOffers(std::vector<Offer> offers)
{
    if (offers == m_filteredOffers)
        return;
    m_filteredOffers = std::move(offers);
    emit filteredOffersChanged();
}

void BookingController::setOfferCompanies(std::vector<Company> companies)
{
    if (companies == m_offerCompanies)
        return;
    m_offerCompanies = std::move(companies);
    emit offerCompaniesChanged();
}

void BookingController::setSelectedCompany(std::optional<Company> company)
{
    if (company == m_selectedCompany)
        return;
    m_selectedCompany = std::move(company);
    emit selectedCompanyChanged();
}

void BookingController::setSelectedOffer(std::optional<Offer> offer)
{
    if (offer == m_selectedOffer)
        return;
    m_selectedOffer = std::move(offer);
    emit selectedOfferChanged();
}

QVariant BookingController::selectedOfferVariant() const
{
    return m_selectedOffer ? SeatRowsModel::toVariant(m_selectedOffer->toJson()) : QVariant();
}

bool BookingController::selectOfferById(const QString &offerId)
{
    // Searches the full list, not the filtered one, so an offer can be chosen whatever company
    // filter is set. An unknown id returns false and keeps the earlier choice.
    for (const Offer &offer : m_offerList) {
        if (offer.id == offerId) {
            setSelectedOffer(offer);
            return true;
        }
    }
    return false;
}

// --- The booking just made -------------------------------------------------------------------

void BookingController::payLaterTicketBookingCTR(const PayLaterModel &payment, std::function<void(bool)> done)
{
    const quint64 call = ++m_payLaterSeq;
    Repository::payLaterBookingRep(payment, this, [this, call, done](HttpResult result) {
        // A newer report or a reset() has overtaken this one. The caller hears false, but the
        // reply is not applied and payLaterFinished() is not sent.
        if (call != m_payLaterSeq) {
            if (done)
                done(false);
            return;
        }
        const bool recorded = applyPayLater(result);
        if (done)
            done(recorded);
    });
}

// Returns true only after a readable booking has been stored. Each other way out sends
// payLaterFinished(false) exactly once and leaves the last booking and the chosen offer unchanged.
bool BookingController::applyPayLater(const HttpResult &result)
{
    const QString title = CtmAlertDialog::serverErrorTitle();
    if (!result) {
        debugPrint(u"[API] Pay later failed: "_s + result.errorDescription());
        CtmAlertDialog::apiServerErrorAlertDialog(title, failureText(result));
        emit payLaterFinished(false);
        return false;
    }
    // Handled before decoding, so an ended session shows the sign-in page and no error dialog.
    if (result->statusCode == 401) {
        debugPrint(u"[API] Pay later: the session has ended (401)"_s);
        // One sign-in page however many reports are refused.
        if (!Navigator::instance().routeNames().contains(u"/login"_s))
            Navigator::instance().pushNamed(u"/login"_s);
        emit payLaterFinished(false);
        return false;
    }
    Json reply;
    try {
        reply = RestApiStatus::decodeBody(*result, u"tickets/laterpay"_s);
    } catch (const ApiResponseException &e) {
        CtmAlertDialog::apiServerErrorAlertDialog(title, e.message());
        emit payLaterFinished(false);
        return false;
    }
    const Json &status = member(reply, "status");
    // Tested first because get() below would throw on a status that is not a text.
    if (!status.is_string()) {
        CtmAlertDialog::apiServerErrorAlertDialog(title, invalidDataText());
        emit payLaterFinished(false);
        return false;
    }
    const QString statusText = QString::fromStdString(status.get<std::string>());
    // Here the refusal's words are in "status" itself, so that text goes into the dialog.
    if (statusText != u"success") {
        CtmAlertDialog::apiServerErrorAlertDialog(title, statusText);
        emit payLaterFinished(false);
        return false;
    }
    const Json &data = member(reply, "data");
    // A success that carries no booking is reported as not recorded, without a dialog.
    if (!isNumber200(member(reply, "response")) || data.is_null()) {
        emit payLaterFinished(false);
        return false;
    }
    if (!data.is_object()) {
        CtmAlertDialog::apiServerErrorAlertDialog(title, invalidDataText());
        emit payLaterFinished(false);
        return false;
    }
    // Filled inside the try block, so a record that cannot be read never reaches setLastBooking().
    std::optional<BookingHistoryModel> booking;
    try {
        booking = BookingHistoryModel::fromJson(data);
    } catch (const Json::exception &e) {
        debugPrint(u"[API] Pay later: unreadable booking: "_s + QString::fromStdString(JsonRead::reason(e)));
        CtmAlertDialog::apiServerErrorAlertDialog(title, invalidDataText());
        emit payLaterFinished(false);
        return false;
    }
    // Stored before payLaterFinished(true), so a listener can read the booking at once. The offer
    // chosen for it is dropped, and the next booking starts without one.
    setLastBooking(std::move(booking));
    setSelectedOffer(std::nullopt);
    emit payLaterFinished(true);
    return true;
}

void BookingController::setLastBooking(std::optional<BookingHistoryModel> booking)
{
    if (booking == m_lastBooking)
        return;
    m_lastBooking = std::move(booking);
    emit lastBookingChanged();
}

QVariant BookingController::lastBookingVariant() const
{
    return m_lastBooking ? SeatRowsModel::toVariant(m_lastBooking->toJson()) : QVariant();
}

// --- Sign-out ------------------------------------------------------------------------------------

void BookingController::reset()
{
    // Answers to the signed-out passenger's requests must not land afterwards.
    const bool searchPending = !m_tripsLoaded && m_searchSeq > 0;
    // The pending test above has to come before this step, since afterwards the counter is above 0
    // even if no search was ever made. The reply of a pending search will now be dropped and
    // cannot raise the loaded flag, so the flag is raised further down; otherwise the screen would
    // wait for ever.
    ++m_searchSeq;
    ++m_seatPlanSeq;
    for (auto &seq : m_standSeq)
        ++seq;
    ++m_offersSeq;
    ++m_payLaterSeq;
    ++m_historySeq;

    setSelectedOffer(std::nullopt);
    setTripList({});
    m_searchFailed = false;
    setMessage(initialText());
    setBookingHistoryList({});
    // Also sets the total price to 0 and asks for an update after the next frame.
    clearSelectedSeats();
    setStandSubtripId(QString());
    setJourneyDate(QString::fromLatin1(emptyDateText));
    setOfferCompanies({});
    setSelectedCompany(std::nullopt);
    setFilteredOffers({});
    setOfferList({});
    setBoardingPoints({});
    setDroppingPoints({});
    // Emptying the list is enough to have the names asked for again: standLocationsOutdated() is
    // true for an empty list in any language.
    setStandLocations({});
    // The stale replies return before they would lower these two flags, so they are lowered here.
    setOffersLoading(false);
    setSeatPlanLoading(false);
    if (searchPending)
        setTripsLoaded(true);

    setLastBooking(std::nullopt);
    setPassengers({});
    // The old hold is stopped and replaced, so its expiry cannot reach the next passenger.
    installSeatHold();
}

// --- The passenger's tickets ----------------------------------------------------------------------

void BookingController::bookingHistoryCTR(std::function<void(bool)> done)
{
    const quint64 call = ++m_historySeq;
    PassengerTicketsApi::fetchPassengerTickets(this, [this, call, done](Result<PassengerTicketsApi::Tickets> r) {
        // Ends each path the same way, the signal first and the caller's callback after it. It
        // refers to `done` by reference, which holds because it is used only within this reply.
        const auto finish = [this, &done](bool loaded) {
            emit bookingHistoryFinished(loaded);
            if (done)
                done(loaded);
        };
        // An overtaken request still reports false, so its caller is not left waiting; the list is
        // not touched.
        if (call != m_historySeq)
            return finish(false);
        if (r) {
            setBookingHistoryList(*r);
            return finish(true);
        }
        if (const auto refusal = r.errorAs<ApiResponseException>()) {
            // The need to sign in is recognised by the refusal's text alone, so this comparison
            // works only while the tickets service raises exactly this string.
            if (refusal->message() == CtmStrings::ticketsCancelLoginRequired()) {
                Navigator::instance().pushNamed(u"/login"_s);
                return finish(false);
            }
            CtmAlertDialog::apiServerErrorAlertDialog(bookingAlertTitle(), refusal->message());
            return finish(false);
        }
        // Not a refusal by the service but a failure on the way: the details go to the log, and
        // the passenger gets the general wording.
        debugPrint(u"[API] Ticket list failed: "_s + r.errorDescription());
        CtmAlertDialog::apiServerErrorAlertDialog(bookingAlertTitle(), RestApiStatus::friendlyError(r.error()));
        finish(false);
    });
}

void BookingController::setBookingHistoryList(std::vector<BookingHistoryModel> tickets)
{
    // An unchanged ticket list sends no signal, so a repeated load does not make the screen
    // rebuild it.
    if (tickets == m_bookingHistoryList)
        return;
    m_bookingHistoryList = std::move(tickets);
    emit bookingHistoryListChanged();
}

QVariantList BookingController::bookingHistoryVariant() const
{
    return variantList(m_bookingHistoryList);
}
