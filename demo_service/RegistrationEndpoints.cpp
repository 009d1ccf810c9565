/*
 * Answers account sign-up and the two steps of password recovery, with the shared AccountStore as
 * the only state that outlives a request. Each handler checks its input first, then the store's
 * limits and records, and answers at the first check that fails. Sign-up and reset work in two
 * halves: the first validates and returns a PasswordWork holding the new password, and the
 * continuation receives the digest and writes it to the store. Since other requests can run
 * between the halves, the continuation trusts the store's answer at that moment and not the
 * earlier one. Recovery is tied together by the slug that requestCode returns and resetPassword
 * expects back.
 */
#include "RegistrationEndpoints.h"

#include "AccountStore.h"

#include <QMap>
#include <QUrlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

// Decodes a form body by treating it as a URL query; when a field is sent twice, the later value
// replaces the earlier one.
QMap<QString, QString> formFields(const RecordedRequest &request)
{
    QMap<QString, QString> fields;
    QByteArray body = request.body;
    // Form encoding writes a space as "+", which QUrlQuery leaves alone. This has to come before
    // percent-decoding: "a+b%2Bc" becomes "a b+c", while the other order would turn the real plus
    // into a space too.
    body.replace('+', ' ');
    for (const auto &[key, value] : QUrlQuery(QString::fromUtf8(body)).queryItems(QUrl::FullyDecoded))
        fields.insert(key, value);
    return fields;
}

// A missing key and a value that is not a string both give an empty string, so callers need only
// one test. A mobile number sent as a JSON number therefore counts as not sent.
QString text(const json &body, const char *key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Puts the message in twice, at the top level and under "error" keyed by the field, so that a
// client can tie it to the input concerned.
EndpointReply fieldRefusal(const char *field, const QString &message)
{
    return {422,
            {{"status", "fail"},
             {"response", 422},
             {"message", message.toStdString()},
             {"error", {{field, message.toStdString()}}}}};
}

// The one number serves as both the HTTP status and the "response" member, which keeps the two
// equal.
EndpointReply refusal(int response, const QString &message)
{
    return {response, {{"status", "fail"}, {"response", response}, {"message", message.toStdString()}}};
}

// Used before the digest and again after it, so a clash found late reads the same as one found at
// once.
EndpointReply emailTaken(const EndpointCall &call)
{
    return fieldRefusal("login_email", call.text(u"The login email has already been taken."_s,
                                                 u"البريد الإلكتروني مستخدم من قبل."_s));
}

EndpointReply mobileTaken(const EndpointCall &call)
{
    return fieldRefusal("login_mobile", call.text(u"The login mobile has already been taken."_s,
                                                  u"رقم الجوال مستخدم من قبل."_s));
}

// The password is digested off the request thread; the address or number
// may be taken by another sign-up meanwhile, so both are looked up again.
PasswordWork::Start signup(const EndpointCall &call)
{
    const json body = call.request.json();
    // A body that does not parse comes back as a discarded value, which is no object either, so
    // this one test covers bad JSON, arrays and plain values.
    if (!body.is_object())
        return PasswordWork::answer(EndpointReply::failure(422, u"The request needs a JSON body."_s));
    const QString email = text(body, "login_email");
    const QString mobile = text(body, "login_mobile");
    const QString password = text(body, "password");
    // Trimming serves only this test; the address goes on to the store as it was typed.
    if (email.trimmed().isEmpty() || !email.contains(u'@'))
        return PasswordWork::answer(fieldRefusal("login_email", call.text(u"The login email must be a valid email address."_s,
                                                                          u"يجب أن يكون البريد الإلكتروني صالحاً."_s)));
    if (mobile.trimmed().isEmpty())
        return PasswordWork::answer(fieldRefusal("login_mobile", call.text(u"The login mobile field is required."_s,
                                                                           u"رقم الجوال مطلوب."_s)));
    // The empty test must stay beside the comparison: with both fields missing, two empty strings
    // would compare equal.
    if (password.isEmpty() || password != text(body, "repassword"))
        return PasswordWork::answer(refusal(422, call.text(u"The password confirmation does not match."_s,
                                                           u"كلمتا المرور غير متطابقتين."_s)));
    AccountStore &store = call.accountStore();
    // The limit is asked before the look-ups, so a device over it gets 429 whether or not the
    // address is taken.
    if (const int wait = store.signUpWait(call.request.peer); wait > 0) {
        // Rounds up to whole minutes: a wait of 60 gives 1 and 61 gives (61 + 59) / 60 = 2, so the
        // message does not promise too short a wait.
        const int minutes = std::max(1, (wait + 59) / 60);
        EndpointReply reply = refusal(
            429, call.text(u"Too many accounts were made from this device. Please try again in %1 minutes."_s.arg(minutes),
                           u"أُنشئت حسابات كثيرة من هذا الجهاز. حاول مرة أخرى بعد %1 دقيقة."_s.arg(minutes)));
        // The exact wait goes beside the rounded one in the text.
        reply.body["retry_after"] = wait;
        return PasswordWork::answer(reply);
    }
    if (store.findByIdentifier(email))
        return PasswordWork::answer(emailTaken(call));
    if (store.findByIdentifier(mobile))
        return PasswordWork::answer(mobileTaken(call));
    // Counted now, not once made: sign-ups under way at once get no more than one after another.
    store.signedUp(call.request.peer);
    // Everything but the digest is filled in now, because the continuation no longer reads the
    // JSON body.
    DemoAccount account;
    account.email = email;
    account.mobile = mobile;
    account.firstName = text(body, "first_name");
    account.lastName = text(body, "last_name");
    account.idType = text(body, "id_type");
    account.idNumber = text(body, "id_number");
    account.countryId = text(body, "country_id");
    PasswordWork work;
    work.newPassword = password;
    // The account is captured by value, since this function's locals are gone when the
    // continuation runs; "mutable" lets the digest be set on that copy. The store is fetched anew
    // from the call passed in.
    return PasswordWork::then(work, [account](const EndpointCall &call, const PasswordWork &done) mutable {
        AccountStore &store = call.accountStore();
        // Looking up the e-mail separately is what lets a refusal by add() below be reported as a
        // clash of the mobile number.
        if (store.findByIdentifier(account.email))
            return emailTaken(call);
        account.passwordDigest = done.newDigest;
        const auto userId = store.add(account);
        if (!userId)
            return mobileTaken(call);
        // Returns the address in the store's normalised spelling, which may differ from what was
        // typed.
        return EndpointReply::success({{"user_id", userId->toStdString()},
                                       {"login_email", AccountStore::normalisedEmail(account.email).toStdString()}},
                                      call.text(u"Registration successful"_s, u"تم التسجيل بنجاح"_s));
    });
}

// Shared by both recovery steps, and sent without "retry_after", unlike the limit on codes asked
// for.
EndpointReply tooManyWrongCodes(const EndpointCall &call)
{
    return refusal(429, call.text(u"Too many wrong recovery codes for this account. Please try again tomorrow."_s,
                                  u"أُدخلت رموز استعادة خاطئة كثيرة لهذا الحساب. حاول مرة أخرى غدًا."_s));
}

// Compares only the start, so "application/x-www-form-urlencoded; charset=UTF-8" passes too. A
// request without the header gives an empty value and is refused.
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
    AccountStore &store = call.accountStore();
    int wait = 0;
    // Both limits are settled before startRecovery, so a refused request starts no new recovery.
    switch (store.recoveryLimit(email, &wait)) {
    case AccountStore::RecoveryLimit::WrongCodes:
        return tooManyWrongCodes(call);
    case AccountStore::RecoveryLimit::CodesAsked: {
        // The same rounding up as in signup; the floor of 1 matters if wait is still at its
        // initial 0, where (0 + 59) / 60 gives 0.
        const int minutes = std::max(1, (wait + 59) / 60);
        EndpointReply reply = refusal(429, call.text(u"Too many recovery codes were asked for. Please try again in %1 minutes."_s.arg(minutes),
                                                     u"طُلبت رموز استعادة كثيرة. حاول مرة أخرى بعد %1 دقيقة."_s.arg(minutes)));
        reply.body["retry_after"] = wait;
        return reply;
    }
    case AccountStore::RecoveryLimit::None:
        break;
    }
    const auto recovery = store.startRecovery(email);
    if (!recovery)
        return refusal(404, call.text(u"We can't find a user with that e-mail address."_s,
                                      u"لا يوجد مستخدم بهذا البريد الإلكتروني."_s));
    // The envelope is built by hand because the slug sits beside its members, not inside the data.
    // The reply does not include the code itself.
    json reply = ServiceEnvelope::success(nullptr, call.text(u"We have e-mailed your recovery code."_s,
                                                              u"أرسلنا رمز الاستعادة إلى بريدك."_s));
    reply["slug"] = recovery->slug.toStdString();
    return {200, reply};
}

// Answers both a slug the store does not know at the check and one that can no longer be finished
// after the digest.
EndpointReply unknownSlug(const EndpointCall &call)
{
    return refusal(422, call.text(u"This recovery request is no longer valid."_s, u"طلب الاستعادة لم يعد صالحاً."_s));
}

// The code is checked at once (a keyed digest, quick); the new password is
// digested off the request thread.
PasswordWork::Start resetPassword(const EndpointCall &call)
{
    if (!isForm(call))
        return PasswordWork::answer(EndpointReply::failure(415, u"Form fields expected."_s));
    const auto fields = formFields(call.request);
    AccountStore &store = call.accountStore();
    const QString slug = fields.value(u"slug"_s);
    // The code is judged before the passwords are compared, so a mismatch is reported only to a
    // client whose code was valid. The recovery is finished only in the continuation.
    switch (store.checkRecovery(slug, fields.value(u"recovery_code"_s))) {
    case AccountStore::Reset::UnknownSlug:
        return PasswordWork::answer(unknownSlug(call));
    case AccountStore::Reset::WrongCode:
        return PasswordWork::answer(refusal(422, call.text(u"The recovery code is wrong."_s, u"رمز الاستعادة غير صحيح."_s)));
    case AccountStore::Reset::NoTriesLeft:
        return PasswordWork::answer(refusal(422, call.text(u"The recovery code is wrong too many times. Please ask for a new code."_s,
                                      u"أُدخل رمز الاستعادة خطأً مرات كثيرة. اطلب رمزاً جديداً."_s)));
    case AccountStore::Reset::Expired:
        return PasswordWork::answer(refusal(422, call.text(u"The recovery code has expired. Please ask for a new code."_s,
                                      u"انتهت صلاحية رمز الاستعادة. اطلب رمزاً جديداً."_s)));
    case AccountStore::Reset::TooManyWrongCodes:
        return PasswordWork::answer(tooManyWrongCodes(call));
    case AccountStore::Reset::Valid:
        break;
    }
    const QString password = fields.value(u"password"_s);
    if (password.isEmpty() || password != fields.value(u"repassword"_s))
        return PasswordWork::answer(refusal(422, call.text(u"The password confirmation does not match."_s, u"كلمتا المرور غير متطابقتين."_s)));
    PasswordWork work;
    work.newPassword = password;
    // Only the slug is carried over; finishRecoveryWithDigest decides again whether it still
    // holds.
    return PasswordWork::then(work, [slug](const EndpointCall &call, const PasswordWork &done) {
        // Another reset with the same code came first.
        if (!call.accountStore().finishRecoveryWithDigest(slug, done.newDigest))
            return unknownSlug(call);
        return EndpointReply::success(nullptr, call.text(u"Your password has been reset."_s, u"تم تغيير كلمة المرور."_s));
    });
}

} // namespace

// The digesting rows take handlers that return a PasswordWork::Start; requestCode digests no
// password and returns its reply directly.
const QList<Endpoint> &RegistrationEndpoints::rows()
{
    static const QList<Endpoint> table = {
        Endpoint::digesting(u"POST"_s, u"passangers/signup"_s, &signup),
        {u"POST"_s, u"website/emails/check/email/pass"_s, &requestCode},
        Endpoint::digesting(u"POST"_s, u"website/emails/reset/pass"_s, &resetPassword),
    };
    return table;
}
