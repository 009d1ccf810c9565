/*
 * Formats an offer's positive discount through MoneyText and places the amount in the display
 * sentence.
 */
#include "OfferDiscountText.h"

#include "common/CtmStrings.h"
#include "common/MoneyText.h"

QString OfferDiscountText::describe(const Offer &offer)
{
    if (!offer.discount || *offer.discount <= 0)
        return {};
    return CtmStrings::keyOfferDiscountOff().arg(MoneyText::shown(double(*offer.discount)));
}
