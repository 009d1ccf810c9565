#include "PickupAndDropPageState.h"

#include "BookingController.h"
#include "BookingFlowHelper.h"
#include "SeatRowsModel.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CountPhrase.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/FirstLegStore.h"
#include "common/MoneyText.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "controllers/online_payment_intregration/CheckOutScreenState.h"
#include "controllers/profile/ProfileController.h"
#include "controllers/trip_details/DetailsPanelState.h"
#include "controllers/settings/SettingController.h"
#include "models/JsonRead.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/FrameScheduler.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "services/CardGatewayClient.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
using Json = nlohmann::ordered_json;

template<typename T>
std::shared_ptr<T> findOrRegister()
{
    return ControllerRegistry::instance().putIfAbsent<T>([] { return std::make_shared<T>(); });
}

bool pageExists(const QUrl &page)
{
    return QFileInfo::exists(u":"_s + page.path());
}

QString resource(const QString &asset)
{
    return u"qrc:/"_s + asset;
}

// QML hands a seat cell over as a map; the rules read it as the JSON it came
// from. Truth values, whole numbers, reals and texts keep their kinds, so a
// text "1" stays a text.
Json toJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::QVariantMap: {
        Json object = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object[it.key().toStdString()] = toJson(it.value());
        return object;
    }
    case QMetaType::QVariantList: {
        Json list = Json::array();
        for (const QVariant &item : value.toList())
            list.push_back(toJson(item));
        return list;
    }
    case QMetaType::QStringList: {
        Json list = Json::array();
        for (const QString &item : value.toStringList())
            list.push_back(item.toStdString());
        return list;
    }
    default:
        return nullptr;
    }
}

std::optional<double> parseFare(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text->trimmed(), &ok);
    if (!ok || !std::isfinite(value) || value < 0.0)
        return std::nullopt;
    return value;
}

QString twoDecimals(double amount)
{
    return QLocale::c().toString(amount, 'f', 2);
}

// The app's own texts, in English and Arabic.
QString inLanguage(const QString &english, const QString &arabic)
{
    return CtmStrings::_getStr(std::nullopt, english, arabic);
}
} // namespace

PickupAndDropPageState::PickupAndDropPageState(TripPtr trip, QObject *parent)
    : QObject(parent), m_trip(trip ? std::move(trip) : std::make_shared<FindTicketListModel>())
{
    m_tripMap = SeatRowsModel::toVariant(m_trip->toJson()).toMap();
    // Not initialised until the page starts.
    m_gatewayClient = CardGatewayClient::create();
    m_booking = findOrRegister<BookingController>();
    m_settings = findOrRegister<SettingController>();
    m_profile = findOrRegister<ProfileController>();
    m_checkout = findOrRegister<CheckOutController>();

    connect(m_booking.get(), &BookingController::selectedSeatsChanged, this, &PickupAndDropPageState::selectionChanged);
    connect(m_booking.get(), &BookingController::totalPriceChanged, this, &PickupAndDropPageState::selectionChanged);
    connect(m_settings.get(), &SettingController::settingsChanged, this, &PickupAndDropPageState::seatLimitChanged);
    connect(m_checkout.get(), &CheckOutController::isReturnTripChanged, this, &PickupAndDropPageState::seatLimitChanged);
}

PickupAndDropPageState::~PickupAndDropPageState() = default;

const QUrl &PickupAndDropPageState::page()
{
    static const QUrl url(u"qrc:/qml/pages/booking_process/PickupAndDropPage.qml"_s);
    return url;
}

const QUrl &PickupAndDropPageState::detailsPanelPage()
{
    return DetailsPanelState::page();
}

const QUrl &PickupAndDropPageState::checkOutPage()
{
    return CheckOutScreenState::page();
}

const QUrl &PickupAndDropPageState::seatInfoSheet()
{
    static const QUrl url(u"qrc:/qml/pages/booking_process/SeatInfoSheet.qml"_s);
    return url;
}

std::shared_ptr<PickupAndDropPageState> PickupAndDropPageState::open(TripPtr trip, const QString &subtripId,
                                                                     const QString &journeyDateText)
{
    auto state = std::make_shared<PickupAndDropPageState>(std::move(trip));
    auto &navigator = Navigator::instance();
    const int id = navigator.push(RouteSpec{page(),
                                            {{u"pageState"_s, QVariant::fromValue<QObject *>(state.get())},
                                             {u"trip"_s, state->tripMap()},
                                             {u"subtripId"_s, subtripId},
                                             {u"journeyDateText"_s, journeyDateText}}});
    navigator.retainForTop(state);
    state->attach(id);
    return state;
}

void PickupAndDropPageState::attach(int entryId)
{
    m_entryId = entryId;
    m_checkout->beginCheckoutRoad(entryId);
    connect(m_checkout.get(), &CheckOutController::seatsLost, this, [this] {
        if (isMounted())
            refreshSeatMap();
    });
    // The check-out let its seats go: they are no longer this passenger's choice.
    connect(m_checkout.get(), &CheckOutController::heldSeatsReleased, this, [this] {
        if (!isMounted())
            return;
        m_booking->clearSelectedSeats();
        refreshSeatMap();
    });
    connect(m_booking.get(), &BookingController::seatPlanFinished, this, [this](bool loaded) {
        if (std::exchange(m_refreshing, false) && loaded)
            dropTakenSeats();
    });

    const QPointer<PickupAndDropPageState> self(this);
    // The page always starts with no seat chosen, whatever an earlier visit left.
    FrameScheduler::afterNextFrame(this, [self] {
        if (!self || !self->isMounted())
            return;
        self->m_booking->clearSelectedSeats();
        self->m_booking->setTotalPrice(0.0);
        self->m_seatPrices.clear();
    });

    m_gatewayClient->initialize(CardGatewayClient::configuredEnvironment());

    FrameScheduler::afterNextFrame(this, [self] {
        if (!self)
            return;
        BookingController &booking = *self->m_booking;
        self->m_checkout->setTripId(self->m_trip->preferredTripId.value_or(QString()));
        BookingFlowHelper::loadStandPointsFromTrip(booking, *self->m_trip);
        if (booking.boardingPoints().empty())
            booking.standBoardingCTR();
        if (booking.droppingPoints().empty())
            booking.standDroppingCTR();
        if (booking.standLocationsOutdated())
            booking.standLocationCTR();
        FirstLegStore::load([self](std::optional<Json> firstLeg) {
            if (!self)
                return;
            if (firstLeg) {
                const int count = FirstLegStore::seatCountOf(*firstLeg);
                if (count > 0)
                    self->m_firstLegSeatCount = count;
            }
            emit self->seatLimitChanged();
            emit self->firstLegRead();
        });
    });
}

bool PickupAndDropPageState::isMounted() const
{
    // Without a page (tests of the rules) the state counts as shown.
    return m_entryId < 0 || Navigator::instance().entry(m_entryId) != nullptr;
}

// --- Seat map rules --------------------------------------------------------------------

bool PickupAndDropPageState::isOne(const Json &cell, const char *key)
{
    if (!cell.is_object())
        return false;
    const auto it = cell.find(key);
    if (it == cell.end())
        return false;
    if (it->is_number_integer() || it->is_number_unsigned())
        return it->get<qint64>() == 1;
    return it->is_number_float() && it->get<double>() == 1.0;
}

bool PickupAndDropPageState::isTrue(const Json &cell, const char *key)
{
    if (!cell.is_object())
        return false;
    const auto it = cell.find(key);
    return it != cell.end() && it->is_boolean() && it->get<bool>();
}

bool PickupAndDropPageState::isUnavailable(const Json &cell)
{
    return isOne(cell, "isBlocked") || isOne(cell, "isBooked") || isOne(cell, "isHold");
}

QString PickupAndDropPageState::classNameOf(const Json &cell)
{
    if (!cell.is_object())
        return {};
    const auto it = cell.find("seatClassName");
    if (it == cell.end() || it->is_null())
        return {};
    return JsonRead::textForm(*it);
}

bool PickupAndDropPageState::isPremiumClass(const QString &className)
{
    return !className.isEmpty() && className != u"Economy"_s;
}

QString PickupAndDropPageState::seatImageOf(const Json &cell, bool selected)
{
    if (isTrue(cell, "isSteering"))
        return u"assets/images/driverstaring.png"_s;
    if (isTrue(cell, "isDoor"))
        return u"assets/seats/entry_door.png"_s;
    if (isTrue(cell, "wc"))
        return u"assets/seats/icon_wc.png"_s;
    if (isUnavailable(cell))
        return u"assets/seats/seat_booked.png"_s;
    // Drawn apart from a free seat: it looks takeable and is not.
    if (isTrue(cell, "isReserved"))
        return u"assets/seats/seat_reserved.png"_s;
    if (isPremiumClass(classNameOf(cell)))
        return selected ? u"assets/seats/under_process_premium_seat.png"_s : u"assets/seats/platinum_class.png"_s;
    return selected ? u"assets/seats/seat_under_process.png"_s : u"assets/seats/economy_class.png"_s;
}

bool PickupAndDropPageState::showsSeatNumberOf(const Json &cell)
{
    return !(isOne(cell, "isBooked") && isOne(cell, "isHold") && !isOne(cell, "isBlocked"));
}

int PickupAndDropPageState::seatLimitFor(int settingsLimit, bool isReturnTrip, std::optional<int> firstLegSeats)
{
    if (isReturnTrip && firstLegSeats && *firstLegSeats > 0)
        return std::min(settingsLimit, *firstLegSeats);
    return settingsLimit;
}

std::optional<QString> PickupAndDropPageState::getPriceBySeatClassEnhanced(
    const std::optional<std::vector<SeatClassPrice>> &list, const QString &className)
{
    if (!list || list->empty()) {
        debugPrint(u"Seat fare: the trip lists no class fares"_s);
        return std::nullopt;
    }
    const QString wanted = className.trimmed().toLower();
    for (const SeatClassPrice &entry : *list) {
        if (entry.seatClass && entry.seatClass->toLower() == wanted)
            return entry.fare;
    }
    debugPrint(u"Seat fare: no class fare for \""_s + className + u"\""_s);
    return std::nullopt;
}

std::optional<double> PickupAndDropPageState::_getSeatPrice(const Json &cell, const FindTicketListModel &trip)
{
    const QString className = classNameOf(cell);
    const bool pricedByClass = trip.seatclassPrice && !trip.seatclassPrice->empty() && isPremiumClass(className);
    if (pricedByClass) {
        if (const auto fare = parseFare(getPriceBySeatClassEnhanced(trip.seatclassPrice, className)))
            return fare;
        // A class the trip does not price (or prices unreadably) costs the adult fare.
        debugPrint(u"Seat fare: \""_s + className + u"\" falls back to the adult fare"_s);
    }
    const auto fare = parseFare(trip.adultFair);
    if (!fare)
        debugPrint(u"Seat fare: the trip has no readable adult fare"_s);
    return fare;
}

PickupAndDropPageState::SeatTap PickupAndDropPageState::decideSeatTap(const Json &cell, const QString &seatNumber,
                                                                     const QStringList &selected, int limit,
                                                                     const FindTicketListModel &trip)
{
    SeatTap tap;
    tap.limit = limit;
    if (isUnavailable(cell))
        return tap;
    if (isTrue(cell, "isReserved")) {
        tap.outcome = SeatTap::Outcome::Reserved;
        return tap;
    }
    if (selected.contains(seatNumber)) {
        tap.outcome = SeatTap::Outcome::Removed;
        return tap;
    }
    if (selected.size() >= limit) {
        tap.outcome = SeatTap::Outcome::LimitReached;
        return tap;
    }
    const auto price = _getSeatPrice(cell, trip);
    if (!price) {
        tap.outcome = SeatTap::Outcome::NoFare;
        return tap;
    }
    tap.outcome = SeatTap::Outcome::Added;
    tap.price = *price;
    return tap;
}

QString PickupAndDropPageState::limitMessage(int limit)
{
    if (AppGlobals::currentLanguageCode() != u"ar"_s)
        return (QString::fromLatin1(limitMessageStart) + u"%1"_s + QString::fromLatin1(limitMessageEnd)).arg(limit);
    // After "من" the dual is "مقعدين"; the other counts read as everywhere.
    const QString seats = limit == 2 ? u"مقعدين"_s : CountPhrase::arabic(limit, CountPhrase::seats());
    return u"عذراً، لا يمكنك حجز أكثر من %1 في المرة الواحدة"_s.arg(seats);
}

QString PickupAndDropPageState::noFareText()
{
    return inLanguage(QString::fromLatin1(noFareMessage), u"لا يوجد سعر لهذا المقعد بعد. يرجى اختيار مقعد آخر."_s);
}

QString PickupAndDropPageState::localizedClassName(const QString &className)
{
    struct Known { QStringView english; QStringView arabic; };
    static constexpr Known known[] = {
        {u"economy", u"اقتصادية"},     {u"economy class", u"الدرجة الاقتصادية"},
        {u"business", u"درجة الأعمال"}, {u"premium", u"مميزة"},
        {u"vip", u"كبار الزوار"},        {u"sleeper", u"مقعد نوم"},
        {u"seater", u"مقعد جلوس"},
    };
    if (AppGlobals::currentLanguageCode() != u"ar"_s)
        return className;
    const QString wanted = className.trimmed().toLower();
    for (const Known &entry : known) {
        if (entry.english == wanted)
            return entry.arabic.toString();
    }
    return className;
}

QString PickupAndDropPageState::seatSpokenName(const Json &cell, const QString &seatNumber, bool selected)
{
    QStringList parts{inLanguage(u"Seat %1"_s, u"المقعد %1"_s)
                          .arg(AppLocale::shownSeat(seatNumber, AppGlobals::currentLanguageCode()))};
    if (selected)
        parts << inLanguage(u"selected by you"_s, u"اخترته"_s);
    else if (isOne(cell, "isBlocked"))
        parts << inLanguage(u"unavailable"_s, u"غير متاح"_s);
    else if (isOne(cell, "isBooked"))
        parts << inLanguage(u"booked"_s, u"محجوز"_s);
    else if (isOne(cell, "isHold"))
        parts << inLanguage(u"held for another passenger"_s, u"محجوز مؤقتاً لراكب آخر"_s);
    else if (isTrue(cell, "isReserved"))
        parts << inLanguage(u"reserved"_s, u"مخصص"_s);
    else
        parts << inLanguage(u"free"_s, u"متاح"_s);
    const QString className = classNameOf(cell).trimmed();
    if (!className.isEmpty())
        parts << localizedClassName(className);
    const bool arabic = AppGlobals::currentLanguageCode() == u"ar"_s;
    return parts.join(arabic ? u"، "_s : u", "_s);
}

QString PickupAndDropPageState::getAssetsPath(const QString &className)
{
    return className.toLower() == u"economy class"_s ? u"assets/seats/economy_class.png"_s
                                                      : u"assets/seats/platinum_class.png"_s;
}

QVariantMap PickupAndDropPageState::seatBookingData(const QStringList &seats, double totalPrice,
                                                    const FindTicketListModel &trip)
{
    // The three seat-kind texts have no field on the page: always empty.
    return {{u"aseat"_s, QString(u""_s)},
            {u"cseat"_s, QString(u""_s)},
            {u"spseat"_s, QString(u""_s)},
            {u"seatnumbers"_s, seats},
            {u"totalseat"_s, QString::number(seats.size())},
            {u"partialpay"_s, u"0"_s},
            {u"totalprice"_s, twoDecimals(totalPrice)},
            {u"vehicle_id"_s, trip.vehicleId.value_or(u"null"_s)}};
}

// --- Taps and hand-off -----------------------------------------------------------------------

void PickupAndDropPageState::_handleSeatSelection(const QVariantMap &cellMap, const QString &seatNumber)
{
    if (!isMounted())
        return;
    const Json cell = toJson(cellMap);
    const SeatTap tap = decideSeatTap(cell, seatNumber, m_booking->selectedSeats(), seatLimit(), *m_trip);
    switch (tap.outcome) {
    case SeatTap::Outcome::Ignored:
        return;
    case SeatTap::Outcome::Reserved:
        CtmAlertDialog::fieldAlertDialog(CtmStrings::keySeatReservedTitle(),
                                         CtmStrings::keySeatReserved().arg(AppLocale::shownDigits(
                                             seatNumber, AppGlobals::currentLanguageCode())));
        return;
    case SeatTap::Outcome::Removed: {
        QStringList seats = m_booking->selectedSeats();
        seats.removeAll(seatNumber);
        m_booking->setSelectedSeats(seats);
        const auto added = m_seatPrices.find(seatNumber);
        const std::optional<double> price =
            added != m_seatPrices.end() ? std::optional<double>(*added) : _getSeatPrice(cell, *m_trip);
        if (added != m_seatPrices.end())
            m_seatPrices.erase(added);
        if (price)
            _updateTotalPrice(-*price);
        return;
    }
    case SeatTap::Outcome::Added: {
        QStringList seats = m_booking->selectedSeats();
        seats.append(seatNumber);
        m_booking->setSelectedSeats(seats);
        m_seatPrices.insert(seatNumber, tap.price);
        _updateTotalPrice(tap.price);
        return;
    }
    case SeatTap::Outcome::LimitReached:
        CtmAlertDialog::fieldAlertDialog(CtmStrings::fieldAlert(), limitMessage(tap.limit));
        return;
    case SeatTap::Outcome::NoFare:
        CtmAlertDialog::fieldAlertDialog(CtmStrings::fieldAlert(), noFareText());
        return;
    }
}

void PickupAndDropPageState::_updateTotalPrice(double amount)
{
    if (!isMounted())
        return;
    // Whole cents, so adding and dropping seats never leaves a stray fraction.
    const double total = std::round((m_booking->totalPrice() + amount) * 100.0) / 100.0;
    m_booking->setTotalPrice(std::max(0.0, total));
}

QString PickupAndDropPageState::seatImage(const QVariantMap &cell, bool selected) const
{
    return resource(seatImageOf(toJson(cell), selected));
}

bool PickupAndDropPageState::showsSeatNumber(const QVariantMap &cell) const
{
    return showsSeatNumberOf(toJson(cell));
}

QString PickupAndDropPageState::seatName(const QVariantMap &cell, const QString &seatNumber, bool selected) const
{
    return seatSpokenName(toJson(cell), seatNumber, selected);
}

QString PickupAndDropPageState::seatWhyNot(const QVariantMap &cellMap, const QString &seatNumber) const
{
    const Json cell = toJson(cellMap);
    if (!isUnavailable(cell) && isTrue(cell, "isReserved"))
        return CtmStrings::keySeatReserved().arg(AppLocale::shownDigits(seatNumber, AppGlobals::currentLanguageCode()));
    return {};
}

bool PickupAndDropPageState::isSeatSelected(const QString &seatNumber) const
{
    return m_booking->selectedSeats().contains(seatNumber);
}

void PickupAndDropPageState::_openDetailsPanel(int tab)
{
    // From the trip's own record, so the stops keep the service's order.
    DetailsPanelState::openDetailsPanelFor(m_trip->toJson(), tab);
}

void PickupAndDropPageState::_showSeatInfoBottomSheet()
{
    MessageHost::instance().showBottomSheet(
        RouteSpec{seatInfoSheet(), {{u"entries"_s, legendEntries()}, {u"title"_s, seatInfoText()}}});
}

void PickupAndDropPageState::openAddMembersAndAddressDetails()
{
    const auto booking = ControllerRegistry::instance().find<BookingController>();
    const auto noSeat = [] {
        MessageHost::SnackBar snack;
        snack.kind = MessageHost::SnackBar::Kind::Titled;
        snack.title = CtmStrings::alert();
        snack.message = CtmStrings::keySelectSeatAlertMessage();
        snack.background = Qt::white;
        snack.textColor = QColor(0xFFFF5252);
        MessageHost::instance().showSnackBar(std::move(snack));
    };
    if (!booking || booking->selectedSeats().isEmpty())
        return noSeat();
    if (m_booking->selectedSeats().isEmpty())
        return noSeat();
    _proceedToBooking();
}

void PickupAndDropPageState::_proceedToBooking()
{
    // The check-out's countdown promises the seats: the service is asked to
    // hold them before it starts, and refuses seats another passenger took.
    if (m_holding)
        return;
    m_holding = true;
    const QVariantMap data = seatBookingData(m_booking->selectedSeats(), m_booking->totalPrice(), *m_trip);
    const QPointer<PickupAndDropPageState> self(this);
    m_checkout->holdSeatsForTrip(*m_trip, toJson(data), [self](bool held) {
        if (!self)
            return;
        self->m_holding = false;
        if (held && self->isMounted())
            self->_startedBooking();
    });
}

void PickupAndDropPageState::refreshSeatMap()
{
    m_refreshing = true;
    m_booking->reloadSeatPlan();
}

void PickupAndDropPageState::dropTakenSeats()
{
    const SeatRowsModel *rows = m_booking->seatRowsModelPtr();
    if (!rows)
        return;
    QStringList seats = m_booking->selectedSeats();
    double price = 0;
    for (const auto &row : rows->rows()) {
        for (const auto &position : row) {
            if (!position || !isUnavailable(*position))
                continue;
            const QString label = SeatLayouts::labelOf(*position);
            if (!seats.removeAll(label))
                continue;
            price += m_seatPrices.take(label);
        }
    }
    if (seats == m_booking->selectedSeats())
        return;
    m_booking->setSelectedSeats(seats);
    _updateTotalPrice(-price);
}

void PickupAndDropPageState::_startedBooking()
{
    const QVariantMap data = seatBookingData(m_booking->selectedSeats(), m_booking->totalPrice(), *m_trip);
    m_booking->setStandSubtripId(m_trip->effectiveSubtripId().value_or(QString()));
    if (!pageExists(checkOutPage())) {
        MessageHost::SnackBar snack;
        snack.kind = MessageHost::SnackBar::Kind::Titled;
        snack.title = CtmStrings::keyError();
        snack.message = CtmStrings::keyFailedToLoad() + u" "_s
                        + inLanguage(u"the check-out screen is missing"_s, u"شاشة إتمام الحجز غير موجودة"_s);
        snack.background = QColor(0xFFF44336);
        MessageHost::instance().showSnackBar(std::move(snack));
        return;
    }
    CheckOutScreenState::open(m_gatewayClient, *m_trip, m_tripMap, data);
    emit handedOff(data);
}

// --- Page texts and readings -------------------------------------------------------------------

QObject *PickupAndDropPageState::bookingObject() const
{
    return m_booking.get();
}

QObject *PickupAndDropPageState::gatewayClientObject() const
{
    return m_gatewayClient.get();
}

QString PickupAndDropPageState::companyName() const
{
    return m_trip->companyName.value_or(u"None"_s);
}

QString PickupAndDropPageState::adultFareText() const
{
    return MoneyText::shownText(m_trip->adultFair);
}

QVariantList PickupAndDropPageState::seatClassFares() const
{
    QVariantList tiles;
    if (!m_trip->seatclassPrice)
        return tiles;
    for (const SeatClassPrice &entry : *m_trip->seatclassPrice) {
        const QString className = entry.seatClass.value_or(u"null"_s);
        tiles.append(QVariantMap{{u"seatClass"_s, localizedClassName(className)},
                                 {u"fareText"_s, MoneyText::shownText(entry.fare)},
                                 {u"icon"_s, resource(getAssetsPath(entry.seatClass.value_or(QString())))}});
    }
    return tiles;
}

QVariantList PickupAndDropPageState::infoTiles() const
{
    const auto tile = [](const QString &label, const char *icon, int tab) {
        return QVariantMap{{u"label"_s, label}, {u"icon"_s, resource(QString::fromLatin1(icon))}, {u"tab"_s, tab}};
    };
    return {tile(CtmStrings::keyAmenities(), "assets/images/icon_amenities.png", 0),
            tile(CtmStrings::keyBusStop(), "assets/images/icon_stops.png", 1),
            tile(CtmStrings::keyPolicy(), "assets/images/icon_policies.png", 2),
            tile(CtmStrings::keyReviews(), "assets/images/icon_rating_start.png", 3),
            tile(CtmStrings::keyPhotos(), "assets/images/icon_photos.png", 4)};
}

QVariantList PickupAndDropPageState::legendEntries() const
{
    const auto entry = [](const QString &english, const QString &arabic, const char *image) {
        return QVariantMap{{u"title"_s, inLanguage(english, arabic)}, {u"image"_s, resource(QString::fromLatin1(image))}};
    };
    // The seats drawn as premium are named as the page names their class
    // ("Business"), not by a word of their own.
    QStringList premiumNames;
    if (m_trip->seatclassPrice) {
        for (const SeatClassPrice &fare : *m_trip->seatclassPrice) {
            const QString className = fare.seatClass.value_or(QString()).trimmed();
            if (isPremiumClass(className) && className.compare(u"economy class"_s, Qt::CaseInsensitive) != 0
                && !premiumNames.contains(localizedClassName(className)))
                premiumNames << localizedClassName(className);
        }
    }
    QVariantMap premium = entry(u"Premium Class"_s, u"الدرجة المميزة"_s, "assets/seats/seat_premium.png");
    if (!premiumNames.isEmpty())
        premium[u"title"_s] = premiumNames.join(u" / "_s);
    return {entry(u"Economy Class Under Booking"_s, u"مقعد اقتصادي قيد الحجز"_s, "assets/seats/seat_under_process.png"),
            entry(u"Economy"_s, u"اقتصادي"_s, "assets/seats/seat_economy.png"),
            entry(u"Other Class Under Booking"_s, u"مقعد من درجة أخرى قيد الحجز"_s,
                  "assets/seats/seat_under_process_premium.png"),
            premium,
            entry(u"Booked"_s, u"محجوز"_s, "assets/seats/seat_booked.png"),
            QVariantMap{{u"title"_s, CtmStrings::keySeatReservedLegend()},
                        {u"image"_s, resource(u"assets/seats/seat_reserved.png"_s)}},
            entry(u"Unavailable"_s, u"غير متاح"_s, "assets/seats/seat_unavailable.png")};
}

QString PickupAndDropPageState::currencyText() const
{
    return CtmStrings::keyCurrencyEGP();
}

QString PickupAndDropPageState::onwardsText() const
{
    return CtmStrings::strOnWards();
}

QString PickupAndDropPageState::totalPriceLabel() const
{
    return CtmStrings::totalPrice().toUpper();
}

QString PickupAndDropPageState::processToBookLabel() const
{
    return CtmStrings::processToBook().toUpper();
}

QString PickupAndDropPageState::notSeatText() const
{
    return CtmStrings::notSeat();
}

QString PickupAndDropPageState::seatInfoText() const
{
    return inLanguage(u"Seat Information"_s, u"معلومات المقاعد"_s);
}

QString PickupAndDropPageState::totalText() const
{
    // What the check-out will charge for these seats (the offer taken off,
    // a stored first leg added), not the bare sum of their fares.
    return MoneyText::shown(double(m_checkout->totalsFor(m_booking->totalPrice(), m_trip->companyId).total));
}

QStringList PickupAndDropPageState::selectedSeats() const
{
    return m_booking->selectedSeats();
}

int PickupAndDropPageState::seatLimit() const
{
    return seatLimitFor(m_settings->maxSeatsPerBooking(), m_checkout->isReturnTrip(), m_firstLegSeatCount);
}

QVariant PickupAndDropPageState::firstLegSeatCountValue() const
{
    return m_firstLegSeatCount ? QVariant(*m_firstLegSeatCount) : QVariant();
}
