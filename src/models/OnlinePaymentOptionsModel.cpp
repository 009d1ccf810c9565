/*
 * Decodes one entry of the payment options list, an object whose six keys are read as optional
 * texts.
 */
#include "OnlinePaymentOptionsModel.h"

#include "models/JsonRead.h"

OnlinePaymentOptionsModel OnlinePaymentOptionsModel::fromJson(const Json &json)
{
    // Checked first, so that the reads below can look up keys in an object.
    JsonRead::requireObject(json, "a payment method");
    OnlinePaymentOptionsModel option;
    option.id = JsonRead::text(json, {"id"});
    option.name = JsonRead::text(json, {"name"});
    option.status = JsonRead::text(json, {"status"});
    option.created_at = JsonRead::text(json, {"created_at"});
    option.updated_at = JsonRead::text(json, {"updated_at"});
    option.deleted_at = JsonRead::text(json, {"deleted_at"});
    return option;
}
