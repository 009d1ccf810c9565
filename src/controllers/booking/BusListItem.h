#pragma once

#include "models/FindTicketListModel.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class BookingController;

// The actions of one trip card: the hand-off of the trip to seat selection,
// the bus photos and the trip's policy. The card keeps no state; the
// hand-off changes the booking and check-out state only.
class BusListItem
{
public:
    using TripPtr = std::shared_ptr<FindTicketListModel>;

    enum class Outcome {
        SignIn,     // nobody signed in: the sign-in page was opened
        SeatPicker, // the seat-selection page was opened
    };

    BusListItem(TripPtr trip, std::shared_ptr<BookingController> bookingController, QString journeyDateText);

    // The hand-off: clears the seat choice; without a session opens
    // "/login"; otherwise stores the trip's ids, asks for its seat plan,
    // prepares the check-out controller (found or created) and its stands,
    // loads the trip's own boarding and dropping points and opens the
    // pickup-and-drop page. `done` runs once the page has been pushed.
    void handleBooking(std::function<void(Outcome)> done = {}) const;

    // The photos page, or the "No Images" alert for a trip without photos.
    void openPhotos() const;
    // The policy page with the trip's own policy text.
    void openPolicy() const;

    const TripPtr &trip() const { return m_trip; }

    static const QUrl &pickupAndDropPage();
    static const QUrl &photoPage();
    static const QUrl &policyPage();

private:
    TripPtr m_trip;
    std::shared_ptr<BookingController> m_booking;
    QString m_journeyDateText;
};
