/*
 * Fetches the passenger's profile, changes the password, and keeps the results as properties that
 * announce real changes only. Each fetch takes a number from m_fetchSeq, and a reply whose number
 * is no longer the latest is dropped. m_fetchesRunning and m_passwordChanges count the open
 * requests, and the loading flag goes off only when both are 0. reset raises the number too, so a
 * late reply cannot bring back a forgotten passenger.
 */
#include "ProfileController.h"

#include "common/ApiResponseException.h"
#include "common/CtmStrings.h"
#include "common/RestApiStatus.h"
#include "controllers/booking/SeatRowsModel.h"
#include "models/JsonRead.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/MessageHost.h"
#include "repository/Repository.h"

#include <QPointer>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

using Json = nlohmann::ordered_json;

// The returned reference may point into the object passed in, so the reply must outlive it.
// Callers check the type or null before they read the value.
const Json &profileMember(const Json &object, const char *key)
{
    return JsonRead::firstNonNull(object, {key});
}

// Compared as a double, so 200 and 200.0 both pass; the string "200" does not.
bool profileStatusIs200(const Json &value)
{
    return value.is_number() && value.get<double>() == 200.0;
}

QString profileReplyText(const Json &value)
{
    return value.is_null() ? QString() : JsonRead::textForm(value);
}

void profileTitledSnackBar(const QString &title, const QString &message)
{
    MessageHost::SnackBar bar;
    bar.kind = MessageHost::SnackBar::Kind::Titled;
    bar.title = title;
    bar.message = message;
    MessageHost::instance().showSnackBar(bar);
}

} // namespace

void ProfileController::onInit()
{
    profileInfoCTR();
}

QVariantMap ProfileController::profileInfoMap() const
{
    return SeatRowsModel::toVariant(m_profile.toJson()).toMap();
}

void ProfileController::ensureLoaded()
{
    // A failed first fetch leaves isLoaded false, so the next call tries again. A fetch already
    // running is not doubled.
    if (m_isLoaded || m_fetchesRunning > 0)
        return;
    profileInfoCTR();
}

void ProfileController::profileInfoCTR(Done done)
{
    // With fetches 1 and 2 open, reply 1 lowers the count to 1 and is dropped because the latest
    // number is 2, and loading stays on. Reply 2 lowers it to 0, is applied and ends loading.
    const quint64 fetch = ++m_fetchSeq;
    ++m_fetchesRunning;
    setIsLoading(true);
    QPointer self(this);
    Repository::userProfileInfoRep(this, [self, fetch, done](HttpResult result) {
        if (!self)
            return;
        --self->m_fetchesRunning;
        // Runs on every return below, after the setters, so listeners to profileFinished see the
        // final values. The callback is called for dropped and failed replies too, but not when
        // the controller was already gone as the reply came.
        const auto finish = qScopeGuard([&] {
            if (self) {
                self->endLoading();
                emit self->profileFinished();
            }
            if (done)
                done();
        });
        if (fetch != self->m_fetchSeq)
            return;
        if (!result) {
            debugPrint(u"[API] Profile failed: "_s + result.errorDescription());
            self->setLoadFailed(true);
            return;
        }
        Json reply;
        try {
            reply = RestApiStatus::decodeBody(*result, u"passangers/info"_s);
        } catch (const ApiResponseException &e) {
            debugPrint(u"[API] Profile: unreadable reply: "_s + e.message());
            self->setLoadFailed(true);
            return;
        }
        self->setLoadFailed(false);
        const Json &status = profileMember(reply, "status");
        // A refusal by the service still counts as loaded, so ensureLoaded does not ask again;
        // errorStatus holds the status text.
        if (!(status.is_string() && status.get<std::string>() == "success")) {
            self->setErrorStatus(profileReplyText(status));
            self->setIsLoaded(true);
            return;
        }
        self->setErrorStatus(QString());
        self->setIsLoaded(true);
        const Json &data = profileMember(reply, "data");
        // A success without response 200 or without data keeps the profile held so far.
        if (!profileStatusIs200(profileMember(reply, "response")) || data.is_null())
            return;
        // A record that cannot be read throws before setProfile is entered, so the previous
        // profile stays whole.
        try {
            self->setProfile(ProfileInfoModel::fromJson(data));
        } catch (const Json::exception &e) {
            debugPrint(u"[API] Profile: unreadable record: "_s + QString::fromStdString(JsonRead::reason(e)));
        }
    });
}

void ProfileController::endLoading()
{
    // Loading ends with the last fetch running and while a password change runs stays on.
    if (m_fetchesRunning == 0 && m_passwordChanges == 0)
        setIsLoading(false);
}

void ProfileController::changePassword(const QString &oldPassword, const QString &password,
                                       const QString &repeated, PasswordDone done)
{
    // A count and not a flag, so that of two overlapping changes the first to end does not switch
    // loading off.
    ++m_passwordChanges;
    setIsLoading(true);
    const Json fields{{"oldpassword", oldPassword.toStdString()},
                      {"password", password.toStdString()},
                      {"repassword", repeated.toStdString()}};
    QPointer self(this);
    Repository::userChangePasswordRep(fields, this, [self, done](HttpResult result) {
        if (!self)
            return;
        --self->m_passwordChanges;
        self->endLoading();
        bool changed = false;
        // The guard reads changed by reference when the callback returns: the early returns report
        // false, the last path what the reply said.
        const auto finish = qScopeGuard([&] {
            if (self)
                emit self->passwordChangeFinished(changed);
            if (done)
                done(changed);
        });
        if (!result) {
            debugPrint(u"[API] Password change failed: "_s + result.errorDescription());
            profileTitledSnackBar(CtmStrings::_getStr(std::nullopt, u"Error"_s, u"خطأ"_s), RestApiStatus::friendlyError(result.error()));
            return;
        }
        Json reply;
        try {
            reply = RestApiStatus::decodeBody(*result, u"passangers/password"_s);
        } catch (const ApiResponseException &e) {
            profileTitledSnackBar(CtmStrings::_getStr(std::nullopt, u"Error"_s, u"خطأ"_s), e.message());
            return;
        }
        const Json &status = profileMember(reply, "status");
        const Json &message = profileMember(reply, "message");
        // Both marks are needed: "success" with response 400 is a failure, and its message appears
        // under the error title.
        changed = status.is_string() && status.get<std::string>() == "success" && profileStatusIs200(profileMember(reply, "response"));
        const QString fallback = QString::fromLatin1(changed ? passwordChangedText : passwordFailedText);
        const QString text = message.is_string() && !message.get<std::string>().empty()
                                 ? QString::fromStdString(message.get<std::string>())
                                 : fallback;
        profileTitledSnackBar(changed ? CtmStrings::keySuccess() : CtmStrings::keyError(), text);
    });
}

void ProfileController::requestPasswordChange(const QString &oldPassword, const QString &password,
                                              const QString &repeated)
{
    changePassword(oldPassword, password, repeated);
}

void ProfileController::reset()
{
    // Raising the number does not lower the count. With one fetch still open, endLoading below
    // leaves the flag on until that fetch's dropped reply arrives.
    ++m_fetchSeq; // what is on its way belongs to the passenger forgotten
    setProfile(ProfileInfoModel());
    setIsLoaded(false);
    setErrorStatus(QString());
    setLoadFailed(false);
    endLoading();
}

void ProfileController::resetRegistered(bool refetch)
{
    auto &registry = ControllerRegistry::instance();
    if (!registry.isRegistered<ProfileController>())
        return;
    auto profile = registry.find<ProfileController>();
    if (!profile)
        return;
    // Reset comes before the new fetch. With fetch 4 open, reset moves the number to 5 and the new
    // fetch takes 6, so reply 4 is dropped and reply 6 applied; the other way round, the new fetch
    // would be dropped.
    profile->reset();
    if (refetch)
        profile->profileInfoCTR();
}

void ProfileController::setProfile(ProfileInfoModel profile)
{
    // Fetching an unchanged profile emits nothing, so views bound to it are not refreshed for no
    // reason.
    if (profile == m_profile)
        return;
    m_profile = std::move(profile);
    emit profileInfoChanged();
}

void ProfileController::setIsLoaded(bool loaded)
{
    if (loaded == m_isLoaded)
        return;
    m_isLoaded = loaded;
    emit isLoadedChanged();
}

void ProfileController::setIsLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void ProfileController::setErrorStatus(const QString &status)
{
    if (status == m_errorStatus)
        return;
    m_errorStatus = status;
    emit errorStatusChanged();
}

// Tells a lost or unreadable reply apart from a refusal, which goes to errorStatus instead.
void ProfileController::setLoadFailed(bool failed)
{
    if (failed == m_loadFailed)
        return;
    m_loadFailed = failed;
    emit loadFailedChanged();
}
