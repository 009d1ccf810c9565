/*
 * Account sign-up goes from the form's fields through local checks to one service request, whose
 * reply decides between a dialog and the sign-in page. registerAccount() does the work: it runs
 * firstProblem(), compares the passwords, raises m_busy and sends requestBody(). The reply
 * callback ends through one local function, which lowers m_busy and emits finished(). It holds a
 * QPointer, since the page may be gone by then; dialogs and navigation still happen in that case.
 */
#include "RegistrationPageState.h"

#include "AccountFieldRules.h"

#include "common/AppGlobals.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/RestApiStatus.h"
#include "platform/DebugLog.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "repository/Repository.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
// Gives text for string values only. A missing key, another type or a non-object all read as
// empty, which lets the callback try one key after another.
QString formTextAt(const nlohmann::ordered_json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool signUpAccepted(int statusCode)
{
    return statusCode >= 200 && statusCode <= 202;
}
} // namespace

RegistrationPageState::RegistrationPageState(QObject *parent) : QObject(parent)
{
}

QString RegistrationPageState::appDisplayName() const
{
    // The page sets the name between words of its own: blanks the settings
    // carry around it ("Bus ") would double the space after it.
    return AppGlobals::appDisplayName().simplified();
}

void RegistrationPageState::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

void RegistrationPageState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

// The last three values are the same for each sign-up, whatever the form holds. Whether the terms
// were accepted is not sent.
RegistrationPageState::Json RegistrationPageState::requestBody(const Input &input)
{
    return {{"login_email", input.email.toStdString()},
            {"login_mobile", input.mobile.toStdString()},
            {"password", input.password.toStdString()},
            {"repassword", input.repassword.toStdString()},
            {"first_name", input.firstName.toStdString()},
            {"last_name", input.lastName.toStdString()},
            {"id_type", "2"},
            {"id_number", ""},
            {"country_id", "63"}};
}

// Returns the message of the first failing check, or an empty string when the form may be sent.
// The array order decides which message wins: a refused first name is reported before a refused
// mobile number, and unaccepted terms come last. Both passwords go through the same rule, but
// their equality is not tested here.
QString RegistrationPageState::firstProblem(const Input &input)
{
    const std::pair<const char *, const QString *> checks[] = {
        {"firstName", &input.firstName}, {"lastName", &input.lastName}, {"registrationEmail", &input.email},
        {"mobile", &input.mobile},       {"password", &input.password}, {"password", &input.repassword},
    };
    for (const auto &[rule, text] : checks) {
        const QString message = AccountFieldRules::validate(QString::fromLatin1(rule), *text);
        if (!message.isEmpty())
            return message;
    }
    return input.termsAccepted ? QString() : CtmStrings::regNeedAcceptTermsConditions();
}

bool RegistrationPageState::submit(const QString &firstName, const QString &lastName, const QString &email,
                                   const QString &mobile, const QString &password, const QString &repassword,
                                   bool termsAccepted)
{
    // Input is filled by position, and six of its fields are strings, so a swapped pair would
    // still compile.
    return registerAccount({firstName, lastName, email, mobile, password, repassword, termsAccepted});
}

// A form that fails firstProblem() is turned away without a dialog. True means the request was
// sent, not that the account exists.
bool RegistrationPageState::registerAccount(const Input &input)
{
    if (m_busy || !firstProblem(input).isEmpty())
        return false;
    if (input.password != input.repassword) {
        CtmAlertDialog::apiServerErrorAlertDialog(CtmStrings::alert() + u' ', CtmStrings::keyPasswordMismatch());
        return false;
    }
    setBusy(true);
    // Clears the reason left by an earlier attempt before the new one starts.
    setErrorText(QString());
    MessageHost::instance().showLoading(CtmStrings::loading());

    QPointer<RegistrationPageState> self(this);
    Repository::registerRep(requestBody(input), nullptr, [self](HttpResult result) {
        auto end = [self](bool registered) {
            // On success the loading display has already been hidden, before the page change.
            if (!registered)
                MessageHost::instance().hideLoading();
            if (!self)
                return;
            self->setBusy(false);
            emit self->finished(registered);
        };
        if (!result) {
            debugPrint(u"[API] Sign-up failed: "_s + result.errorDescription());
            CtmAlertDialog::apiServerErrorAlertDialog(CtmStrings::alert(), RestApiStatus::friendlyError(result.error()));
            return end(false);
        }
        nlohmann::ordered_json reply;
        try {
            reply = RestApiStatus::decodeBody(*result, u"sign-up"_s);
        } catch (const std::exception &e) {
            CtmAlertDialog::apiServerErrorAlertDialog(CtmStrings::alert(), RestApiStatus::friendlyError(e));
            return end(false);
        }
        const QString status = formTextAt(reply, "status");
        QString reason;
        if (status == u"fail"_s) {
            // Without an "error" entry this is a null value, which formTextAt() reads as empty, so
            // the search moves on to "message". With {"login_mobile": "Taken"} the reason becomes
            // "Taken".
            const auto error = reply.is_object() && reply.contains("error") ? reply["error"] : nlohmann::ordered_json();
            reason = formTextAt(error, "login_email");
            if (reason.isEmpty())
                reason = formTextAt(error, "login_mobile");
            // A refusal that names neither field still says what the service said.
            if (reason.isEmpty())
                reason = formTextAt(reply, "message");
            if (self)
                self->setErrorText(reason);
        } else if (status != u"success"_s) {
            reason = formTextAt(reply, "message");
        }
        // The HTTP code is judged before the status text, so a "fail" sent with 422 ends here and
        // one sent with 200 in the next check. Each shows one dialog.
        if (!signUpAccepted(result->statusCode)) {
            CtmAlertDialog::apiServerErrorAlertDialog(CtmStrings::keyAlertStatus() + u" :"_s, reason);
            return end(false);
        }
        if (status != u"success"_s) {
            CtmAlertDialog::apiServerErrorAlertDialog(CtmStrings::keyAlertStatus() + u":"_s, reason);
            return end(false);
        }
        if (RestApiStatus::isSuccessEnvelope(reply)) {
            MessageHost::instance().hideLoading();
            Navigator::instance().replaceAllNamed(u"/login"_s);
            return end(true);
        }
        end(false);
    });
    return true;
}

void RegistrationPageState::openTerms()
{
    Navigator::instance().push({QUrl(u"qrc:/qml/pages/company_info/TermsAndConditionPage.qml"_s), {}});
}

// Replaces the form instead of opening on top of it, unlike openTerms().
void RegistrationPageState::openSignIn()
{
    Navigator::instance().replaceNamed(u"/login"_s);
}
