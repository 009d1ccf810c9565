/*
 * Runs the login page: checks the two fields, sends the password sign-in, offers biometric sign-in
 * afterwards, and starts a sign-in with kept credentials on request. start() loads the opt-in and,
 * if it is "true", the kept credentials. An accepted password sign-in starts the session first,
 * then either offers biometrics or finishes; enrolling, skipping and a silent keyring all lead to
 * finishLogin(). Callbacks hold a QPointer to the page, since it may be destroyed while a store,
 * the server or a dialog has yet to answer. The busy flag blocks a second sign-in while one is
 * running.
 */
#include "LoginPageState.h"

#include "AuthenticationController.h"
#include "BiometricAuthenticationController.h"
#include "SignInRequest.h"
#include "SignInSession.h"

#include "common/AppGlobals.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/UserPreferences.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "repository/Repository.h"

#include <QPointer>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
// The page's own fixed texts, in the language the passenger reads.
QString loginPageText(const char *english, const QString &arabic)
{
    // The English text is read as Latin-1, so it must stay within that set; other characters would
    // come out garbled.
    return CtmStrings::_getStr(std::nullopt, QString::fromLatin1(english), arabic);
}
} // namespace

LoginPageState::LoginPageState(QObject *parent) : QObject(parent)
{
    auto &registry = ControllerRegistry::instance();
    registry.putIfAbsent<AuthenticationController>([] { return std::make_shared<AuthenticationController>(); });
    // A controller already in the registry is reused with its state, so an availability check made
    // earlier still counts. It must be set before the connect below, and faceButtonVisible()
    // dereferences it untested.
    m_biometric = registry.putIfAbsent<BiometricAuthenticationController>(
        [] { return std::make_shared<BiometricAuthenticationController>(); });
    connect(m_biometric.get(), &BiometricAuthenticationController::biometricsAvailableChanged, this,
            &LoginPageState::faceButtonVisibleChanged);
    m_offerWait.setSingleShot(true);
    m_offerWait.setInterval(5000);
    connect(&m_offerWait, &QTimer::timeout, this, [this] {
        // The flag belongs to whoever takes it first, this timer or the answer to saveUser(). That
        // keeps finishLogin() from running twice for one offer.
        if (!std::exchange(m_offerWaiting, false))
            return;
        debugPrint(u"Login: the keyring has not said whether the credentials were kept; biometric sign-in stays off"_s);
        finishLogin();
    });
}

LoginPageState::~LoginPageState()
{
    // The loading display belongs to the message host, not to the page, and would stay up if the
    // page went away during a request.
    if (m_busy)
        MessageHost::instance().hideLoading();
}

void LoginPageState::setIdentifier(const QString &identifier)
{
    if (identifier == m_identifier)
        return;
    m_identifier = identifier;
    emit identifierChanged();
}

void LoginPageState::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    emit passwordChanged();
}

bool LoginPageState::faceButtonVisible() const
{
    // Not yet checked counts as no, so the button stays hidden until the device has answered.
    return m_biometric->biometricsAvailable().value_or(false);
}

QString LoginPageState::logoUrl() const
{
    return AppGlobals::loginLogoUrl();
}

void LoginPageState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

// The steps run one after another, and started() comes last on both paths, when the availability
// and any kept credentials are known. Read errors are not reported here: what could not be read
// simply has no value.
void LoginPageState::start()
{
    QPointer self(this);
    m_biometric->checkBiometrics([self](bool, const QString &) {
        if (!self)
            return;
        // Nothing is kept for a passenger who never turned biometric sign-in
        // on: the keyring is not asked (nor unlocked) for it.
        UserPreferences::getBioMetricsAvailable([self](std::optional<QString> optIn, QString) {
            if (!self)
                return;
            // A missing value differs from "true" just as "false" does, so only an explicit opt-in
            // goes on to the credentials.
            if (optIn != u"true"_s) {
                emit self->faceButtonVisibleChanged();
                emit self->started();
                return;
            }
            UserPreferences::getUserEmailOrPhone([self](std::optional<QString> identifier, QString) {
                if (!self)
                    return;
                // These copies only tell biometricLogin() whether something is kept. The
                // controller reads the store again for the sign-in itself.
                self->m_savedIdentifier = identifier;
                UserPreferences::getUserPassword([self](std::optional<QString> password, QString) {
                    if (!self)
                        return;
                    self->m_savedPassword = password;
                    emit self->faceButtonVisibleChanged();
                    emit self->started();
                });
            });
        });
    });
}

// Fills both errors before announcing them, so two empty fields are both marked at once. Three
// blanks fail as an identifier, which is trimmed, but pass as a password, which is taken as typed.
bool LoginPageState::validate()
{
    m_identifierError = m_identifier.trimmed().isEmpty() ? CtmStrings::keyPleaseEnterYourMailOrPhone() : QString();
    m_passwordError = m_password.isEmpty() ? CtmStrings::plzEnterYPassword() : QString();
    emit errorsChanged();
    return m_identifierError.isEmpty() && m_passwordError.isEmpty();
}

void LoginPageState::submitLogin()
{
    // validate() comes first, so the messages under the fields are refreshed even while a request
    // is running.
    if (!validate() || m_busy)
        return;
    setBusy(true);
    MessageHost::instance().showLoading(CtmStrings::loading());
    const QString identifier = m_identifier.trimmed();
    const QString password = m_password; // as typed: blanks belong to it
    QPointer self(this);
    Repository::loginRep(SignInRequest::body(identifier, password), this,
                         [self, identifier, password](HttpResult result) {
        // Nothing to tidy up when the page is gone: its destructor has already hidden the loading
        // display.
        if (!self)
            return;
        const auto reply = SignInRequest::read(result);
        using Kind = SignInRequest::Reply::Kind;
        // Shared end of the request. The page is idle again before signInFinished() is emitted, so
        // a listener may start another sign-in at once.
        const auto end = [self](bool signedIn) {
            MessageHost::instance().hideLoading();
            self->setBusy(false);
            emit self->signInFinished(signedIn);
        };
        switch (reply.kind) {
        case Kind::Unreadable:
            // The technical message goes to the log; the passenger sees a fixed text about the
            // connection. A refusal, by contrast, shows the server's own message.
            debugPrint(u"Login error: "_s + reply.message);
            CtmAlertDialog::apiServerErrorAlertDialog(
                CtmStrings::_getStr(std::nullopt, u"Alert"_s, u"تنبيه"_s),
                loginPageText(connectionFailedText, u"تعذر تسجيل الدخول. يرجى التحقق من اتصالك والمحاولة مرة أخرى."_s));
            return end(false);
        case Kind::Refused:
            CtmAlertDialog::apiServerErrorAlertDialog(SignInRequest::refusalTitle(reply), reply.message);
            return end(false);
        case Kind::NoToken:
            CtmAlertDialog::apiServerErrorAlertDialog(CtmAlertDialog::serverErrorTitle(), QString());
            return end(false);
        case Kind::Accepted:
            break;
        }
        // Started before signInFinished(true) is emitted, so whoever reacts to the signal finds
        // the session in place.
        SignInSession::start(reply.token, reply.userId);
        // The credentials are kept only for biometric sign-in, and only once
        // the passenger has turned it on: the desktop's keyring asks for a
        // password of its own the first time anything is written to it.
        // Then they are refreshed (the password may have changed), without
        // waiting: the store reports later.
        UserPreferences::getBioMetricsAvailable([identifier, password](std::optional<QString> optIn, QString) {
            if (optIn != u"true"_s)
                return;
            UserPreferences::saveUser(identifier, password, [](QString error) {
                if (!error.isEmpty())
                    debugPrint(u"Login: the credentials for biometric sign-in could not be kept: "_s + error);
            });
        });
        end(true);
        // Tested again because a listener of signInFinished() may have destroyed the page during
        // end(true).
        if (self)
            self->handlePostLoginBiometricPrompt(identifier, password);
    });
}

// Uses the availability already found by start() when there is one, then reads the opt-in afresh
// to decide between the offer and finishing.
void LoginPageState::handlePostLoginBiometricPrompt(const QString &identifier, const QString &password)
{
    QPointer self(this);
    m_biometric->ensureBiometricsChecked([self, identifier, password](bool available) {
        if (!self)
            return;
        UserPreferences::getBioMetricsAvailable([self, available, identifier, password](std::optional<QString> optIn,
                                                                                         QString) {
            if (!self)
                return;
            // An empty opt-in means no choice is on record. After a skip it holds "false" and
            // after enrolling "true"; both have a value, so the passenger goes straight on and is
            // not asked again.
            if (available && !optIn)
                self->offerBiometrics(identifier, password);
            else
                self->finishLogin();
        });
    });
}

// The first callback declines and the second accepts. The typed credentials travel in the second,
// because they are saved only after the passenger agrees.
void LoginPageState::offerBiometrics(const QString &identifier, const QString &password)
{
    QPointer self(this);
    CtmAlertDialog::bioMetricDialog(
        [self] {
            if (self)
                self->skipBiometricAndFinish();
        },
        [self, identifier, password] {
            if (self)
                self->enrollBiometricAndFinish(identifier, password);
        });
}

// Storing "false" is what keeps the offer from coming back at the next sign-in. The login finishes
// whether or not the write succeeded.
void LoginPageState::skipBiometricAndFinish()
{
    QPointer self(this);
    UserPreferences::setBioMetricsAvailable(u"false"_s, [self](QString) {
        if (self)
            self->finishLogin();
    });
}

void LoginPageState::enrollBiometricAndFinish(const QString &identifier, const QString &password)
{
    // Biometric sign-in is turned on only once the keyring has said it kept
    // the credentials: turned on with nothing kept, it would fail at the next
    // start. A keyring that does not answer in time counts as a refusal.
    QPointer self(this);
    // Flag and timer are set before saveUser(), so an answer that comes at once finds the wait
    // already open and can stop the timer.
    m_offerWaiting = true;
    m_offerWait.start();
    UserPreferences::saveUser(identifier, password, [self, identifier, password](QString error) {
        // An answer after 6 seconds finds the flag already cleared by the 5 second timer and is
        // dropped, because that login has been finished without biometrics.
        if (!self || !std::exchange(self->m_offerWaiting, false))
            return;
        self->m_offerWait.stop();
        if (!error.isEmpty()) {
            debugPrint(u"Login: the credentials for biometric sign-in could not be kept: "_s + error);
            self->finishLogin();
            return;
        }
        // The timer is stopped by now, so the passenger may take any length of time over the
        // prompt. Only the keyring's answer is limited.
        self->m_biometric->enrollBiometric([self, identifier, password](bool enrolled) {
            if (!self)
                return;
            if (enrolled) {
                UserPreferences::setBioMetricsAvailable(u"true"_s, [self](QString) {
                    if (self)
                        self->finishLogin();
                });
                return;
            }
            // The login is not finished here. Closing this message shows the offer again, where
            // declining finishes and accepting repeats the save and the prompt.
            CtmAlertDialog::showInfoDialog(CtmAlertDialog::biometricAuthenticationTitle(),
                                           loginPageText(offerAgainText, u"لم يتم التحقق من البصمة أو الوجه. اضغط إضافة للمحاولة مرة أخرى، أو إلغاء للمتابعة دون البصمة."_s), {},
                                           {}, [self, identifier, password] {
                                               if (self)
                                                   self->offerBiometrics(identifier, password);
                                           });
        });
    });
}

// The common end of a password sign-in, with or without biometrics. The session must have been
// started before, because completePostLogin() opens the home page only when a token is stored.
void LoginPageState::finishLogin()
{
    CtmAlertDialog::successAlertDialog(CtmStrings::loginMenuItem(), CtmStrings::keyLoginSuccessful());
    m_biometric->completePostLogin(true);
}

void LoginPageState::biometricLogin()
{
    if (m_busy)
        return;
    QPointer self(this);
    UserPreferences::getBioMetricsAvailable([self](std::optional<QString> optIn, QString) {
        // Tested again after the read: two quick presses can both pass the first test, but the one
        // answered second finds the page busy and stops.
        if (!self || self->m_busy)
            return;
        if (optIn != u"true"_s) {
            CtmAlertDialog::showInfoDialog(CtmStrings::biometricLogin(), loginPageText(notOptedInText, u"يرجى تسجيل الدخول مرة واحدة وتفعيل الدخول بالبصمة أو الوجه عند طلب ذلك."_s));
            return;
        }
        // Missing and empty values count alike. Testing here spares the passenger a prompt that
        // could only end in "No stored credentials".
        if (self->m_savedIdentifier.value_or(QString()).isEmpty() || self->m_savedPassword.value_or(QString()).isEmpty()) {
            CtmAlertDialog::showInfoDialog(CtmStrings::biometricLogin(), loginPageText(noCredentialsText, u"يرجى تسجيل الدخول يدوياً مرة واحدة ببياناتك لتفعيل الدخول بالبصمة."_s));
            return;
        }
        self->setBusy(true);
        MessageHost::instance().showLoading(CtmStrings::loading());
        self->m_biometric->performBiometricLogin([self](bool signedIn) {
            MessageHost::instance().hideLoading();
            if (!self)
                return;
            // The controller sets its final status before it calls back, so the text read here
            // belongs to this attempt. "Not Authorized" shows no dialog, as the passenger
            // cancelled or was not recognised; other failures show their status.
            const QString status = self->m_biometric->authStatus();
            if (signedIn)
                self->m_biometric->completePostLogin(true);
            else if (status != BiometricAuthenticationController::notAuthorizedText())
                CtmAlertDialog::apiServerErrorAlertDialog(CtmStrings::_getStr(std::nullopt, u"Biometric Login Failed"_s, u"تعذر تسجيل الدخول بالبصمة"_s), status);
            self->setBusy(false);
        });
    });
}

void LoginPageState::forgotPassword()
{
    Navigator::instance().pushNamed(u"/forget_password"_s);
}

void LoginPageState::signUp()
{
    Navigator::instance().replaceNamed(u"/register"_s);
}
