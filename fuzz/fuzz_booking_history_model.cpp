// A booking (ticket) as the ticket list, the ticket details, the payment
// confirmation and the pay-later reply carry it, with its booked seats.

#include "FuzzSupport.h"
#include "models/BookingHistoryModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::silenceLog();
    const Fuzz::Json reply = Fuzz::parse(data, size);
    if (reply.is_discarded())
        return 0;
    Fuzz::forEachRecord(reply, [](const Fuzz::Json &value) {
        if (!Fuzz::documentedFailuresOnly([&] {
                const auto booking = BookingHistoryModel::fromJson(value);
                // The screens ask this of every ticket of the list.
                (void)booking.cancellationPreviewCanCancel();
            }))
            return;
        Fuzz::decodeAndRoundTrip<BookingHistoryModel>(value);
    });
    return 0;
}
