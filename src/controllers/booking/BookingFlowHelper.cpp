/*
 * Carries a booking from the chosen trip to the success page. The trip's pickup and drop points
 * become the booking controller's point lists, the passengers are checked against the selected
 * seats before payment, and a paid booking's leftovers are cleared before the success page opens.
 * The loading and checking steps work on the controller they are given, while finishing finds its
 * controllers in the registry.
 */
#include "BookingFlowHelper.h"

#include "BookingController.h"
#include "FindTicketController.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Absent text and text of spaces alone both fail, so a profile name of "  " does not count as a
// name.
bool notBlank(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

// The points as the controller keeps them, and the stands they name that
// `stands` lacks appended to it.
std::vector<StandDroppingBoardModel> pointsOf(const std::optional<std::vector<TripPoint>> &tripPoints,
                                              std::vector<StandLocationModel> &stands)
{
    std::vector<StandDroppingBoardModel> points;
    if (!tripPoints)
        return points;
    for (const TripPoint &tripPoint : *tripPoints) {
        StandDroppingBoardModel point;
        point.id = tripPoint.id;
        point.standId = tripPoint.standId;
        point.time = tripPoint.time;
        point.detail = tripPoint.place;
        points.push_back(std::move(point));

        // The search covers stands appended earlier in this loop too, so two points at one new
        // stand add it once, named after the first point's place. A stand already listed keeps its
        // name.
        const bool known = std::any_of(stands.begin(), stands.end(),
                                       [&](const StandLocationModel &s) { return s.id == tripPoint.standId; });
        if (!known) {
            StandLocationModel stand;
            stand.id = tripPoint.standId;
            stand.name = tripPoint.place;
            stands.push_back(std::move(stand));
        }
    }
    return points;
}

} // namespace

void BookingFlowHelper::loadStandPointsFromTrip(BookingController &controller, const FindTicketListModel &trip)
{
    controller.setStandSubtripId(trip.effectiveSubtripId().value_or(QString()));
    // This copy is shared by both calls below: the drop points are checked against a list that
    // already holds the stands added for the pickup points, so a stand in both is added once.
    std::vector<StandLocationModel> stands = controller.standLocations();
    auto boarding = pointsOf(trip.pickupPoints, stands);
    auto dropping = pointsOf(trip.dropPoints, stands);
    controller.setBoardingPoints(std::move(boarding));
    controller.setDroppingPoints(std::move(dropping));
    controller.setStandLocations(std::move(stands));
}

bool BookingFlowHelper::hasRequiredPassengerInfo(const BookingController &controller,
                                                 const std::optional<QString> &profileFirstName,
                                                 const std::optional<QString> &profileLoginMobile)
{
    const auto seats = std::size_t(controller.selectedSeatCount());
    // Without this check, zero passengers for zero seats would pass the comparison below.
    if (seats == 0)
        return false;
    if (controller.passengers().size() >= seats)
        return true;
    // The profile can stand in for one passenger only: two seats with one named passenger fail,
    // however complete the profile is.
    return seats == 1 && notBlank(profileFirstName) && notBlank(profileLoginMobile);
}

bool BookingFlowHelper::hasRequiredPassengerInfo(const BookingController &controller, const ProfileInfoModel &profile)
{
    return hasRequiredPassengerInfo(controller, profile.first_name, profile.login_mobile);
}

const QUrl &BookingFlowHelper::successPage()
{
    static const QUrl url(u"qrc:/qml/pages/success_page/SuccessFulPage.qml"_s);
    return url;
}

void BookingFlowHelper::finishBooking(std::optional<BookingHistoryModel> booking)
{
    auto &registry = ControllerRegistry::instance();
    const auto controller = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
    // An earlier booking of this run is not this one's ticket.
    controller->setLastBooking(std::move(booking));
    controller->setSelectedOffer(std::nullopt);
    // The passengers named for this booking's seats are not the next one's.
    controller->setPassengers({});
    // The form and the check-out are only looked up, not created: if neither was registered, there
    // is nothing to clear.
    if (registry.isRegistered<FindTicketController>()) {
        if (const auto form = registry.find<FindTicketController>())
            form->clearAfterBooking();
    }
    if (registry.isRegistered<CheckOutController>()) {
        if (const auto checkout = registry.find<CheckOutController>())
            checkout->endCheckoutRoad();
    }
    // Navigation comes last, so the page opens on state already cleared, and the flag reflects the
    // booking stored above.
    Navigator::instance().replaceAll(RouteSpec{successPage(), {{u"openTicket"_s, controller->hasLastBooking()}}});
}
