#include "OffersStrip.h"

#include "RouteGenerator.h"
#include "Utils/DateHelper.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/RecentSearches.h"
#include "controllers/booking/SeatRowsModel.h"
#include "controllers/settings/SettingController.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/DeploymentSettings.h"
#include "platform/Navigator.h"

#include <QFileInfo>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

void setSide(FindTicketController &form, bool from, const CountryWiseAreaModel *area)
{
    const std::optional<QString> id = area ? area->id : std::nullopt;
    const QString name = area ? area->nameOrEmpty() : QString();
    if (from)
        form.setFromLocation(id, name);
    else
        form.setToLocation(id, name);
}
} // namespace

OffersStrip::OffersStrip(QObject *parent) : Controller(parent)
{
}

void OffersStrip::followBooking(BookingController *booking) const
{
    if (!booking || m_followed == booking)
        return;
    if (m_followed)
        disconnect(m_followed, nullptr, this, nullptr);
    m_followed = booking;
    connect(booking, &BookingController::offerListChanged, this, &OffersStrip::offersChanged);
}

const QUrl &OffersStrip::offerDetailsScreen()
{
    static const QUrl page(u"qrc:/qml/pages/offers/OfferDetailsScreen.qml"_s);
    return page;
}

QVariantList OffersStrip::offers() const
{
    const auto booking = ControllerRegistry::instance().find<BookingController>();
    if (!booking)
        return {};
    followBooking(booking.get());
    const QString placeholder = DeploymentSettings::instance().value(u"offers_placeholder_image"_s);
    QVariantList shown;
    const auto &list = booking->offerList();
    for (std::size_t i = 0; i < list.size() && shown.size() < shownCount; ++i) {
        const Offer &offer = list[i];
        const bool hasImage = offer.offer_image && !offer.offer_image->isEmpty();
        shown << QVariantMap{{u"index"_s, int(i)},
                             {u"description"_s, offer.description.value_or(QString())},
                             {u"codeText"_s, u"CODE: "_s + offer.code.value_or(QString())},
                             {u"image"_s, hasImage ? *offer.offer_image : placeholder},
                             {u"hasImage"_s, hasImage}};
    }
    return shown;
}

void OffersStrip::openOffer(int index)
{
    const auto booking = ControllerRegistry::instance().find<BookingController>();
    if (!booking || index < 0 || std::size_t(index) >= booking->offerList().size())
        return;
    if (!QFileInfo::exists(u":"_s + offerDetailsScreen().path())) {
        debugPrint(u"The offer details screen is not part of this build"_s);
        return;
    }
    const Offer &offer = booking->offerList()[std::size_t(index)];
    Navigator::instance().push(
        RouteSpec{offerDetailsScreen(), {{u"offer"_s, SeatRowsModel::toVariant(offer.toJson())}}});
}

void OffersStrip::viewAll()
{
    Navigator::instance().push(RouteGenerator::generatorRoute(u"/offer"_s, {}));
}

const CountryWiseAreaModel *OffersStrip::areaNamed(const QList<CountryWiseAreaModel> &areas, const QString &name)
{
    const QString key = name.toLower();
    for (const auto &area : areas) {
        if (area.name && area.name->toLower() == key)
            return &area;
    }
    return nullptr;
}

std::optional<QDateTime> OffersStrip::parseOfferDate(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString datePart = trimmed.section(u' ', 0, 0);
    if (const auto iso = DateHelper::parseIso(datePart))
        return iso->toLocalTime();
    if (const auto date = RecentSearches::parseRecentSearchDate(datePart))
        return DateHelper::startOfDay(*date);
    return std::nullopt;
}

OffersStrip::Prefill OffersStrip::applyOffer(const Offer &offer, const QList<CountryWiseAreaModel> &areas,
                                             FindTicketController &form)
{
    if (!offer.trips.empty()) {
        const Trip &route = offer.trips.front();
        if (route.from_location && route.to_location) {
            if (areas.isEmpty())
                return Prefill::NoSearch;
            setSide(form, true, areaNamed(areas, *route.from_location));
            setSide(form, false, areaNamed(areas, *route.to_location));
        }
    }
    auto date = parseOfferDate(offer.travel_start_date);
    if (!date)
        date = parseOfferDate(offer.booking_start_date);
    if (date)
        form.setDepartDate(*date);
    const bool ready = form.fromLocationId() && form.toLocationId() && form.departDate().isValid();
    return ready ? Prefill::Search : Prefill::NoSearch;
}

OffersStrip::Prefill OffersStrip::prefill()
{
    const auto booking = ControllerRegistry::instance().findOrPut<BookingController>();
    followBooking(booking.get());
    // Asked for again only when no answer is on its way.
    if (booking->offerList().empty() && !booking->offersLoading())
        booking->getOfferListAPI();
    if (!booking->selectedOffer())
        return Prefill::NoSearch;
    const auto settings = ControllerRegistry::instance().findOrPut<SettingController>();
    const auto form = ControllerRegistry::instance().findOrPut<FindTicketController>();
    const Prefill outcome = applyOffer(*booking->selectedOffer(), settings->areas(), *form);
    if (std::exchange(s_justApplied, false) && outcome == Prefill::NoSearch)
        CtmAlertDialog::successAlertDialog(CtmStrings::keyApplyOffer(),
                                           CtmStrings::_getStr(std::nullopt, u"Please search for the appropriate trip"_s,
                                                               u"يرجى البحث عن الرحلة المناسبة"_s));
    return outcome;
}

void OffersStrip::offerJustApplied()
{
    s_justApplied = true;
}
