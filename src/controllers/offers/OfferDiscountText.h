#pragma once

#include "models/Offer.h"

#include <QString>

// What an offer takes off, written from its own figures rather than from its
// free text: "EGP 10.00 off per booking". The service and the check-out both
// take "discount" in whole pounds off a booking's fares once, whatever its
// "discount_type" says, so that is what the passenger is told.
class OfferDiscountText
{
public:
    // "" for an offer without a discount above zero.
    static QString describe(const Offer &offer);
};
