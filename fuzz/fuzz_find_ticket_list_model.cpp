// The trip search: each trip of the reply's "data", with its fares, points and cancellation rules.

#include "FuzzSupport.h"
#include "models/FindTicketListModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return Fuzz::recordTarget<FindTicketListModel>(data, size);
}
