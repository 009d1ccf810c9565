/*
 * Shows the booking just made as an e-ticket and leads on from it. If QML asked for the ticket,
 * componentComplete() waits one frame and calls openTicketIfAvailable(), which requests the
 * ticket's own record; ticketFromDetails() chooses between that and the paid one, and the invoice
 * view opens with the result. Both ways out first clear the stored round trip and navigate from
 * its callback. The booking itself stays in the shared controller, whose change signal is passed
 * on to QML.
 */
#include "SuccessFulPageState.h"

#include "TicketInvoiceState.h"

#include "common/RestApiStatus.h"
#include "common/UserPreferences.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "platform/ControllerRegistry.h"
#include "platform/FrameScheduler.h"
#include "platform/Navigator.h"
#include "repository/Repository.h"

#include <QPointer>

using namespace Qt::StringLiterals;

SuccessFulPageState::SuccessFulPageState(QObject *parent)
    : QObject(parent)
    , m_booking(ControllerRegistry::instance().putIfAbsent<BookingController>(
          [] { return std::make_shared<BookingController>(); }))
{
    connect(m_booking.get(), &BookingController::lastBookingChanged, this,
            &SuccessFulPageState::hasLastBookingChanged);
}

SuccessFulPageState::~SuccessFulPageState() = default;

void SuccessFulPageState::setOpenTicket(bool open)
{
    if (open == m_openTicket)
        return;
    m_openTicket = open;
    emit openTicketChanged();
}

bool SuccessFulPageState::hasLastBooking() const
{
    return m_booking->hasLastBooking();
}

void SuccessFulPageState::componentComplete()
{
    // QML has assigned openTicket by now, which it had not in the constructor.
    if (!m_openTicket)
        return;
    QPointer<SuccessFulPageState> self(this);
    FrameScheduler::afterNextFrame(this, [self] {
        if (self)
            self->openTicketIfAvailable();
    });
}

// Every doubt falls back to the paid record: an error status, a body without "success" or without
// an object under "data", an exception while reading, or a booking id that differs. The caller
// thus has a ticket to open in each case.
BookingHistoryModel SuccessFulPageState::ticketFromDetails(const HttpResult &reply, const BookingHistoryModel &paid)
{
    if (!reply || reply->statusCode != 200)
        return paid;
    try {
        const auto body = RestApiStatus::decodeBody(*reply, u"ticket details"_s);
        if (!body.is_object() || body.value("status", nlohmann::ordered_json()) != "success" || !body.contains("data")
            || !body.at("data").is_object())
            return paid;
        auto ticket = BookingHistoryModel::fromJson(body.at("data"));
        if (ticket.bookingId != paid.bookingId)
            return paid;
        return ticket;
    } catch (const std::exception &) {
        return paid;
    }
}

void SuccessFulPageState::openTicketIfAvailable()
{
    const auto &booking = m_booking->lastBooking();
    // m_fetching keeps a second tap during the request from opening the ticket twice.
    if (!booking || m_fetching)
        return;
    const QString id = booking->bookingId.value_or(QString());
    if (id.isEmpty())
        return TicketInvoiceState::open(*booking);
    // The paying road's reply names places, stands, operator, seat class and
    // facilities as the service stores them; the ticket's own record names
    // them in the passenger's language, as the details page shows them.
    // Without it (offline, a refusal) the paid record is still a ticket.
    m_fetching = true;
    QPointer<SuccessFulPageState> self(this);
    // The booking is copied into the callback, because the controller's last booking may change
    // before the reply comes.
    Repository::getTicketDetailsRep(id, this, [self, paid = *booking](const HttpResult &reply) {
        if (!self)
            return;
        self->m_fetching = false;
        TicketInvoiceState::open(ticketFromDetails(reply, paid));
    });
}

void SuccessFulPageState::goToDashboard()
{
    // The callback holds no pointer to this page, so it does not depend on the page still being
    // there.
    UserPreferences::clearRoundTripDetails([](const QString &) {
        if (auto form = ControllerRegistry::instance().find<FindTicketController>())
            form->clearAfterBooking();
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
    });
}

void SuccessFulPageState::goToBookingHistory()
{
    UserPreferences::clearRoundTripDetails([](const QString &) {
        Navigator::instance().replaceAll({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
    });
}
