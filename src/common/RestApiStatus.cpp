/*
 * Builds the headers of service requests, turns reply bodies into JSON and turns failures into
 * text for the screen. A reply goes through decodeBody, whose own failures leave as
 * ApiResponseException with a finished message, and isSuccessEnvelope can then judge the decoded
 * value. A caught error goes to friendlyError, which passes such a message through unchanged and
 * sorts other errors by the words in their description. Nothing is stored between calls; language
 * and token are read afresh for each header list.
 */
#include "RestApiStatus.h"

#include "common/ApiResponseException.h"
#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "local_store/DBHelper.h"
#include "models/JsonRead.h"
#include "repository/HttpResponse.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {
// Kept in lower case because the description is lowered before the search; a phrase with a capital
// would never match.
constexpr std::array connectionPhrases = {
    u"failed host lookup", u"no address associated with hostname", u"socketexception",
    u"network is unreachable", u"connection refused", u"connection timed out", u"timed out",
};

QString noInternetText()
{
    return CtmStrings::keyNoInternet() + u". "_s + CtmStrings::keyCheckInternet();
}
} // namespace

RestApiStatus::HeaderList RestApiStatus::headerMap()
{
    const QString language = AppGlobals::currentLanguageCode();
    return {
        {u"content-type"_s, u"application/json"_s},
        {u"accept"_s, u"application/json"_s},
        {u"Accept-Language"_s, language},
        {u"Language"_s, language},
    };
}

RestApiStatus::HeaderList RestApiStatus::headerMapWithToken()
{
    const QString language = AppGlobals::currentLanguageCode();
    return {
        {u"content-type"_s, u"application/json"_s},
        {u"accept"_s, u"application/json"_s},
        {u"Authorization"_s, u"Bearer "_s + DBHelper::getToken().value_or(QString())},
        {u"Accept-Language"_s, language},
        {u"Language"_s, language},
    };
}

QString RestApiStatus::headerValue(const HeaderList &headers, const QString &name)
{
    // The first match wins when a name occurs twice. A missing header gives a null string, which
    // isEmpty() cannot tell from a header sent with an empty value.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

nlohmann::ordered_json RestApiStatus::decodeBody(const HttpResponse &response, const QString &label)
{
    const QString text = response.text().trimmed();
    // These reach the passenger as they stand, so they follow the app language.
    if (text.isEmpty()) {
        throw ApiResponseException(CtmStrings::_getStr(std::nullopt, u"Empty response from server ("_s + label + u")."_s,
                                                       u"رد فارغ من الخادم ("_s + label + u")."_s));
    }
    const QString status = QString::number(response.statusCode);
    // Sixteen characters are enough for both tests, the longer being the nine of "<!doctype", and
    // save lowering a whole page. The test relies on the trim above: leading blanks would hide the
    // tag.
    const QString lower = text.left(16).toLower();
    if (lower.startsWith(u"<!doctype"_s) || lower.startsWith(u"<html"_s)) {
        throw ApiResponseException(CtmStrings::_getStr(
            std::nullopt,
            u"Server returned an unexpected page (HTTP "_s + status
                + u"). Please check your connection and try again."_s,
            u"أعاد الخادم صفحة غير متوقعة (HTTP "_s + status + u"). يرجى التحقق من اتصالك والمحاولة مرة أخرى."_s));
    }
    try {
        // Only a parse error is translated here; another exception type would pass through to the
        // caller.
        return JsonRead::parse(text.toStdString());
    } catch (const nlohmann::ordered_json::parse_error &) {
        throw ApiResponseException(CtmStrings::_getStr(
            std::nullopt, u"Could not read server response (HTTP "_s + status + u"). Please try again."_s,
            u"تعذرت قراءة رد الخادم (HTTP "_s + status + u"). يرجى المحاولة مرة أخرى."_s));
    }
}

bool RestApiStatus::isSuccessEnvelope(const nlohmann::ordered_json &reply)
{
    if (!reply.is_object())
        return false;
    // The order of the tests matters: each type is checked before get(), which throws on a value
    // of the wrong type. A "response" of 200 or 200.0 passes, the text "200" does not.
    const auto status = reply.find("status");
    const auto response = reply.find("response");
    return status != reply.end() && status->is_string() && status->get<std::string>() == "success"
        && response != reply.end() && response->is_number() && response->get<double>() == 200
        && reply.contains("data");
}

QString RestApiStatus::friendlyError(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so it is answered before the try.
    if (!error)
        return CtmStrings::keyCheckInternet();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // Passed on by reference, so the dynamic_cast in the other overload still sees the real
        // type.
        return friendlyError(e);
    } catch (...) {
    }
    return CtmStrings::keyCheckInternet();
}

QString RestApiStatus::friendlyError(const std::exception &error)
{
    if (const auto *api = dynamic_cast<const ApiResponseException *>(&error))
        return api->message();
    return friendlyErrorFromDescription(QString::fromUtf8(error.what()));
}

QString RestApiStatus::friendlyErrorFromDescription(const QString &description)
{
    const QString lower = description.toLower();
    for (const auto phrase : connectionPhrases) {
        if (lower.contains(phrase))
            return noInternetText();
    }
    return CtmStrings::keyCheckInternet();
}
