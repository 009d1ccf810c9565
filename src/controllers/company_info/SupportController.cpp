/*
 * Builds the call and mail addresses from the deployment settings and carries two service
 * requests, the profile fetch and the inquiry, each ending in a callback. makeCall() and
 * sendEmail() share one path: look for a handler, fall back to the clipboard when there is none,
 * otherwise launch(). Both requests capture a guarded pointer, so a late reply still runs its
 * callback without touching a destroyed controller. isLoading is switched by whoever calls
 * profileInfoCTR(), whereas sendMessageToSupport() switches isSending itself.
 */
#include "SupportController.h"

#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "common/RestApiStatus.h"
#include "platform/DebugLog.h"
#include "platform/DeploymentSettings.h"
#include "platform/MessageHost.h"
#include "platform/Platform.h"
#include "platform/UrlLauncher.h"
#include "repository/Repository.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {
void titledSnackBar(const QString &title, const QString &message)
{
    MessageHost::SnackBar bar;
    bar.kind = MessageHost::SnackBar::Kind::Titled;
    bar.title = title;
    bar.message = message;
    MessageHost::instance().showSnackBar(bar);
}

// The checks short-circuit, so the launcher is never asked about an invalid address; false covers
// an invalid, an unsupported and a failed launch alike.
bool launch(const QUrl &address)
{
    auto &launcher = Platform::urlLauncher();
    return address.isValid() && launcher.canLaunch(address) && launcher.launch(address);
}

// A missing key and a value that is not a string both read as empty text, so a numeric "status"
// simply fails the comparison with "success" instead of throwing.
QString textOf(const Json &reply, const char *key)
{
    const auto it = reply.find(key);
    return it != reply.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}
} // namespace

SupportController::SupportController(QObject *parent) : Controller(parent)
{
}

void SupportController::profileInfoCTR(std::function<void()> done)
{
    QPointer self(this);
    Repository::userProfileInfoRep(this, [self, done](HttpResult result) {
        // Every way out of the reply goes through here, even when the controller is gone, because
        // the contact form clears its loading flag in `done`. Capturing by reference is enough, as
        // the lambda is used only within this callback.
        const auto finish = [&done] {
            if (done)
                done();
        };
        if (!self)
            return finish();
        if (!result) {
            debugPrint(u"[API] Support profile failed: "_s + result.errorDescription());
            return finish();
        }
        try {
            const Json reply = RestApiStatus::decodeBody(*result, u"passangers/info"_s);
            // A refusal stores the reply's own status text; a reply that is not an object has none
            // and clears errorStatus.
            if (!reply.is_object() || textOf(reply, "status") != u"success"_s) {
                self->setErrorStatus(reply.is_object() ? textOf(reply, "status") : QString());
                return finish();
            }
            self->setErrorStatus(QString());
            const auto data = reply.find("data");
            const auto response = reply.find("response");
            // The held record is replaced only when "data" is present and "response" is the number
            // 200. A "success" with any other code clears errorStatus but leaves the earlier
            // profile in place.
            if (data != reply.end() && !data->is_null() && response != reply.end() && response->is_number()
                && response->get<double>() == 200.0)
                self->m_profile = ProfileInfoModel::fromJson(*data);
        } catch (const std::exception &e) {
            // An exception from decoding or from fromJson() stops here, before the record is
            // assigned, and the code then falls through to finish().
            debugPrint(u"[API] Support profile unreadable: "_s + QString::fromUtf8(e.what()));
        }
        finish();
    });
}

QString SupportController::supportPhoneNumber() const
{
    // Trimming first makes a setting of blanks count as absent, so it too yields the default
    // number.
    const QString number = DeploymentSettings::instance().value(u"support_phone"_s).trimmed();
    return number.isEmpty() ? QString::fromLatin1(defaultPhoneNumber) : number;
}

QString SupportController::shownSupportPhoneNumber() const
{
    return AppLocale::shownDigits(supportPhoneNumber(), AppGlobals::currentLanguageCode());
}

QString SupportController::supportEmailAddress() const
{
    return DeploymentSettings::instance().value(u"support_mail"_s).trimmed();
}

void SupportController::setIsLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void SupportController::setErrorStatus(const QString &status)
{
    if (m_errorStatus == status)
        return;
    m_errorStatus = status;
    emit errorStatusChanged();
}

void SupportController::setIsSending(bool sending)
{
    if (m_isSending == sending)
        return;
    m_isSending = sending;
    emit isSendingChanged();
}

// With the default number this gives tel:1234567890. The unlocalised number is used, since
// shownSupportPhoneNumber() is for display only.
QUrl SupportController::callAddress() const
{
    QUrl address;
    address.setScheme(u"tel"_s);
    address.setPath(supportPhoneNumber());
    return address;
}

QUrl SupportController::mailAddress() const
{
    // An empty QUrl is invalid, so launch() would turn it down.
    if (supportEmailAddress().isEmpty())
        return {};
    QUrl address;
    address.setScheme(u"mailto"_s);
    address.setPath(supportEmailAddress());
    // The text is already percent-encoded, hence StrictMode; it decodes to the subject "Support
    // Request" and the body "Hi Support,".
    address.setQuery(u"subject=Support%20Request&body=Hi%20Support%2C"_s, QUrl::StrictMode);
    return address;
}

void SupportController::makeCall()
{
    // Where nothing here can call (a desktop without a phone application),
    // the number is handed over for the passenger to dial elsewhere.
    if (!Platform::urlLauncher().hasHandler(callAddress())) {
        const QString number = supportPhoneNumber();
        // The clipboard belongs to QGuiApplication; under a plain QCoreApplication the cast gives
        // null and the copy is skipped.
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            app->clipboard()->setText(number);
        titledSnackBar(CtmStrings::keySupportNumberCopiedTitle(), CtmStrings::keySupportNumberCopied().arg(number));
        return;
    }
    if (!launch(callAddress()))
        titledSnackBar(CtmStrings::keyError(), CtmStrings::_getStr(std::nullopt, u"Could not launch phone dialer"_s, u"تعذر فتح تطبيق الاتصال"_s));
}

void SupportController::sendEmail()
{
    // No mailbox configured: say so, rather than blame the mail app.
    if (supportEmailAddress().isEmpty()) {
        titledSnackBar(CtmStrings::keyError(), CtmStrings::_getStr(std::nullopt, u"No support e-mail address is set"_s, u"لم يُحدَّد بريد إلكتروني للدعم"_s));
        return;
    }
    // As for calls: where no mail program would open, the address is
    // handed over for the passenger to write from elsewhere.
    if (!Platform::urlLauncher().hasHandler(mailAddress())) {
        const QString address = supportEmailAddress();
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            app->clipboard()->setText(address);
        titledSnackBar(CtmStrings::keySupportEmailCopiedTitle(), CtmStrings::keySupportEmailCopied().arg(address));
        return;
    }
    if (!launch(mailAddress()))
        titledSnackBar(CtmStrings::keyError(), CtmStrings::_getStr(std::nullopt, u"Could not launch email app"_s, u"تعذر فتح تطبيق البريد"_s));
}

bool SupportController::sendMessageToSupport(const QString &mobile, const QString &subject, const QString &message,
                                             const QString &name, const QString &email, InquiryDone done)
{
    // A rejected call returns before `done` is stored, so its callback never runs and the caller
    // has only the false to go by.
    if (m_isSending)
        return false;
    setIsSending(true);
    const Json inquiry{{"mobile", mobile.toStdString()},
                       {"subject", subject.toStdString()},
                       {"message", message.toStdString()},
                       {"name", name.toStdString()},
                       {"email", email.toStdString()}};
    QPointer<SupportController> self(this);
    // The sending flag is cleared before `done` runs, so the callback may start another inquiry.
    // `done` still runs when the controller has been destroyed.
    auto finish = [self, done](InquiryOutcome outcome, const QString &text) {
        if (self)
            self->setIsSending(false);
        if (done)
            done(outcome, text);
    };
    Repository::sendMessageToSupport(inquiry, this, [finish](HttpResult result) {
        if (!result) {
            debugPrint(u"[API] Inquiry failed: "_s + result.errorDescription());
            const QString text = RestApiStatus::friendlyError(result.error());
            titledSnackBar(CtmStrings::keyError(), text);
            return finish(InquiryOutcome::Failed, text);
        }
        Json reply;
        try {
            reply = RestApiStatus::decodeBody(*result, u"inquiry"_s);
        } catch (const std::exception &e) {
            // An unreadable body counts as Failed, not Refused, because it does not show what the
            // service decided.
            const QString text = RestApiStatus::friendlyError(e);
            titledSnackBar(CtmStrings::keyError(), text);
            return finish(InquiryOutcome::Failed, text);
        }
        if (!reply.is_object() || textOf(reply, "status") != u"success"_s) {
            // The service's own words come first; a missing, non-text or blank "message", such as
            // "  ", gives refusedMessage instead.
            const QString said = reply.is_object() ? textOf(reply, "message").trimmed() : QString();
            const QString text = said.isEmpty() ? QString::fromLatin1(refusedMessage) : said;
            titledSnackBar(CtmStrings::keyError(), text);
            return finish(InquiryOutcome::Refused, text);
        }
        const QString text = CtmStrings::keyInquireCreatedSuccessfullyMessage();
        const auto response = reply.find("response");
        // Acceptance rests on "status" alone. The response code decides only whether the snack bar
        // appears, so "success" with 201 is still Accepted but shows nothing here.
        if (response != reply.end() && response->is_number() && *response == 200)
            titledSnackBar(CtmStrings::keySuccess(), text);
        finish(InquiryOutcome::Accepted, text);
    });
    // True means the request was handed over, not that the service accepted it; the outcome comes
    // through `done`.
    return true;
}
