// The boarding and dropping points: each point of the reply's "data".

#include "FuzzSupport.h"
#include "models/StandDroppingBoardModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return Fuzz::recordTarget<StandDroppingBoardModel>(data, size);
}
