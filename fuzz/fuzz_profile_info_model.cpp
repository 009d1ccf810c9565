// The signed-in passenger's profile: "data" of the profile reply, or a bare
// record.

#include "FuzzSupport.h"
#include "models/ProfileInfoModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return Fuzz::recordTarget<ProfileInfoModel>(data, size);
}
