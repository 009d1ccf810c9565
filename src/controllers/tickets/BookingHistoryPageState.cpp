/*
 * Joins a shared booking controller to three list models and to the navigator. Tickets come in one
 * way: loadTickets() asks the controller to fetch, the controller's list signal runs rebuild(),
 * and rebuild() sorts the whole list into the models. Taps go the other way: ticketAt() finds the
 * ticket for a tab and row, which then goes to a details page or the cancellation sheet. The first
 * fetch waits for componentComplete(), when QML has set its properties.
 */
#include "BookingHistoryPageState.h"

#include "BookingDetailsPageState.h"
#include "TicketCancellationSheet.h"

#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/FrameScheduler.h"
#include "platform/Navigator.h"
#include "services/PassengerTicketFilters.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
} // namespace

BookingHistoryPageState::BookingHistoryPageState(QObject *parent)
    : QObject(parent)
    , m_booking(ControllerRegistry::instance().putIfAbsent<BookingController>(
          [] { return std::make_shared<BookingController>(); }))
{
    // The array starts uninitialised, so the models must exist before rebuild() below uses them;
    // as children of this object they are deleted with it.
    for (auto *&tab : m_tabs)
        tab = new TicketCardsModel(this);
    connect(m_booking.get(), &BookingController::bookingHistoryListChanged, this, &BookingHistoryPageState::rebuild);
    rebuild();
}

BookingHistoryPageState::~BookingHistoryPageState() = default;

void BookingHistoryPageState::componentComplete()
{
    if (m_autoStart)
        start();
}

void BookingHistoryPageState::start()
{
    if (m_started)
        return;
    // Set before the token check, so a second call does nothing even when the first one only led
    // to sign-in.
    m_started = true;
    if (!DBHelper::getToken()) {
        FrameScheduler::afterNextFrame(this, [] { Navigator::instance().replaceNamed(u"/login"_s); });
        return;
    }
    loadTickets();
}

void BookingHistoryPageState::loadTickets()
{
    m_loading = true;
    emit loadingChanged();
    QPointer<BookingHistoryPageState> self(this);
    m_booking->bookingHistoryCTR([self](bool) {
        if (!self)
            return;
        self->m_loading = false;
        emit self->loadingChanged();
    });
}

void BookingHistoryPageState::rebuild()
{
    // One date for all three tabs, so a refill that runs over midnight cannot judge them by
    // different days.
    const QDate today = QDate::currentDate();
    const auto &all = m_booking->bookingHistoryList();
    for (int i = 0; i < 3; ++i)
        m_tabs[i]->setTickets(PassengerTicketFilters::forTab(all, i, today), i == 0, today);
}

// The pointer reaches into the tab's own list, so use it before rebuild() refills the models. An
// unknown tab or a row outside 0 to count - 1 gives null.
const BookingHistoryModel *BookingHistoryPageState::ticketAt(int tab, int row) const
{
    const auto *model = this->tab(tab);
    if (!model || row < 0 || row >= model->count())
        return nullptr;
    return &model->tickets()[std::size_t(row)];
}

void BookingHistoryPageState::pushDetails(const BookingHistoryModel &ticket)
{
    // QML gets only a bare pointer; the route also carries the shared pointer, which outlives this
    // call.
    auto state = std::make_shared<BookingDetailsPageState>(ticket);
    Navigator::instance().push({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryDetailsPage.qml"_s),
                                {{u"pageState"_s, QVariant::fromValue<QObject *>(state.get())}},
                                {state}});
}

void BookingHistoryPageState::openDetails(int tab, int row)
{
    if (const auto *ticket = ticketAt(tab, row))
        pushDetails(*ticket);
}

void BookingHistoryPageState::openCancel(int tab, int row)
{
    const auto *ticket = ticketAt(tab, row);
    if (!ticket)
        return;
    QPointer<BookingHistoryPageState> self(this);
    const auto reload = [self] {
        if (self)
            self->loadTickets();
    };
    // The same reload serves both callbacks, so a ticket found to be already cancelled at the
    // preview, before any cancellation is sent, also refreshes the list.
    TicketCancellationSheet::show(reload, *ticket, reload);
}

void BookingHistoryPageState::onTabChanged(int index)
{
    m_bottomIndex = index;
    emit bottomIndexChanged();
    auto &nav = Navigator::instance();
    switch (index) {
    case 0:
        if (auto form = ControllerRegistry::instance().find<FindTicketController>())
            form->clearAll();
        m_booking->setIsSearching(false);
        if (nav.currentRoute() != u"/find_ticket")
            nav.replaceNamed(u"/find_ticket"_s);
        return;
    case 2:
        if (DBHelper::getToken())
            nav.push(RouteSpec::page("profile_settings/ProfilePage.qml"));
        else
            nav.push(RouteSpec::page("authentication/LoginPage.qml", {{u"backFlag"_s, true}}));
        return;
    case 3:
        nav.push(RouteSpec::page("company_info/SupportScreen.qml"));
        return;
    // Index 1, the starting value of m_bottomIndex, ends here and leaves the page in place.
    default:
        return;
    }
}
