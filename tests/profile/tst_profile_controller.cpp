// The profile record and the profile controller against the local booking
// service: what a fetch makes of each kind of reply, the retry after a fetch
// that got no readable reply, forgetting a passenger, and the password change.

#include "ServiceTestEnvironment.h"
#include "TestSession.h"

#include "AccountStore.h"
#include "RequestRoadEndpoints.h"
#include "common/AppGlobals.h"
#include "controllers/profile/ProfileController.h"
#include "local_store/DBHelper.h"
#include "models/ProfileInfoModel.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Exercises the profile record on its own and the profile controller against a local service,
// without a window. Tests that need the service build their own environment and can script the
// reply for a method and path; without a script the service answers itself. A fetch runs
// asynchronously, so the helper here starts one and waits up to 15 seconds for the finished
// signal. That signal marks the end of a fetch and not its success, which is why tests go on to
// read the loaded, failed and error states. Controllers put into the registry start their fetch
// without being told, so replies must be scripted before that.
bool fetch(ProfileController &profile)
{
    QSignalSpy finished(&profile, &ProfileController::profileFinished);
    profile.profileInfoCTR();
    // wait() counts only signals that arrive while it runs, so this relies on the controller
    // finishing after profileInfoCTR() has returned.
    return finished.wait(15000);
}

// A missing value becomes an invalid QVariant, which differs from an empty text. Comparing an
// absent field with an expected text therefore fails instead of dereferencing nothing.
QVariant field(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// A filled record for replies that must leave no trace: one is cut in half, another arrives after
// the passenger was forgotten.
const Json aProfile{{"user_id", "58"}, {"login_email", "passenger@example.com"}, {"first_name", "Demo"}};

} // namespace

// Qt Test runs the slots in the order declared here, and a slot ending in _data supplies the rows
// for the slot of the same name.
class TestProfileController : public QObject
{
    Q_OBJECT

private slots:
    void recordKeys();
    void recordFailures_data();
    void recordFailures();
    void fetchReplies_data();
    void fetchReplies();
    void requestCarriesOnlyTheProfileHeaders_data();
    void requestCarriesOnlyTheProfileHeaders();
    void failedFetchIsTriedAgain();
    void resetForgetsThePassenger();
    void anotherPassengerSeesOnlyTheirOwn();
    void passwordChange_data();
    void passwordChange();
};

void TestProfileController::recordKeys()
{
    // A null city counts as no value, and the unknown key extra is ignored rather than refused.
    const auto profile = ProfileInfoModel::fromJson(
        Json{{"user_id", "58"}, {"image", "https://img.example/me.png"}, {"city", nullptr}, {"extra", 5}});
    QCOMPARE(field(profile.user_id), QVariant(u"58"_s));
    QCOMPARE(field(profile.image), QVariant(u"https://img.example/me.png"_s));
    QVERIFY(!profile.city);
    std::vector<std::string> keys;
    // Held here: the range of items() refers into the record, which must outlive the loop.
    const Json written = profile.toJson();
    for (const auto &[key, value] : written.items())
        keys.push_back(key);
    const std::vector<std::string> expected{"user_id", "login_email", "login_mobile", "slug", "status",
                                            "first_name", "last_name", "id_number", "id_type", "address",
                                            "country_id", "city", "zip_code", "image"};
    // Checks the order as well as the names, which works because ordered_json keeps keys as they
    // were inserted. All fourteen keys are written although only user_id and image hold a value.
    QCOMPARE(keys, expected);
    // Fields without a value must come back without one, or the record read again would differ
    // from the first.
    QVERIFY(ProfileInfoModel::fromJson(profile.toJson()) == profile);
    QVERIFY(ProfileInfoModel::fromJson(Json::object()) == ProfileInfoModel());
}

// Each text is valid JSON with the wrong type in it. The number 58, for instance, is not converted
// to the text "58" but refused.
void TestProfileController::recordFailures_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("number as user id") << R"({"user_id": 58})"_ba;
    QTest::newRow("object as address") << R"({"address": {"line": "x"}})"_ba;
    QTest::newRow("truth value as status") << R"({"status": true})"_ba;
    QTest::newRow("a list") << R"([{"user_id": "58"}])"_ba;
}

void TestProfileController::recordFailures()
{
    QFETCH(QByteArray, record);
    // Parsed outside the check below, so a malformed row would fail here as a parse error and not
    // be taken for the expected type error.
    const Json json = Json::parse(record.toStdString());
    QVERIFY_THROWS_EXCEPTION(Json::type_error, ProfileInfoModel::fromJson(json));
}

void TestProfileController::fetchReplies_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    // Loaded means that a readable answer came, even a refusal; failed means that none did. In
    // these rows one is always the opposite of the other.
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("errorStatus");
    QTest::addColumn<QString>("firstName"); // after a fetch that first loaded aProfile

    // Wraps a record in the envelope from which the controller takes data: status "success"
    // together with response as the number 200.
    const auto ok = [](Json data) {
        return ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", std::move(data)}});
    };
    QTest::newRow("a profile") << ok({{"first_name", "Mona"}}) << true << false << QString() << u"Mona"_s;
    QTest::newRow("success without data")
        << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}}) << true << false << QString()
        << u"Demo"_s;
    // With 201 instead of 200 the data is left alone: the name stays Demo and does not become X.
    // The next row shows the same for 200 sent as a text.
    QTest::newRow("success with another response")
        << ScriptedReply::json(200, {{"status", "success"}, {"response", 201}, {"data", {{"first_name", "X"}}}})
        << true << false << QString() << u"Demo"_s;
    QTest::newRow("response as a text")
        << ScriptedReply::json(200, {{"status", "success"}, {"response", "200"}, {"data", {{"first_name", "X"}}}})
        << true << false << QString() << u"Demo"_s;
    // A refusal keeps the record and puts the reply's status text, here "fail", into errorStatus.
    QTest::newRow("refused") << ScriptedReply::json(200, {{"status", "fail"}, {"message", "no"}}) << true << false
                             << u"fail"_s << u"Demo"_s;
    // The HTTP status alone does not make a fetch fail: a 401 with a readable JSON body is still
    // an answer.
    QTest::newRow("refused session") << ScriptedReply::json(401, {{"status", "error"}, {"response", 401}}) << true
                                     << false << u"error"_s << u"Demo"_s;
    // The record's type error must not escape the controller. The reply counts as loaded and the
    // former record stays.
    QTest::newRow("record of the wrong shape") << ok({{"first_name", 7}}) << true << false << QString() << u"Demo"_s;
    // From here on the replies cannot be read as JSON or never arrive. Their firstName is not
    // compared, since the test resets the profile first and expects no name.
    QTest::newRow("html page") << ScriptedReply::html(502) << false << true << QString() << u"Demo"_s;
    QTest::newRow("empty body") << ScriptedReply::empty(200) << false << true << QString() << u"Demo"_s;
    QTest::newRow("cut in half") << ScriptedReply::truncated(200, {{"status", "success"}, {"data", aProfile}})
                                 << false << true << QString() << u"Demo"_s;
    QTest::newRow("dropped connection") << ScriptedReply::dropped() << false << true << QString() << u"Demo"_s;
}

void TestProfileController::fetchReplies()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, loaded);
    QFETCH(bool, failed);
    QFETCH(QString, errorStatus);
    QFETCH(QString, firstName);

    ServiceTestEnvironment env;
    TestSession::signIn(env.service());
    ProfileController profile;
    // The service's own answer loads Demo first, so that the scripted reply has a record to
    // replace or to keep. The script is set only afterwards, or this fetch would use it up.
    QVERIFY(fetch(profile));
    QCOMPARE(field(profile.profileInfo().first_name), QVariant(u"Demo"_s));

    env.service().script(u"GET"_s, u"passangers/info"_s, reply);
    if (!loaded) {
        // What a failed fetch leaves must not look like an answer.
        profile.reset();
        QVERIFY(fetch(profile));
        QVERIFY(!profile.profileInfo().first_name);
    } else {
        QVERIFY(fetch(profile));
        QCOMPARE(field(profile.profileInfo().first_name), QVariant(firstName));
    }
    // These states are compared after both branches, so they describe the second fetch and not the
    // first.
    QCOMPARE(profile.isLoaded(), loaded);
    QCOMPARE(profile.loadFailed(), failed);
    QCOMPARE(profile.errorStatus(), errorStatus);
    // No spinner that cannot end.
    QVERIFY(!profile.isLoading());
    // Unlike the password change, a fetch stays silent: in no row may it show a message, whether
    // refused or failed.
    QVERIFY(MessageHost::instance().snackBarHistory().isEmpty());
}

void TestProfileController::requestCarriesOnlyTheProfileHeaders_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("signed in") << true;
    QTest::newRow("no token stored") << false;
}

void TestProfileController::requestCarriesOnlyTheProfileHeaders()
{
    QFETCH(bool, signedIn);
    ServiceTestEnvironment env;
    // Without signing in, the token is an empty text, and the expected header below shrinks to
    // "Bearer".
    const QString token = signedIn ? TestSession::signIn(env.service()) : QString();
    // The app's language is not carried by this request.
    AppGlobals::setCurrentLanguageCode(u"ar"_s);
    ProfileController profile;
    QVERIFY(fetch(profile));
    const auto sent = env.service().lastRequest(u"passangers/info"_s, u"GET"_s);
    QVERIFY(sent.has_value());
    // "Bearer " alone without a token: the blank at the end of a header
    // value does not survive HTTP, the header itself does.
    QVERIFY(sent->hasHeader("Authorization"));
    // Both sides are trimmed, so the row without a token compares "Bearer" with "Bearer".
    QCOMPARE(sent->header("Authorization").trimmed(), (u"Bearer "_s + token).toUtf8().trimmed());
    QCOMPARE(sent->header("content-type"), QByteArray("application/json"));
    QVERIFY(!sent->hasHeader("Language"));
    // The network layer adds an Accept-Language of the system's own locale
    // when a request has none; the app's choice would read "ar".
    if (!QLocale::system().name().startsWith(u"ar"_s))
        QVERIFY2(!sent->header("Accept-Language").startsWith("ar"), sent->header("Accept-Language").constData());
    // Without a session the service refuses, and that is an answer too.
    QCOMPARE(profile.isLoaded(), true);
    QCOMPARE(profile.errorStatus(), signedIn ? QString() : u"error"_s);
}

void TestProfileController::failedFetchIsTriedAgain()
{
    ServiceTestEnvironment env;
    TestSession::signIn(env.service());
    // The script serves a single request. The retry further down then gets the service's own
    // answer.
    env.service().script(u"GET"_s, u"passangers/info"_s, ScriptedReply::html(503).withTimes(1));
    // Putting the controller into the registry starts the first fetch, so the 503 has to be
    // scripted before this line.
    auto profile = ControllerRegistry::instance().put(std::make_shared<ProfileController>());
    QTRY_VERIFY_WITH_TIMEOUT(profile->loadFailed(), 15000);
    QVERIFY(!profile->isLoaded());
    QVERIFY(!profile->isLoading());

    // A screen that needs the profile opens: it is fetched again.
    QSignalSpy finished(profile.get(), &ProfileController::profileFinished);
    profile->ensureLoaded();
    // The loading state must be set before ensureLoaded() returns, without waiting for the reply.
    QVERIFY(profile->isLoading());
    QVERIFY(finished.wait(15000));
    QVERIFY(profile->isLoaded());
    QVERIFY(!profile->loadFailed());
    QCOMPARE(field(profile->profileInfo().login_email), QVariant(u"passenger@example.com"_s));

    // Once loaded, opening another such screen sends nothing more.
    const auto sent = env.service().requestsTo(u"passangers/info"_s).size();
    profile->ensureLoaded();
    // A new fetch would show here at once, as it did after the first ensureLoaded() call.
    QVERIFY(!profile->isLoading());
    QCOMPARE(env.service().requestsTo(u"passangers/info"_s).size(), sent);
}

void TestProfileController::resetForgetsThePassenger()
{
    ServiceTestEnvironment env;
    TestSession::signIn(env.service());
    ProfileController profile;
    QVERIFY(fetch(profile));
    QVERIFY(profile.profileInfo().first_name.has_value());

    // A slow answer for the passenger who is then forgotten must not land.
    env.service().script(u"GET"_s, u"passangers/info"_s,
                         ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", aProfile}})
                             .withDelay(300));
    // The order matters: the request is sent, its answer is held back for 300 ms, and the reset
    // happens in between.
    QSignalSpy finished(&profile, &ProfileController::profileFinished);
    profile.profileInfoCTR();
    profile.reset();
    // The record must be empty immediately, before the outstanding reply arrives.
    QVERIFY(profile.profileInfo() == ProfileInfoModel());
    QVERIFY(!profile.isLoaded());
    // The abandoned fetch still reports its end. Only after that signal does an empty record prove
    // that the late answer was dropped.
    QVERIFY(finished.wait(15000));
    QVERIFY(profile.profileInfo() == ProfileInfoModel());
    QVERIFY(!profile.isLoaded());
    QVERIFY(!profile.isLoading());
}

void TestProfileController::anotherPassengerSeesOnlyTheirOwn()
{
    ServiceTestEnvironment env;
    TestSession::signIn(env.service());
    auto profile = ControllerRegistry::instance().put(std::make_shared<ProfileController>());
    QTRY_VERIFY_WITH_TIMEOUT(profile->isLoaded(), 15000);
    QCOMPARE(field(profile->profileInfo().first_name), QVariant(u"Demo"_s));

    // Changes the session only; the registered controller still holds Demo until it is reset.
    TestSession::signInSecond(env.service());
    // Resets the controller in the registry. As called here it also starts a new fetch, since the
    // test waits for the second passenger without asking for one.
    ProfileController::resetRegistered(true);
    // Read before the event loop runs again, so the first passenger's name must already be gone
    // and not merely be overwritten later.
    QVERIFY(!profile->profileInfo().first_name);
    QTRY_VERIFY_WITH_TIMEOUT(profile->isLoaded(), 15000);
    QCOMPARE(field(profile->profileInfo().first_name), QVariant(u"Salma"_s));
    QCOMPARE(field(profile->profileInfo().user_id), QVariant(QString::fromLatin1(AccountStore::secondUserId)));
}

void TestProfileController::passwordChange_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeated");
    QTest::addColumn<ScriptedReply>("reply"); // status 0: the service's own answer
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("title");
    // An empty text here stands for any message that is not empty, for failures whose wording is
    // not fixed.
    QTest::addColumn<QString>("message");

    const QString demo = QString::fromLatin1(RequestRoadEndpoints::demoPassword);
    QTest::newRow("changed") << demo << u"n3w pass"_s << u"n3w pass"_s << ScriptedReply() << true << u"Success"_s
                             << u"Password changed"_s;
    // With " spaced " both blanks are part of the password. The test searches the sent body for
    // exactly this text.
    QTest::newRow("blanks at both ends are kept") << demo << u" spaced "_s << u" spaced "_s << ScriptedReply() << true
                                                  << u"Success"_s << u"Password changed"_s;
    QTest::newRow("wrong old password") << u"nope"_s << u"a"_s << u"a"_s << ScriptedReply() << false << u"Error"_s
                                        << u"The old password is not correct."_s;
    // Without a message in the reply the app supplies its own wording, which differs from the
    // service's "Password changed".
    QTest::newRow("success without a message")
        << demo << u"a"_s << u"a"_s << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}}) << true
        << u"Success"_s << u"Password Changed Successfully"_s;
    QTest::newRow("refused without a message") << demo << u"a"_s << u"a"_s
                                               << ScriptedReply::json(200, {{"status", "fail"}}) << false
                                               << u"Error"_s << u"Failed to change password"_s;
    QTest::newRow("html page") << demo << u"a"_s << u"a"_s << ScriptedReply::html(500) << false << u"Error"_s
                               << QString();
    QTest::newRow("dropped connection") << demo << u"a"_s << u"a"_s << ScriptedReply::dropped() << false
                                        << u"Error"_s << QString();
}

void TestProfileController::passwordChange()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, password);
    QFETCH(QString, repeated);
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, changed);
    QFETCH(QString, title);
    QFETCH(QString, message);

    ServiceTestEnvironment env;
    TestSession::signIn(env.service());
    // A default reply has an empty body and the kind Reply, so nothing is scripted and the service
    // checks the password itself. A dropped connection is recognised by its kind, whatever its
    // body holds.
    if (reply.body.size() > 0 || reply.kind != ScriptedReply::Kind::Reply)
        env.service().script(u"POST"_s, u"passangers/password"_s, reply);
    ProfileController profile;
    QSignalSpy finished(&profile, &ProfileController::passwordChangeFinished);
    profile.changePassword(oldPassword, password, repeated);
    // The state is already set when changePassword() returns, before the reply can be processed.
    QVERIFY(profile.isLoading());
    QVERIFY(finished.wait(15000));
    // The signal's first argument tells whether the password was changed; the signal itself comes
    // on failure as well.
    QCOMPARE(finished.first().first().toBool(), changed);
    QVERIFY(!profile.isLoading());

    const auto &history = MessageHost::instance().snackBarHistory();
    // Exactly one message per attempt, so neither a silent failure nor a doubled message passes.
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.first().title, title);
    if (!message.isEmpty())
        QCOMPARE(history.first().message, message);
    else
        QVERIFY(!history.first().message.isEmpty());

    // The three texts go exactly as typed.
    const auto sent = env.service().lastRequest(u"passangers/password"_s);
    QVERIFY(sent.has_value());
    // In the multipart body a blank line ends a part's headers and a line break follows its value.
    // The search includes both, so " spaced " sent without its blanks would not match.
    QVERIFY(sent->body.contains("\r\n\r\n" + password.toUtf8() + "\r\n"));
    // The repetition needs no search of its own to find its text, since it equals the new password
    // in every row.
    QVERIFY(sent->body.contains("\r\n\r\n" + oldPassword.toUtf8() + "\r\n"));
}

// No window is used, so a core application is enough. It still supplies the event loop that the
// waits and the network need, and no display is required.
QTEST_GUILESS_MAIN(TestProfileController)
#include "tst_profile_controller.moc"
