// The reply decoder every call shares: body text by the charset of the
// content type, then JSON, or one of the three fixed texts for the passenger.
//
// Input: two bytes of status (little end first, taken modulo 1000), one byte
// of content-type length (modulo 48), the content type, then the body.

#include "FuzzSupport.h"
#include "common/RestApiStatus.h"
#include "repository/HttpResponse.h"

#include <QString>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::silenceLog();
    if (size < 3)
        return 0;
    const int status = (data[0] | (data[1] << 8)) % 1000;
    const std::size_t typeLength = std::min<std::size_t>(data[2] % 48, size - 3);
    const QByteArray contentType(reinterpret_cast<const char *>(data + 3), qsizetype(typeLength));
    const std::size_t bodyStart = 3 + typeLength;
    const QByteArray body(reinterpret_cast<const char *>(data + bodyStart), qsizetype(size - bodyStart));

    HttpResponse response(status, body, {{"Content-Type", contentType}});
    try {
        (void)RestApiStatus::decodeBody(response, u"fuzz"_s);
    } catch (const ApiResponseException &e) {
        const QString &message = e.message();
        const QString code = QString::number(status);
        Fuzz::check(message == u"Empty response from server (fuzz)."_s
                        || message == u"Server returned an unexpected page (HTTP "_s + code
                               + u"). Please check your connection and try again."_s
                        || message == u"Could not read server response (HTTP "_s + code + u"). Please try again."_s,
                    "decodeBody failed with a text that is not one of its three");
        Fuzz::check(RestApiStatus::friendlyError(e) == message, "friendlyError changed a passenger's message");
    } catch (const nlohmann::json::exception &) {
    }
    return 0;
}
