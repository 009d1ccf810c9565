// The seat-plan reply through the body reader and each of the five bus
// templates. None of them may throw: a plan they cannot use is a message.

#include "FuzzSupport.h"
#include "controllers/booking/SeatLayouts.h"

namespace {

// A result is either ok with at least one row or failed with none; a mix of the two is a finding.
// The rows of a good plan are then turned into JSON and labels, so what a builder made is also
// used.
void checkBuilt(const SeatLayouts::Result &result)
{
    if (!result.ok()) {
        Fuzz::check(result.rows.empty(), "a failed seat plan still has rows");
        return;
    }
    Fuzz::check(!result.rows.empty(), "a seat plan built no rows");
    (void)SeatLayouts::toJson(result.rows);
    for (const auto &row : result.rows) {
        for (const auto &position : row) {
            // A position in a row may be empty, so it is tested before it is dereferenced.
            if (position)
                (void)SeatLayouts::labelOf(*position);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::silenceLog();
    // The body reader gets the raw bytes, so input that is not JSON reaches it too; the builders
    // below need a parsed value.
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const SeatLayouts::Reply reply = SeatLayouts::readReply(body);
    if (reply.outcome != SeatLayouts::Reply::Outcome::NewPlan)
        Fuzz::check(reply.rows.empty(), "a seat-plan reply without a new plan has rows");

    const Fuzz::Json json = Fuzz::parse(data, size);
    if (json.is_discarded())
        return 0;
    (void)SeatLayouts::layoutOf(json);
    checkBuilt(SeatLayouts::generateFor(json));
    // Each template is also called directly, so one plan meets all five.
    checkBuilt(SeatLayouts::generate2x2BusLayout(json));
    checkBuilt(SeatLayouts::_generate2x1CustomLayout(json));
    checkBuilt(SeatLayouts::_generate1x2Layout(json));
    checkBuilt(SeatLayouts::_generate1x1Layout(json));
    checkBuilt(SeatLayouts::_generate4x1Layout(json));
    return 0;
}
