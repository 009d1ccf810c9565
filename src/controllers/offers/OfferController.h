#pragma once

#include "models/Offer.h"
#include "platform/Controller.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <optional>

class BookingController;

// The offer the passenger applied, whose code the first leg of a return trip
// sends. It always equals the booking controller's applied offer (whose
// discount the booking takes): when that one is cleared (a booking ends, a
// pay-later payment is recorded, the passenger signs out) or replaced, this
// one follows, and clearing this one clears that one, so an old code never
// rides on a later booking.
class OfferController : public Controller
{
    Q_OBJECT
    Q_PROPERTY(QVariant selectedOffer READ selectedOfferVariant NOTIFY selectedOfferChanged)
    Q_PROPERTY(bool hasSelectedOffer READ hasSelectedOffer NOTIFY selectedOfferChanged)
public:
    explicit OfferController(QObject *parent = nullptr);

    const std::optional<Offer> &selectedOffer() const { return m_selectedOffer; }
    bool hasSelectedOffer() const { return m_selectedOffer.has_value(); }
    QVariant selectedOfferVariant() const;

    // Keeps the offer and notifies.
    void updateSelectedCode(const Offer &offer);
    // Forgets the applied offer, here and in the booking controller.
    Q_INVOKABLE void clearSelectedOffer();

    // Why the offer cannot be applied on `now`, in the app language, or none:
    // it is marked inactive, or `now` lies before the first or after the last
    // day of its booking window ("booking_start_date"/"booking_end_date",
    // else "start_date"/"end_date"). A date that does not read leaves that
    // side of the window open.
    static std::optional<QString> refusalReason(const Offer &offer, const QDateTime &now);

    // Follows the booking controller that is registered now (creating it
    // when it is registered to be created on first use).
    void followBooking();

signals:
    void selectedOfferChanged();

protected:
    void onInit() override;

private:
    void setSelectedOffer(std::optional<Offer> offer);

    QPointer<BookingController> m_followed;
    std::optional<Offer> m_selectedOffer;
};
