#include "BusListItem.h"
#include "common/CtmStrings.h"

#include "common/CtmAlertDialog.h"
#include "common/FirstLegStore.h"
#include "controllers/booking/WayBackStands.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/BookingFlowHelper.h"
#include "controllers/booking/PickupAndDropPageState.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/FrameScheduler.h"
#include "platform/Navigator.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {
bool cardPageExists(const QUrl &page)
{
    // Screens live in the resources as ":/qml/...".
    return QFileInfo::exists(u":"_s + page.path());
}
} // namespace

BusListItem::BusListItem(TripPtr trip, std::shared_ptr<BookingController> bookingController, QString journeyDateText)
    : m_trip(std::move(trip)), m_booking(std::move(bookingController)), m_journeyDateText(std::move(journeyDateText))
{
}

const QUrl &BusListItem::pickupAndDropPage()
{
    return PickupAndDropPageState::page();
}

const QUrl &BusListItem::photoPage()
{
    static const QUrl page(u"qrc:/qml/pages/photos_section/PhotoPage.qml"_s);
    return page;
}

const QUrl &BusListItem::policyPage()
{
    static const QUrl page(u"qrc:/qml/pages/company_info/PolicyPage.qml"_s);
    return page;
}

void BusListItem::handleBooking(std::function<void(Outcome)> done) const
{
    auto &registry = ControllerRegistry::instance();
    auto booking = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
    auto cardBooking = m_booking ? m_booking : booking;
    FirstLegStore::load([trip = m_trip, booking, cardBooking, date = m_journeyDateText,
                         done = std::move(done)](std::optional<FirstLegStore::Json> firstLeg) {
        const bool hasFirstLeg = firstLeg.has_value();
        // The seat choice goes for a passenger without a session too.
        booking->clearSelectedSeats();
        if (!DBHelper::getToken()) {
            Navigator::instance().pushNamed(u"/login"_s);
            if (done)
                done(Outcome::SignIn);
            return;
        }

        const QString subtrip = trip->effectiveSubtripId().value_or(trip->tripId.value_or(u"null"_s));
        booking->setSelectedSubtripId(subtrip);
        booking->setSelectedTripId(trip->effectiveTripId().value_or(QString()));
        cardBooking->dynamicSeatPan(subtrip, date);

        auto checkout = ControllerRegistry::instance().putIfAbsent<CheckOutController>(
            [] { return std::make_shared<CheckOutController>(); });
        // Checkout's trip id is taken as sent, untrimmed; none stays none.
        checkout->setTripId(trip->preferredTripId.value_or(QString()));
        checkout->setSelectedBoardingIndex(-1);
        checkout->setSelectedDroppingIndex(-1);
        checkout->setBoardingStandId(u""_s);
        checkout->setDroppingStandId(u""_s);
        BookingFlowHelper::loadStandPointsFromTrip(*booking, *trip);
        // The way back's stands are found by stand among its own points, never
        // by the outbound's positions in its lists; asked for once both of
        // this trip's lists are in, so that neither is judged against the
        // outbound's other list.
        if (hasFirstLeg) {
            const WayBackStands wanted = WayBackStands::ofOutbound(*firstLeg);
            checkout->setBoardingStandId(wanted.boardingStandId);
            checkout->setDroppingStandId(wanted.droppingStandId);
        }
        if (hasFirstLeg) {
            FrameScheduler::afterNextFrame(checkout.get(), [checkout] { checkout->setIsSecondLeg(true); });
        }

        PickupAndDropPageState::open(trip, subtrip, date);
        if (done)
            done(Outcome::SeatPicker);
    });
}

void BusListItem::openPhotos() const
{
    if (m_trip->busImages.isEmpty()) {
        CtmAlertDialog::apiServerErrorAlertDialog(CtmStrings::_getStr(std::nullopt, u"No Images"_s, u"لا توجد صور"_s), CtmStrings::_getStr(std::nullopt, u"Bus image is not available"_s, u"صورة الحافلة غير متاحة"_s));
        return;
    }
    if (!cardPageExists(photoPage())) {
        debugPrint(u"The photos page is not part of this build"_s);
        return;
    }
    Navigator::instance().push(RouteSpec{photoPage(), {{u"images"_s, m_trip->busImages}}});
}

void BusListItem::openPolicy() const
{
    // The link is named "Privacy Policy": it opens the privacy policy. The
    // trip's own record under "privacy_policy" holds its travel rules
    // (tickets, luggage, children), which the trip's details show on their
    // policy tab.
    Navigator::instance().push(RouteSpec{policyPage(), {{u"policySting"_s, QString()}, {u"isShowAppBar"_s, false}}});
}
