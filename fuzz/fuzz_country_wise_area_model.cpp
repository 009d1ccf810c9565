// The locations list: each element of the reply's "data".

#include "FuzzSupport.h"
#include "models/CountryWiseAreaModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return Fuzz::recordTarget<CountryWiseAreaModel>(data, size);
}
