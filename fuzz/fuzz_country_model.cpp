// The country list: each element of the reply's "data".

#include "FuzzSupport.h"
#include "models/CountryModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return Fuzz::recordTarget<CountryModel>(data, size);
}
