/*
 * Reads the answer to a cancellation preview leniently and writes it back. A flag, summary or
 * policy of the wrong type becomes false or none instead of failing the whole read, and writing
 * sets all four keys, with null for what is none.
 */
#include "TicketCancelPreviewData.h"

#include "models/JsonRead.h"

TicketCancelPreviewData TicketCancelPreviewData::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "a cancellation preview");
    TicketCancelPreviewData preview;
    const auto canCancel = json.find("can_cancel");
    // The end() test must precede the dereference, and is_boolean() must precede get<bool>(),
    // which throws on other types.
    preview.canCancel = canCancel != json.end() && canCancel->is_boolean() && canCancel->get<bool>();
    const auto summary = json.find("summary");
    // Without the object test, a null or text summary would make TicketCancelSummary::fromJson
    // throw and lose the other fields too.
    if (summary != json.end() && summary->is_object())
        preview.summary = TicketCancelSummary::fromJson(*summary);
    preview.reason = JsonRead::anyAsText(json, {"reason"});
    const auto policy = json.find("global_cancellation_policy");
    if (policy != json.end() && policy->is_object())
        preview.global_cancellation_policy = JsonRead::asDecoded(json, {"global_cancellation_policy"});
    return preview;
}

TicketCancelPreviewData::Json TicketCancelPreviewData::toJson() const
{
    Json json = Json::object();
    json["can_cancel"] = canCancel;
    json["summary"] = summary ? summary->toJson() : Json(nullptr);
    json["reason"] = JsonRead::write(reason);
    json["global_cancellation_policy"] = global_cancellation_policy ? *global_cancellation_policy : Json(nullptr);
    return json;
}
