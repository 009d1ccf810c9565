#pragma once

#include <QString>
#include <optional>

class BookingController;
struct FindTicketListModel;

// Steps of the booking road that several screens share. No state of its own:
// everything it touches lives in the booking controller.
class BookingFlowHelper
{
public:
    // Makes the chosen trip's own pickup and drop points the controller's
    // boarding and dropping points, and adds each point's stand that the
    // stand list lacks. A trip without points of a kind leaves that list
    // empty (never the previous trip's points), so the screens fetch the
    // trip's points from the service. The stand list is never emptied here.
    static void loadStandPointsFromTrip(BookingController &controller, const FindTicketListModel &trip);

    // Whether the booking's passengers are known well enough to pay: at least
    // one passenger per selected seat, or, for a single seat, a profile with
    // a first name and a login mobile that are not blank.
    static bool hasRequiredPassengerInfo(const BookingController &controller,
                                         const std::optional<QString> &profileFirstName,
                                         const std::optional<QString> &profileLoginMobile);
};
