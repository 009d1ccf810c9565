#pragma once

#include "models/Offer.h"

#include <QString>
#include <QtGlobal>

// What an applied offer takes off a booking, in whole pounds, by the rule
// the booking service prices it with: the trip card's offer price, the fare
// summary, the payment-method screen and the gateway all show this one
// figure. A fixed offer ("discount_type" 1) takes its amount once, never
// more than the fares; any other offer takes its percentage of the fares,
// rounded down to the pound. An offer takes nothing off a trip of an
// operator it does not list, nor anything the service could not read.
class OfferDiscount
{
public:
    static constexpr qint64 fixedType = 1;

    static qint64 on(const Offer &offer, double fares, const QString &companyId);
    static bool covers(const Offer &offer, const QString &companyId);
};
