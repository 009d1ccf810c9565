// The offers reply: each offer of "data" "offers", with its companies, trips
// and subtrips.

#include "FuzzSupport.h"
#include "models/Offer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::silenceLog();
    const Fuzz::Json reply = Fuzz::parse(data, size);
    if (reply.is_discarded())
        return 0;
    Fuzz::forEachRecord(reply, [](const Fuzz::Json &value) {
        const auto offers = value.is_object() ? value.find("offers") : value.end();
        if (value.is_object() && offers != value.end() && offers->is_array()) {
            for (const auto &offer : *offers)
                Fuzz::decodeAndRoundTrip<Offer>(offer);
            return;
        }
        Fuzz::decodeAndRoundTrip<Offer>(value);
    });
    return 0;
}
