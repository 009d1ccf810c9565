/*
 * Decodes one gateway's credentials from a JSON object into optional texts and offers no way back
 * to JSON.
 */
#include "OnlinePaymentModel.h"

#include "models/JsonRead.h"

OnlinePaymentModel OnlinePaymentModel::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "a gateway record");
    OnlinePaymentModel record;
    // The key spellings are the service's and must match exactly.
    record.secrate_id = JsonRead::text(json, {"secrate_id"});
    record.client_id = JsonRead::text(json, {"client_id"});
    record.email = JsonRead::text(json, {"email"});
    record.merchantid = JsonRead::text(json, {"merchantid"});
    record.secret_key = JsonRead::text(json, {"secret_key"});
    // "secret_key" and "secrate_key" are two separate keys with a field each, so neither stands in
    // for the other.
    record.secrate_key = JsonRead::text(json, {"secrate_key"});
    record.private_key = JsonRead::text(json, {"private_key"});
    record.public_key = JsonRead::text(json, {"public_key"});
    record.environment = JsonRead::text(json, {"environment"});
    return record;
}
