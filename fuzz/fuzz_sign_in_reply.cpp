// The sign-in reply, read as the password and the biometric sign-in read it.
// Input: the body. It is read as the answer of an accepted status (200), of a
// refusal (401) and of a server error (500); only the first may give a token.

#include "FuzzSupport.h"
#include "controllers/auth/SignInRequest.h"
#include "repository/HttpResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::silenceLog();
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    using Kind = SignInRequest::Reply::Kind;
    for (const int status : {200, 401, 500}) {
        const auto reply = SignInRequest::read(HttpResult::success(HttpResponse(status, body)));
        if (reply.kind == Kind::Accepted) {
            Fuzz::check(status == 200, "a sign-in refused by its status was taken for a yes");
            Fuzz::check(!reply.token.isEmpty(), "a sign-in was accepted without a token");
        } else {
            Fuzz::check(reply.token.isEmpty(), "a sign-in that was not accepted kept a token");
        }
    }
    return 0;
}
