// The saved passengers as kept under "booking_members": a list of records,
// or one record.

#include "FuzzSupport.h"
#include "models/Member.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return Fuzz::recordTarget<Member>(data, size);
}
