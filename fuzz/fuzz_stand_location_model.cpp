// The stands list: each stand of the reply's "data".

#include "FuzzSupport.h"
#include "models/StandLocationModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return Fuzz::recordTarget<StandLocationModel>(data, size);
}
