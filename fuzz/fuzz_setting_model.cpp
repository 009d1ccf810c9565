// The settings record: the reply's "data" object, or a cached record.

#include "FuzzSupport.h"
#include "models/SettingModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return Fuzz::recordTarget<SettingModel>(data, size);
}
