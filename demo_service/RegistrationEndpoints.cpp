#include "RegistrationEndpoints.h"

#include "RequestRoadEndpoints.h"

#include <QMap>
#include <QRandomGenerator>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

struct Recovery
{
    QString email;
    QString code;
};

struct Store
{
    QList<RegistrationEndpoints::Account> accounts;
    QMap<QString, Recovery> recoveries;    // by slug; only the latest of an address is kept
    int nextUserId = 100;
};

QMap<QString, Store> &stores()
{
    static QMap<QString, Store> all;
    return all;
}

Store &storeOf(const QString &origin)
{
    auto it = stores().find(origin);
    if (it == stores().end()) {
        Store store;
        store.accounts << RegistrationEndpoints::Account{QString::fromLatin1(RequestRoadEndpoints::demoEmail),
                                                         QString::fromLatin1(RequestRoadEndpoints::demoMobile),
                                                         QString::fromLatin1(RequestRoadEndpoints::demoPassword),
                                                         u"Demo"_s, u"Passenger"_s};
        it = stores().insert(origin, store);
    }
    return *it;
}

RegistrationEndpoints::Account *find(Store &store, const QString &email, const QString &mobile = {})
{
    for (auto &account : store.accounts) {
        if ((!email.isEmpty() && account.email.compare(email, Qt::CaseInsensitive) == 0)
            || (!mobile.isEmpty() && account.mobile == mobile))
            return &account;
    }
    return nullptr;
}

QMap<QString, QString> formFields(const RecordedRequest &request)
{
    QMap<QString, QString> fields;
    QByteArray body = request.body;
    body.replace('+', ' ');
    for (const auto &[key, value] : QUrlQuery(QString::fromUtf8(body)).queryItems(QUrl::FullyDecoded))
        fields.insert(key, value);
    return fields;
}

QString text(const json &body, const char *key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

EndpointReply fieldRefusal(const char *field, const QString &message)
{
    return {422,
            {{"status", "fail"},
             {"response", 422},
             {"message", message.toStdString()},
             {"error", {{field, message.toStdString()}}}}};
}

EndpointReply refusal(int response, const QString &message)
{
    return {response, {{"status", "fail"}, {"response", response}, {"message", message.toStdString()}}};
}

EndpointReply signup(const EndpointCall &call)
{
    const json body = call.request.json();
    if (!body.is_object())
        return EndpointReply::failure(422, u"The request needs a JSON body."_s);
    const QString email = text(body, "login_email");
    const QString mobile = text(body, "login_mobile");
    const QString password = text(body, "password");
    if (email.trimmed().isEmpty() || !email.contains(u'@'))
        return fieldRefusal("login_email", call.text(u"The login email must be a valid email address."_s,
                                                     u"يجب أن يكون البريد الإلكتروني صالحاً."_s));
    if (mobile.trimmed().isEmpty())
        return fieldRefusal("login_mobile", call.text(u"The login mobile field is required."_s,
                                                      u"رقم الجوال مطلوب."_s));
    if (password.isEmpty() || password != text(body, "repassword"))
        return refusal(422, call.text(u"The password confirmation does not match."_s, u"كلمتا المرور غير متطابقتين."_s));
    Store &store = storeOf(call.origin);
    if (find(store, email))
        return fieldRefusal("login_email", call.text(u"The login email has already been taken."_s,
                                                     u"البريد الإلكتروني مستخدم من قبل."_s));
    if (find(store, {}, mobile))
        return fieldRefusal("login_mobile", call.text(u"The login mobile has already been taken."_s,
                                                      u"رقم الجوال مستخدم من قبل."_s));
    store.accounts << RegistrationEndpoints::Account{email, mobile, password, text(body, "first_name"),
                                                     text(body, "last_name")};
    const int userId = store.nextUserId++;
    return EndpointReply::success({{"user_id", std::to_string(userId)}, {"login_email", email.toStdString()}},
                                  call.text(u"Registration successful"_s, u"تم التسجيل بنجاح"_s));
}

bool isForm(const EndpointCall &call)
{
    return call.request.header("Content-Type").startsWith("application/x-www-form-urlencoded");
}

EndpointReply requestCode(const EndpointCall &call)
{
    if (!isForm(call))
        return EndpointReply::failure(415, u"Form fields expected."_s);
    const QString email = formFields(call.request).value(u"email"_s);
    if (email.trimmed().isEmpty())
        return EndpointReply::failure(422, u"The email field is required."_s);
    Store &store = storeOf(call.origin);
    const auto *account = find(store, email);
    if (!account)
        return refusal(404, call.text(u"We can't find a user with that e-mail address."_s,
                                      u"لا يوجد مستخدم بهذا البريد الإلكتروني."_s));
    // A new code replaces every earlier one of the address.
    for (auto it = store.recoveries.begin(); it != store.recoveries.end();) {
        if (it->email.compare(account->email, Qt::CaseInsensitive) == 0)
            it = store.recoveries.erase(it);
        else
            ++it;
    }
    auto *random = QRandomGenerator::global();
    const QString code = u"%1"_s.arg(int(random->bounded(10000)), 4, 10, QChar(u'0'));
    const QString slug = QString::number(random->generate64(), 16) + QString::number(random->generate64(), 16);
    store.recoveries.insert(slug, {account->email, code});
    json reply = ServiceEnvelope::success(nullptr, call.text(u"We have e-mailed your recovery code."_s,
                                                              u"أرسلنا رمز الاستعادة إلى بريدك."_s));
    reply["slug"] = slug.toStdString();
    return {200, reply};
}

EndpointReply resetPassword(const EndpointCall &call)
{
    if (!isForm(call))
        return EndpointReply::failure(415, u"Form fields expected."_s);
    const auto fields = formFields(call.request);
    Store &store = storeOf(call.origin);
    const auto recovery = store.recoveries.find(fields.value(u"slug"_s));
    if (recovery == store.recoveries.end())
        return refusal(422, call.text(u"This recovery request is no longer valid."_s, u"طلب الاستعادة لم يعد صالحاً."_s));
    if (fields.value(u"recovery_code"_s) != recovery->code)
        return refusal(422, call.text(u"The recovery code is wrong."_s, u"رمز الاستعادة غير صحيح."_s));
    const QString password = fields.value(u"password"_s);
    if (password.isEmpty() || password != fields.value(u"repassword"_s))
        return refusal(422, call.text(u"The password confirmation does not match."_s, u"كلمتا المرور غير متطابقتين."_s));
    if (auto *account = find(store, recovery->email))
        account->password = password;
    store.recoveries.erase(recovery);
    return EndpointReply::success(nullptr, call.text(u"Your password has been reset."_s, u"تم تغيير كلمة المرور."_s));
}

} // namespace

const QList<Endpoint> &RegistrationEndpoints::rows()
{
    static const QList<Endpoint> table = {
        {u"POST"_s, u"passangers/signup"_s, &signup},
        {u"POST"_s, u"website/emails/check/email/pass"_s, &requestCode},
        {u"POST"_s, u"website/emails/reset/pass"_s, &resetPassword},
    };
    return table;
}

std::optional<RegistrationEndpoints::Account> RegistrationEndpoints::account(const QString &origin,
                                                                              const QString &email)
{
    if (const auto *found = find(storeOf(origin), email))
        return *found;
    return std::nullopt;
}

std::optional<QString> RegistrationEndpoints::latestRecoveryCode(const QString &origin, const QString &email)
{
    for (const auto &recovery : storeOf(origin).recoveries) {
        if (recovery.email.compare(email, Qt::CaseInsensitive) == 0)
            return recovery.code;
    }
    return std::nullopt;
}

void RegistrationEndpoints::forget(const QString &origin)
{
    stores().remove(origin);
}
