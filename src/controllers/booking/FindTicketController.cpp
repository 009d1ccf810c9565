/*
 * Holds the values of a trip search, keeps its two dates consistent as they are edited or as the
 * calendar day turns, and builds the request for trips from them. Edits cancel the pending initial
 * clear first; date edits then go through setDepart and setReturn and end in recomputeDateOrder,
 * since the order flag is stored and not computed on read. The day watch and renameLocations
 * change values without counting as edits. Apart from the form, registerToken runs a chain of
 * callbacks that links the device's push token to the stored user.
 */
#include "FindTicketController.h"

#include "Utils/DateHelper.h"
#include "common/FirstLegStore.h"
#include "common/RestApiStatus.h"
#include "common/UserPreferences.h"
#include "controllers/booking/BookingController.h"
#include "local_store/DBHelper.h"
#include "models/Offer.h"
#include "platform/AppLifecycle.h"
#include "platform/Clock.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/Platform.h"
#include "platform/PushMessaging.h"
#include "repository/Repository.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
// An unset id becomes JSON null rather than an empty string, so the key stays in the request.
Repository::Body idValue(const std::optional<QString> &id)
{
    if (!id)
        return nullptr;
    return id->toStdString();
}

bool signedIn()
{
    return DBHelper::getToken().has_value();
}
} // namespace

// m_today takes its day from m_departDate, which works because the header declares m_departDate
// first; swapping the two members would read a date not yet constructed.
FindTicketController::FindTicketController(QObject *parent)
    : Controller(parent), m_departDate(Platform::clock().now()), m_today(m_departDate.date())
{
    // A wall-clock day has no timer of its own that survives a suspend or a
    // clock change; a look every few seconds finds the new day wherever the
    // clock jumped.
    m_dayWatch = new QTimer(this);
    m_dayWatch->setInterval(dayWatchIntervalMs);
    connect(m_dayWatch, &QTimer::timeout, this, &FindTicketController::catchUpWithToday);
    m_dayWatch->start();
    connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this, &FindTicketController::catchUpWithToday);
}

// Moves a past departure to the start of today and takes an ordered return along only as far as
// needed. With departure 10 May, return 11 May and today 12 May, both become 12 May; a return on
// 14 May stays. It uses the private setters, so neither a pending initial clear nor the saved
// first leg is touched.
bool FindTicketController::catchUpWithToday()
{
    const QDate today = Platform::clock().now().date();
    const bool dayTurned = today != m_today;
    m_today = today;
    bool moved = false;
    if (m_departDate.date() < today) {
        // A return the passenger put in order stays in order; one already
        // before its departure is still refused at the search.
        const bool returnInOrder = m_returnDate.isValid() && m_returnDate.date() >= m_departDate.date();
        // returnInOrder has to be worked out before this call, which overwrites the departure it
        // compares with.
        setDepart(DateHelper::startOfDay(today));
        if (returnInOrder && m_returnDate.date() < today)
            setReturn(m_departDate);
        recomputeDateOrder();
        moved = true;
    }
    if (dayTurned)
        emit dayChanged();
    return moved;
}

void FindTicketController::onInit()
{
    // A newly registered form starts cleared, unless someone has filled it
    // in the meantime: their values win over the late clear.
    m_initialClearPending = true;
    // Queued, so it runs from the event loop after the registering code has had its chance to fill
    // the form; with this object as context it is dropped if the form is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_initialClearPending)
                clearAll();
        },
        Qt::QueuedConnection);
}

// Counts as an edit even when nothing changes, so choosing the present value still stops the late
// clear. Id and name are both stored before the first signal, so a listener sees them as a pair.
void FindTicketController::setFromLocation(std::optional<QString> id, const QString &name)
{
    formWritten();
    if (m_fromId == id && m_fromName == name)
        return;
    m_fromId = std::move(id);
    m_fromName = name;
    emit fromChanged();
    emit formChanged();
}

void FindTicketController::setToLocation(std::optional<QString> id, const QString &name)
{
    formWritten();
    if (m_toId == id && m_toName == name)
        return;
    m_toId = std::move(id);
    m_toName = name;
    emit toChanged();
    emit formChanged();
}

void FindTicketController::renameLocations(const QList<CountryWiseAreaModel> &areas)
{
    // Matches by id, not by name, and passes over an entry with an empty name, so a chosen place
    // does not lose its label.
    const auto nameOf = [&areas](const std::optional<QString> &id, const QString &name) {
        if (!id)
            return name;
        for (const auto &area : areas) {
            if (area.id == *id && !area.nameOrEmpty().isEmpty())
                return area.nameOrEmpty();
        }
        return name;
    };
    const QString from = nameOf(m_fromId, m_fromName);
    const QString to = nameOf(m_toId, m_toName);
    if (from != m_fromName) {
        m_fromName = from;
        emit fromChanged();
    }
    if (to != m_toName) {
        m_toName = to;
        emit toChanged();
    }
}

void FindTicketController::setDepart(const QDateTime &date)
{
    if (m_departDate == date)
        return;
    m_departDate = date;
    emit departDateChanged();
    emit formChanged();
}

void FindTicketController::setReturn(const QDateTime &date)
{
    if (m_returnDate == date && m_returnDate.isValid() == date.isValid())
        return;
    m_returnDate = date;
    emit returnDateChanged();
    emit formChanged();
}

// Must follow a change of either date, as searchProblem reads the stored flag. Calendar days are
// compared: leaving on 10 May at 18:00 with a return on 10 May at 00:00 is in order.
void FindTicketController::recomputeDateOrder()
{
    const bool valid = !m_returnDate.isValid() || m_departDate.date() <= m_returnDate.date();
    if (valid == m_dateOrderValid)
        return;
    m_dateOrderValid = valid;
    emit isDateOrderValidChanged();
    emit formChanged();
}

void FindTicketController::setDepartDate(const QDateTime &date)
{
    if (!date.isValid())
        return;
    formWritten();
    setDepart(date);
    FirstLegStore::clear();
    // The return follows a departure that moves past it, so the form never
    // holds a return before its departure.
    if (m_returnDate.isValid() && m_returnDate.date() < date.date())
        setReturn(date);
    recomputeDateOrder();
}

// Unlike a new departure, a new return does not move the other date: one that lies before the
// departure is stored as given, isDateOrderValid turns false and searchProblem answers
// DatesOutOfOrder.
void FindTicketController::setReturnDate(const QDateTime &date)
{
    if (!date.isValid()) {
        clearReturnDate();
        return;
    }
    formWritten();
    setReturn(date);
    recomputeDateOrder();
}

void FindTicketController::clearReturnDate()
{
    formWritten();
    setReturn(QDateTime());
    recomputeDateOrder();
}

void FindTicketController::swapLocations()
{
    formWritten();
    // Copies, because setFromLocation overwrites the departure side before the destination needs
    // it. From A to B the form passes through B to B and ends as B to A.
    const auto fromId = m_fromId;
    const QString fromName = m_fromName;
    setFromLocation(m_toId, m_toName);
    setToLocation(fromId, fromName);
}

void FindTicketController::clearAll()
{
    formWritten();
    setFromLocation(std::nullopt, QString());
    setToLocation(std::nullopt, QString());
    setDepart(Platform::clock().now());
    setReturn(QDateTime());
    recomputeDateOrder();
    FirstLegStore::clear();
}

void FindTicketController::clearAfterBooking()
{
    clearAll();
    auto &registry = ControllerRegistry::instance();
    if (!registry.isRegistered<BookingController>())
        return;
    if (auto booking = registry.find<BookingController>())
        booking->setSelectedOffer(std::nullopt);
}

// A missing place is reported before wrong dates when both apply. The ids decide; a name without
// an id counts as missing.
FindTicketController::SearchProblem FindTicketController::searchProblem() const
{
    if (!m_fromId || !m_toId)
        return SearchProblem::MissingLocation;
    if (!m_dateOrderValid)
        return SearchProblem::DatesOutOfOrder;
    return SearchProblem::None;
}

// A null offer pointer leaves the key out, while an offer without a code sends null. The return
// date is not part of the request.
FindTicketController::Json FindTicketController::requestBody(const Offer *appliedOffer) const
{
    Json body = Json::object();
    body["pick_location_id"] = idValue(m_fromId);
    body["drop_location_id"] = idValue(m_toId);
    body["journeydate"] = DateHelper::requestDate(m_departDate.date()).toStdString();
    if (appliedOffer)
        body["offer"] = idValue(appliedOffer->code);
    return body;
}

// Each step starts inside the callback of the one before, and a failed step goes straight to
// finish, so done hears false without the later steps running. After the waits for permission,
// user id and token the QPointer is checked again, because the form may have been destroyed
// meanwhile.
void FindTicketController::registerToken(std::function<void(bool registered)> done)
{
    auto finish = [done = std::move(done)](bool registered, const QString &why = {}) {
        if (!why.isEmpty())
            debugPrint(u"Device registration skipped: "_s + why);
        if (done)
            done(registered);
    };
    // A device is registered for a passenger, so nobody signed in means
    // nothing to register, not even a permission prompt.
    if (!signedIn())
        return finish(false, u"nobody is signed in"_s);

    QPointer<FindTicketController> self(this);
    Platform::pushMessaging().requestPermission([self, finish](PushMessaging::Permission, const QString &error) {
        if (!self)
            return finish(false);
        if (!error.isEmpty())
            return finish(false, u"notification permission failed"_s);
        UserPreferences::getUserId([self, finish](std::optional<QString> userId, const QString &readError) {
            if (!self)
                return finish(false);
            if (!readError.isEmpty() || !userId || userId->isEmpty())
                return finish(false, u"no user id stored"_s);
            Platform::pushMessaging().getToken([self, finish, userId](std::optional<QString> token,
                                                                      const QString &tokenError) {
                if (!self)
                    return finish(false);
                if (!tokenError.isEmpty() || !token || token->isEmpty())
                    return finish(false, u"no push token"_s);
                // The passenger may have signed out while we waited.
                if (!signedIn())
                    return finish(false, u"signed out meanwhile"_s);
                Repository::Body body = Repository::Body::object();
                body["user_id"] = userId->toStdString();
                body["device_token"] = token->toStdString();
                body["device_type"] = deviceType;
                Repository::registerTokenRep(body, self, [finish](HttpResult reply) {
                    if (!reply)
                        return finish(false, u"the request failed"_s);
                    // A reply that makes the decoding throw ends as an ordinary false.
                    try {
                        const auto json = RestApiStatus::decodeBody(*reply, u"device registration"_s);
                        if (!json.is_object())
                            return finish(false, u"the reply is not an object"_s);
                    } catch (...) {
                        return finish(false, u"the reply could not be read"_s);
                    }
                    finish(true);
                });
            });
        });
    });
}
