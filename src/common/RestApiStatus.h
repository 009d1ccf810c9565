#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <exception>
#include <nlohmann/json.hpp>

class HttpResponse;

// The helpers every service call shares: the two header sets, reading a
// reply body into JSON with texts a passenger can read when it is not JSON,
// and turning any failure into such a text.
class RestApiStatus
{
public:
    // Header name and value, in the order they are sent.
    using HeaderList = QList<QPair<QString, QString>>;

    // content-type, accept, Accept-Language, Language. Built at each call, so
    // a language switch applies to the next request.
    static HeaderList headerMap();
    // content-type, accept, Authorization ("Bearer " and the stored token,
    // or "Bearer " alone with nobody signed in), Accept-Language, Language.
    // The token is read at each call, so a sign-in or sign-out applies to the
    // next request.
    static HeaderList headerMapWithToken();

    // The value of a header of `headers`, matched without regard to case.
    static QString headerValue(const HeaderList &headers, const QString &name);

    // The trimmed body as JSON of any kind (object, list, text, number,
    // boolean, null). Throws ApiResponseException for an empty body (naming
    // `label`), an HTML page, or text that is not JSON, each with its own
    // fixed English text. The status code only appears in those texts; a
    // 500 with a JSON body decodes like a 200.
    static nlohmann::ordered_json decodeBody(const HttpResponse &response, const QString &label);

    // The envelope test of a decoded reply: "status" is "success",
    // "response" is the number 200 and "data" is present.
    static bool isSuccessEnvelope(const nlohmann::ordered_json &reply);

    // The text to show for a failure: an ApiResponseException's own message;
    // the no-internet texts for a failure that speaks of a lost connection
    // (host lookup, refused, unreachable, timed out, socket); otherwise the
    // plea to check the connection. Never throws.
    static QString friendlyError(const std::exception_ptr &error);
    static QString friendlyError(const std::exception &error);
    // For a failure known only by its description.
    static QString friendlyErrorFromDescription(const QString &description);
};
