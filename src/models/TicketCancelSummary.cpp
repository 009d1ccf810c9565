/*
 * Keeps the amounts of a cancellation preview as texts, converts them from and to JSON, and
 * compares two summaries. No amount is parsed as a number at any point.
 */
#include "TicketCancelSummary.h"

#include "models/JsonRead.h"

TicketCancelSummary TicketCancelSummary::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "a cancellation summary");
    TicketCancelSummary summary;
    summary.ticketAmount = JsonRead::anyAsText(json, {"ticket_amount", "ticketAmount"});
    summary.cancelFee = JsonRead::anyAsText(json, {"cancel_fee", "cancelFee"});
    summary.refundAmount = JsonRead::anyAsText(json, {"refund_amount", "refundAmount"});
    return summary;
}

TicketCancelSummary::Json TicketCancelSummary::toJson() const
{
    Json json = Json::object();
    json["ticket_amount"] = JsonRead::write(ticketAmount);
    json["cancel_fee"] = JsonRead::write(cancelFee);
    json["refund_amount"] = JsonRead::write(refundAmount);
    return json;
}

bool TicketCancelSummary::amountsDifferFrom(const TicketCancelSummary &other) const
{
    // A missing amount counts as an empty text, so none against "" is no change here, although
    // operator== tells them apart. Since texts are compared, "50" and "50.0" do differ.
    const auto textOf = [](const std::optional<QString> &value) { return value.value_or(QString()); };
    return textOf(cancelFee) != textOf(other.cancelFee) || textOf(refundAmount) != textOf(other.refundAmount);
}
