#pragma once

#include "models/BookingHistoryModel.h"
#include "repository/HttpClient.h"

#include <QObject>
#include <QQmlParserStatus>
#include <memory>

class BookingController;

// The page a paid booking ends on: thanks, the e-ticket of the booking just
// made or paid (opened at once when the page is told to), and the ways on to
// the home page and the booking history.
class SuccessFulPageState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool openTicket READ openTicket WRITE setOpenTicket NOTIFY openTicketChanged)
    Q_PROPERTY(bool hasLastBooking READ hasLastBooking NOTIFY hasLastBookingChanged)

public:
    explicit SuccessFulPageState(QObject *parent = nullptr);
    ~SuccessFulPageState() override;

    void classBegin() override {}
    void componentComplete() override;

    bool openTicket() const { return m_openTicket; }
    void setOpenTicket(bool open);
    bool hasLastBooking() const;

    // Opens the ticket of the last booking, when there is one.
    Q_INVOKABLE void openTicketIfAvailable();
    // Home: the stored first leg and the search form are cleared.
    Q_INVOKABLE void goToDashboard();
    // Booking history: only the stored first leg is cleared.
    Q_INVOKABLE void goToBookingHistory();

    // The ticket details reply's record of the booking just paid, or `paid`
    // when the reply is missing, refused, unreadable or of another booking.
    static BookingHistoryModel ticketFromDetails(const HttpResult &reply, const BookingHistoryModel &paid);

signals:
    void openTicketChanged();
    void hasLastBookingChanged();

private:
    std::shared_ptr<BookingController> m_booking;
    bool m_openTicket = false;
    bool m_fetching = false;
};
