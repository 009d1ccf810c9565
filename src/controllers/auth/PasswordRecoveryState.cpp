/*
 * Password recovery runs as two service requests, one for a code and one for the new password.
 * Both replies go through read(), which folds the transport result, the HTTP code and the JSON
 * body into one Outcome, and the callbacks switch on it to pick a dialog, a page or nothing.
 * m_busy goes up before a request and down in its callback, and the methods that send refuse to
 * start while it is up. The callbacks hold a QPointer because the screen may be destroyed before
 * the reply comes; the loading display, dialogs and navigation are dealt with even then.
 */
#include "PasswordRecoveryState.h"

#include "AccountFieldRules.h"

#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/RestApiStatus.h"
#include "models/JsonRead.h"
#include "controllers/auth/AuthenticationController.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "repository/Repository.h"

#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {
// A missing key and a value of another type both come back as an empty string, so {"status": 1}
// reads like a reply without a status.
QString recoveryTextAt(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// 200, 201 and 202 pass; 204 does not.
bool isAccepted(int statusCode)
{
    return statusCode >= 200 && statusCode <= 202;
}

// Looks at the code inside the body, apart from the HTTP one. Only a JSON number counts: 200
// passes, while the string "200" or a missing key does not.
bool recoveryStatusIs200(const Json &reply)
{
    const auto it = reply.find("response");
    return it != reply.end() && it->is_number() && *it == 200;
}

// What a reply of either request comes to.
enum class Outcome { Succeeded, SucceededOtherwise, Refused, RefusedOtherCode, Unreadable };

// outcome starts as Unreadable, so read() can leave early at any step after setting just the
// description.
struct Reading
{
    Outcome outcome = Outcome::Unreadable;
    Json reply;
    QString failMessage; // the "message" of a "fail" reply
    bool failed = false;
    QString description; // why it could not be read
};

// Sorts from the outside in: no reply, a body that cannot be decoded, one that is no object, then
// the "status" text and the HTTP code. HTTP 201 with status "success" and response 200 gives
// Succeeded; with response 201 it gives SucceededOtherwise. HTTP 404 with "success" gives
// RefusedOtherCode, as the HTTP code is weighed first.
Reading read(const HttpResult &result, const QString &label)
{
    Reading reading;
    if (!result) {
        reading.description = RestApiStatus::friendlyError(result.error());
        return reading;
    }
    // An exception must end here, so that the callback still gets to hide the loading display and
    // lower m_busy.
    try {
        reading.reply = RestApiStatus::decodeBody(*result, label);
    } catch (const std::exception &e) {
        reading.description = RestApiStatus::friendlyError(e);
        return reading;
    }
    if (!reading.reply.is_object()) {
        reading.description = CtmStrings::keyCheckInternet();
        return reading;
    }
    const QString status = recoveryTextAt(reading.reply, "status");
    if (status == u"fail"_s) {
        reading.failed = true;
        const auto message = reading.reply.find("message");
        // A "fail" without a text message stays Unreadable whatever its HTTP code, so the dialog
        // shows this description instead of a refusal.
        if (message == reading.reply.end() || !message->is_string()) {
            reading.description = u"The reply gave no reason"_s;
            return reading;
        }
        reading.failMessage = QString::fromStdString(message->get<std::string>());
    }
    if (!isAccepted(result->statusCode))
        reading.outcome = Outcome::RefusedOtherCode;
    else if (status != u"success"_s)
        reading.outcome = Outcome::Refused;
    else
        reading.outcome = recoveryStatusIs200(reading.reply) ? Outcome::Succeeded : Outcome::SucceededOtherwise;
    return reading;
}
} // namespace

PasswordRecoveryState::PasswordRecoveryState(QObject *parent) : QObject(parent)
{
}

void PasswordRecoveryState::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

void PasswordRecoveryState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

// E-mail and slug share one signal. When sendCode() stores a new pair, recoveryChanged can fire
// twice, the first time with the old slug still in place.
void PasswordRecoveryState::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    emit recoveryChanged();
}

void PasswordRecoveryState::setSlug(const QString &slug)
{
    if (m_slug == slug)
        return;
    m_slug = slug;
    emit recoveryChanged();
}

// The index counts from 0, the spoken place from 1. With "12" typed, index 1 gives "Digit 2 of 4,
// filled" and index 2 gives "Digit 3 of 4, empty"; an index below 0 also counts as empty.
QString PasswordRecoveryState::codeBoxName(int index, const QString &code)
{
    const QString language = AppGlobals::currentLanguageCode();
    const bool arabic = language == u"ar"_s;
    const QLocale shown = AppLocale::localeFor(language);
    const QString place = arabic ? u"الرقم %1 من %2"_s : u"Digit %1 of %2"_s;
    const QString named = place.arg(shown.toString(index + 1), shown.toString(4));
    if (index < 0 || index >= code.size())
        return named + (arabic ? u"، فارغ"_s : u", empty"_s);
    // Never the digit itself: the code is a secret.
    return named + (arabic ? u"، مُدخل"_s : u", filled"_s);
}

bool PasswordRecoveryState::isCompleteCode(const QString &code)
{
    // The anchored pattern has to match the whole text, so "12345" and "12a4" fail as well as
    // "123".
    static const QRegularExpression fourDigits(QRegularExpression::anchoredPattern(u"[0-9]{4}"_s));
    return fourDigits.match(code).hasMatch();
}

Json PasswordRecoveryState::codeRequest(const QString &email)
{
    return {{"email", email.toStdString()}};
}

Json PasswordRecoveryState::resetRequest(const QString &code, const QString &slug, const QString &password,
                                         const QString &repassword)
{
    return {{"recovery_code", code.toStdString()},
            {"slug", slug.toStdString()},
            {"repassword", repassword.toStdString()},
            {"password", password.toStdString()}};
}

// Does not check m_busy itself, so callers must. done runs last, after busy is lowered and
// finished() is out, and it runs even when this object is gone, so it has to guard its own use of
// the object.
void PasswordRecoveryState::requestCode(const QString &email, CodeDone done)
{
    setBusy(true);
    MessageHost::instance().showLoading(CtmStrings::loading());
    QPointer<PasswordRecoveryState> self(this);
    Repository::forgetRep(codeRequest(email), nullptr, [self, done](HttpResult result) {
        MessageHost::instance().hideLoading();
        const Reading reading = read(result, u"recovery"_s);
        if (self && reading.failed && !reading.failMessage.isEmpty())
            self->setErrorText(reading.failMessage);
        // The kept text may come from an earlier "fail" when this refusal has another status.
        // Without the object, just this reply's own message is left to show.
        const QString shown = self ? self->m_errorText : reading.failMessage;
        bool sent = false;
        QString slug;
        switch (reading.outcome) {
        case Outcome::Succeeded:
            sent = true;
            // A reply without a slug still counts as sent, with an empty slug.
            slug = JsonRead::anyAsText(reading.reply, {"slug"}).value_or(QString());
            break;
        case Outcome::SucceededOtherwise:
            break;
        case Outcome::Refused:
            CtmAlertDialog::apiServerErrorAlertDialog(CtmStrings::_getStr(std::nullopt, u"Alert Status:"_s, u"حالة التنبيه:"_s), shown);
            break;
        case Outcome::RefusedOtherCode:
            CtmAlertDialog::apiServerErrorAlertDialog(CtmStrings::_getStr(std::nullopt, u"Alert Status :"_s, u"حالة التنبيه:"_s), shown);
            break;
        case Outcome::Unreadable:
            debugPrint(u"[API] Recovery code request: "_s + reading.description);
            CtmAlertDialog::apiServerErrorAlertDialog(CtmAlertDialog::serverErrorTitle(), reading.description);
            break;
        }
        if (self) {
            self->setBusy(false);
            emit self->finished(sent);
        }
        done(sent, slug);
    });
}

// An empty result from validate() means the address passed. True says only that the request went
// out; how it ended comes through finished().
bool PasswordRecoveryState::sendCode(const QString &email)
{
    if (m_busy || !AccountFieldRules::validate(u"recoveryEmail"_s, email).isEmpty())
        return false;
    QPointer<PasswordRecoveryState> self(this);
    requestCode(email, [self, email](bool sent, const QString &slug) {
        if (!sent)
            return;
        // Stored on success alone, so a failed request leaves the earlier address and slug as they
        // were. The page gets its own copies below and does not depend on this object.
        if (self) {
            self->setEmail(email);
            self->setSlug(slug);
        }
        Navigator::instance().push(
            {QUrl(QString::fromLatin1(verificationPage)), {{u"slug"_s, slug}, {u"email"_s, email}}});
    });
    return true;
}

// Needs m_email, set by an earlier sendCode() or through the email property; without it nothing is
// sent.
bool PasswordRecoveryState::resendCode()
{
    if (m_busy || m_email.isEmpty())
        return false;
    QPointer<PasswordRecoveryState> self(this);
    requestCode(m_email, [self](bool sent, const QString &slug) {
        if (!sent)
            return;
        if (self)
            self->setSlug(slug);
        CtmAlertDialog::showInfoDialog(CtmStrings::successful(), CtmStrings::verificationCodeResendSuccessful(),
                                       u"OK"_s);
    });
    return true;
}

// An incomplete code is ignored without a message. The service is not asked here: the code reaches
// it with the new password, in resetPassword().
void PasswordRecoveryState::openNewPassword(const QString &code)
{
    if (!isCompleteCode(code))
        return;
    Navigator::instance().push({QUrl(QString::fromLatin1(recoveryPage)), {{u"slug"_s, m_slug}, {u"code"_s, code}}});
}

// m_slug goes out as it stands, so it must be set on this object beforehand. An empty field is
// refused silently, a mismatch with a dialog.
bool PasswordRecoveryState::resetPassword(const QString &code, const QString &password, const QString &repassword)
{
    if (m_busy || password.isEmpty() || repassword.isEmpty())
        return false;
    if (password != repassword) {
        CtmAlertDialog::apiServerErrorAlertDialog(CtmStrings::_getStr(std::nullopt, u"Alert  "_s, u"تنبيه"_s),
                                                  CtmStrings::_getStr(std::nullopt, u"Password and re-password are not match \n Please try to again "_s, u"كلمة المرور وتأكيدها غير متطابقتين\nيرجى المحاولة مرة أخرى"_s));
        return false;
    }
    ControllerRegistry::instance().putIfAbsent<AuthenticationController>(
        [] { return std::make_shared<AuthenticationController>(); });
    setBusy(true);
    MessageHost::instance().showLoading(CtmStrings::loading());
    QPointer<PasswordRecoveryState> self(this);
    Repository::forgetRestRep(resetRequest(code, m_slug, password, repassword), nullptr, [self](HttpResult result) {
        const Reading reading = read(result, u"password reset"_s);
        if (self && reading.failed && !reading.failMessage.isEmpty())
            self->setErrorText(reading.failMessage);
        const QString shown = self ? self->m_errorText : reading.failMessage;
        bool reset = false;
        switch (reading.outcome) {
        case Outcome::Succeeded:
            reset = true;
            break;
        case Outcome::SucceededOtherwise:
            break;
        case Outcome::Refused:
            CtmAlertDialog::apiServerErrorAlertDialog(CtmStrings::_getStr(std::nullopt, u"Alert Status:"_s, u"حالة التنبيه:"_s), shown);
            break;
        case Outcome::RefusedOtherCode:
            CtmAlertDialog::apiServerErrorAlertDialog(CtmStrings::_getStr(std::nullopt, u"Alert Status :"_s, u"حالة التنبيه:"_s), shown);
            break;
        case Outcome::Unreadable:
            debugPrint(u"[API] Password reset: "_s + reading.description);
            CtmAlertDialog::apiServerErrorAlertDialog(CtmAlertDialog::serverErrorTitle(), reading.description);
            break;
        }
        MessageHost::instance().hideLoading();
        if (reset)
            Navigator::instance().replaceAllNamed(u"/login"_s);
        // self is tested again here because the navigation above may have destroyed the screen.
        if (self) {
            self->setBusy(false);
            emit self->finished(reset);
        }
    });
    return true;
}
