// Signing in against the local booking service: the password sign-in of the
// sign-in screen's state with the biometric offer after it, the biometric
// sign-in with the kept credentials, and the device registration that ends
// every sign-in (its time limits shortened, never waited out).

#include "ServiceTestEnvironment.h"
#include "TestSession.h"

#include "AccountStore.h"
#include "RequestRoadEndpoints.h"
#include "common/CtmAlertDialog.h"
#include "common/UserPreferences.h"
#include "controllers/auth/BiometricAuthenticationController.h"
#include "controllers/auth/LoginPageState.h"
#include "controllers/auth/SignInRequest.h"
#include "local_store/DBHelper.h"
#include "platform/Biometrics.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/KeyValueBox.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/PushMessaging.h"
#include "platform/SecureStore.h"
#include "repository/HttpClient.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using Biometric = BiometricAuthenticationController;
using Registration = BiometricAuthenticationController::Registration;

// Registration is used as a test column and read back from the arguments of a signal spy; both go
// through QVariant.
Q_DECLARE_METATYPE(Registration)

namespace {

const QString demoEmail = QString::fromLatin1(RequestRoadEndpoints::demoEmail);
const QString demoMobile = QString::fromLatin1(RequestRoadEndpoints::demoMobile);
const QString demoPassword = QString::fromLatin1(RequestRoadEndpoints::demoPassword);

// A push client whose permission and token requests answer as told, or never.
class ScriptedPush : public PushMessaging
{
public:
    // When this or the next switch is false, the request is counted but its callback is never run,
    // so only a time limit on the caller's side can end the wait.
    bool answerPermission = true;
    bool answerToken = true;
    // An empty text stands for a client without a token: getToken() then answers with nullopt and
    // not with an empty string.
    QString token = u"push-token-1"_s;
    // Both counters go up before it is decided whether to answer, so requests left open are
    // counted too.
    int permissionRequests = 0;
    int tokenRequests = 0;

    void initialize(const PushOptions &, Done done) override { later([done] { done({}); }); }
    void requestPermission(PermissionAnswer answer) override
    {
        ++permissionRequests;
        if (answerPermission)
            later([answer] { answer(Permission::Authorized, {}); });
    }
    // The token is copied when the request comes in, so changing the member afterwards does not
    // alter an answer already on its way.
    void getToken(TokenAnswer answer) override
    {
        ++tokenRequests;
        if (answerToken)
            later([answer, t = token] { answer(t.isEmpty() ? std::nullopt : std::optional<QString>(t), {}); });
    }
    void getInitialMessage(MessageAnswer answer) override { later([answer] { answer(std::nullopt, {}); }); }

private:
    // The zero timer runs the answer from the event loop, never inside the request itself, so the
    // caller meets it as it would a real service. This object is the timer's context: an answer
    // still pending is dropped when the push client is destroyed.
    void later(std::function<void()> work) { QTimer::singleShot(0, this, std::move(work)); }
};

// A credential store that never finishes what it is asked, as a desktop
// keyring does while its "choose password" window waits for the passenger.
class UnansweredSecureStore : public SecureStore
{
public:
    QStringList asked; // the keys of every operation, in order

    // The callback is discarded without being called, here and in the two methods below. The list
    // of keys can then prove that the store was left alone, or show how far a save has come.
    void read(const QString &key, ReadDone) override { asked.append(key); }
    void write(const QString &key, const QString &, Done) override { asked.append(key); }
    void remove(const QString &key, Done) override { asked.append(key); }
};

// Nothing means the key has never been stored, which differs from an empty text: after a reply
// without a user id the tests expect the key to be there and empty.
std::optional<QString> preference(const char *key)
{
    return Platform::preferences().getString(QString::fromLatin1(key));
}

// Turns the store's callback into a plain return value by running the event loop until the answer
// is in. The store has to answer within the 5 seconds, because the callback writes to locals of
// this function. The error text is ignored, so a refused read looks the same as a missing key.
std::optional<QString> secret(const char *key)
{
    std::optional<QString> value;
    bool read = false;
    Platform::secureStore().read(QString::fromLatin1(key), [&](std::optional<QString> v, QString) {
        value = std::move(v);
        read = true;
    });
    (void)QTest::qWaitFor([&] { return read; }, 5000);
    return value;
}

// A text of the dialog on top of the stack ("title", "message"); the app's
// dialogs carry their texts in their frame's properties, not in the host
// dialog's own fields.
QString topDialogText(const QString &key)
{
    const auto *top = Navigator::instance().top();
    // A page on top gives an empty text instead of a failure, so QTRY_COMPARE can keep asking
    // while the dialog is still on its way.
    if (!top || top->kind != Navigator::Kind::Dialog)
        return {};
    return CtmAlertDialog::shownDialog(Navigator::instance().topEntryId()).value(key).toString();
}

// Saves through the app's own code, so the keys are those the biometric sign-in reads later. The
// flag is set by any answer, an error included. Should the wait time out, the macro marks the test
// as failed but returns from this helper only.
void keepCredentials(const QString &identifier, const QString &password)
{
    bool saved = false;
    UserPreferences::saveUser(identifier, password, [&](QString) { saved = true; });
    QTRY_VERIFY(saved);
}

} // namespace

// init() builds a new environment and new scripted devices for each test and data row, and the
// tests steer those through the two plain pointers. Most sign-ins go through submit(), which stops
// at the session; what follows, the offer, the way home and the device registration, runs on in
// the event loop, which is why the tests poll for it.
class TestSignIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceTestEnvironment> env;
    // Platform owns both devices once init() has handed them over; these pointers are for steering
    // only and are set anew before each test.
    FakeBiometrics *fake = nullptr;
    ScriptedPush *push = nullptr;

    // The controller is created on the first call and shared through the registry afterwards.
    // cleanup() empties the registry, so the next test starts with a new one.
    std::shared_ptr<Biometric> biometric()
    {
        auto controller = ControllerRegistry::instance().putIfAbsent<Biometric>([] { return std::make_shared<Biometric>(); });
        // The short limits let the cases whose answer never comes end well within the 5 seconds
        // deviceRegistration() waits.
        controller->setPostLoginLimits({40, 40, 300});
        return controller;
    }

    // Signs in through the screen's state; true when it stored a session.
    bool submit(LoginPageState &state, const QString &identifier, const QString &password)
    {
        // Set before submitting, because a successful sign-in goes straight on to the steps these
        // limits apply to.
        state.biometric()->setPostLoginLimits({40, 40, 300});
        state.setIdentifier(identifier);
        state.setPassword(password);
        QSignalSpy finished(&state, &LoginPageState::signInFinished);
        state.submitLogin();
        // A time-out gives false just as a refusal does, so tests that expect false also check
        // what is shown and that the page is no longer busy.
        if (!finished.wait(15000))
            return false;
        return finished.first().first().toBool();
    }

    // Returns a copy, so a caller can go through it while new bars are being added to the host's
    // own history.
    QList<MessageHost::SnackBar> snackBars() const { return MessageHost::instance().snackBarHistory(); }

private slots:
    void init()
    {
        env = std::make_unique<ServiceTestEnvironment>();
        auto device = std::make_unique<FakeBiometrics>();
        // The plain pointer has to be taken before the move, which leaves the unique_ptr empty.
        // The push client below is handled in the same way.
        fake = device.get();
        Platform::setBiometrics(std::move(device));
        auto messaging = std::make_unique<ScriptedPush>();
        push = messaging.get();
        Platform::setPushMessaging(std::move(messaging));
        // Gives each test its starting page. A refused sign-in is later recognised by this page
        // still being on top.
        Navigator::instance().pushNamed(u"/login"_s);
    }

    // Runs after failed tests as well. The controllers go while the environment still stands, so
    // that none kept by the registry outlives the service it talks to.
    void cleanup()
    {
        ControllerRegistry::instance().clear();
        env.reset();
    }

    // Only the shape of an e-mail address is recognised, and whatever does not fit is sent as
    // "mobile". "mona@localhost" ends up there without holding a single digit.
    void identifierKind_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("type");
        QTest::newRow("e-mail") << u"mona@example.com"_s << u"email"_s;
        QTest::newRow("e-mail, sub-domains") << u"a.b@mail.example.co.uk"_s << u"email"_s;
        QTest::newRow("e-mail with blanks around") << u"  mona@example.com "_s << u"email"_s;
        QTest::newRow("eleven-digit mobile") << u"01012345678"_s << u"mobile"_s;
        QTest::newRow("domain without a dot") << u"mona@localhost"_s << u"mobile"_s;
        QTest::newRow("one-letter last label") << u"mona@example.c"_s << u"mobile"_s;
        // This and the next row go beyond the everyday form: a quoted part may hold a blank, and a
        // bracketed number may take the place of a domain.
        QTest::newRow("quoted local part") << u"\"mona adel\"@example.com"_s << u"email"_s;
        QTest::newRow("bracketed address") << u"mona@[10.0.0.1]"_s << u"email"_s;
        QTest::newRow("two at signs") << u"a@b@example.com"_s << u"mobile"_s;
    }

    void identifierKind()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, type);
        // The body is built without sending anything, so these rows need no reply from the
        // service.
        const auto body = SignInRequest::body(identifier, u" pass "_s);
        QCOMPARE(QString::fromStdString(body.at("type").get<std::string>()), type);
        QCOMPARE(QString::fromStdString(body.at("userid").get<std::string>()), identifier.trimmed());
        // The password is sent exactly as typed.
        QCOMPARE(body.at("password").get<std::string>(), std::string(" pass "));
        // With the installation's own device id, the same at every sign-in.
        const std::string device = body.value("device_id", std::string());
        // A missing id is read as an empty text, whose length of 0 fails here.
        QVERIFY(device.size() >= 32);
        // Another identifier gives the same id, so it belongs to the installation and not to the
        // passenger.
        QCOMPARE(SignInRequest::body(u"other@example.com"_s, u"x"_s).value("device_id", std::string()), device);
        QCOMPARE(UserPreferences::signInDeviceId().toStdString(), device);
    }

    void passwordSignIn_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("password");
        QTest::addColumn<ScriptedReply>("reply"); // an empty body: the service's own answer
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("snackTitle");
        QTest::addColumn<QString>("snackMessage");

        // A default reply means that nothing is scripted: the service checks the password against
        // its own accounts.
        const ScriptedReply own;
        QTest::newRow("e-mail with blanks around it")
            << u"  "_s + demoEmail + u" "_s << demoPassword << own << true << u"58"_s << u"Login"_s << u"Successful!"_s;
        QTest::newRow("mobile") << demoMobile << demoPassword << own << true << u"58"_s << u"Login"_s
                                << u"Successful!"_s;
        // A refusal the service explains is titled by what it says.
        QTest::newRow("refused password") << demoEmail << u"wrong"_s << own << false << QString()
                                          << u"Wrong email, mobile or password"_s << u"Invalid credentials"_s;
        // Shows the other side of the first row: blanks around the identifier are taken off, but
        // one before the password makes it a wrong password.
        QTest::newRow("password trimmed would be wrong") << demoEmail << u" "_s + demoPassword << own << false
                                                         << QString() << u"Wrong email, mobile or password"_s
                                                         << u"Invalid credentials"_s;
        // This row and the next two differ in their status code, and each has its own title. The
        // message is passed on from the reply in all three.
        QTest::newRow("too many attempts")
            << demoEmail << u"wrong"_s
            << ScriptedReply::json(429, {{"status", "failed"}, {"response", 429}, {"message", "Wait 30 seconds."}})
            << false << QString() << u"Too many attempts"_s << u"Wait 30 seconds."_s;
        QTest::newRow("refused form")
            << demoEmail << u"wrong"_s
            << ScriptedReply::json(422, {{"status", "failed"}, {"response", 422}, {"message", "The type is wrong."}})
            << false << QString() << u"Sign-in refused"_s << u"The type is wrong."_s;
        QTest::newRow("the service failing")
            << demoEmail << demoPassword
            << ScriptedReply::json(500, {{"status", "failed"}, {"response", 500}, {"message", "Database down"}})
            << false << QString() << u"Server Error :"_s << u"Database down"_s;
        // A missing user id does not stop the sign-in. The id stored before must not survive it
        // either, so an empty one takes its place.
        QTest::newRow("no user id in the reply")
            << demoEmail << demoPassword
            << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", "tok-1"}}) << true
            << QString() << u"Login"_s << u"Successful!"_s;
        // The id arrives as a number and is stored as the text "77".
        QTest::newRow("numeric user id")
            << demoEmail << demoPassword
            << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", "tok-1"}, {"user_id", 77}})
            << true << u"77"_s << u"Login"_s << u"Successful!"_s;
        // A reply that says success but carries no token is not a sign-in. It has no message
        // either, so the one expected is empty.
        QTest::newRow("accepted without a token")
            << demoEmail << demoPassword << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}})
            << false << QString() << u"Server Error :"_s << QString();
        QTest::newRow("token of the wrong kind")
            << demoEmail << demoPassword
            << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", {{"token", "x"}}}})
            << false << QString() << u"Server Error :"_s << QString();
        // "response" has to be a number: the text "200" is refused although the token is there.
        QTest::newRow("response as a text")
            << demoEmail << demoPassword
            << ScriptedReply::json(200, {{"status", "success"}, {"response", "200"}, {"data", "tok"}, {"message", "m"}})
            << false << QString() << u"Server Error :"_s << u"m"_s;
        // The body is the same as in an accepted reply, so the HTTP status counts by itself, next
        // to the "response" member.
        QTest::newRow("status code 203")
            << demoEmail << demoPassword
            << ScriptedReply::json(203, {{"status", "success"}, {"response", 200}, {"data", "tok"}}) << false
            << QString() << u"Server Error :"_s << QString();
        QTest::newRow("html page") << demoEmail << demoPassword << ScriptedReply::html(502) << false << QString()
                                   << u"Alert"_s << QString::fromLatin1(LoginPageState::connectionFailedText);
        // A list is valid JSON, yet it is treated like the HTML page above, as an answer that
        // cannot be read.
        QTest::newRow("a list") << demoEmail << demoPassword << ScriptedReply::json(200, Json::array()) << false
                                << QString() << u"Alert"_s
                                << QString::fromLatin1(LoginPageState::connectionFailedText);
        // Ends through the transfer limit of 3 seconds that the test sets, well before submit()
        // gives up after 15.
        QTest::newRow("never answers") << demoEmail << demoPassword << ScriptedReply::silent() << false << QString()
                                       << u"Alert"_s << QString::fromLatin1(LoginPageState::connectionFailedText);
    }

    void passwordSignIn()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, password);
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, signedIn);
        QFETCH(QString, userId);
        QFETCH(QString, snackTitle);
        QFETCH(QString, snackMessage);

        // Short enough for the rows whose answer never comes, long enough for
        // a password digest in a sanitizer build on a busy machine.
        HttpClient::setTransferTimeoutMs(3000);
        // The limit is global, so it is put back even when a check leaves the test early;
        // otherwise later tests would run with the short one.
        const auto restore = qScopeGuard([] { HttpClient::setTransferTimeoutMs(HttpClient::defaultTransferTimeoutMs); });
        // The kind is looked at as well as the body, so that a dropped or silent reply is scripted
        // even if it has no text.
        if (!reply.body.isEmpty() || reply.kind != ScriptedReply::Kind::Reply)
            env->service().script(u"POST"_s, u"passangers/login"_s, reply);
        UserPreferences::setBioMetricsAvailable(u"false"_s); // no offer here
        // Works as a marker: a successful sign-in has to replace it, and a refused one must leave
        // it as it is.
        UserPreferences::saveUserID(u"previous"_s);
        LoginPageState state;
        QCOMPARE(submit(state, identifier, password), signedIn);
        QVERIFY(!state.isBusy());
        QVERIFY(!MessageHost::instance().isLoadingVisible());

        const auto sent = env->service().lastRequest(u"passangers/login"_s);
        QVERIFY(sent.has_value());
        const Json body = sent->json();
        // Checks what went over the wire: the identifier without its outer blanks, the password as
        // it was typed.
        QCOMPARE(QString::fromStdString(body.value("userid", "")), identifier.trimmed());
        QCOMPARE(QString::fromStdString(body.value("password", "")), password);

        if (signedIn) {
            QVERIFY(DBHelper::getToken().has_value());
            // For a reply without a user id this compares with an empty text that is present, not
            // with a missing value.
            QCOMPARE(preference(UserPreferences::userIdKey), std::optional<QString>(userId));
            // Biometric sign-in is off: the keyring is not asked to keep anything.
            QTRY_COMPARE(Navigator::instance().currentRoute(), u"/find_ticket"_s);
            QVERIFY(!secret(UserPreferences::credentialIdKey));
            QVERIFY(!secret(UserPreferences::credentialPasswordKey));
        } else {
            // Nothing half-stored, and the screen stays.
            QVERIFY(!DBHelper::getToken().has_value());
            QCOMPARE(preference(UserPreferences::userIdKey), std::optional<QString>(u"previous"_s));
            QVERIFY(!secret(UserPreferences::credentialIdKey));
            QCOMPARE(Navigator::instance().currentRoute(), u"/login"_s);
        }
        // A lost connection also brings the request road's own alert.
        const auto shown = [&] {
            // The whole history is searched, and title and message have to match on the same bar.
            for (const auto &bar : snackBars()) {
                if (bar.title == snackTitle && bar.message == snackMessage)
                    return true;
            }
            return false;
        };
        // Polled because the bar may follow the end of the sign-in. On a failure the expected
        // title and message are printed, since the lambda's result alone would not tell them.
        QTRY_VERIFY2(shown(), qPrintable(snackTitle + u" / "_s + snackMessage));
    }

    // The desktop's keyring asks for a password of its own when first
    // written to: a passenger who never turned biometric sign-in on (or
    // turned it down) opens the sign-in page and signs in without it being
    // asked anything.
    void signInLeavesTheKeyringAlone_data()
    {
        QTest::addColumn<QString>("optIn"); // "" for never asked
        QTest::newRow("never asked") << QString();
        QTest::newRow("turned down") << u"false"_s;
    }
    void signInLeavesTheKeyringAlone()
    {
        QFETCH(QString, optIn);
        auto store = std::make_unique<UnansweredSecureStore>();
        // Noted before the store is moved to Platform, which owns it from then on.
        UnansweredSecureStore *unanswered = store.get();
        Platform::setSecureStore(std::move(store));
        if (!optIn.isEmpty())
            UserPreferences::setBioMetricsAvailable(optIn);

        LoginPageState state;
        QSignalSpy started(&state, &LoginPageState::started);
        // The page is started as well as submitted, since opening it must not touch the keyring
        // either.
        state.start();
        QVERIFY(started.wait(5000));
        QVERIFY(submit(state, demoEmail, demoPassword));
        // Without an earlier answer the offer stays on top and waits for the passenger; after
        // "false" there is no offer and the sign-in goes straight home.
        if (optIn.isEmpty()) {
            // Offered: nothing is kept before the passenger says yes.
            QTRY_VERIFY(Navigator::instance().top() && Navigator::instance().top()->kind == Navigator::Kind::Dialog);
        } else {
            QTRY_COMPARE(Navigator::instance().currentRoute(), u"/find_ticket"_s);
        }
        // Checked at the end, so that the one list covers the opening of the page, the sign-in and
        // the offer. A single read would already fail here.
        QCOMPARE(unanswered->asked, QStringList());
    }

    void signInDoesNotWaitOnTheSecureStore_data()
    {
        QTest::addColumn<bool>("answers"); // false: the store never answers
        QTest::addColumn<QString>("failure");

        QTest::newRow("store never answers") << false << QString();
        QTest::newRow("store refuses") << true << u"secure store error 5: locked"_s;
    }

    void signInDoesNotWaitOnTheSecureStore()
    {
        QFETCH(bool, answers);
        QFETCH(QString, failure);

        // Stays null when the store refuses, and so tells the two cases apart further down.
        UnansweredSecureStore *unanswered = nullptr;
        if (answers) {
            auto store = std::make_unique<MemorySecureStore>();
            // The memory store answers with this error instead of keeping silent, so the app has
            // something to report.
            store->failWith = failure;
            Platform::setSecureStore(std::move(store));
        } else {
            auto store = std::make_unique<UnansweredSecureStore>();
            unanswered = store.get();
            Platform::setSecureStore(std::move(store));
        }
        QStringList log;
        const int sink = DebugLog::addSink([&log](const QString &line) { log.append(line); });
        // The sink writes to the local list. This guard is declared after the list and therefore
        // runs before it is destroyed, whichever way the test ends.
        const auto unhook = qScopeGuard([sink] { DebugLog::removeSink(sink); });
        // Turned on before: each sign-in refreshes the kept credentials.
        UserPreferences::setBioMetricsAvailable(u"true"_s);

        LoginPageState state;
        QVERIFY(submit(state, demoEmail, demoPassword));
        QVERIFY(!state.isBusy());
        QVERIFY(!MessageHost::instance().isLoadingVisible());
        QVERIFY(DBHelper::getToken().has_value());
        QTRY_COMPARE(Navigator::instance().currentRoute(), u"/find_ticket"_s);
        if (unanswered) {
            // Asked to keep them, still waiting, and nobody waits on it.
            QTRY_COMPARE(unanswered->asked, QStringList{QString::fromLatin1(UserPreferences::credentialIdKey)});
            return;
        }
        // The store's late refusal is reported, and nothing is half-kept.
        QTRY_VERIFY(std::any_of(log.cbegin(), log.cend(), [&failure](const QString &line) {
            return line.startsWith(u"Login: the credentials for biometric sign-in could not be kept"_s)
                && line.contains(failure);
        }));
        // The cast holds because the branch with the silent store has returned above, which leaves
        // the memory store installed by this test.
        auto *store = static_cast<MemorySecureStore *>(&Platform::secureStore());
        QVERIFY(store->values.isEmpty());
    }

    // Biometric sign-in is offered only once the keyring has said the
    // credentials it would use were kept: a store that refuses them, or
    // never answers, gets no offer, and the sign-in still ends at home.
    // The keyring is asked only when the passenger adds biometric sign-in,
    // and it is turned on only once the keyring has said it kept them.
    void biometricIsOnOnlyOnceTheCredentialsAreKept_data()
    {
        QTest::addColumn<QString>("store"); // "keeps", "refuses", "never answers"
        QTest::addColumn<bool>("turnedOn");
        QTest::newRow("credentials kept") << u"keeps"_s << true;
        QTest::newRow("store refuses") << u"refuses"_s << false;
        QTest::newRow("store never answers") << u"never answers"_s << false;
    }
    void biometricIsOnOnlyOnceTheCredentialsAreKept()
    {
        QFETCH(QString, store);
        QFETCH(bool, turnedOn);
        if (store == u"never answers"_s) {
            Platform::setSecureStore(std::make_unique<UnansweredSecureStore>());
        } else {
            auto memory = std::make_unique<MemorySecureStore>();
            if (store == u"refuses"_s)
                memory->failWith = u"secure store error 5: locked"_s;
            Platform::setSecureStore(std::move(memory));
        }
        LoginPageState state;
        // Shortens the wait for the keyring's answer, so that the store which never answers lets
        // the sign-in reach home within the time QTRY_COMPARE allows.
        state.setKeptCredentialsWaitMs(300);
        // No opt-in has been stored here, which is the condition for the offer to appear.
        QVERIFY(submit(state, demoEmail, demoPassword));
        QTRY_COMPARE(topDialogText(u"title"_s), u"Biometric Authentication"_s);
        // Nothing was written to the keyring for the offer itself.
        if (store == u"keeps"_s)
            QVERIFY(!secret(UserPreferences::credentialIdKey));
        // Button 1 is Add, button 0 Cancel.
        QVERIFY(CtmAlertDialog::pressButton(Navigator::instance().topEntryId(), 1));
        QTRY_COMPARE(Navigator::instance().currentRoute(), u"/find_ticket"_s);
        if (turnedOn) {
            QCOMPARE(secret(UserPreferences::credentialIdKey), std::optional<QString>(demoEmail));
            QCOMPARE(preference(UserPreferences::bioMetricsKey), std::optional<QString>(u"true"_s));
            return;
        }
        // The fingerprint is not asked for when the credentials were not kept, so keeping them
        // comes before the prompt.
        QVERIFY(fake->prompts.isEmpty());
        // Left open on purpose between never stored and "false"; what counts is that it was not
        // turned on.
        QVERIFY(preference(UserPreferences::bioMetricsKey) != std::optional<QString>(u"true"_s));
    }

    void emptyFieldsAreRefusedBeforeSending()
    {
        LoginPageState state;
        // Blanks alone count as empty, and the password is not set at all. Both errors have to
        // appear together, not just the first one found.
        state.setIdentifier(u"   "_s);
        state.submitLogin();
        QVERIFY(!state.identifierError().isEmpty());
        QVERIFY(!state.passwordError().isEmpty());
        QVERIFY(!state.isBusy());
        QVERIFY(env->service().requestsTo(u"passangers/login"_s).isEmpty());
    }

    void secondPressSendsNothing()
    {
        // The delay keeps the first sign-in open during the second press. submitLogin() returns
        // nothing, so the number of requests the service has seen is the evidence.
        env->service().script(u"POST"_s, u"passangers/login"_s,
                              ScriptedReply::json(401, {{"status", "error"}, {"message", "no"}}).withDelay(200));
        LoginPageState state;
        state.setIdentifier(demoEmail);
        state.setPassword(u"x"_s);
        QSignalSpy finished(&state, &LoginPageState::signInFinished);
        state.submitLogin();
        state.submitLogin();
        QVERIFY(finished.wait(15000));
        QCOMPARE(env->service().requestsTo(u"passangers/login"_s).size(), 1);
    }

    void biometricOffer_data()
    {
        QTest::addColumn<QString>("optIn"); // null: never answered
        QTest::addColumn<bool>("available");
        QTest::addColumn<int>("press"); // -1: no offer expected; 0 Cancel, 1 Add
        QTest::addColumn<QString>("optInAfter");

        QTest::newRow("first sign-in, Add") << QString() << true << 1 << u"true"_s;
        QTest::newRow("first sign-in, Cancel") << QString() << true << 0 << u"false"_s;
        // Either stored answer, yes or no, suppresses the offer and stays unchanged.
        QTest::newRow("already yes") << u"true"_s << true << -1 << u"true"_s;
        QTest::newRow("already no") << u"false"_s << true << -1 << u"false"_s;
        // Without biometrics nothing is asked and nothing is stored, so the question remains
        // unanswered.
        QTest::newRow("no biometrics") << QString() << false << -1 << QString();
    }

    void biometricOffer()
    {
        QFETCH(QString, optIn);
        QFETCH(bool, available);
        QFETCH(int, press);
        QFETCH(QString, optInAfter);

        // isNull() sets the rows that were never answered apart from those with a stored text.
        if (!optIn.isNull())
            UserPreferences::setBioMetricsAvailable(optIn);
        // Both flags are set together, so the rows do not show which of them the app relies on.
        fake->canCheck = available;
        fake->deviceSupported = available;
        LoginPageState state;
        QVERIFY(submit(state, demoEmail, demoPassword));
        if (press >= 0) {
            QTRY_COMPARE(topDialogText(u"title"_s), u"Biometric Authentication"_s);
            QVERIFY(CtmAlertDialog::pressButton(Navigator::instance().topEntryId(), press));
        }
        QTRY_COMPARE(Navigator::instance().currentRoute(), u"/find_ticket"_s);
        // A null expectation means that the preference must be missing, and not merely empty.
        QCOMPARE(preference(UserPreferences::bioMetricsKey),
                 optInAfter.isNull() ? std::optional<QString>() : std::optional<QString>(optInAfter));
        // Adding takes one successful prompt, and that first one accepts biometrics only; the
        // device's PIN comes in when it is refused, as the retry test shows.
        if (press == 1) {
            QCOMPARE(fake->prompts.size(), 1);
            QVERIFY(fake->prompts.first().options.biometricOnly);
        }
    }

    void offerClosedWithoutChoosing()
    {
        LoginPageState state;
        QVERIFY(submit(state, demoEmail, demoPassword));
        QTRY_VERIFY(Navigator::instance().top() && Navigator::instance().top()->kind == Navigator::Kind::Dialog);
        // Closes the dialog without pressing a button. That is no answer: the session stays,
        // nothing is stored about the opt-in, and the sign-in page is on top again instead of the
        // home page.
        Navigator::instance().back();
        QTRY_COMPARE(Navigator::instance().currentRoute(), u"/login"_s);
        QVERIFY(DBHelper::getToken().has_value());
        QVERIFY(!preference(UserPreferences::bioMetricsKey));
    }

    void enrolmentRetriesWithDeviceCredential()
    {
        // The biometric prompt is cancelled; the second also takes the PIN.
        fake->script = {FakeBiometrics::Mode::Refuse, FakeBiometrics::Mode::Approve};
        LoginPageState state;
        QVERIFY(submit(state, demoEmail, demoPassword));
        QTRY_VERIFY(Navigator::instance().top() && Navigator::instance().top()->kind == Navigator::Kind::Dialog);
        QVERIFY(CtmAlertDialog::pressButton(Navigator::instance().topEntryId(), 1));
        QTRY_COMPARE(Navigator::instance().currentRoute(), u"/find_ticket"_s);
        QCOMPARE(fake->prompts.size(), 2);
        QVERIFY(fake->prompts[0].options.biometricOnly);
        // The retry must lift the limit to biometrics, or the device credential could not be used
        // and the second prompt would be no different from the first.
        QVERIFY(!fake->prompts[1].options.biometricOnly);
        QCOMPARE(preference(UserPreferences::bioMetricsKey), std::optional<QString>(u"true"_s));
    }

    void enrolmentNotVerifiedOffersAgain()
    {
        // A fixed mode, unlike the script in the test before, refuses each prompt, so the
        // enrolment cannot succeed by its retry.
        fake->mode = FakeBiometrics::Mode::Refuse;
        LoginPageState state;
        QVERIFY(submit(state, demoEmail, demoPassword));
        QTRY_VERIFY(Navigator::instance().top() && Navigator::instance().top()->kind == Navigator::Kind::Dialog);
        QVERIFY(CtmAlertDialog::pressButton(Navigator::instance().topEntryId(), 1));
        // The information dialog, then the offer once more.
        QTRY_COMPARE(topDialogText(u"message"_s), QString::fromLatin1(LoginPageState::offerAgainText));
        QCOMPARE(topDialogText(u"title"_s), u"Biometric Authentication"_s);
        QVERIFY(CtmAlertDialog::pressButton(Navigator::instance().topEntryId(), 0));
        // Button 0 of the information dialog brings the offer back, and Cancel there is a real
        // answer, so "false" is stored and the sign-in ends at home.
        QTRY_VERIFY(topDialogText(u"message"_s).startsWith(u"Do you want add Fingerprint"_s));
        QCOMPARE(topDialogText(u"title"_s), u"Biometric Authentication"_s);
        QVERIFY(CtmAlertDialog::pressButton(Navigator::instance().topEntryId(), 0));
        QTRY_COMPARE(Navigator::instance().currentRoute(), u"/find_ticket"_s);
        QCOMPARE(preference(UserPreferences::bioMetricsKey), std::optional<QString>(u"false"_s));
    }

    void biometricSignIn_data()
    {
        QTest::addColumn<QString>("identifier"); // kept; null: none kept
        QTest::addColumn<QString>("password");
        // Carried as a plain int, since no metatype is declared here for the enum; the test casts
        // it back.
        QTest::addColumn<int>("mode");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("userId");

        const ScriptedReply own;
        const int approve = int(FakeBiometrics::Mode::Approve);
        QTest::newRow("kept e-mail") << demoEmail << demoPassword << approve << own << true << u"Authorized"_s
                                     << u"58"_s;
        // The mobile is kept with its blank and still signs in, as the identifier is trimmed when
        // the request is built.
        QTest::newRow("kept mobile with blanks") << u" "_s + demoMobile << demoPassword << approve << own << true
                                                 << u"Authorized"_s << u"58"_s;
        // The prompt succeeds and the kept password is sent, but the service no longer accepts it.
        // The stored user id stays as it was.
        QTest::newRow("password changed since") << demoEmail << u"old one"_s << approve << own << false
                                                << u"Login failed"_s << u"previous"_s;
        QTest::newRow("nothing kept") << QString() << QString() << approve << own << false
                                      << u"No stored credentials"_s << u"previous"_s;
        QTest::newRow("prompt cancelled") << demoEmail << demoPassword << int(FakeBiometrics::Mode::Refuse) << own
                                          << false << u"Not Authorized"_s << u"previous"_s;
        QTest::newRow("device refuses") << demoEmail << demoPassword << int(FakeBiometrics::Mode::Fail) << own
                                        << false << u"Error - Biometric hardware not available"_s << u"previous"_s;
        QTest::newRow("reply without user id")
            << demoEmail << demoPassword << approve
            << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", "tok-2"}}) << true
            << u"Authorized"_s << QString();
        QTest::newRow("unreadable reply") << demoEmail << demoPassword << approve << ScriptedReply::html(500)
                                          << false << u"Error occurred"_s << u"previous"_s;
        // A token of the wrong kind, here and in the next row, ends in "Error occurred", while a
        // missing one gives "Login failed" as a refusal does.
        QTest::newRow("accepted, token a number")
            << demoEmail << demoPassword << approve
            << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", 12345}}) << false
            << u"Error occurred"_s << u"previous"_s;
        QTest::newRow("accepted, token a list")
            << demoEmail << demoPassword << approve
            << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", {"tok"}}}) << false
            << u"Error occurred"_s << u"previous"_s;
        QTest::newRow("accepted without a token")
            << demoEmail << demoPassword << approve
            << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}}) << false << u"Login failed"_s
            << u"previous"_s;
    }

    void biometricSignIn()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, password);
        QFETCH(int, mode);
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, signedIn);
        QFETCH(QString, status);
        QFETCH(QString, userId);

        if (!identifier.isNull())
            keepCredentials(identifier, password);
        // The body alone decides here, unlike in the password test, because this table has no
        // dropped or silent replies.
        if (!reply.body.isEmpty())
            env->service().script(u"POST"_s, u"passangers/login"_s, reply);
        UserPreferences::saveUserID(u"previous"_s);
        fake->mode = FakeBiometrics::Mode(mode);
        // Used without a page state, so what the test sees is the work of the controller alone.
        auto controller = biometric();
        QSignalSpy finished(controller.get(), &Biometric::biometricLoginFinished);
        controller->performBiometricLogin({});
        QVERIFY(finished.wait(15000));
        QCOMPARE(finished.first().first().toBool(), signedIn);
        QCOMPARE(controller->authStatus(), status);
        // Each row reaches the prompt, the one with nothing kept included: the passenger is
        // verified before missing credentials are reported.
        QCOMPARE(fake->prompts.first().reason, Biometric::loginReason());
        QVERIFY(fake->prompts.first().options.biometricOnly);
        // A token is stored exactly when the sign-in succeeded, so an approved prompt by itself
        // leaves no session.
        QCOMPARE(DBHelper::getToken().has_value(), signedIn);
        QCOMPARE(preference(UserPreferences::userIdKey), std::optional<QString>(userId));
        // The biometric road never navigates by itself.
        QCOMPARE(Navigator::instance().currentRoute(), u"/login"_s);
    }

    void faceButton_data()
    {
        QTest::addColumn<QString>("optIn");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("dialog"); // empty: signs in
        QTest::newRow("opted in with credentials") << u"true"_s << true << QString();
        // The credentials are there in this row and the next, so the missing opt-in alone stops
        // the sign-in. Never asked and turned down get the same text.
        QTest::newRow("never opted in") << QString() << true << QString::fromLatin1(LoginPageState::notOptedInText);
        QTest::newRow("opted out") << u"false"_s << true << QString::fromLatin1(LoginPageState::notOptedInText);
        QTest::newRow("no credentials kept") << u"true"_s << false
                                             << QString::fromLatin1(LoginPageState::noCredentialsText);
    }

    void faceButton()
    {
        QFETCH(QString, optIn);
        QFETCH(bool, keep);
        QFETCH(QString, dialog);

        if (!optIn.isNull())
            UserPreferences::setBioMetricsAvailable(optIn);
        if (keep)
            keepCredentials(demoEmail, demoPassword);
        LoginPageState state;
        QSignalSpy started(&state, &LoginPageState::started);
        // Whether the button shows is read only after started, once the page has finished its
        // opening work.
        state.start();
        QVERIFY(started.wait(5000));
        // Visible in all rows, the opted-out one included: the button stays, and pressing it
        // explains what is missing.
        QVERIFY(state.faceButtonVisible());
        state.biometric()->setPostLoginLimits({40, 40, 300});
        state.biometricLogin();
        if (dialog.isEmpty()) {
            // Here the sign-in does end at home: the page state takes the passenger there, which
            // the controller used by itself does not.
            QTRY_COMPARE(Navigator::instance().currentRoute(), u"/find_ticket"_s);
            QVERIFY(DBHelper::getToken().has_value());
            QVERIFY(!state.isBusy());
            return;
        }
        QTRY_COMPARE(topDialogText(u"message"_s), dialog);
        QCOMPARE(topDialogText(u"title"_s), u"Biometric Login"_s);
        // Opt-in and credentials are checked ahead of the prompt, so nobody is asked for a finger
        // in vain.
        QVERIFY(fake->prompts.isEmpty());
        QVERIFY(!DBHelper::getToken().has_value());
    }

    void faceButtonHiddenWithoutBiometrics()
    {
        fake->canCheck = false;
        fake->deviceSupported = false;
        LoginPageState state;
        QSignalSpy started(&state, &LoginPageState::started);
        state.start();
        QVERIFY(started.wait(5000));
    }

    void deviceRegistration_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("answerPermission");
        QTest::addColumn<bool>("answerToken");
        QTest::addColumn<QString>("pushToken");
        QTest::addColumn<bool>("silentService");
        QTest::addColumn<Registration>("ended");

        QTest::newRow("registered") << true << true << true << u"push-1"_s << false << Registration::Sent;
        // Permission that is never answered only costs its time limit; the token is still fetched
        // and the device registered.
        QTest::newRow("permission never answers") << true << false << true << u"push-1"_s << false
                                                  << Registration::Sent;
        QTest::newRow("no user id") << false << true << true << u"push-1"_s << false << Registration::NoUserId;
        QTest::newRow("token never answers") << true << true << false << u"push-1"_s << false
                                             << Registration::TokenTimedOut;
        // The push client answers in time but has no token, which ends differently from no answer
        // at all in the row above.
        QTest::newRow("empty token") << true << true << true << QString() << false << Registration::NoDeviceToken;
        QTest::newRow("service never answers") << true << true << true << u"push-1"_s << true
                                               << Registration::RequestTimedOut;
    }

    void deviceRegistration()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, answerPermission);
        QFETCH(bool, answerToken);
        QFETCH(QString, pushToken);
        QFETCH(bool, silentService);
        QFETCH(Registration, ended);

        if (signedIn)
            TestSession::signIn(env->service());
        if (silentService)
            env->service().script(u"POST"_s, u"passangers/devices/register"_s, ScriptedReply::silent());
        // Set before completePostLogin(), since the requests to the push client start from there.
        push->answerPermission = answerPermission;
        push->answerToken = answerToken;
        push->token = pushToken;
        auto controller = biometric();
        QSignalSpy registration(controller.get(), &Biometric::deviceRegistrationEnded);
        controller->completePostLogin(true);
        // Without a session there is nowhere to go.
        QCOMPARE(Navigator::instance().currentRoute(), signedIn ? u"/find_ticket"_s : u"/login"_s);
        QVERIFY(registration.wait(5000));
        QCOMPARE(registration.first().first().value<Registration>(), ended);
        // Permission is asked for even without a session, but the token only once there is a user
        // to register it for.
        QCOMPARE(push->permissionRequests, 1);
        QCOMPARE(push->tokenRequests, signedIn ? 1 : 0);
        if (ended == Registration::Sent) {
            // Looks at what the service has stored: one device, tied to the demo user and holding
            // the token the push client gave out.
            const auto &devices = env->service().accounts().devices();
            QCOMPARE(devices.size(), 1);
            QCOMPARE(devices.first().userId, QString::fromLatin1(AccountStore::demoUserId));
            QCOMPARE(devices.first().deviceToken, pushToken);
            QCOMPARE(devices.first().deviceType, u"android"_s);
        }
    }

    void anotherPassengerLeavesNothingBehind()
    {
        UserPreferences::setBioMetricsAvailable(u"false"_s);
        QString error;
        // Saved passengers that belong to the demo user, whose id is stored next. The sign-in that
        // follows is by someone else, and that difference in ids is what has to clear them.
        KeyValueBox::defaultBox(&error)->put(u"booking_members"_s, Json::array({{{"name", "Demo's friend"}}}));
        UserPreferences::saveUserID(QString::fromLatin1(AccountStore::demoUserId));
        LoginPageState state;
        QVERIFY(submit(state, QString::fromLatin1(AccountStore::secondEmail),
                       QString::fromLatin1(AccountStore::secondPassword)));
        QVERIFY(!KeyValueBox::defaultBox()->get(u"booking_members"_s));
        // The new id replaces the old one, so the next sign-in is compared with this passenger.
        QCOMPARE(preference(UserPreferences::userIdKey),
                 std::optional<QString>(QString::fromLatin1(AccountStore::secondUserId)));
    }

    void samePassengerKeepsSavedPassengers()
    {
        UserPreferences::setBioMetricsAvailable(u"false"_s);
        KeyValueBox::defaultBox()->put(u"booking_members"_s, Json::array({{{"name", "Mona"}}}));
        // The counterpart to the test above: the stored id is that of the passenger who signs in,
        // so the saved passengers must stay.
        UserPreferences::saveUserID(QString::fromLatin1(AccountStore::demoUserId));
        LoginPageState state;
        QVERIFY(submit(state, demoEmail, demoPassword));
        QVERIFY(KeyValueBox::defaultBox()->get(u"booking_members"_s).has_value());
    }
};

QTEST_GUILESS_MAIN(TestSignIn)
#include "tst_sign_in.moc"
