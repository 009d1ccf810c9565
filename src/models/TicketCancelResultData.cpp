/*
 * Reads a cancellation's outcome under either key spelling but writes only snake case, so a
 * camel-case input comes back out with different keys and the same texts.
 */
#include "TicketCancelResultData.h"

#include "models/JsonRead.h"

TicketCancelResultData TicketCancelResultData::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "a cancellation result");
    TicketCancelResultData result;
    // Taking any kind of value lets a fee sent as a number load as well as one sent as text.
    result.cancelFee = JsonRead::anyAsText(json, {"cancel_fee", "cancelFee"});
    result.refundAmount = JsonRead::anyAsText(json, {"refund_amount", "refundAmount"});
    result.refundStatus = JsonRead::anyAsText(json, {"refund_status", "refundStatus"});
    return result;
}

TicketCancelResultData::Json TicketCancelResultData::toJson() const
{
    Json json = Json::object();
    json["cancel_fee"] = JsonRead::write(cancelFee);
    json["refund_amount"] = JsonRead::write(refundAmount);
    json["refund_status"] = JsonRead::write(refundStatus);
    return json;
}
