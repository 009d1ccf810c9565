// The cancellation preview of one ticket, with its amounts, and the result of
// a cancellation: both answer the tickets road's "data".

#include "FuzzSupport.h"
#include "models/TicketCancelPreviewData.h"
#include "models/TicketCancelResultData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::silenceLog();
    const Fuzz::Json reply = Fuzz::parse(data, size);
    if (reply.is_discarded())
        return 0;
    Fuzz::forEachRecord(reply, [](const Fuzz::Json &value) {
        Fuzz::decodeAndRoundTrip<TicketCancelPreviewData>(value);
        Fuzz::decodeAndRoundTrip<TicketCancelResultData>(value);
        Fuzz::documentedFailuresOnly([&] {
            const auto preview = TicketCancelPreviewData::fromJson(value);
            if (preview.summary)
                Fuzz::check(!preview.summary->amountsDifferFrom(*preview.summary), "a summary differs from itself");
        });
    });
    return 0;
}
