/*
 * Builds the JSON body of a sign-in and turns the HTTP reply into a single Reply value whose kind
 * tells the caller what to do. The functions are static and keep no session state. body() asks
 * isEmail() how to label the identifier, and refusalTitle() works from the status code that read()
 * left in the Reply.
 */
#include "SignInRequest.h"

#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/RestApiStatus.h"
#include "common/UserPreferences.h"
#include "models/JsonRead.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

using Json = nlohmann::ordered_json;

const Json &signInMember(const Json &object, const char *key)
{
    return JsonRead::firstNonNull(object, {key});
}

} // namespace

bool SignInRequest::isEmail(const QString &identifier)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        uR"((([^<>()[\]\\.,;:\s@"]+(\.[^<>()[\]\\.,;:\s@"]+)*)|(".+"))@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,})))"_s));
    return pattern.match(identifier).hasMatch();
}

SignInRequest::Json SignInRequest::body(const QString &identifier, const QString &password)
{
    const QString userid = identifier.trimmed();
    Json body = {{"userid", userid.toStdString()},
                 {"password", password.toStdString()},
                 {"type", isEmail(userid) ? "email" : "mobile"}};
    // The owner's way in while someone guesses the password elsewhere.
    if (const QString device = UserPreferences::signInDeviceId(); !device.isEmpty())
        body["device_id"] = device.toStdString();
    return body;
}

SignInRequest::Reply SignInRequest::read(const HttpResult &result)
{
    Reply reply;
    if (!result) {
        reply.message = result.errorDescription();
        return reply;
    }
    // The view handed to the parser points into this buffer, so it has to stay alive through the
    // call.
    const QByteArray text = result->body.trimmed();
    Json json;
    try {
        json = JsonRead::parse(std::string_view(text.constData(), std::size_t(text.size())));
    } catch (const Json::exception &e) {
        reply.message = QString::fromStdString(JsonRead::reason(e));
        return reply;
    }
    if (!json.is_object()) {
        reply.message = u"The sign-in reply is not a JSON object"_s;
        return reply;
    }
    const int code = result->statusCode;
    // Set only once the body is a JSON object. The earlier returns leave 0, which refusalTitle()
    // shows as a server error.
    reply.statusCode = code;
    const Json &status = signInMember(json, "status");
    const Json &response = signInMember(json, "response");
    // Types are tested before get(), which would throw on a mismatch. HTTP 200 with "response" 401
    // is still a refusal.
    const bool accepted = code >= 200 && code <= 202 && status.is_string() && status.get<std::string>() == "success"
                          && response.is_number() && response.get<double>() == 200.0;
    if (!accepted) {
        const Json &message = signInMember(json, "message");
        reply.kind = Reply::Kind::Refused;
        reply.message = message.is_string() ? QString::fromStdString(message.get<std::string>()) : QString();
        return reply;
    }
    const Json &data = signInMember(json, "data");
    if (!data.is_string() || data.get<std::string>().empty()) {
        reply.kind = Reply::Kind::NoToken;
        reply.dataNotText = !data.is_null() && !data.is_string();
        return reply;
    }
    reply.kind = Reply::Kind::Accepted;
    reply.token = QString::fromStdString(data.get<std::string>());
    const Json &userId = signInMember(json, "user_id");
    reply.userId = userId.is_null() ? QString() : JsonRead::textForm(userId);
    return reply;
}

QString SignInRequest::refusalTitle(const Reply &reply)
{
    switch (reply.statusCode) {
    case 401:
        return CtmStrings::keyWrongSignIn();
    case 429:
        return CtmStrings::keyTooManyAttempts();
    default:
        break;
    }
    if (reply.statusCode >= 400 && reply.statusCode < 500)
        return CtmStrings::keySignInRefused();
    return CtmAlertDialog::serverErrorTitle();
}
