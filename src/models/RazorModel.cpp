/*
 * Decodes the Razorpay reply in two layers, the envelope here and the record under "data" through
 * Data::fromJson.
 */
#include "RazorModel.h"

#include "models/JsonRead.h"

RazorModel::Data RazorModel::Data::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "a Razorpay record");
    Data data;
    data.secrate_key = JsonRead::text(json, {"secrate_key"});
    data.environment = JsonRead::text(json, {"environment"});
    return data;
}

RazorModel RazorModel::fromJson(const Json &json)
{
    JsonRead::requireObject(json, "a Razorpay reply");
    RazorModel model;
    model.status = JsonRead::text(json, {"status"});
    model.response = JsonRead::integer(json, "response");
    const auto &data = JsonRead::firstNonNull(json, {"data"});
    // An empty object still sets data, with both of its fields absent, so isEmpty() is then false.
    if (!data.is_null())
        model.data = Data::fromJson(data);
    return model;
}
