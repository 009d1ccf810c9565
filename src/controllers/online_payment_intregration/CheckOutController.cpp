#include "CheckOutController.h"

#include "OnlinePaymentController.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "common/FirstLegStore.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/offers/OfferController.h"
#include "controllers/profile/ProfileController.h"
#include "models/JsonRead.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/FrameScheduler.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "repository/Repository.h"
#include "services/CardGatewayClient.h"

#include <QLocale>
#include <QPointer>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
using Json = nlohmann::ordered_json;

template<typename T, typename Signal>
void assign(CheckOutController *self, T &field, const T &value, Signal changed)
{
    // A null text (none) and the empty text are different states.
    if constexpr (std::is_same_v<T, QString>) {
        if (field == value && field.isNull() == value.isNull())
            return;
    } else if (field == value) {
        return;
    }
    field = value;
    emit(self->*changed)();
}

// The value at `key` read as a real number from its text form; absent,
// null, unreadable or not finite gives 0.
double checkoutNumberAt(const Json &record, const char *key)
{
    if (!record.is_object())
        return 0.0;
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return 0.0;
    bool ok = false;
    const double value = QLocale::c().toDouble(JsonRead::textForm(*it).trimmed(), &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// A company id as text, trimmed; none when absent or blank.
std::optional<QString> companyAt(const Json &record)
{
    if (!record.is_object())
        return std::nullopt;
    const auto it = record.find("companyId");
    if (it == record.end() || it->is_null())
        return std::nullopt;
    const QString text = JsonRead::textForm(*it).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}
} // namespace

CheckOutController::CheckOutController(QObject *parent) : Controller(parent)
{
    auto &registry = ControllerRegistry::instance();
    m_booking = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
    m_profile = registry.putIfAbsent<ProfileController>([] { return std::make_shared<ProfileController>(); });
    m_findTicket = registry.find<FindTicketController>();
    // Its creation starts loading the gateway options; it is not kept here.
    registry.putIfAbsent<OnlinePaymentController>([] { return std::make_shared<OnlinePaymentController>(); });

    m_gatewayWait.setSingleShot(true);
    connect(&m_gatewayWait, &QTimer::timeout, this, &CheckOutController::onGatewayWaitOver);
    connect(&m_confirmation, &CheckOutConfirmation::confirmingChanged, this,
            &CheckOutController::setIsConfirmingPayment);
    connect(&m_confirmation, &CheckOutConfirmation::booked, this, &CheckOutController::finishBooking);
    connect(&m_confirmation, &CheckOutConfirmation::notBooked, this, &CheckOutController::afterGatewayCall);
    connect(&m_confirmation, &CheckOutConfirmation::leftToService, this, &CheckOutController::onLeftToTheService);
}

CheckOutController::~CheckOutController()
{
    if (m_paying)
        --s_paymentsUnderWay;
    if (m_loaderOpen)
        MessageHost::instance().hideLoading();
}

void CheckOutController::onInit()
{
    m_booking->startSessionTimer();
    connect(m_booking.get(), &BookingController::remainingSecondsChanged, this,
            &CheckOutController::onRemainingSecondsChanged);
    // An offer applied or dropped while the summary is open changes what is charged.
    connect(m_booking.get(), &BookingController::selectedOfferChanged, this, &CheckOutController::totalAmountWithVatTex);
    connect(&Navigator::instance(), &Navigator::stackChanged, this, &CheckOutController::onStackChanged);
    setIsReturnTrip(m_findTicket && m_findTicket->isRoundTrip());
    // After the kind of trip is known: a return trip takes no offer.
    vatTex();
    getData();
}

void CheckOutController::onClose()
{
    disconnect(m_booking.get(), nullptr, this, nullptr);
    disconnect(&Navigator::instance(), nullptr, this, nullptr);
    endCheckoutRoad();
    m_gatewayWait.stop();
    m_confirmation.stopRetrying();
    _closeBlockingLoaderIfOpen();
}

// --- First leg -------------------------------------------------------------------------

void CheckOutController::getData()
{
    const quint64 call = ++m_firstLegSeq;
    const QPointer<CheckOutController> self(this);
    FirstLegStore::load([self, call](std::optional<Json> firstLeg) {
        if (!self || call != self->m_firstLegSeq)
            return;
        const bool stored = firstLeg.has_value();
        self->setSavedFirstLeg(std::move(firstLeg));
        if (stored)
            self->setIsReturnTrip(true);
        FrameScheduler::afterNextFrame(self.data(), [self, stored] {
            if (!self || self->isClosed())
                return;
            self->setIsSecondLeg(stored);
            if (stored)
                self->totalAmountWithVatTex();
            emit self->firstLegLoaded();
        });
    });
}

// --- Totals ------------------------------------------------------------------------------

void CheckOutController::totalAmountWithVatTex()
{
    m_vat = m_subtotal * vatFactor;
    m_totalWithVat = m_subtotal + m_vat;

    // The service charges whole pounds: every figure of the summary is the
    // one it charges, worked out by the same rule as the booking record.
    const CheckoutTotals figures = totalsFor(m_subtotal, m_companyId);
    m_fares = double(figures.fares);
    m_offerDiscount = double(figures.offerDiscount);
    // This leg's share: with a stored first leg, what is left of the total
    // after the first leg's stored amount.
    m_grandTotal = double(figures.total) - generalDiscount - firstLegAmount();
    setRoundTripDiscount(double(figures.roundTripDiscount));
    scheduleUpdate();
}

CheckoutTotals CheckOutController::totalsFor(double subtotal, const std::optional<QString> &companyId) const
{
    std::optional<qint64> offer;
    if (!m_isReturnTrip && !m_savedFirstLeg)
        offer = appliedOfferDiscount();
    std::optional<double> firstLegFare;
    double percentage = 0.0;
    if (m_savedFirstLeg) {
        firstLegFare = checkoutNumberAt(*m_savedFirstLeg, "totalprice");
        if (m_isReturnTrip) {
            const auto firstCompany = companyAt(*m_savedFirstLeg);
            const auto thisCompany = companyId ? std::optional<QString>(companyId->trimmed()) : std::nullopt;
            if (firstCompany && thisCompany && !thisCompany->isEmpty() && *firstCompany == *thisCompany)
                percentage = checkoutNumberAt(*m_savedFirstLeg, "roundTripDiscount");
        }
    }
    return CheckoutRecords::totals(subtotal, offer, firstLegFare, percentage);
}

std::optional<qint64> CheckOutController::appliedOfferDiscount() const
{
    const auto offer = appliedOffer();
    if (!offer || !offer->discount || *offer->discount <= 0)
        return std::nullopt;
    return *offer->discount;
}

double CheckOutController::firstLegAmount() const
{
    if (!m_savedFirstLeg)
        return 0.0;
    const double grand = std::trunc(checkoutNumberAt(*m_savedFirstLeg, "grandtotal"));
    return grand == 0.0 ? std::trunc(checkoutNumberAt(*m_savedFirstLeg, "totalprice")) : grand;
}

std::optional<Offer> CheckOutController::appliedOffer() const
{
    // The offers' controller and the booking's applied offer are one offer;
    // the booking's stands in while no offers page has registered the other.
    if (ControllerRegistry::instance().isRegistered<OfferController>()) {
        if (const auto offers = ControllerRegistry::instance().find<OfferController>(); offers && offers->selectedOffer())
            return offers->selectedOffer();
    }
    return m_booking->selectedOffer();
}

std::optional<QString> CheckOutController::appliedOfferCode() const
{
    const auto offer = appliedOffer();
    if (!offer || !offer->code || offer->code->trimmed().isEmpty())
        return std::nullopt;
    return offer->code->trimmed();
}

double CheckOutController::finalTotalAmount() const
{
    return firstLegAmount() + m_grandTotal;
}

QString CheckOutController::formattedTime() const
{
    const int seconds = std::max(0, m_booking->remainingSeconds());
    return AppLocale::shownDigits(
        u"%1:%2"_s.arg(seconds / 60, 2, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0')),
        AppGlobals::currentLanguageCode());
}

void CheckOutController::scheduleUpdate()
{
    const QPointer<CheckOutController> self(this);
    FrameScheduler::afterNextFrame(this, [self] {
        if (self && !self->isClosed())
            self->update();
    });
}

// --- Hold timeout --------------------------------------------------------------------------

void CheckOutController::onRemainingSecondsChanged()
{
    scheduleUpdate();
    if (m_booking->remainingSeconds() != 0 || !onCheckoutRoad())
        return;
    // Never under an open payment: its seats stay held and its pages stay
    // until the gateway has answered (or the paid order is confirmed).
    if (m_gatewayCallOpen || m_confirmation.hasPaidOrder() || m_sessionRequestOpen) {
        m_timeoutHeldBack = true;
        return;
    }
    onHoldRanOut();
}

void CheckOutController::onHoldRanOut()
{
    if (!onCheckoutRoad())
        return;
    const int road = m_roadEntryId;
    // The service lets the hold run out by itself as well: a failed release is not worth a message.
    releaseOwnHold(true, {});
    endCheckoutRoad();
    // Back to the page below the seat page: the road's pages (and anything
    // opened over them) go, nothing under them.
    if (Navigator::instance().entry(road)) {
        bool passedRoad = false;
        Navigator::instance().popUntil([road, &passedRoad](const Navigator::Entry &entry) {
            if (passedRoad)
                return true;
            passedRoad = entry.id == road;
            return false;
        });
    }
    MessageHost::SnackBar snack;
    snack.kind = MessageHost::SnackBar::Kind::Titled;
    snack.title = CtmStrings::keyTimeoutTitle();
    snack.message = CtmStrings::keySessionExpired();
    MessageHost::instance().showSnackBar(std::move(snack));
    emit holdTimedOut();
}

void CheckOutController::onStackChanged()
{
    // The gateway's own page is up: the loader would sit over it.
    if (m_gatewayCallOpen && m_loaderOpen && Navigator::instance().topEntryId() != m_gatewayTopBefore)
        _closeBlockingLoaderIfOpen();
    if (onCheckoutRoad() && !Navigator::instance().entry(m_roadEntryId)) {
        if (m_paying)
            m_roadLeftWhilePaying = true;
        endCheckoutRoad();
        // Left without paying: the seats go back at once, not when the hold runs out.
        if (!m_paying && !m_sessionRequestOpen)
            releaseLeftRoad();
    }
    m_confirmation.pagesChanged();
}

void CheckOutController::beginCheckoutRoad(int seatPageEntryId)
{
    if (seatPageEntryId < 0 || !Navigator::instance().entry(seatPageEntryId))
        return;
    // The way back's seat page over the outbound's road: the outbound's map
    // stays where a seat it lost sends the passenger.
    if (m_roadEntryId >= 0 && m_roadEntryId != seatPageEntryId && Navigator::instance().entry(m_roadEntryId))
        m_outboundRoadEntryId = m_roadEntryId;
    if (m_outboundRoadEntryId >= 0 && !Navigator::instance().entry(m_outboundRoadEntryId))
        m_outboundRoadEntryId = -1;
    m_roadEntryId = seatPageEntryId;
    m_roadLeftWhilePaying = false;
    // A hold that ran out on an earlier visit starts afresh; one running for
    // the same seats goes on.
    m_booking->startSessionTimer();
    emit checkoutRoadChanged();
}

void CheckOutController::endCheckoutRoad()
{
    if (m_roadEntryId < 0)
        return;
    m_roadEntryId = -1;
    emit checkoutRoadChanged();
}

// --- Blocking loader -------------------------------------------------------------------------

void CheckOutController::_showBlockingLoader(const QString &message)
{
    const auto *top = Navigator::instance().top();
    const bool dialogOpen = top && top->kind == Navigator::Kind::Dialog;
    if (dialogOpen || MessageHost::instance().isLoadingVisible())
        return;
    MessageHost::instance().showLoading(message.isEmpty() ? CtmStrings::loading() : message);
    m_loaderOpen = true;
}

void CheckOutController::_closeBlockingLoaderIfOpen()
{
    if (!m_loaderOpen)
        return;
    m_loaderOpen = false;
    MessageHost::instance().hideLoading();
}

// --- Fields ----------------------------------------------------------------------------------

void CheckOutController::setSessionId(const QString &id)
{
    assign(this, m_sessionId, id, &CheckOutController::sessionIdChanged);
}

void CheckOutController::setIsReturnTrip(bool returnTrip)
{
    assign(this, m_isReturnTrip, returnTrip, &CheckOutController::isReturnTripChanged);
}

void CheckOutController::setIsSecondLeg(bool second)
{
    assign(this, m_isSecondLeg, second, &CheckOutController::isSecondLegChanged);
}

void CheckOutController::setSavedFirstLeg(std::optional<Json> firstLeg)
{
    if (m_savedFirstLeg == firstLeg)
        return;
    m_savedFirstLeg = std::move(firstLeg);
    emit savedFirstLegChanged();
}

void CheckOutController::setSelectedBoardingIndex(int index)
{
    assign(this, m_selectedBoardingIndex, index, &CheckOutController::selectedBoardingIndexChanged);
}

void CheckOutController::setSelectedDroppingIndex(int index)
{
    assign(this, m_selectedDroppingIndex, index, &CheckOutController::selectedDroppingIndexChanged);
}

void CheckOutController::setTripId(const QString &id)
{
    assign(this, m_tripId, id, &CheckOutController::tripIdChanged);
}

void CheckOutController::setPaymentMethod(const QString &method)
{
    assign(this, m_paymentMethod, method, &CheckOutController::paymentMethodChanged);
}

void CheckOutController::setBoardingStandId(const QString &id)
{
    assign(this, m_boardingStandId, id, &CheckOutController::boardingStandIdChanged);
}

void CheckOutController::setDroppingStandId(const QString &id)
{
    assign(this, m_droppingStandId, id, &CheckOutController::droppingStandIdChanged);
}

void CheckOutController::setSeatCount(const QString &count)
{
    if (m_seatCount == count)
        return;
    m_seatCount = count;
    emit updated();
}

void CheckOutController::setRoundTripDiscount(double discount)
{
    assign(this, m_roundTripDiscount, discount, &CheckOutController::roundTripDiscountChanged);
}

void CheckOutController::setIsBooking(bool booking)
{
    assign(this, m_isBooking, booking, &CheckOutController::isBookingChanged);
    updatePaying();
}

void CheckOutController::setIsConfirmingPayment(bool confirming)
{
    assign(this, m_isConfirmingPayment, confirming, &CheckOutController::isConfirmingPaymentChanged);
    updatePaying();
}
