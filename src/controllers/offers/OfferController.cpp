/*
 * Keeps a copy of the applied offer in step with the booking controller. A change there arrives by
 * signal and is copied through setSelectedOffer(), and clearSelectedOffer() passes the clearing on
 * to it. updateSelectedCode() writes only this copy, so its caller must give the booking
 * controller the same offer, as the offer details screen does.
 */
#include "OfferController.h"

#include "common/CtmStrings.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/OffersStrip.h"
#include "controllers/booking/SeatRowsModel.h"
#include "platform/ControllerRegistry.h"

using namespace Qt::StringLiterals;

namespace {
// The second date is used when the first is missing or does not parse; the time of day is dropped.
std::optional<QDate> dayOf(const std::optional<QString> &first, const std::optional<QString> &second)
{
    if (const auto date = OffersStrip::parseOfferDate(first))
        return date->date();
    if (const auto date = OffersStrip::parseOfferDate(second))
        return date->date();
    return std::nullopt;
}

QString dayText(const QDate &day)
{
    return day.toString(u"dd/MM/yyyy"_s);
}
} // namespace

OfferController::OfferController(QObject *parent) : Controller(parent)
{
}

void OfferController::onInit()
{
    followBooking();
}

void OfferController::followBooking()
{
    const auto booking = ControllerRegistry::instance().find<BookingController>();
    // Returning when this controller is already followed lets callers repeat the call without
    // doubling the connection.
    if (!booking || m_followed == booking.get())
        return;
    // Without this, a replaced booking controller that is still alive would go on triggering
    // updates here.
    if (m_followed)
        disconnect(m_followed, nullptr, this, nullptr);
    m_followed = booking.get();
    connect(booking.get(), &BookingController::selectedOfferChanged, this, [this] {
        if (m_followed)
            setSelectedOffer(m_followed->selectedOffer());
    });
    // A controller made afresh (the registry may replace this one on a later
    // visit) starts from the offer that is applied, not from none.
    setSelectedOffer(booking->selectedOffer());
}

QVariant OfferController::selectedOfferVariant() const
{
    return m_selectedOffer ? SeatRowsModel::toVariant(m_selectedOffer->toJson()) : QVariant();
}

void OfferController::updateSelectedCode(const Offer &offer)
{
    // Following comes first because it may copy the booking's current offer into this one; done
    // afterwards, it could overwrite the offer just chosen.
    followBooking();
    m_selectedOffer = offer;
    emit selectedOfferChanged();
}

void OfferController::clearSelectedOffer()
{
    // The own copy is emptied first, so a signal from the booking's clearing finds nothing changed
    // and does not notify twice.
    setSelectedOffer(std::nullopt);
    if (m_followed)
        m_followed->clearSelectedOffer();
}

void OfferController::setSelectedOffer(std::optional<Offer> offer)
{
    if (offer == m_selectedOffer)
        return;
    m_selectedOffer = std::move(offer);
    emit selectedOfferChanged();
}

std::optional<QString> OfferController::refusalReason(const Offer &offer, const QDateTime &now)
{
    if (offer.isActive == false)
        return CtmStrings::_getStr(std::nullopt, u"This offer is not active at the moment."_s,
                                   u"هذا العرض غير مفعّل حالياً."_s);
    // Whole days are compared and both ends count: with a window of 1 to 10 March, 10 March at
    // 23:59 is accepted and 11 March is refused.
    const QDate today = now.date();
    if (const auto first = dayOf(offer.booking_start_date, offer.start_date); first && today < *first)
        return CtmStrings::_getStr(std::nullopt, u"This offer can be used from %1."_s,
                                   u"يمكن استخدام هذا العرض ابتداءً من %1."_s)
            .arg(dayText(*first));
    if (const auto last = dayOf(offer.booking_end_date, offer.end_date); last && today > *last)
        return CtmStrings::_getStr(std::nullopt, u"This offer ended on %1."_s, u"انتهى هذا العرض في %1."_s)
            .arg(dayText(*last));
    return std::nullopt;
}
