/*
 * Keeps the picked photo and the zip code of the edit-profile screen and runs a save as a chain of
 * requests. updateProfile checks the fields and uploads a photo that is still unsent, then
 * sendUpdate sends the texts and closes the screen's entry. Both replies are judged by refusalOf,
 * and any text it returns ends the chain in fail. The busy flag and the loading dialog go on
 * together at the start and off together at either end.
 */
#include "EditProfileScreenState.h"
#include "common/CtmStrings.h"

#include "ProfileController.h"
#include "ProfilePageState.h"

#include "common/AppGlobals.h"
#include "common/RestApiStatus.h"
#include "controllers/auth/AccountFieldRules.h"
#include "platform/DebugLog.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "repository/Repository.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace {
void profileSnackBar(const QString &title, const QString &message)
{
    MessageHost::SnackBar bar;
    bar.kind = MessageHost::SnackBar::Kind::Titled;
    bar.title = title;
    bar.message = message;
    MessageHost::instance().showSnackBar(bar);
}

// Gives "" for a reply that is not an object and for a missing or non-string message; refusalOf
// then uses its fallback text.
QString messageOf(const nlohmann::ordered_json &reply)
{
    if (!reply.is_object())
        return {};
    const auto found = reply.find("message");
    return found != reply.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

// A refusal without its own message reads the screen's fixed text, in the app language.
QString fallbackText(const char *english)
{
    // The constants are matched by their text. A new fallback needs its own branch here, or it is
    // shown in English in both languages.
    const QString text = QString::fromLatin1(english);
    if (text == QLatin1StringView(EditProfileScreenState::uploadRefusedText))
        return CtmStrings::_getStr(std::nullopt, text, u"تعذر رفع الصورة."_s);
    if (text == QLatin1StringView(EditProfileScreenState::updateRefusedText))
        return CtmStrings::_getStr(std::nullopt, text, u"تعذر تحديث الملف الشخصي."_s);
    return text;
}
} // namespace

EditProfileScreenState::EditProfileScreenState(QObject *parent) : QObject(parent)
{
}

QObject *EditProfileScreenState::controllerObject() const
{
    return m_controller.data();
}

void EditProfileScreenState::setController(QObject *controller)
{
    // The cast gives null for an object of another type, which then clears the controller just as
    // a null argument does.
    auto *profile = qobject_cast<ProfileController *>(controller);
    if (profile == m_controller)
        return;
    // Without this, the former controller's profile changes would go on emitting photoChanged
    // here.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = profile;
    if (m_controller)
        connect(m_controller, &ProfileController::profileInfoChanged, this, &EditProfileScreenState::photoChanged);
    emit photoChanged();
}

void EditProfileScreenState::setZipCode(const QString &zipCode)
{
    if (zipCode == m_zipCode)
        return;
    m_zipCode = zipCode;
    emit zipCodeChanged();
}

QUrl EditProfileScreenState::photo() const
{
    // A picked photo wins over the profile's own image, even when the profile changes while the
    // screen is open.
    if (!m_pickedPhoto.isEmpty())
        return QUrl::fromLocalFile(m_pickedPhoto);
    return ProfilePageState::photoFor(m_controller ? m_controller->profileInfo().image : std::nullopt);
}

bool EditProfileScreenState::cameraAvailable() const
{
    return ImagePicker::current().isAvailable(ImagePicker::Source::Camera);
}

void EditProfileScreenState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

// The zip code comes from the property and not from the input, so it must be set before the save.
// firstProblem does not check it.
EditProfileScreenState::Json EditProfileScreenState::updateBody(const Input &input) const
{
    return {{"first_name", input.firstName.toStdString()}, {"last_name", input.lastName.toStdString()},
            {"login_mobile", input.mobile.toStdString()},  {"mobile", input.mobile.toStdString()},
            {"address", input.address.toStdString()},      {"city", input.city.toStdString()},
            {"zip_code", m_zipCode.toStdString()}};
}

QString EditProfileScreenState::firstProblem(const Input &input)
{
    // The order of this table decides which message is shown: if both lastName and city break a
    // rule, the one for lastName is returned.
    const std::pair<const char *, const QString *> checks[] = {
        {"firstName", &input.firstName}, {"lastName", &input.lastName}, {"mobile", &input.mobile},
        {"address", &input.address},     {"city", &input.city},
    };
    for (const auto &[rule, text] : checks) {
        const QString message = AccountFieldRules::validate(QString::fromLatin1(rule), *text);
        if (!message.isEmpty())
            return message;
    }
    return {};
}

QString EditProfileScreenState::cameraUnavailableText()
{
    return AppGlobals::currentLanguageCode() == u"ar"_s ? u"الكاميرا غير متاحة على هذا الجهاز."_s
                                                        : u"The camera is not available on this device."_s;
}

int EditProfileScreenState::showImagePickerOptions()
{
    return MessageHost::instance().showBottomSheet(
        {QUrl(QString::fromLatin1(pickerSheet)), {{u"pageState"_s, QVariant::fromValue<QObject *>(this)}}});
}

void EditProfileScreenState::pickImage(int source)
{
    // Any value other than 0 opens the gallery.
    const auto from = source == 0 ? ImagePicker::Source::Camera : ImagePicker::Source::Gallery;
    QPointer self(this);
    ImagePicker::current().pickImage(from, photoQuality, [self, from](const ImagePicker::Result &result) {
        if (!self)
            return;
        if (result.picked()) {
            self->m_pickedPhoto = result.path;
            // A new pick counts as unsent even if an earlier photo was accepted; otherwise the
            // next save would skip its upload.
            self->m_photoSent = false;
            emit self->photoChanged();
            return;
        }
        if (result.error.isEmpty())
            return; // cancelled: the photo stays as it was
        // The picker reports a missing camera as a fixed code, which is replaced by a sentence in
        // the app's language. Other errors are shown as they come.
        if (from == ImagePicker::Source::Camera && result.error == QLatin1StringView(ImagePicker::cameraUnavailable)) {
            MessageHost::SnackBar bar;
            bar.message = cameraUnavailableText();
            MessageHost::instance().showSnackBar(bar);
            return;
        }
        profileSnackBar(CtmStrings::_getStr(std::nullopt, u"Error"_s, u"خطأ"_s), result.error);
    });
}

bool EditProfileScreenState::save(const QString &firstName, const QString &lastName, const QString &mobile,
                                  const QString &address, const QString &city, int screenEntryId)
{
    return updateProfile({firstName, lastName, mobile, address, city}, screenEntryId);
}

// No value means the service accepted. A lost connection or an unreadable reply gives a general
// error text; the fallback is used only for a reply that was read, refused and carried no message.
std::optional<QString> EditProfileScreenState::refusalOf(const HttpResult &result, const QString &label,
                                                         const char *fallback)
{
    if (!result) {
        debugPrint(u"[API] "_s + label + u" failed: "_s + result.errorDescription());
        return RestApiStatus::friendlyError(result.error());
    }
    try {
        const auto reply = RestApiStatus::decodeBody(*result, label);
        if (RestApiStatus::isSuccessEnvelope(reply))
            return std::nullopt;
        const QString message = messageOf(reply);
        return message.isEmpty() ? fallbackText(fallback) : message;
    } catch (const std::exception &e) {
        return RestApiStatus::friendlyError(e);
    }
}

// Leaves the picked photo and its sent mark alone, so the next save resumes from the step that
// failed.
void EditProfileScreenState::fail(const QString &message)
{
    MessageHost::instance().hideLoading();
    profileSnackBar(CtmStrings::_getStr(std::nullopt, u"Error"_s, u"خطأ"_s), message);
    setBusy(false);
    emit saveFinished(false, message);
}

bool EditProfileScreenState::updateProfile(const Input &input, int screenEntryId)
{
    // The result tells whether a save was started, not how it ended; the outcome comes with
    // saveFinished.
    if (m_busy || !firstProblem(input).isEmpty())
        return false;
    setBusy(true);
    MessageHost::instance().showLoading(QString());
    // If the upload was accepted but the update refused, the next save finds m_photoSent set and
    // goes straight to the update.
    if (m_pickedPhoto.isEmpty() || m_photoSent) {
        sendUpdate(input, screenEntryId);
        return true;
    }
    // The file may have been removed since it was picked. This still returns true, as fail has
    // already shown the message and emitted saveFinished(false).
    if (!QFile::exists(m_pickedPhoto)) {
        fail(CtmStrings::_getStr(std::nullopt, u"The picked photo is no longer there. Please pick it again."_s, u"الصورة المختارة لم تعد موجودة. يرجى اختيارها مرة أخرى."_s));
        return true;
    }
    QPointer self(this);
    // The input is captured by value because the reply arrives after updateProfile has returned.
    Repository::uploadProfilePicRep(m_pickedPhoto, this, [self, input, screenEntryId](HttpResult result) {
        if (!self)
            return;
        if (const auto refusal = refusalOf(result, u"passangers/picupload"_s, uploadRefusedText))
            return self->fail(*refusal);
        self->m_photoSent = true;
        self->sendUpdate(input, screenEntryId);
    });
    return true;
}

void EditProfileScreenState::sendUpdate(const Input &input, int screenEntryId)
{
    QPointer self(this);
    Repository::userProfileUpdateRep(updateBody(input), this, [self, input, screenEntryId](HttpResult result) {
        if (!self)
            return;
        if (const auto refusal = refusalOf(result, u"passangers/profileinfo"_s, updateRefusedText))
            return self->fail(*refusal);
        MessageHost::instance().hideLoading();
        self->setBusy(false);
        // A listener may destroy this object, so what follows the signal uses only the captured
        // values.
        emit self->saveFinished(true, QString());
        Navigator::instance().close(
            screenEntryId,
            QVariantMap{{u"first"_s, input.firstName}, {u"last"_s, input.lastName}, {u"mobile"_s, input.mobile}});
    });
}
