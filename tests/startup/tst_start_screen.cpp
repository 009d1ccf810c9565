/*
 * Drives SplashScreenState with a fake biometric prompt and checks which route the Navigator ends
 * on and what is left in storage. Each test builds a ServiceTestEnvironment, calls prepare() to
 * set the stored state and the prompt's behaviour, then calls start() on the screen. The
 * Navigator, the Platform services and the token store are shared by the whole process, so
 * prepare() has to run before the screen starts.
 */
#include "ServiceTestEnvironment.h"

#include "common/AppGlobals.h"
#include "common/UserPreferences.h"
#include "controllers/splash/SplashScreenState.h"
#include "local_store/DBHelper.h"
#include "platform/Biometrics.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/PushMessaging.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

// Where the start screen goes, by opt-in, token and the passenger's answer.
class TestStartScreen : public QObject
{
    Q_OBJECT

    FakeBiometrics *biometrics = nullptr;

    // The environment parameter is unnamed and unused; it makes the caller build one before any
    // shared state is touched.
    void prepare(ServiceTestEnvironment &, bool optedIn, bool token, FakeBiometrics::Mode mode)
    {
        auto fake = std::make_unique<FakeBiometrics>();
        fake->mode = mode;
        // Platform takes ownership in the next step, so the raw pointer is kept here to let tests
        // read the prompts and answer them. It is only good while this fake stays installed.
        biometrics = fake.get();
        Platform::setBiometrics(std::move(fake));
        Platform::setPushMessaging(std::make_unique<LocalPushMessaging>());
        // Routes resolve to placeholder addresses with no page behind them. The resolver goes in
        // before the first navigation below, which needs it.
        Navigator::instance().setRouteResolver(
            [](const QString &name, const QVariant &) { return RouteSpec{QUrl(u"qrc:/x/"_s + name), {}}; });
        // Starting on the splash route gives the tests that expect no navigation a known route to
        // compare with.
        Navigator::instance().replaceAllNamed(u"/splash_screen"_s);
        // The opt-in is stored as the text "true". Without it the key stays absent, which
        // navigation() later expects as nullopt.
        if (optedIn)
            Platform::preferences().setString(u"bioMetrics_available"_s, u"true"_s);
        if (token)
            DBHelper::setStore(u"session-token"_s);
    }

private slots:
    void navigation_data()
    {
        QTest::addColumn<bool>("optedIn");
        QTest::addColumn<bool>("token");
        QTest::addColumn<FakeBiometrics::Mode>("mode");
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("tokenKept");
        QTest::addColumn<int>("prompts");
        // A prompt needs both the opt-in and a token: this row and the next lack one of them, go
        // straight to the ticket search and expect no prompts.
        QTest::newRow("no opt-in") << false << true << FakeBiometrics::Mode::Approve << u"/find_ticket"_s << true << 0;
        QTest::newRow("no token") << true << false << FakeBiometrics::Mode::Approve << u"/find_ticket"_s << false << 0;
        QTest::newRow("unlocked") << true << true << FakeBiometrics::Mode::Approve << u"/find_ticket"_s << true << 1;
        // A refusal and a failure end alike: one prompt, the token gone and the sign-in page
        // shown.
        QTest::newRow("refused") << true << true << FakeBiometrics::Mode::Refuse << u"/login"_s << false << 1;
        QTest::newRow("failed") << true << true << FakeBiometrics::Mode::Fail << u"/login"_s << false << 1;
    }
    void navigation()
    {
        QFETCH(bool, optedIn);
        QFETCH(bool, token);
        QFETCH(FakeBiometrics::Mode, mode);
        QFETCH(QString, route);
        QFETCH(bool, tokenKept);
        QFETCH(int, prompts);
        ServiceTestEnvironment env;
        prepare(env, optedIn, token, mode);
        Platform::preferences().setString(u"uId"_s, u"77"_s);
        bool saved = false;
        UserPreferences::saveUser(u"ahmed@example.com"_s, u"pass-1234"_s, [&saved](const QString &e) {
            saved = e.isEmpty();
        });
        // Saving answers through a callback, so the sign-in must be stored before the screen
        // starts.
        QTRY_VERIFY(saved);
        SplashScreenState state;
        // The spy is attached before start() so that a signal sent during the call is counted too.
        QSignalSpy went(&state, &SplashScreenState::navigated);
        state.start();
        QTRY_COMPARE(Navigator::instance().currentRoute(), route);
        QCOMPARE(went.count(), 1);
        QCOMPARE(DBHelper::getToken().has_value(), tokenKept);
        QCOMPARE(int(biometrics->prompts.size()), prompts);

        // A refused unlock ends the session only: the kept sign-in, the
        // opt-in and the user id stay for the next biometric sign-in.
        std::optional<QString> identifier, password;
        bool read = false;
        // The password is read inside the first callback, so the flag turns true only after both
        // answers are in.
        UserPreferences::getUserEmailOrPhone([&](std::optional<QString> value, QString) {
            identifier = value;
            UserPreferences::getUserPassword([&](std::optional<QString> secret, QString) {
                password = secret;
                read = true;
            });
        });
        QTRY_VERIFY(read);
        QCOMPARE(identifier, std::optional<QString>(u"ahmed@example.com"_s));
        QCOMPARE(password, std::optional<QString>(u"pass-1234"_s));
        QCOMPARE(Platform::preferences().getString(u"bioMetrics_available"_s),
                 optedIn ? std::optional<QString>(u"true"_s) : std::nullopt);
        QCOMPARE(Platform::preferences().getString(u"uId"_s), std::optional<QString>(u"77"_s));
    }

    // No time cap: the start screen waits for the passenger's answer.
    void unansweredPromptIsWaitedFor()
    {
        ServiceTestEnvironment env;
        prepare(env, true, true, FakeBiometrics::Mode::NeverAnswer);
        SplashScreenState state;
        state.start();
        // Waits until the prompt is open, because answerPending() below needs a pending one.
        QTRY_COMPARE(biometrics->pendingCount(), 1);
        QTest::qWait(600); // past the old 500 ms cap
        QCOMPARE(Navigator::instance().currentRoute(), u"/splash_screen"_s);
        QVERIFY(DBHelper::getToken().has_value());
        biometrics->answerPending(true);
        QTRY_COMPARE(Navigator::instance().currentRoute(), u"/find_ticket"_s);
    }

    void openedFromNotificationDoesNotNavigate()
    {
        ServiceTestEnvironment env;
        prepare(env, false, false, FakeBiometrics::Mode::Approve);
        AppGlobals::setOpenedFromNotification(true);
        SplashScreenState state;
        state.start();
        QSignalSpy went(&state, &SplashScreenState::navigated);
        QVERIFY(!went.wait(300));
        // The route check also covers a move made inside start(), before the spy existed.
        QCOMPARE(Navigator::instance().currentRoute(), u"/splash_screen"_s);
    }

    void removedScreenDoesNotNavigate()
    {
        ServiceTestEnvironment env;
        prepare(env, true, true, FakeBiometrics::Mode::NeverAnswer);
        SplashScreenState state;
        state.start();
        QTRY_COMPARE(biometrics->pendingCount(), 1);
        // The screen is made inactive while the prompt is still open, so the approval that follows
        // reaches a screen that must no longer act on it.
        state.setActive(false);
        biometrics->answerPending(true);
        QSignalSpy went(&state, &SplashScreenState::navigated);
        QVERIFY(!went.wait(300));
        QCOMPARE(Navigator::instance().currentRoute(), u"/splash_screen"_s);
    }
};

QTEST_GUILESS_MAIN(TestStartScreen)
#include "tst_start_screen.moc"
