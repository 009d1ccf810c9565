#pragma once

#include "models/BookingHistoryModel.h"
#include "models/ProfileInfoModel.h"

#include <QString>
#include <QUrl>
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
    static bool hasRequiredPassengerInfo(const BookingController &controller, const ProfileInfoModel &profile);

    // Ends a paid booking: `booking` (the confirmation's booking record)
    // becomes the last booking, or, without one, no last booking is kept, so
    // the success page never offers an older ticket. The applied offer and
    // the search form are cleared, the check-out road ends (its hold's
    // timeout no longer acts), and the success page replaces the whole stack,
    // opening the ticket when there is a booking.
    static void finishBooking(std::optional<BookingHistoryModel> booking = std::nullopt);
    static const QUrl &successPage();
};
