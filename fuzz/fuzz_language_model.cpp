// The text table: the reply's "data" holds one object of texts per language
// code; the cache holds the same table.

#include "FuzzSupport.h"
#include "common/CtmStrings.h"
#include "models/LanguageModel.h"

namespace {

void decode(const Fuzz::Json &entries)
{
    std::optional<LanguageModel> model;
    if (!Fuzz::documentedFailuresOnly([&] { model.emplace(LanguageModel::fromJson(entries)); }))
        return;
    // Every getter over the decoded texts: a getter never fails, whatever
    // the service sent.
    CtmStrings::setLanguageObject(std::move(*model));
    for (const auto &entry : CtmStrings::catalogue())
        (void)entry.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::silenceLog();
    const Fuzz::Json reply = Fuzz::parse(data, size);
    if (reply.is_discarded())
        return 0;
    decode(reply);
    Fuzz::forEachRecord(reply, [](const Fuzz::Json &table) {
        decode(table);
        if (!table.is_object())
            return;
        for (const auto &language : table)
            decode(language);
    });
    return 0;
}
