// The notification reply as a whole: "status", and under "data" the list
// with its unread count, which the home page's badge reads.

#include "FuzzSupport.h"
#include "models/NotificationResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::silenceLog();
    const Fuzz::Json reply = Fuzz::parse(data, size);
    if (reply.is_discarded())
        return 0;
    Fuzz::decodeAndRoundTrip<NotificationResponse>(reply);
    std::optional<NotificationResponse> read;
    if (Fuzz::documentedFailuresOnly([&] { read.emplace(NotificationResponse::fromJson(reply)); }) && read->data)
        (void)read->data->unreadCountValue();
    return 0;
}
