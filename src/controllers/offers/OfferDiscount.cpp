/*
 * Prices an offer's discount against a trip's fares: the offer's amount, the fares and the
 * operator must all qualify before either rule runs, otherwise the result is 0.
 */
#include "OfferDiscount.h"

#include <algorithm>
#include <cmath>

bool OfferDiscount::covers(const Offer &offer, const QString &companyId)
{
    const QString wanted = companyId.trimmed();
    if (wanted.isEmpty())
        return false;
    return std::any_of(offer.companies.cbegin(), offer.companies.cend(),
                       [&wanted](const Company &company) { return company.id && company.id->trimmed() == wanted; });
}

qint64 OfferDiscount::on(const Offer &offer, double fares, const QString &companyId)
{
    const qint64 discount = offer.discount.value_or(0);
    if (discount <= 0 || !std::isfinite(fares) || fares <= 0.0 || !covers(offer, companyId))
        return 0;
    // Runs only after the finite check above, since converting NaN or infinity to qint64 is
    // undefined.
    const auto whole = qint64(std::floor(fares));
    if (offer.discount_type == fixedType)
        return std::min(discount, whole);
    // For example, 15 percent of 250.5 is 37.575, giving 37; a discount of 150 counts as 100.
    return std::min(whole, qint64(std::floor(fares * double(std::min<qint64>(discount, 100)) / 100.0)));
}
