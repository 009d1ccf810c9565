/*
 * Turns a raw HTTP result into JSON or a text for the passenger, then answers small questions
 * about that JSON. The readers do not throw on a reply that is not an object: they give an empty
 * text or false.
 */
#include "CheckoutReplies.h"

#include "common/CtmStrings.h"
#include "common/RestApiStatus.h"
#include "models/JsonRead.h"

using namespace Qt::StringLiterals;

std::optional<CheckoutReplies::Json> CheckoutReplies::decoded(const HttpResult &result, const QString &label,
                                                              QString &failure)
{
    try {
        // A failed request is rethrown so that it lands in the same handler as a body that does
        // not decode; friendlyError words both.
        if (!result)
            std::rethrow_exception(result.error());
        return RestApiStatus::decodeBody(*result, label);
    } catch (...) {
        failure = RestApiStatus::friendlyError(std::current_exception());
        if (failure.isEmpty())
            failure = CtmStrings::_getStr(std::nullopt, u"Unknown error"_s, u"خطأ غير معروف"_s);
        return std::nullopt;
    }
}

QString CheckoutReplies::textAt(const Json &reply, const char *key)
{
    if (!reply.is_object())
        return {};
    const auto it = reply.find(key);
    if (it == reply.end() || it->is_null())
        return {};
    return JsonRead::textForm(*it).trimmed();
}

bool CheckoutReplies::statusIsSuccess(const Json &reply)
{
    return reply.is_object() && reply.value("status", Json()) == "success";
}

bool CheckoutReplies::responseIs200(const Json &reply)
{
    if (!reply.is_object())
        return false;
    const auto it = reply.find("response");
    // Compared as a double, so 200 and 200.0 both pass, while the text "200" does not.
    return it != reply.end() && it->is_number() && it->get<double>() == 200;
}
