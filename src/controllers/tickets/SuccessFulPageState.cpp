#include "SuccessFulPageState.h"

#include "TicketInvoiceState.h"

#include "common/UserPreferences.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "platform/ControllerRegistry.h"
#include "platform/FrameScheduler.h"
#include "platform/Navigator.h"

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
    if (!m_openTicket)
        return;
    QPointer<SuccessFulPageState> self(this);
    FrameScheduler::afterNextFrame(this, [self] {
        if (self)
            self->openTicketIfAvailable();
    });
}

void SuccessFulPageState::openTicketIfAvailable()
{
    const auto &booking = m_booking->lastBooking();
    if (!booking)
        return;
    TicketInvoiceState::open(*booking);
}

void SuccessFulPageState::goToDashboard()
{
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
