// The tickets client's readings of its three replies (the ticket list, the
// cancellation preview, the cancellation) and the history tabs built from a
// list: a reply ends in its answer or in a text for the passenger, and every
// ticket of a list lands in exactly one tab or in none.
//
// Input: two bytes of status (little end first, taken modulo 1000), then the
// body.

#include "FuzzSupport.h"
#include "services/PassengerTicketFilters.h"
#include "services/PassengerTicketsApi.h"

#include <QDate>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::silenceLog();
    if (size < 2)
        return 0;
    const int status = (data[0] | (data[1] << 8)) % 1000;
    const Fuzz::Json body = Fuzz::parse(data + 2, size - 2);
    if (body.is_discarded())
        return 0;

    Fuzz::documentedFailuresOnly([&] {
        auto tickets = PassengerTicketsApi::ticketsFromReply(body);
        const QDate today(2026, 12, 16);
        std::size_t placed = 0;
        for (int tab = PassengerTicketFilters::Upcoming; tab <= PassengerTicketFilters::Cancelled; ++tab)
            placed += PassengerTicketFilters::forTab(tickets, tab, today).size();
        Fuzz::check(placed <= tickets.size(), "a ticket shows in two history tabs");
        for (const auto &ticket : tickets) {
            Fuzz::check(!(PassengerTicketFilters::isUpcoming(ticket, today) && PassengerTicketFilters::isPast(ticket, today)),
                        "a ticket is both upcoming and past");
            (void)PassengerTicketFilters::showCancellableBadge(ticket, today);
            (void)PassengerTicketsApi::resolveIdsFromModel(ticket);
        }
        const auto count = tickets.size();
        PassengerTicketFilters::sortByJourneyDateTime(tickets, true);
        PassengerTicketFilters::sortByJourneyDateTime(tickets, false);
        Fuzz::check(tickets.size() == count, "sorting lost or added a ticket");
    });

    Fuzz::documentedFailuresOnly([&] {
        const auto preview = PassengerTicketsApi::previewFromReply(body, status);
        Fuzz::check(preview.canCancel, "a preview that does not allow it was taken for one that does");
    });

    const bool done = PassengerTicketsApi::isCancelPostSuccessOrAlreadyDone(body, status);
    if (status == 404 || !body.is_object())
        Fuzz::check(!done, "a 404 or a body that is not an object was taken for a cancellation");
    const bool read = Fuzz::documentedFailuresOnly([&] { (void)PassengerTicketsApi::cancelResultFromReply(body, status); });
    Fuzz::check(read == done, "the cancellation's reading and its done test disagree");
    return 0;
}
