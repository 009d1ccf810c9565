// The operator's information pages and the questions of its FAQ, as the
// company pages' replies carry them in "data".

#include "FuzzSupport.h"
#include "models/CompanyInfoModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::silenceLog();
    const Fuzz::Json reply = Fuzz::parse(data, size);
    if (reply.is_discarded())
        return 0;
    Fuzz::forEachRecord(reply, [](const Fuzz::Json &value) {
        Fuzz::decodeAndRoundTrip<CompanyInfoModel>(value);
        Fuzz::documentedFailuresOnly([&] { (void)CompanyInfoModel::fromJson(value).toVariantMap(); });
    });
    return 0;
}
