/*
 * Answers the account requests of the booking service by turning each into calls on the
 * AccountStore and a JSON reply. rows() ties a method and path to a handler; a handler that needs
 * a session first asks call.passenger() for the account, then checks the body, then acts on the
 * store. The sign-in and the password change run in two halves: the first only gathers what has to
 * be digested, and the lambda handed to PasswordWork::then acts on the result. Accounts can change
 * between the halves, so the second half works from copied ids and digests and asks the store
 * again.
 */
#include "AccountEndpoints.h"

#include "AccountStore.h"
#include "BookingStore.h"
#include "MultipartForm.h"
#include "PasswordWork.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

// A missing key and a value that is not a string both read as empty, so {"type": 5} is treated
// like no type at all. Where absent and empty must differ, use optionalText().
QString textOf(const json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get<std::string>());
}

// A part sent as a file does not count as a field: its name then reads as empty, the same as a
// missing part.
QString fieldOf(const MultipartForm &form, const QString &name)
{
    const auto *part = form.part(name);
    return part && !part->isFile() ? QString::fromUtf8(part->data) : QString();
}

EndpointReply profileInfo(const EndpointCall &call)
{
    const DemoAccount *account = call.passenger();
    if (!account)
        return AccountEndpoints::needsSession();
    return EndpointReply::success(account->profileJson(), call.text(u"Profile"_s, u"الملف الشخصي"_s));
}

// The old password is checked and the new one digested off the request
// thread; the change holds only if no other change came in between.
PasswordWork::Start changePassword(const EndpointCall &call)
{
    const DemoAccount *account = call.passenger();
    if (!account)
        return PasswordWork::answer(AccountEndpoints::needsSession());
    const auto form = MultipartForm::parse(call.request.header("Content-Type"), call.request.body);
    // The body may fail to parse or hold no parts; past this check *form can be dereferenced.
    if (!form || form->parts.isEmpty())
        return PasswordWork::answer(EndpointReply::failure(422, u"The password fields are required."_s));
    const QString password = fieldOf(*form, u"password"_s);
    if (password.isEmpty())
        return PasswordWork::answer(EndpointReply::failure(422, u"The password field is required."_s));
    // Compared now but answered only in the second half, so that a wrong old password is reported
    // before a mismatch of the new ones.
    const bool repeated = password == fieldOf(*form, u"repassword"_s);
    PasswordWork work;
    work.checkedPassword = fieldOf(*form, u"oldpassword"_s);
    // The digest is copied here and comes back as done.checkedDigest, which lets the store see
    // whether the password was replaced in the meantime.
    work.checkedDigest = account->passwordDigest;
    // With a mismatch no new password is handed over, so no digest is asked for one; the second
    // half returns before it would read done.newDigest.
    if (repeated)
        work.newPassword = password;
    // The id is copied because the account pointer may no longer hold when the second half runs.
    const QString userId = account->userId;
    return PasswordWork::then(work, [userId, repeated](const EndpointCall &call, const PasswordWork &done) {
        const auto wrongOldPassword = [&call] {
            return EndpointReply::failure(422, call.text(u"The old password is not correct."_s,
                                                         u"كلمة المرور القديمة غير صحيحة."_s));
        };
        // The account may have been deleted while the digests were worked out; its session is then
        // gone too, hence the 401.
        if (!call.accountStore().findById(userId))
            return AccountEndpoints::needsSession();
        if (!done.matched)
            return wrongOldPassword();
        if (!repeated)
            return EndpointReply::failure(422, call.text(u"The new passwords do not match."_s,
                                                         u"كلمتا المرور الجديدتان غير متطابقتين."_s));
        // Changed by another request meanwhile: the old password checked is no longer the account's.
        if (!call.accountStore().replacePasswordDigest(userId, done.checkedDigest, done.newDigest))
            return wrongOldPassword();
        return EndpointReply::success(nullptr, call.text(u"Password changed"_s, u"تم تغيير كلمة المرور"_s));
    });
}

// Tells "not named" from "named but empty": {"city": ""} gives an empty string and blanks the
// city, while {} or {"city": null} gives nullopt and leaves it alone.
std::optional<QString> optionalText(const json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

// The message goes out twice, as the envelope's own and under "error" keyed by the field, so a
// form can show it beside the right input.
EndpointReply fieldRefusal(const char *field, const QString &message)
{
    json reply = ServiceEnvelope::failure(422, message);
    reply["error"] = {{field, message.toStdString()}};
    return {422, reply};
}

// Compares with '0' to '9' rather than asking QChar::isDigit, which also accepts Arabic-Indic
// digits. "01012345678" passes; "+201012345678" and "010 1234567" do not.
bool isElevenDigits(const QString &text)
{
    return text.size() == 11 && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Only the keys the request names change; a named name or mobile number
// may not be blank, and the mobile number stays the sign-in identifier of
// one account alone.
EndpointReply profileUpdate(const EndpointCall &call)
{
    const DemoAccount *account = call.passenger();
    if (!account)
        return AccountEndpoints::needsSession();
    const json body = call.request.json();
    if (!body.is_object())
        return EndpointReply::failure(422, u"The request needs a JSON body."_s);
    ProfileChanges changes;
    changes.firstName = optionalText(body, "first_name");
    changes.lastName = optionalText(body, "last_name");
    changes.mobile = optionalText(body, "login_mobile");
    // "login_mobile" wins when both keys are sent; "mobile" is read only if the first is absent or
    // not a string.
    if (!changes.mobile)
        changes.mobile = optionalText(body, "mobile");
    changes.address = optionalText(body, "address");
    changes.city = optionalText(body, "city");
    changes.zipCode = optionalText(body, "zip_code");
    // Trimming serves the test alone: a name that passes is stored as sent, outer blanks included.
    if (changes.firstName && changes.firstName->trimmed().isEmpty())
        return fieldRefusal("first_name", call.text(u"The first name field is required."_s, u"الاسم الأول مطلوب."_s));
    if (changes.lastName && changes.lastName->trimmed().isEmpty())
        return fieldRefusal("last_name", call.text(u"The last name field is required."_s, u"اسم العائلة مطلوب."_s));
    // The refusal names login_mobile even when the number came under "mobile". The check runs
    // before the store is touched, so nothing has changed yet.
    if (changes.mobile && !isElevenDigits(*changes.mobile))
        return fieldRefusal("login_mobile", call.text(u"The login mobile must be 11 digits."_s,
                                                      u"يجب أن يتكون رقم الجوال من 11 رقماً."_s));
    AccountStore &store = call.accountStore();
    const QString userId = account->userId;
    // The store decides whether the number is taken, and does so before it writes any field, so a
    // refusal leaves the whole profile as it was.
    switch (store.updateProfile(userId, changes)) {
    case AccountStore::ProfileUpdate::Updated:
        break;
    case AccountStore::ProfileUpdate::MobileTaken:
        return fieldRefusal("login_mobile", call.text(u"The login mobile has already been taken."_s,
                                                      u"رقم الجوال مستخدم من قبل."_s));
    case AccountStore::ProfileUpdate::NoAccount:
        return AccountEndpoints::needsSession();
    }
    // Read again so that the reply shows the stored values, such as the mobile number in its
    // normalised form. The pointer cannot be null here, as updateProfile() has just found the
    // account.
    return EndpointReply::success(store.findById(userId)->profileJson(),
                                  call.text(u"Profile updated"_s, u"تم تحديث الملف الشخصي"_s));
}

// The photo is judged by its bytes: the part's file name and content type
// are the client's word only.
EndpointReply photoUpload(const EndpointCall &call)
{
    const DemoAccount *account = call.passenger();
    if (!account)
        return AccountEndpoints::needsSession();
    const auto form = MultipartForm::parse(call.request.header("Content-Type"), call.request.body);
    // The pointer refers into form, so form has to stay alive until the bytes are stored.
    const auto *image = form ? form->part(u"image"_s) : nullptr;
    if (!image || !image->isFile() || image->data.isEmpty())
        return fieldRefusal("image", call.text(u"The image field is required."_s, u"الصورة مطلوبة."_s));
    // The type is judged before the size, so a large file that is no image is refused for its
    // type. storePhoto() would return an empty path for such bytes.
    if (AccountStore::photoType(image->data).isEmpty())
        return fieldRefusal("image", call.text(u"The image must be a file of type: jpeg, jpg, png."_s,
                                               u"يجب أن تكون الصورة من نوع jpeg أو jpg أو png."_s));
    // Exactly maxPhotoBytes is still accepted.
    if (image->data.size() > AccountStore::maxPhotoBytes)
        return fieldRefusal("image", call.text(u"The image may not be greater than 2048 kilobytes."_s,
                                               u"يجب ألا يزيد حجم الصورة عن 2048 كيلوبايت."_s));
    AccountStore &store = call.accountStore();
    // storePhoto() returns the path without the origin; the reply puts the origin in front, which
    // gives the same address the account's image field now holds.
    const QString path = store.storePhoto(account->userId, image->data, call.origin);
    return EndpointReply::success({{"profile_picture", (call.origin + path).toStdString()},
                                   {"size", image->data.size()}},
                                  call.text(u"Picture uploaded"_s, u"تم رفع الصورة"_s));
}

// Only the session's own account, named by its id in the path, with one of
// the six reasons; its sessions end with it.
EndpointReply deleteAccount(const EndpointCall &call)
{
    const DemoAccount *account = call.passenger();
    if (!account)
        return AccountEndpoints::needsSession();
    // The id comes from the end of the request path. It must equal the session's own, so a valid
    // token cannot delete another passenger.
    if (call.id != account->userId)
        return EndpointReply::failure(403, call.text(u"You can delete only your own account."_s,
                                                     u"يمكنك حذف حسابك فقط."_s));
    const json body = call.request.json();
    const auto reason = body.is_object() ? body.find("reason_id") : body.end();
    // The order matters: the iterator is dereferenced only once the body is known to be an object
    // with that key, and get<int>() runs only on an integer. "3" and 3.0 are refused, 3 is
    // accepted.
    if (!body.is_object() || reason == body.end() || !reason->is_number_integer() || reason->get<int>() < 1
        || reason->get<int>() > 6)
        return EndpointReply::failure(422, call.text(u"The reason id must be one of 1 to 6."_s,
                                                     u"يجب أن يكون سبب الحذف من 1 إلى 6."_s));
    // Copied before remove() erases the account from the list, since account would dangle
    // afterwards and the id is still needed for the bookings.
    const QString userId = account->userId;
    call.accountStore().remove(userId, reason->get<int>());
    call.bookingStore().removePassenger(userId);
    return EndpointReply::success(nullptr, call.text(u"Your account has been deleted."_s, u"تم حذف حسابك."_s));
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
    // The body has to name the passenger as well: a missing user_id reads as empty and is refused
    // like a foreign one.
    if (userId != account->userId)
        return EndpointReply::failure(403, u"The device can be registered for the signed-in passenger only."_s);
    call.accountStore().registerDevice({userId, textOf(body, "device_token"), textOf(body, "device_type")});
    return EndpointReply::success(nullptr, u"Device registered"_s);
}

// The password's digest is checked off the request thread.
PasswordWork::Start login(const EndpointCall &call)
{
    const json body = call.request.json();
    if (!body.is_object())
        return PasswordWork::answer(EndpointReply::failure(422, u"The request needs a JSON body."_s));
    // Only the identifier is trimmed, since blanks around an e-mail or number carry no meaning.
    const QString identifier = textOf(body, "userid").trimmed();
    const QString type = textOf(body, "type");
    // The password is compared exactly as sent: blanks are part of it.
    const QString password = textOf(body, "password");
    if (identifier.isEmpty() || password.isEmpty())
        return PasswordWork::answer(EndpointReply::failure(
            422, call.text(u"The userid and password fields are required."_s, u"اسم المستخدم وكلمة المرور مطلوبان."_s)));
    // The store treats whatever is not "email" as a mobile number, so other types have to be
    // stopped here.
    if (type != u"email" && type != u"mobile")
        return PasswordWork::answer(EndpointReply::failure(422, u"The type must be email or mobile."_s));
    AccountStore &store = call.accountStore();
    const QString address = call.request.peer;
    // The app's own id for the phone it runs on: the owner's way in while someone guesses.
    const QString deviceId = textOf(body, "device_id");
    // Refused before the password's slow digest: guessing costs the service nothing.
    if (const int wait = store.signInWait(identifier, type, address, deviceId); wait > 0) {
        return PasswordWork::answer(EndpointReply{
            429, ServiceEnvelope::failure(
                     429,
                     call.text(u"Too many wrong passwords. Please try again in %1 seconds."_s.arg(wait),
                               u"محاولات كثيرة بكلمة مرور خاطئة. حاول مرة أخرى بعد %1 ثانية."_s.arg(wait)),
                     {{"retry_after", wait}})});
    }
    // One reply serves an unknown identifier and a wrong password alike, so the answer does not
    // tell which accounts exist.
    const auto invalid = [](const EndpointCall &of) {
        return EndpointReply::failure(401, of.text(u"Invalid credentials"_s, u"بيانات الدخول غير صحيحة"_s));
    };
    // From here the attempt already counts as a wrong password; finishSignIn() takes that back if
    // the password was right.
    const auto pending = store.beginSignIn(identifier, type, address, deviceId);
    if (!pending)
        return PasswordWork::answer(invalid(call));
    PasswordWork work;
    work.checkedPassword = password;
    work.checkedDigest = pending->passwordDigest;
    // pending is captured by value, because the optional it came from is gone when the second half
    // runs.
    return PasswordWork::then(work, [pending = *pending, invalid](const EndpointCall &call, const PasswordWork &done) {
        AccountStore &store = call.accountStore();
        const DemoAccount *account = store.finishSignIn(pending, done.matched);
        if (!account)
            return invalid(call);
        const QString userId = account->userId;
        // The only moment the token is at hand in clear: the store keeps just its hash.
        const QString token = store.issueToken(userId);
        // The sign-in reply carries the token as "data" and the user id beside it.
        json reply =
            ServiceEnvelope::success(token.toStdString(), call.text(u"Login successful"_s, u"تم تسجيل الدخول"_s));
        reply["user_id"] = userId.toStdString();
        return EndpointReply{200, reply};
    });
}

} // namespace

EndpointReply AccountEndpoints::needsSession()
{
    return EndpointReply::failure(401, u"Unauthenticated."_s);
}

const QList<Endpoint> &AccountEndpoints::rows()
{
    // Built on the first call and kept, so the returned reference stays valid. Handlers that
    // return PasswordWork::Start go in through Endpoint::digesting, the others answer at once. The
    // delete path ends in a slash because the account id follows it and reaches the handler as
    // call.id.
    static const QList<Endpoint> table = {
        Endpoint::digesting(u"POST"_s, u"passangers/login"_s, &login),
        {u"GET"_s, u"passangers/info"_s, &profileInfo},
        Endpoint::digesting(u"POST"_s, u"passangers/password"_s, &changePassword),
        {u"POST"_s, u"passangers/devices/register"_s, &deviceRegister},
        {u"POST"_s, u"passangers/profileinfo"_s, &profileUpdate},
        {u"POST"_s, u"passangers/picupload"_s, &photoUpload},
        {u"POST"_s, u"passangers/delete/"_s, &deleteAccount},
    };
    return table;
}
