/*
 * Turns the booking controller's companies and filtered offers into variant lists for the page.
 * Nothing is cached here: both lists are rebuilt on each read, and the controller's signals are
 * passed on as chipsChanged and offersChanged so that bindings read again. A tapped chip goes back
 * to the controller as a company id, while a tapped card comes back as an index into the filtered
 * offers and opens the details screen.
 */
#include "OfferPageState.h"

#include "OfferDiscountText.h"

#include "OfferController.h"

#include "common/CtmStrings.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/OffersStrip.h"
#include "controllers/booking/SeatRowsModel.h"
#include "platform/ControllerRegistry.h"
#include "platform/DeploymentSettings.h"
#include "platform/Navigator.h"

using namespace Qt::StringLiterals;

OfferPageState::OfferPageState(QObject *parent) : QObject(parent)
{
    auto &registry = ControllerRegistry::instance();
    // The registry hands back the controller already registered, if there is one, so the page
    // shares its filter and offers with other users; the shared pointers keep both controllers
    // alive as long as this object.
    m_booking = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
    m_offers = registry.putIfAbsent<OfferController>([] { return std::make_shared<OfferController>(); });
    m_offers->followBooking();
    connect(m_booking.get(), &BookingController::offerCompaniesChanged, this, &OfferPageState::chipsChanged);
    connect(m_booking.get(), &BookingController::selectedCompanyChanged, this, &OfferPageState::chipsChanged);
    connect(m_booking.get(), &BookingController::filteredOffersChanged, this, &OfferPageState::offersChanged);
    // The general update signal does not say what changed, so both lists are announced.
    connect(m_booking.get(), &BookingController::updated, this, [this] {
        emit chipsChanged();
        emit offersChanged();
    });
}

OfferPageState::~OfferPageState() = default;

QVariantList OfferPageState::chips() const
{
    const auto &selected = m_booking->selectedCompany();
    // The first chip is selected exactly when no company filter is set.
    QVariantList list{QVariantMap{{u"companyId"_s, QString()},
                                  {u"label"_s, CtmStrings::keyAll()},
                                  {u"selected"_s, !selected.has_value()}}};
    for (const Company &company : m_booking->offerCompanies()) {
        const QString label = company.name.value_or(QString());
        if (label.isEmpty())
            continue;
        list << QVariantMap{{u"companyId"_s, company.id.value_or(QString())},
                            {u"label"_s, label},
                            {u"selected"_s, selected.has_value() && selected->id == company.id}};
    }
    return list;
}

QVariantList OfferPageState::offers() const
{
    const QString fallback = DeploymentSettings::instance().value(u"offers_placeholder_image"_s);
    QVariantList list;
    const auto &offers = m_booking->filteredOffers();
    for (std::size_t i = 0; i < offers.size(); ++i) {
        const Offer &offer = offers[i];
        QString companyName;
        // Only the first listed company names the card; a blank name leaves companyName empty,
        // even if later companies have names.
        if (!offer.companies.empty()) {
            const QString name = offer.companies.front().name.value_or(QString());
            if (!name.trimmed().isEmpty())
                companyName = name;
        }
        // A missing image and an empty one both fall back to the configured placeholder.
        const bool hasImage = offer.offer_image && !offer.offer_image->isEmpty();
        // The index is the position in filteredOffers(), the same list openOffer() looks it up in,
        // so neither may be reordered or filtered separately.
        list << QVariantMap{{u"index"_s, int(i)},
                            {u"image"_s, hasImage ? *offer.offer_image : fallback},
                            {u"companyName"_s, companyName},
                            {u"title"_s, offer.title.value_or(QString())},
                            {u"description"_s, offer.description.value_or(QString())},
                            {u"discountText"_s, OfferDiscountText::describe(offer)}};
    }
    return list;
}

void OfferPageState::selectCompany(const QString &companyId)
{
    m_booking->selectCompanyFilterById(companyId);
}

void OfferPageState::openOffer(int index)
{
    const auto &offers = m_booking->filteredOffers();
    // An index left over from a longer list, or a negative one, is ignored.
    if (index < 0 || std::size_t(index) >= offers.size())
        return;
    openDetails(offers[std::size_t(index)]);
}

void OfferPageState::openDetails(const Offer &offer)
{
    Navigator::instance().push(
        RouteSpec{OffersStrip::offerDetailsScreen(), {{u"offer"_s, SeatRowsModel::toVariant(offer.toJson())}}});
}
