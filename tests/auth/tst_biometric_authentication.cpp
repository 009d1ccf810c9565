/*
 * Drives the biometric controller from prompt to outcome against a fake device, so that each case
 * decides what the device answers. A call on the controller reaches the device through Platform,
 * the answer comes back on a later turn of the event loop, and the case then compares the
 * callback, the finished signal and the status text. Platform, ControllerRegistry and Navigator
 * are shared by the whole process, so init() resets them before each case. A case sets up the fake
 * first, then calls the controller, then lets the event loop run.
 */
#include "controllers/auth/AuthenticationController.h"
#include "controllers/auth/BiometricAuthenticationController.h"
#include "controllers/profile/ProfileController.h"
#include "platform/Biometrics.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

using Biometric = BiometricAuthenticationController;
using Outcome = BiometricAuthenticationController::Outcome;
using Mode = FakeBiometrics::Mode;

// A test table accepts a column type only if it is declared as a metatype, and the vector needs a
// declaration besides that of its element. The outcome column is stored as an int and needs none.
Q_DECLARE_METATYPE(BiometricError)
Q_DECLARE_METATYPE(FakeBiometrics::Mode)
Q_DECLARE_METATYPE(std::vector<FakeBiometrics::Mode>)

// The biometric controller against a device that answers as each case says.
class TestBiometricAuthentication : public QObject
{
    Q_OBJECT

    FakeBiometrics *fake = nullptr;
    // Shared, because one case also hands it to the registry. The fake above is a plain pointer
    // into the device that Platform holds, so it must not be used once another device is
    // installed.
    std::shared_ptr<Biometric> controller;

    // What a callback was told. The outcome starts as Abandoned, so a case that expects Abandoned
    // proves something only if it checks the number of calls too; the count also shows a callback
    // that is run twice.
    struct Heard
    {
        int calls = 0;
        Outcome outcome = Outcome::Abandoned;
        QString message;
    };

    // The code is the same each time; only the message matters to the cases, since the status
    // shows the message whenever there is one.
    static BiometricError platformError(const QString &message)
    {
        return {BiometricError::Kind::Platform, u"LockedOut"_s, message};
    }

    // Lets every answer already posted arrive; the fake answers on the next
    // turn of the event loop, so this is deterministic.
    static void settle()
    {
        // processEvents() handles what is already waiting and does not block. Further turns let an
        // answer that posts more work be followed to its end.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

private slots:
    // Runs before each case and before each row of a table, so that no prompt, registered
    // controller or route carries over.
    void init()
    {
        auto device = std::make_unique<FakeBiometrics>();
        // The pointer has to be taken before the move, which leaves the unique_ptr empty.
        fake = device.get();
        Platform::setBiometrics(std::move(device));
        ControllerRegistry::instance().clear();
        Navigator::instance().clear();
        controller = std::make_shared<Biometric>();
    }

    // A controller destroyed with a prompt open stops that prompt on the device, so it has to go
    // before the next init() replaces the device.
    void cleanup() { controller.reset(); }

    void startsNotAuthorizedAndUnchecked()
    {
        QCOMPARE(controller->authStatus(), u"Not Authorized"_s);
        QVERIFY(!controller->isAuthenticating());
        QVERIFY(!controller->biometricsAvailable().has_value());
        // Availability has three states: not yet known, yes and no. The property shows the first
        // as null, so a reader can tell it from a device that answered no.
        QVERIFY(controller->property("biometricsAvailable").isNull());
    }

    void unlockReportsEachOutcome_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<BiometricError>("error");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("status");

        // Filler for the rows whose mode does not report an error.
        const BiometricError none;
        QTest::newRow("answers") << Mode::Approve << none << int(Outcome::Authorized) << u"Authorized"_s;
        QTest::newRow("refuses") << Mode::Refuse << none << int(Outcome::NotAuthorized) << u"Not Authorized"_s;
        QTest::newRow("platform error") << Mode::Fail << platformError(u"Too many attempts"_s)
                                        << int(Outcome::PlatformError) << u"Error - Too many attempts"_s;
        // With no message to show, the status falls back on the error's code: an empty message and
        // "NotEnrolled" give "Error - NotEnrolled".
        QTest::newRow("platform error without message")
            << Mode::Fail << BiometricError{BiometricError::Kind::Platform, u"NotEnrolled"_s, {}}
            << int(Outcome::PlatformError) << u"Error - NotEnrolled"_s;
        // An error of kind Other ends as Failed and not as PlatformError, though the status text
        // is built in the same way.
        QTest::newRow("layer failure") << Mode::Fail
                                       << BiometricError{BiometricError::Kind::Other, u"bug"_s, u"channel closed"_s}
                                       << int(Outcome::Failed) << u"Error - channel closed"_s;
    }

    void unlockReportsEachOutcome()
    {
        QFETCH(Mode, mode);
        QFETCH(BiometricError, error);
        QFETCH(int, outcome);
        QFETCH(QString, status);
        fake->mode = mode;
        fake->error = error;
        QStringList statuses;
        // Collects each status in order, so that a repeated or passing status shows up and not
        // just the last one.
        connect(controller.get(), &Biometric::authStatusChanged, this,
                [&] { statuses << controller->authStatus(); });
        QSignalSpy finished(controller.get(), &Biometric::authenticationFinished);
        Heard heard;

        controller->authenticate([&](Outcome o, const QString &m) {
            ++heard.calls;
            heard.outcome = o;
            heard.message = m;
        });
        // The status changes inside the call itself, before the device has answered.
        QCOMPARE(controller->authStatus(), u"Authenticating"_s);
        QVERIFY(controller->isAuthenticating());

        // The spy was set up before the call and the answer needs the event loop, so the signal
        // cannot be missed here.
        QVERIFY(finished.wait());
        QCOMPARE(heard.calls, 1);
        QCOMPARE(int(heard.outcome), outcome);
        QCOMPARE(finished.first().at(0).value<Outcome>(), Outcome(outcome));
        QCOMPARE(controller->authStatus(), status);
        // Exactly two changes: one on opening the prompt and one on its outcome. A refusal, for
        // example, gives "Authenticating" and then "Not Authorized".
        QCOMPARE(statuses, (QStringList{u"Authenticating"_s, status}));
        QVERIFY(!controller->isAuthenticating());

        QCOMPARE(fake->prompts.size(), 1);
        QCOMPARE(fake->prompts.first().reason, u"Let OS determine authentication method"_s);
        const auto options = fake->prompts.first().options;
        QVERIFY(options.useErrorDialogs);
        QVERIFY(options.stickyAuth);
        QVERIFY(options.sensitiveTransaction);
        // Unlocking may use the device credential as well as a biometric. Enrollment differs: its
        // first prompt is for biometrics only if one is enrolled.
        QVERIFY(!options.biometricOnly);
    }

    // The passenger may take as long as they like: nothing decides for them.
    void unansweredPromptWaitsForThePassenger()
    {
        fake->mode = Mode::NeverAnswer;
        QSignalSpy finished(controller.get(), &Biometric::authenticationFinished);
        int firstHeard = 0;
        int secondHeard = 0;
        controller->authenticate([&](Outcome, const QString &) { ++firstHeard; });
        settle();
        // After three turns with no answer the status, the flag and the spy must all still show an
        // open prompt.
        QCOMPARE(controller->authStatus(), u"Authenticating"_s);
        QVERIFY(controller->isAuthenticating());
        QCOMPARE(finished.count(), 0);

        // A second caller joins the open prompt rather than opening another.
        controller->authenticate([&](Outcome, const QString &) { ++secondHeard; });
        QCOMPARE(fake->prompts.size(), 1);

        // One answer from the device has to reach both callers, once each, although only one
        // prompt was opened.
        QVERIFY(fake->answerPending(true));
        QVERIFY(finished.wait());
        QCOMPARE(firstHeard, 1);
        QCOMPARE(secondHeard, 1);
        QCOMPARE(controller->authStatus(), u"Authorized"_s);
    }

    void cancelledPromptIsAbandonedAndItsLateAnswerIgnored()
    {
        fake->mode = Mode::NeverAnswer;
        Heard heard;
        controller->authenticate([&](Outcome o, const QString &) {
            ++heard.calls;
            heard.outcome = o;
        });
        settle();
        controller->cancelAuthentication();
        // Read without running the event loop: cancelling tells the waiting caller at once. The
        // count carries the proof, since the outcome was Abandoned from the start.
        QCOMPARE(heard.calls, 1);
        QCOMPARE(heard.outcome, Outcome::Abandoned);
        QCOMPARE(controller->authStatus(), u"Not Authorized"_s);
        QCOMPARE(fake->stopCount, 1);
        QVERIFY(!controller->isAuthenticating());

        // The closed prompt's "false" arrives while the next one is open: it
        // must not end the new one.
        controller->authenticate();
        settle();
        // Two prompts were opened, so cancelling had really closed the first; the turns just
        // before gave its late answer time to arrive. The status must still belong to the second
        // prompt, and the first caller must not be told again.
        QCOMPARE(fake->prompts.size(), 2);
        QCOMPARE(controller->authStatus(), u"Authenticating"_s);
        QCOMPARE(heard.calls, 1);

        controller->cancelAuthentication();
        controller->cancelAuthentication(); // nothing open: no effect
        // One stop for each prompt that was open. The second of the two cancels above finds
        // nothing to close and must not reach the device.
        QCOMPARE(fake->stopCount, 2);
    }

    void closingTheControllerClosesItsPrompt()
    {
        fake->mode = Mode::NeverAnswer;
        auto &registry = ControllerRegistry::instance();
        // The member still shares ownership, so removing the controller from the registry does not
        // destroy it. The Abandoned signal therefore has to come from the registry closing it, not
        // from its destructor.
        auto registered = registry.put(controller);
        QSignalSpy finished(registered.get(), &Biometric::authenticationFinished);
        registered->authenticate();
        registry.remove<Biometric>();
        // Counted with no wait in between: the prompt is closed within remove().
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).value<Outcome>(), Outcome::Abandoned);
        QCOMPARE(fake->stopCount, 1);
    }

    void answerAfterTheControllerIsGoneIsHarmless()
    {
        fake->mode = Mode::NeverAnswer;
        controller->authenticate();
        controller.reset(); // stops the prompt, whose answer is then dropped
        QCOMPARE(fake->stopCount, 1);
        // Runs the event loop with the controller gone. There is nothing left to compare; a
        // callback that still reached for the controller would fail here.
        settle();
    }

    void checkBiometrics_data()
    {
        QTest::addColumn<bool>("canCheck");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("platformFailure");
        QTest::addColumn<bool>("expected");

        // Either ability is enough: hardware or a device credential alone gives true, and only the
        // lack of both gives false. In the last row both are present, yet the failing query turns
        // the answer into false.
        QTest::newRow("both") << true << true << false << true;
        QTest::newRow("hardware only") << true << false << false << true;
        QTest::newRow("device credential only") << false << true << false << true;
        QTest::newRow("neither") << false << false << false << false;
        QTest::newRow("device refuses") << true << true << true << false;
    }

    void checkBiometrics()
    {
        QFETCH(bool, canCheck);
        QFETCH(bool, supported);
        QFETCH(bool, platformFailure);
        QFETCH(bool, expected);
        fake->canCheck = canCheck;
        fake->deviceSupported = supported;
        if (platformFailure)
            fake->queryError = platformError(u"Unavailable"_s);

        std::optional<bool> answered;
        // Starts with a text the controller does not send, so the comparison with an empty string
        // shows that the callback did set it.
        QString error = u"not called"_s;
        QSignalSpy changed(controller.get(), &Biometric::biometricsAvailableChanged);
        controller->checkBiometrics([&](bool available, const QString &e) {
            answered = available;
            error = e;
        });
        QTRY_VERIFY(answered.has_value());
        QCOMPARE(*answered, expected);
        // A platform error counts as a plain "no" and is not passed on as an error. The next case
        // has the kind that is.
        QCOMPARE(error, QString());
        // An optional without a value equals neither true nor false, so this also fails if the
        // answer was not stored.
        QVERIFY(controller->biometricsAvailable() == expected);
        QCOMPARE(controller->property("biometricsAvailable"), QVariant(expected));
        // One signal even when the answer is false, because going from unknown to false is a
        // change.
        QCOMPARE(changed.count(), 1);
    }

    void checkThatBreaksKeepsWhatWasKnown()
    {
        // An error of kind Other says nothing about the device: the caller gets its text, and
        // availability stays unknown instead of turning into false.
        fake->queryError = BiometricError{BiometricError::Kind::Other, u"bug"_s, u"no channel"_s};
        QString heard;
        bool done = false;
        controller->checkBiometrics([&](bool, const QString &error) {
            heard = error;
            done = true;
        });
        QTRY_VERIFY(done);
        QCOMPARE(heard, u"no channel"_s);
        QVERIFY(!controller->biometricsAvailable().has_value());
    }

    void ensureChecksOnlyOnce()
    {
        std::optional<bool> first;
        controller->ensureBiometricsChecked([&](bool v) { first = v; });
        QTRY_VERIFY(first.has_value());
        QCOMPARE(*first, true);

        // A later change of the device is not asked for again.
        fake->canCheck = false;
        // With both abilities gone a fresh query would answer false, so the true expected below
        // can only be the stored result.
        fake->deviceSupported = false;
        std::optional<bool> second;
        controller->ensureBiometricsChecked([&](bool v) { second = v; });
        QVERIFY(!second.has_value()); // never inside the call
        QTRY_VERIFY(second.has_value());
        QCOMPARE(*second, true);
    }

    void enrollment_data()
    {
        // The biometricOnlyPrompts list gives the prompts in order, true for one that takes
        // biometrics only. With a kind enrolled that prompt comes first, and a refusal leads to a
        // second one that takes the credential too; with none enrolled there is just the second
        // sort.
        QTest::addColumn<bool>("enrolled");
        QTest::addColumn<std::vector<Mode>>("answers");
        QTest::addColumn<QList<bool>>("biometricOnlyPrompts");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("status");

        QTest::newRow("nothing enrolled, credential accepted")
            << false << std::vector{Mode::Approve} << QList<bool>{false} << true << u"Authorized"_s;
        QTest::newRow("nothing enrolled, refused: no retry")
            << false << std::vector{Mode::Refuse} << QList<bool>{false} << false << u"Not Authorized"_s;
        QTest::newRow("biometric accepted") << true << std::vector{Mode::Approve} << QList<bool>{true} << true
                                            << u"Authorized"_s;
        // Face is enrolled, so the first prompt is for biometrics only and is refused; the second
        // allows the credential and is approved. That gives {true, false} and the final status
        // "Authorized".
        QTest::newRow("biometric cancelled, credential accepted")
            << true << std::vector{Mode::Refuse, Mode::Approve} << QList<bool>{true, false} << true
            << u"Authorized"_s;
        QTest::newRow("both refused") << true << std::vector{Mode::Refuse, Mode::Refuse}
                                      << QList<bool>{true, false} << false << u"Not Authorized"_s;
        // Only a refusal leads to the second prompt. An error ends the enrollment after one, and
        // its text stays in the status.
        QTest::newRow("device refuses the prompt")
            << true << std::vector{Mode::Fail} << QList<bool>{true} << false << u"Error - Too many attempts"_s;
    }

    void enrollment()
    {
        QFETCH(bool, enrolled);
        QFETCH(std::vector<Mode>, answers);
        QFETCH(QList<bool>, biometricOnlyPrompts);
        QFETCH(bool, result);
        QFETCH(QString, status);
        fake->enrolled = enrolled ? QList<BiometricKind>{BiometricKind::Face} : QList<BiometricKind>{};
        // The scripted answers are used up one per prompt, in order; after them the fake falls
        // back on its mode.
        fake->script = answers;
        fake->mode = Mode::NeverAnswer; // a prompt beyond the script would hang the case
        fake->error = platformError(u"Too many attempts"_s);

        std::optional<bool> done;
        controller->enrollBiometric([&](bool ok) { done = ok; });
        QTRY_VERIFY(done.has_value());
        QCOMPARE(*done, result);
        QCOMPARE(controller->authStatus(), status);
        QVERIFY(!controller->isAuthenticating());
        QList<bool> seen;
        for (const auto &prompt : fake->prompts) {
            QCOMPARE(prompt.reason, u"Scan your fingerprint or face to enable quick login"_s);
            QVERIFY(prompt.options.stickyAuth);
            seen << prompt.options.biometricOnly;
        }
        // Compares number, order and kind of the prompts at once, so a retry too many or a missing
        // one fails here.
        QCOMPARE(seen, biometricOnlyPrompts);
    }

    void enrollmentWhenKindsCannotBeRead()
    {
        // The query for enrolled kinds fails before there is anything to ask the passenger.
        // Enrollment must then report false, put the error in the status and open no prompt.
        fake->queryError = platformError(u"Unavailable"_s);
        std::optional<bool> done;
        controller->enrollBiometric([&](bool ok) { done = ok; });
        QTRY_VERIFY(done.has_value());
        QVERIFY(!*done);
        QCOMPARE(controller->authStatus(), u"Error - Unavailable"_s);
        QVERIFY(fake->prompts.isEmpty());
    }

    void desktopHasNoBiometrics()
    {
        // This takes the place of the fake, so the fake pointer is not to be used in the rest of
        // the case. The controller is a local one, made once the desktop device is in place.
        Platform::setBiometrics(std::make_unique<DesktopBiometrics>());
        Biometric desktop;
        std::optional<bool> available;
        desktop.checkBiometrics([&](bool v, const QString &) { available = v; });
        QTRY_VERIFY(available.has_value());
        QVERIFY(!*available);

        QSignalSpy finished(&desktop, &Biometric::authenticationFinished);
        // A caller that skips the availability check still gets an outcome, and with no callback
        // given the signal alone carries it.
        desktop.authenticate();
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().at(0).value<Outcome>(), Outcome::PlatformError);
        QCOMPARE(desktop.authStatus(), u"Error - Biometric authentication is not available on this device"_s);
    }

    void accountControllersRegisterLazily()
    {
        auto &registry = ControllerRegistry::instance();
        registry.lazyPut<AuthenticationController>();
        registry.lazyPut<ProfileController>();
        // Registered has to be true before the first find, which then must return a controller
        // that is already initialised. The second find must give the same object, or two pages
        // would work on separate profiles.
        QVERIFY(registry.isRegistered<ProfileController>());
        const auto profile = registry.find<ProfileController>();
        QVERIFY(profile);
        QVERIFY(profile->isInitialised());
        QCOMPARE(registry.find<ProfileController>(), profile);
        QVERIFY(registry.find<AuthenticationController>());
    }
};

// A core application supplies the event loop the answers need, without a display.
QTEST_GUILESS_MAIN(TestBiometricAuthentication)
#include "tst_biometric_authentication.moc"
