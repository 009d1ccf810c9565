#include "AccountEndpoints.h"

#include "AccountStore.h"
#include "MultipartForm.h"

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

QString textOf(const json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get<std::string>());
}

QString fieldOf(const MultipartForm &form, const QString &name)
{
    const auto *part = form.part(name);
    return part && !part->isFile() ? QString::fromUtf8(part->data) : QString();
}

EndpointReply login(const EndpointCall &call)
{
    const json body = call.request.json();
    if (!body.is_object())
        return EndpointReply::failure(422, u"The request needs a JSON body."_s);
    const QString identifier = textOf(body, "userid").trimmed();
    const QString type = textOf(body, "type");
    // The password is compared exactly as sent: blanks are part of it.
    const QString password = textOf(body, "password");
    if (identifier.isEmpty() || password.isEmpty())
        return EndpointReply::failure(422, call.text(u"The userid and password fields are required."_s,
                                                     u"اسم المستخدم وكلمة المرور مطلوبان."_s));
    if (type != u"email" && type != u"mobile")
        return EndpointReply::failure(422, u"The type must be email or mobile."_s);
    AccountStore &store = call.accountStore();
    const DemoAccount *account = store.authenticate(identifier, type, password);
    if (!account)
        return EndpointReply::failure(401, call.text(u"Invalid credentials"_s, u"بيانات الدخول غير صحيحة"_s));
    const QString userId = account->userId;
    const QString token = store.issueToken(userId);
    // The sign-in reply carries the token as "data" and the user id beside it.
    json reply = ServiceEnvelope::success(token.toStdString(), call.text(u"Login successful"_s, u"تم تسجيل الدخول"_s));
    reply["user_id"] = userId.toStdString();
    return {200, reply};
}

EndpointReply profileInfo(const EndpointCall &call)
{
    const DemoAccount *account = call.passenger();
    if (!account)
        return AccountEndpoints::needsSession();
    return EndpointReply::success(account->profileJson(), call.text(u"Profile"_s, u"الملف الشخصي"_s));
}

EndpointReply changePassword(const EndpointCall &call)
{
    const DemoAccount *account = call.passenger();
    if (!account)
        return AccountEndpoints::needsSession();
    const auto form = MultipartForm::parse(call.request.header("Content-Type"), call.request.body);
    if (!form || form->parts.isEmpty())
        return EndpointReply::failure(422, u"The password fields are required."_s);
    using Change = AccountStore::PasswordChange;
    switch (call.accountStore().changePassword(account->userId, fieldOf(*form, u"oldpassword"_s),
                                               fieldOf(*form, u"password"_s), fieldOf(*form, u"repassword"_s))) {
    case Change::Changed:
        return EndpointReply::success(nullptr, call.text(u"Password changed"_s, u"تم تغيير كلمة المرور"_s));
    case Change::WrongOldPassword:
        return EndpointReply::failure(422, call.text(u"The old password is not correct."_s,
                                                     u"كلمة المرور القديمة غير صحيحة."_s));
    case Change::Mismatch:
        return EndpointReply::failure(422, call.text(u"The new passwords do not match."_s,
                                                     u"كلمتا المرور الجديدتان غير متطابقتين."_s));
    case Change::Empty:
        return EndpointReply::failure(422, u"The password field is required."_s);
    case Change::NoAccount:
        break;
    }
    return AccountEndpoints::needsSession();
}

EndpointReply deviceRegister(const EndpointCall &call)
{
    const DemoAccount *account = call.passenger();
    if (!account)
        return AccountEndpoints::needsSession();
    const json body = call.request.json();
    if (!body.is_object() || textOf(body, "device_token").isEmpty())
        return EndpointReply::failure(422, u"The device_token field is required."_s);
    // Pushes go to the session's own passenger, never to a user id claimed
    // by the body alone.
    const QString userId = textOf(body, "user_id");
    if (userId != account->userId)
        return EndpointReply::failure(403, u"The device can be registered for the signed-in passenger only."_s);
    call.accountStore().registerDevice({userId, textOf(body, "device_token"), textOf(body, "device_type")});
    return EndpointReply::success(nullptr, u"Device registered"_s);
}

} // namespace

EndpointReply AccountEndpoints::needsSession()
{
    return EndpointReply::failure(401, u"Unauthenticated."_s);
}

const QList<Endpoint> &AccountEndpoints::rows()
{
    static const QList<Endpoint> table = {
        {u"POST"_s, u"passangers/login"_s, &login},
        {u"GET"_s, u"passangers/info"_s, &profileInfo},
        {u"POST"_s, u"passangers/password"_s, &changePassword},
        {u"POST"_s, u"passangers/devices/register"_s, &deviceRegister},
    };
    return table;
}
