// The sign-in page on "/login" in the app's own window against the local
// booking service, in English and Arabic: its controls and their names in
// the language of the moment, a sign-in typed from the keyboard that ends on
// the home page after the biometric offer, the messages for bad input, and
// the face button of a passenger who never opted in.

#include "AppScreenHarness.h"
#include "ServiceTestEnvironment.h"

#include "RequestRoadEndpoints.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "common/UserPreferences.h"
#include "controllers/auth/BiometricAuthenticationController.h"
#include "controllers/auth/LoginPageState.h"
#include "local_store/DBHelper.h"
#include "platform/Biometrics.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/PushMessaging.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const QString demoEmail = QString::fromLatin1(RequestRoadEndpoints::demoEmail);
const QString demoPassword = QString::fromLatin1(RequestRoadEndpoints::demoPassword);

std::optional<QString> preference(const char *key)
{
    return Platform::preferences().getString(QString::fromLatin1(key));
}

} // namespace

class TestLoginPage : public QObject
{
    Q_OBJECT

    // One engine for both languages: the platform singletons belong to one engine.
    AppScreenHarness app;
    QQuickWindow *window = nullptr;
    std::unique_ptr<ServiceTestEnvironment> env;
    FakeBiometrics *fake = nullptr;

    QQuickItem *item(const QString &name) const { return app.item(name); }
    QString textOf(const QString &name) const { return app.text(name); }
    bool settled() { return app.settled(); }
    void click(const QString &name) { QVERIFY2(app.click(name), qPrintable(u"no visible "_s + name)); }
    void screenshot(const QString &name) { QVERIFY2(app.shoot(name), qPrintable(name)); }

    // A fresh service and app state in `language`, the home page below and
    // the sign-in page on top, its saved credentials read.
    void openIn(const QString &language)
    {
        env.reset();
        env = std::make_unique<ServiceTestEnvironment>();
        auto device = std::make_unique<FakeBiometrics>();
        fake = device.get();
        Platform::setBiometrics(std::move(device));
        Platform::setPushMessaging(std::make_unique<LocalPushMessaging>());
        QVERIFY(app.useLanguage(language));
        QVERIFY(app.openHome());
        Navigator::instance().pushNamed(u"/login"_s);
        QTRY_VERIFY(item(u"loginPage"_s));
        // The face button shows once the biometrics check has answered.
        QTRY_VERIFY(item(u"faceButton"_s));
        pageState()->biometric()->setPostLoginLimits({40, 40, 300});
        QVERIFY(settled());
        MessageHost::instance().closeSnackBar();
        MessageHost::instance().clearHistory();
        env->service().clearRequests();
    }

    LoginPageState *pageState() const
    {
        QQuickItem *page = item(u"loginPage"_s);
        return page ? page->findChild<LoginPageState *>() : nullptr;
    }

    // Types into the control that has the keyboard focus.
    void type(const QString &text) { app.typeKeys(text); }

    static void languages() { AppScreenHarness::languageRows(); }

private slots:
    void initTestCase()
    {
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
        window = app.window;
    }

    void cleanupTestCase()
    {
        app.stop();
        env.reset();
        AppGlobals::setCurrentLanguageCode(u"en"_s);
        AppLocale::apply(u"en"_s);
    }

    void cleanup() { MessageHost::instance().closeSnackBar(); }

    // Every control by its name, named in the language of the moment, laid
    // out in its reading direction.
    void controlsAndTheirNames_data() { languages(); }
    void controlsAndTheirNames()
    {
        QFETCH(QString, language);
        openIn(language);
        // The texts are the service's for this language, not the defaults.
        QCOMPARE(CtmStrings::signIn() == u"Sign In"_s, language == u"en");

        const QList<std::pair<QString, QString>> names = {
            {u"identifierField"_s,
             CtmStrings::loginMail() + u' ' + CtmStrings::keyOr() + u' ' + CtmStrings::loginPhone()},
            {u"passwordField"_s, CtmStrings::loginPass()},
            {u"forgotPasswordLink"_s, CtmStrings::forgetPassword()},
            {u"signInButton"_s, CtmStrings::signIn()},
            {u"faceButton"_s, CtmStrings::biometricLogin()},
            {u"signUpLink"_s, CtmStrings::signUp()},
            {u"backLink"_s, CtmStrings::buttonTextNameBack()},
            {u"backButton"_s, CtmStrings::buttonTextNameBack()},
        };
        for (const auto &[name, expected] : names) {
            QQuickItem *control = item(name);
            QVERIFY2(control, qPrintable(name));
            QVERIFY2(!expected.trimmed().isEmpty(), qPrintable(name));
            QCOMPARE(accessibleName(control), expected);
            QVERIFY2(control->isEnabled(), qPrintable(name));
            QVERIFY2(control->property("activeFocusOnTab").toBool(), qPrintable(name));
        }
        QCOMPARE(item(u"loginTitle"_s)->property("text").toString(), CtmStrings::login());
        QCOMPARE(item(u"identifierField"_s)->property("placeholderText").toString(),
                 CtmStrings::keyEnterYourEmailOrPhone());
        QCOMPARE(item(u"passwordField"_s)->property("placeholderText").toString(), CtmStrings::enterYPassword());
        // Each field keeps a visible label above it, which typing does not take away.
        const QList<std::pair<QString, QString>> labels = {
            {u"identifier"_s, CtmStrings::loginMail() + u' ' + CtmStrings::keyOr() + u' ' + CtmStrings::loginPhone()},
            {u"password"_s, CtmStrings::loginPass()},
        };
        for (const auto &[field, expected] : labels) {
            QQuickItem *label = item(field + u"Label"_s);
            QQuickItem *input = item(field + u"Field"_s);
            QVERIFY2(label && input, qPrintable(field));
            QCOMPARE(label->property("text").toString(), expected);
            QVERIFY(label->mapToScene({0, label->height()}).y() <= input->mapToScene({0, 0}).y() + 1);
        }
        item(u"identifierField"_s)->setProperty("text", u"someone@example.com"_s);
        QVERIFY(item(u"identifierLabel"_s));
        item(u"identifierField"_s)->setProperty("text", QString());
        // The password is never shown as typed.
        QCOMPARE(item(u"passwordField"_s)->property("echoMode").toInt(), 2);
        QVERIFY(!item(u"identifierError"_s));
        QVERIFY(!item(u"passwordError"_s));

        // The back arrow is one icon glyph at the leading top corner.
        QQuickItem *back = item(u"backButton"_s);
        QVERIFY2(back->width() < 64, qPrintable(QString::number(back->width())));
        const qreal backCentre = back->mapToScene({back->width() / 2, 0}).x();
        QCOMPARE(backCentre < window->width() / 2, language == u"en");
        // The face button follows the Sign In button in reading order.
        const qreal signInX = item(u"signInButton"_s)->mapToScene({0, 0}).x();
        const qreal faceX = item(u"faceButton"_s)->mapToScene({0, 0}).x();
        QCOMPARE(faceX > signInX, language == u"en");
        screenshot(u"login-"_s + language);
    }

    // Typed and sent from the keyboard alone; the offer's Cancel ends on
    // the home page with the session stored and the opt-in "false".
    void keyboardSignIn_data() { languages(); }
    void keyboardSignIn()
    {
        QFETCH(QString, language);
        openIn(language);
        QQuickItem *identifier = item(u"identifierField"_s);
        identifier->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(identifier->hasActiveFocus());
        type(u" "_s + demoEmail);
        QTest::keyClick(window, Qt::Key_Tab);
        QTRY_VERIFY(item(u"passwordField"_s)->hasActiveFocus());
        type(demoPassword);
        QCOMPARE(pageState()->identifier(), u" "_s + demoEmail);
        QCOMPARE(pageState()->password(), demoPassword);
        QTest::keyClick(window, Qt::Key_Return);

        QTRY_COMPARE(env->service().requestsTo(u"passangers/login"_s).size(), 1);
        const Json sent = env->service().requestsTo(u"passangers/login"_s).first().json();
        QCOMPARE(QString::fromStdString(sent.value("userid", std::string())), demoEmail);
        QCOMPARE(QString::fromStdString(sent.value("type", std::string())), u"email"_s);

        // The biometric offer, its buttons in reading order.
        const bool arabic = language == u"ar";
        QTRY_COMPARE(textOf(u"ctmDialogTitle"_s), arabic ? u"المصادقة البيومترية"_s : u"Biometric Authentication"_s);
        QCOMPARE(accessibleName(item(u"ctmDialogButton0"_s)), arabic ? u"إلغاء"_s : u"Cancel"_s);
        QCOMPARE(accessibleName(item(u"ctmDialogButton1"_s)), arabic ? u"إضافة"_s : u"Add"_s);
        QVERIFY(textOf(u"ctmDialogMessage"_s).startsWith(arabic ? u"هل تريد إضافة البصمة"_s : u"Do you want add"_s));
        const qreal cancelX = item(u"ctmDialogButton0"_s)->mapToScene({0, 0}).x();
        const qreal addX = item(u"ctmDialogButton1"_s)->mapToScene({0, 0}).x();
        QCOMPARE(addX > cancelX, language == u"en");
        // The progress dialog is gone before the offer is made.
        QObject *loading = window->findChild<QObject *>(u"loadingDialog"_s);
        QVERIFY(loading);
        QVERIFY(!MessageHost::instance().isLoadingVisible());
        QTRY_VERIFY(!loading->property("opened").toBool() && !loading->property("visible").toBool());
        QTRY_COMPARE(item(u"ctmDialogFrame"_s)->opacity(), 1.0);
        screenshot(u"login-offer-"_s + language);
        QVERIFY(DBHelper::getToken().has_value());

        click(u"ctmDialogButton0"_s);
        QTRY_COMPARE(Navigator::instance().currentRoute(), u"/find_ticket"_s);
        QCOMPARE(Navigator::instance().depth(), 1);
        QCOMPARE(preference(UserPreferences::bioMetricsKey), std::optional<QString>(u"false"_s));
        QCOMPARE(preference(UserPreferences::userIdKey), std::optional<QString>(u"58"_s));
        QVERIFY(fake->prompts.isEmpty());
    }

    // What the passenger sees for bad input, in the screen's language where
    // the text is the service's; the session stays as it was.
    void badInput_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("password");
        QTest::addColumn<ScriptedReply>("reply"); // an empty body: the service's own answer
        QTest::addColumn<bool>("identifierRefused");
        QTest::addColumn<bool>("passwordRefused");
        QTest::addColumn<QString>("snackTitle"); // null: no request is sent
        QTest::addColumn<QString>("snackMessage");

        const ScriptedReply own;
        for (const QString &language : {u"en"_s, u"ar"_s}) {
            const QByteArray tag = language.toLatin1() + ": ";
            const QString refusal = language == u"ar" ? u"بيانات الدخول غير صحيحة"_s : u"Invalid credentials"_s;
            const QString serverError = language == u"ar" ? u"خطأ في الخادم:"_s : u"Server Error :"_s;
            QTest::newRow(tag + "both empty") << language << QString() << QString() << own << true << true
                                              << QString() << QString();
            QTest::newRow(tag + "blank identifier") << language << u"   "_s << demoPassword << own << true << false
                                                    << QString() << QString();
            QTest::newRow(tag + "no password") << language << demoEmail << QString() << own << false << true
                                               << QString() << QString();
            const QString wrong = language == u"ar" ? u"البريد أو الجوال أو كلمة المرور خطأ"_s
                                                    : u"Wrong email, mobile or password"_s;
            QTest::newRow(tag + "refused password") << language << demoEmail << u"wrong"_s << own << false << false
                                                    << wrong << refusal;
            QTest::newRow(tag + "accepted without a token")
                << language << demoEmail << demoPassword
                << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}}) << false << false
                << serverError << QString();
            QTest::newRow(tag + "not JSON") << language << demoEmail << demoPassword << ScriptedReply::html(200)
                                            << false << false << (language == u"ar" ? u"تنبيه"_s : u"Alert"_s)
                                            << (language == u"ar"
                                                    ? u"تعذر تسجيل الدخول. يرجى التحقق من اتصالك والمحاولة مرة أخرى."_s
                                                    : QString::fromLatin1(LoginPageState::connectionFailedText));
        }
    }
    void badInput()
    {
        QFETCH(QString, language);
        QFETCH(QString, identifier);
        QFETCH(QString, password);
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, identifierRefused);
        QFETCH(bool, passwordRefused);
        QFETCH(QString, snackTitle);
        QFETCH(QString, snackMessage);

        openIn(language);
        if (!reply.body.isEmpty())
            env->service().script(u"POST"_s, u"passangers/login"_s, reply);
        pageState()->setIdentifier(identifier);
        pageState()->setPassword(password);
        item(u"signInButton"_s)->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);

        if (snackTitle.isNull()) {
            QTRY_VERIFY(identifierRefused ? item(u"identifierError"_s) != nullptr : item(u"passwordError"_s) != nullptr);
            QCOMPARE(item(u"identifierError"_s) != nullptr, identifierRefused);
            QCOMPARE(item(u"passwordError"_s) != nullptr, passwordRefused);
            if (identifierRefused)
                QCOMPARE(textOf(u"identifierError"_s), CtmStrings::keyPleaseEnterYourMailOrPhone());
            if (passwordRefused)
                QCOMPARE(textOf(u"passwordError"_s), CtmStrings::plzEnterYPassword());
            if (language == u"ar")
                QVERIFY(!CtmStrings::plzEnterYPassword().startsWith(u"Please"_s));
            if (identifierRefused && passwordRefused)
                screenshot(u"login-refused-"_s + language);
            QVERIFY(env->service().requestsTo(u"passangers/login"_s).isEmpty());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(item(u"snackBar"_s), 10000);
            QTRY_COMPARE(textOf(u"snackBarTitle"_s), snackTitle);
            QCOMPARE(textOf(u"snackBarMessage"_s), snackMessage);
            QVERIFY(!item(u"identifierError"_s));
            QVERIFY(!item(u"passwordError"_s));
            QCOMPARE(env->service().requestsTo(u"passangers/login"_s).size(), 1);
        }
        // Still here, nothing stored, ready for another try.
        QTRY_VERIFY(!pageState()->isBusy());
        QVERIFY(item(u"signInButton"_s)->isEnabled());
        QCOMPARE(Navigator::instance().currentRoute(), u"/login"_s);
        QVERIFY(!DBHelper::getToken().has_value());
        QVERIFY(!preference(UserPreferences::userIdKey));
    }

    // The face button from the keyboard, for a passenger who never answered
    // the offer: the information dialog in the screen's language, no prompt.
    void faceButtonBeforeOptingIn_data() { languages(); }
    void faceButtonBeforeOptingIn()
    {
        QFETCH(QString, language);
        openIn(language);
        item(u"faceButton"_s)->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(textOf(u"ctmDialogMessage"_s),
                     language == u"ar" ? u"يرجى تسجيل الدخول مرة واحدة وتفعيل الدخول بالبصمة أو الوجه عند طلب ذلك."_s
                                       : QString::fromLatin1(LoginPageState::notOptedInText));
        QCOMPARE(textOf(u"ctmDialogTitle"_s), CtmStrings::biometricLogin());
        QCOMPARE(CtmStrings::biometricLogin() == u"Biometric Login"_s, language == u"en");
        QCOMPARE(accessibleName(item(u"ctmDialogButton0"_s)), language == u"ar" ? u"حسناً"_s : u"OK"_s);
        click(u"ctmDialogButton0"_s);
        QTRY_VERIFY(!item(u"ctmDialogFrame"_s));
        QCOMPARE(Navigator::instance().currentRoute(), u"/login"_s);
        QVERIFY(fake->prompts.isEmpty());
        QVERIFY(env->service().requestsTo(u"passangers/login"_s).isEmpty());
    }
};

QTEST_MAIN(TestLoginPage)
#include "tst_login_page.moc"
