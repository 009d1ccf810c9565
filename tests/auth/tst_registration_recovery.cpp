// Sign-up and password recovery against the local booking service: what is
// sent, the refusals and how they are shown, a lost connection, and the
// accounts and codes the service then holds.

#include "AccountStore.h"
#include "ServiceTestEnvironment.h"

#include "RouteGenerator.h"
#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "common/RestApiStatus.h"
#include "controllers/auth/PasswordRecoveryState.h"
#include "controllers/auth/RegistrationPageState.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using Input = RegistrationPageState::Input;

// The Json column of refusalShapes_data goes through QVariant, which needs this registration;
// QFETCH then reads the value back under the same type.
Q_DECLARE_METATYPE(Json)

namespace {

// Gives a form that passes the page's own checks, so that a test which changes one field knows
// what caused the outcome. The values are filled in by position, and apart from the last they are
// all strings: a change in the order of Input's members would still compile and put them in the
// wrong fields.
Input newPassenger()
{
    return {u"Mona"_s, u"Ali"_s, u"mona@example.com"_s, u"01012345678"_s, u"pass 1"_s, u"pass 1"_s, true};
}

// Runs one attempt to its end; false when nothing was sent.
bool attempt(RegistrationPageState &page, const Input &input)
{
    // wait() counts only what is emitted while it runs, so finished has to come from the event
    // loop later on; an emission from inside registerAccount() would be missed and end in a
    // time-out.
    QSignalSpy finished(&page, &RegistrationPageState::finished);
    if (!page.registerAccount(input))
        return false;
    // True says only that the attempt came to an end within 15 seconds. A refusal gives true as
    // well, so the callers look at the error text, the snack bar and the page stack.
    return finished.wait(15000);
}

// Gives the newest snack bar, or null while the history is empty. Null is what lets
// QTRY_VERIFY(lastSnackBar()) poll until a bar arrives; the tests do that first and read title and
// message only afterwards.
const MessageHost::SnackBar *lastSnackBar()
{
    // The error snack bar follows a connectivity check.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    const auto &history = MessageHost::instance().snackBarHistory();
    return history.isEmpty() ? nullptr : &history.last();
}

// Lists the open pages in the order of their ids, trying the ids upward from 1 and passing over
// those without an entry. With one page left under id 7, six look-ups give nothing, the seventh
// gives its name, and the loop stops because depth() is 1. The upper bound ends the search with a
// short list, so that a test fails instead of hanging.
QStringList stackNames()
{
    QStringList names;
    auto &nav = Navigator::instance();
    for (int id = 1; id < 10000 && names.size() < nav.depth(); ++id) {
        if (const auto *entry = nav.entry(id))
            names << entry->name;
    }
    return names;
}

// Unlike attempt(), this is true only when the service accepted. False covers three cases, nothing
// sent, no end within 15 seconds and a refusal, so a test that expects false also checks the text
// shown.
bool sendCode(PasswordRecoveryState &state, const QString &email)
{
    QSignalSpy finished(&state, &PasswordRecoveryState::finished);
    if (!state.sendCode(email))
        return false;
    return finished.wait(15000) && finished.first().first().toBool();
}

// The password is passed twice, so the comparison of the two entries cannot be what stops the
// attempt. The state needs its slug before this is called, since the slug is not an argument here.
bool reset(PasswordRecoveryState &state, const QString &code, const QString &password)
{
    QSignalSpy finished(&state, &PasswordRecoveryState::finished);
    if (!state.resetPassword(code, password, password))
        return false;
    return finished.wait(15000) && finished.first().first().toBool();
}

QMap<QString, QString> formOf(const QByteArray &body)
{
    QMap<QString, QString> fields;
    for (const auto &[k, v] : QUrlQuery(QString::fromUtf8(body)).queryItems(QUrl::FullyDecoded))
        fields.insert(k, v);
    return fields;
}

} // namespace

// Qt Test runs the private slots in turn and feeds a test from the slot of the same name ending in
// _data. Where a test uses the service, it declares the environment first, so that it is destroyed
// after the page states that talk to it. Navigator and MessageHost are singletons shared by the
// tests: one that checks the stack sets its own starting page.
class TestRegistrationRecovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Done once, ahead of the first test, because the tests open their pages by name and the
        // route generator turns those names into pages.
        Navigator::instance().setRouteResolver(&RouteGenerator::generatorRoute);
    }

    // Runs before each test and each data row. With an old bar left in the history, lastSnackBar()
    // would return it at once and a later check could pass on the wrong message.
    void init()
    {
        // The error snack bar asks the connectivity layer first; a test
        // without a backend counts as online.
        MessageHost::instance().clearHistory();
    }

    void registrationBodyIsSentAsTyped()
    {
        ServiceTestEnvironment env;
        // Leaves the sign-up page alone on the stack, so that finding only /login at the end
        // proves the page was replaced and not covered.
        Navigator::instance().replaceAllNamed(u"/register"_s);
        RegistrationPageState page;
        Input input = newPassenger();
        // The blanks must reach the service: the body is expected to hold " Mona " and not "Mona".
        input.firstName = u" Mona "_s;
        input.email = u"mona@example.com"_s;
        QVERIFY(attempt(page, input));
        const auto sent = env.service().lastRequest(u"passangers/signup"_s, u"POST"_s);
        QVERIFY(sent);
        // ordered_json keeps the keys in the order they arrived, which makes the comparison below
        // a check of the sending order too. The default nlohmann::json would sort them and hide a
        // change.
        const Json body = sent->json();
        QStringList keys;
        for (const auto &[key, value] : body.items())
            keys << QString::fromStdString(key);
        QCOMPARE(keys, QStringList({u"login_email"_s, u"login_mobile"_s, u"password"_s, u"repassword"_s,
                                    u"first_name"_s, u"last_name"_s, u"id_type"_s, u"id_number"_s, u"country_id"_s}));
        QCOMPARE(body["first_name"], " Mona ");
        QCOMPARE(body["password"], "pass 1");
        // The identity and country fields go out as texts, the number empty: a JSON number 2 would
        // not compare equal to "2".
        QCOMPARE(body["id_type"], "2");
        QCOMPARE(body["id_number"], "");
        QCOMPARE(body["country_id"], "63");
        // Sign-up carries no session token but does name the language; the recovery requests
        // further down carry neither header.
        QVERIFY(!sent->hasHeader("Authorization"));
        QCOMPARE(sent->header("Language"), QByteArray("en"));

        // Registered, not signed in: the sign-in page alone on the stack.
        QCOMPARE(stackNames(), QStringList{u"/login"_s});
        const auto account = env.service().accounts().findByIdentifier(u"mona@example.com"_s);
        QVERIFY(account);
        // Looks past the reply into the service's accounts: the blank inside the password has
        // survived the whole way.
        QVERIFY(account->hasPassword(u"pass 1"_s));
        QVERIFY(!MessageHost::instance().isLoadingVisible());
    }

    // In each row one of the two values is free, so the reason can only come from the other. The
    // second row shows that e-mail addresses are compared without regard to case.
    void takenAccountIsRefused_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("reason");
        QTest::newRow("e-mail taken") << u"passenger@example.com"_s << u"01099999999"_s
                                      << u"The login email has already been taken."_s;
        QTest::newRow("e-mail taken in other case") << u"Passenger@Example.com"_s << u"01099999999"_s
                                                    << u"The login email has already been taken."_s;
        QTest::newRow("mobile taken") << u"someone@example.com"_s << u"01000000001"_s
                                      << u"The login mobile has already been taken."_s;
    }
    void takenAccountIsRefused()
    {
        QFETCH(QString, email);
        QFETCH(QString, mobile);
        QFETCH(QString, reason);
        ServiceTestEnvironment env;
        Navigator::instance().replaceAllNamed(u"/register"_s);
        RegistrationPageState page;
        Input input = newPassenger();
        input.email = email;
        input.mobile = mobile;
        // The attempt counts as finished although it is refused; the refusal itself is read from
        // errorText() next.
        QVERIFY(attempt(page, input));
        QCOMPARE(page.errorText(), reason);
        // The bar can come after finished, so it is polled for before its members are read.
        QTRY_VERIFY(lastSnackBar());
        // The blank before the colon is part of the expected title. In refusalShapes the same
        // blank goes with status 422, and 200 has none.
        QCOMPARE(lastSnackBar()->title, CtmStrings::keyAlertStatus() + u" :"_s);
        QCOMPARE(lastSnackBar()->message, reason);
        QCOMPARE(stackNames(), QStringList{u"/register"_s});
        QVERIFY(!MessageHost::instance().isLoadingVisible());
        QVERIFY(!page.busy());
    }

    // Which member of "error" is shown, and the title by status code.
    void refusalShapes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<Json>("reply");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // The mobile's text stands first in the object, yet the e-mail's is the one expected, so
        // the choice goes by name and not by position.
        const Json both{{"status", "fail"},
                        {"error", {{"login_mobile", "mobile taken"}, {"login_email", "email taken"}}}};
        QTest::newRow("both members, 200") << 200 << both << u":"_s << u"email taken"_s;
        QTest::newRow("both members, 422") << 422 << both << u" :"_s << u"email taken"_s;
        QTest::newRow("mobile only") << 200 << Json{{"status", "fail"}, {"error", {{"login_mobile", "mobile taken"}}}}
                                     << u":"_s << u"mobile taken"_s;
        // Without an "error" member the text comes from "message" at the top level.
        QTest::newRow("neither member") << 200 << Json{{"status", "fail"}, {"message", "Try later"}} << u":"_s
                                        << u"Try later"_s;
    }
    void refusalShapes()
    {
        QFETCH(int, status);
        QFETCH(Json, reply);
        QFETCH(QString, title);
        QFETCH(QString, message);
        ServiceTestEnvironment env;
        // The scripted reply stands in for the service's own answer, so an otherwise acceptable
        // form is refused exactly as the row says.
        env.service().script(u"POST"_s, u"passangers/signup"_s, ScriptedReply::json(status, reply));
        RegistrationPageState page;
        QVERIFY(attempt(page, newPassenger()));
        QTRY_VERIFY(lastSnackBar());
        // The title column holds only the ending, ":" or " :", which is joined to the common text
        // here.
        QCOMPARE(lastSnackBar()->title, CtmStrings::keyAlertStatus() + title);
        QCOMPARE(lastSnackBar()->message, message);
    }

    // A later refusal never shows an earlier attempt's reason.
    void eachAttemptStartsClean()
    {
        ServiceTestEnvironment env;
        // One page state serves both attempts, because what it might carry over from the first is
        // the point of the test.
        RegistrationPageState page;
        Input taken = newPassenger();
        taken.email = u"passenger@example.com"_s;
        QVERIFY(attempt(page, taken));
        QCOMPARE(page.errorText(), u"The login email has already been taken."_s);

        // This reply holds neither "error" nor "message", so it brings no text of its own that
        // could cover a reason left from before.
        env.service().script(u"POST"_s, u"passangers/signup"_s,
                             ScriptedReply::json(200, {{"status", "error"}, {"response", 500}}));
        // The first attempt has shown a bar of its own; without clearing, the wait below could end
        // on that one.
        MessageHost::instance().clearHistory();
        QVERIFY(attempt(page, newPassenger()));
        QVERIFY(page.errorText().isEmpty());
        QTRY_VERIFY(lastSnackBar());
        QCOMPARE(lastSnackBar()->title, CtmStrings::keyAlertStatus() + u":"_s);
        QVERIFY(!lastSnackBar()->message.contains(u"taken"_s));
    }

    void lostConnectionIsSaid()
    {
        ServiceTestEnvironment env;
        // No HTTP answer arrives at all, yet finished still has to be emitted, or attempt() would
        // give false after its 15 seconds.
        env.service().script(u"POST"_s, u"passangers/signup"_s, ScriptedReply::dropped());
        RegistrationPageState page;
        QVERIFY(attempt(page, newPassenger()));
        QTRY_VERIFY(lastSnackBar());
        // The wording is left open; the test asks only that the passenger is told something.
        QVERIFY(!lastSnackBar()->message.isEmpty());
        QVERIFY(!MessageHost::instance().isLoadingVisible());
        QVERIFY(!page.busy());
    }

    void doubleTapSendsOne()
    {
        ServiceTestEnvironment env;
        // The delay keeps the first attempt under way while the second is tried. The page is
        // called directly, as attempt() would wait for the end before a second call could be made.
        env.service().script(u"POST"_s, u"passangers/signup"_s,
                             ScriptedReply::json(200, {{"status", "fail"}, {"error", {{"login_email", "x"}}}})
                                 .withDelay(300));
        RegistrationPageState page;
        QSignalSpy finished(&page, &RegistrationPageState::finished);
        QVERIFY(page.registerAccount(newPassenger()));
        QVERIFY(!page.registerAccount(newPassenger()));
        QVERIFY(finished.wait(15000));
        // Counted after the first attempt has ended, so a second request would have had time to
        // show up.
        QCOMPARE(env.service().requestsTo(u"passangers/signup"_s).size(), 1);
    }

    // "change" names the field to spoil and "snack" the message expected; where that is empty, the
    // test does not look at the snack bars.
    void nothingSentWhenTheFormIsRefused_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("snack");
        QTest::newRow("terms not accepted") << u"terms"_s << QString();
        QTest::newRow("ten-digit mobile") << u"mobile"_s << QString();
        QTest::newRow("e-mail without at") << u"email"_s << QString();
        // The two entries are "pass 1" and "pass 1 ": they are compared as typed, without
        // trimming.
        QTest::newRow("passwords differ by a trailing blank") << u"repassword"_s << CtmStrings::keyPasswordMismatch();
    }
    void nothingSentWhenTheFormIsRefused()
    {
        QFETCH(QString, change);
        QFETCH(QString, snack);
        ServiceTestEnvironment env;
        RegistrationPageState page;
        Input input = newPassenger();
        if (change == u"terms"_s)
            input.termsAccepted = false;
        else if (change == u"mobile"_s)
            input.mobile = u"0101234567"_s;
        else if (change == u"email"_s)
            input.email = u"mona.example.com"_s;
        else
            input.repassword = input.password + u' ';
        QVERIFY(!page.registerAccount(input));
        // A request needs the event loop to reach the service, so an empty list right after the
        // call would prove nothing. The 50 ms give one time to arrive.
        QTest::qWait(50);
        QVERIFY(env.service().requestsTo(u"passangers/signup"_s).isEmpty());
        if (!snack.isEmpty()) {
            QTRY_VERIFY(lastSnackBar());
            QCOMPARE(lastSnackBar()->message, snack);
        }
    }

    // Follows one recovery from the request to the new password, with a separate state for each
    // screen. A slug and its code belong together and a resend replaces both, so the steps depend
    // on their order: the stale pair exists only because of the resend before it.
    void recoveryRunsWithTheLatestCode()
    {
        ServiceTestEnvironment env;
        // Two pages are opened, so the depth of 3 further down means that the code screen was put
        // on top.
        Navigator::instance().replaceAllNamed(u"/login"_s);
        Navigator::instance().pushNamed(u"/forget_password"_s);
        const QString email = u"passenger@example.com"_s;
        // The codes as the passenger reads them: in the mails the service's console shows.
        QSignalSpy mails(&env.service(), &DemoBookingService::recoveryMailSent);
        PasswordRecoveryState ask;
        QVERIFY(sendCode(ask, email));
        const auto sent = *env.service().lastRequest(u"website/emails/check/email/pass"_s);
        QVERIFY(sent.header("content-type").startsWith("application/x-www-form-urlencoded"));
        for (const char *header : {"Authorization", "Language", "accept"})
            QVERIFY2(!sent.hasHeader(header), header);
        // The whole map is compared, so any field besides the address would fail the test as well.
        QCOMPARE(formOf(sent.body), (QMap<QString, QString>{{u"email"_s, email}}));

        // The code screen holds the slug and the address.
        QCOMPARE(Navigator::instance().depth(), 3);
        const auto properties = Navigator::instance().top()->screen.properties;
        const QString firstSlug = properties.value(u"slug"_s).toString();
        QVERIFY(!firstSlug.isEmpty());
        QCOMPARE(properties.value(u"email"_s).toString(), email);
        QCOMPARE(mails.size(), 1);
        QCOMPARE(mails.constLast().at(0).toString(), email);
        // The mail signal carries the address first and the code second. The code is taken from
        // there because it changes from run to run.
        const QString firstCode = mails.constLast().at(1).toString();
        QVERIFY(PasswordRecoveryState::isCompleteCode(firstCode));

        // "Resend" asks again for the same address: a new slug and code.
        PasswordRecoveryState verify;
        verify.setSlug(firstSlug);
        verify.setEmail(email);
        QSignalSpy resent(&verify, &PasswordRecoveryState::finished);
        QVERIFY(verify.resendCode());
        QVERIFY(resent.wait(15000));
        QVERIFY(resent.first().first().toBool());
        QCOMPARE(formOf(env.service().lastRequest(u"website/emails/check/email/pass"_s)->body).value(u"email"_s), email);
        // After the resend the state holds the new slug by itself; nobody sets it again.
        const QString secondSlug = verify.slug();
        QVERIFY(secondSlug != firstSlug);
        QCOMPARE(mails.size(), 2);
        const QString secondCode = mails.constLast().at(1).toString();
        QTRY_VERIFY(!MessageHost::instance().dialogHistory().isEmpty());
        QCOMPARE(MessageHost::instance().dialogHistory().last().contentProperties.value(u"message"_s).toString(),
                 CtmStrings::verificationCodeResendSuccessful());

        // VERIFY hands slug and code to the new-password screen.
        verify.openNewPassword(secondCode);
        QCOMPARE(Navigator::instance().top()->screen.properties.value(u"code"_s).toString(), secondCode);
        QCOMPARE(Navigator::instance().top()->screen.properties.value(u"slug"_s).toString(), secondSlug);

        PasswordRecoveryState stale;
        stale.setSlug(firstSlug);
        MessageHost::instance().clearHistory();
        // The old code is right for the old slug. The refusal must therefore speak of the request
        // and not of the code, which is the case after this one.
        QVERIFY(!reset(stale, firstCode, u"newpass"_s));
        QTRY_VERIFY(lastSnackBar());
        QCOMPARE(lastSnackBar()->title, u"Alert Status :"_s);
        QCOMPARE(lastSnackBar()->message, u"This recovery request is no longer valid."_s);
        QCOMPARE(stale.errorText(), u"This recovery request is no longer valid."_s);

        PasswordRecoveryState fresh;
        fresh.setSlug(secondSlug);
        // The real code may happen to be "0000"; then "1111" is used, so that the code sent is
        // wrong in every run.
        const QString wrong = secondCode == u"0000"_s ? u"1111"_s : u"0000"_s;
        QVERIFY(!reset(fresh, wrong, u"newpass"_s));
        // The bar from the stale attempt is still the last one at first, so the text is polled
        // until the new message takes its place.
        QTRY_COMPARE(lastSnackBar()->message, u"The recovery code is wrong."_s);
        QVERIFY(env.service().accounts().findByIdentifier(email)->hasPassword(u"secret123"_s));

        // The state that has just sent a wrong code is used again: one wrong try does not end the
        // recovery. The trailing blank in the password must be kept too.
        QVERIFY(reset(fresh, secondCode, u"newpass "_s));
        const auto resetSent = *env.service().lastRequest(u"website/emails/reset/pass"_s);
        QStringList order;
        // Read item by item because the order counts; formOf() would put "password" first.
        for (const auto &[k, v] : QUrlQuery(QString::fromUtf8(resetSent.body)).queryItems())
            order << k;
        QCOMPARE(order, QStringList({u"recovery_code"_s, u"slug"_s, u"repassword"_s, u"password"_s}));
        QVERIFY(!resetSent.hasHeader("Authorization"));
        QCOMPARE(stackNames(), QStringList{u"/login"_s});
        QVERIFY(env.service().accounts().findByIdentifier(email)->hasPassword(u"newpass "_s));
        // The successful reset uses the recovery up, so nothing is left pending for this address.
        QVERIFY(!env.service().accounts().hasPendingRecovery(email));
    }

    void unknownAddressIsRefused()
    {
        ServiceTestEnvironment env;
        PasswordRecoveryState ask;
        QVERIFY(!sendCode(ask, u"nobody@example.com"_s));
        QTRY_VERIFY(lastSnackBar());
        QCOMPARE(lastSnackBar()->title, u"Alert Status :"_s);
        QCOMPARE(lastSnackBar()->message, u"We can't find a user with that e-mail address."_s);
        QCOMPARE(ask.errorText(), lastSnackBar()->message);
        QVERIFY(!MessageHost::instance().isLoadingVisible());
    }

    void recoveryFailuresAreSaid_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("title");
        QTest::newRow("dropped") << u"en"_s << ScriptedReply::dropped() << u"Server Error :"_s;
        QTest::newRow("HTML page") << u"en"_s << ScriptedReply::html(502) << u"Server Error :"_s;
        // The status word alone changes the title when there is no message: "fail" gives the
        // server error, "error" the alert status.
        QTest::newRow("fail without a message") << u"en"_s << ScriptedReply::json(200, {{"status", "fail"}})
                                                << u"Server Error :"_s;
        QTest::newRow("refused with 200") << u"en"_s << ScriptedReply::json(200, {{"status", "error"}})
                                          << u"Alert Status:"_s;
        QTest::newRow("HTML page, in Arabic") << u"ar"_s << ScriptedReply::html(502) << u"خطأ في الخادم:"_s;
        QTest::newRow("refused with 200, in Arabic") << u"ar"_s << ScriptedReply::json(200, {{"status", "error"}})
                                                     << u"حالة التنبيه:"_s;
    }
    void recoveryFailuresAreSaid()
    {
        QFETCH(QString, language);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, title);
        ServiceTestEnvironment env;
        AppGlobals::setCurrentLanguageCode(language);
        // Puts English back even when a check below leaves the test early. The language is global,
        // and other tests compare with English titles.
        const auto english = qScopeGuard([] { AppGlobals::setCurrentLanguageCode(u"en"_s); });
        env.service().script(u"POST"_s, u"website/emails/check/email/pass"_s, reply);
        PasswordRecoveryState ask;
        QVERIFY(!sendCode(ask, u"passenger@example.com"_s));
        QTRY_VERIFY(lastSnackBar());
        QCOMPARE(lastSnackBar()->title, title);
        QVERIFY(!MessageHost::instance().isLoadingVisible());
        QVERIFY(!ask.busy());
    }

    void newPasswordsMustMatchExactly()
    {
        ServiceTestEnvironment env;
        PasswordRecoveryState state;
        // A slug is set, so that its absence cannot be the reason for the refusals below.
        state.setSlug(u"s"_s);
        QVERIFY(!state.resetPassword(u"1234"_s, u"secret"_s, u"secret "_s));
        // The two entries are equal here, so matching is not enough: an empty password is refused
        // as well.
        QVERIFY(!state.resetPassword(u"1234"_s, QString(), QString()));
        QTest::qWait(50);
        QVERIFY(env.service().requestsTo(u"website/emails/reset/pass"_s).isEmpty());
        QTRY_VERIFY(lastSnackBar());
        QCOMPARE(lastSnackBar()->title, u"Alert  "_s);
    }

    // The code is a text of exactly four digits. "0421" counts as complete with its leading zero,
    // while one digit more, one fewer or a letter does not.
    void codeIsFourDigits_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("complete");
        QTest::newRow("four") << u"0421"_s << true;
        QTest::newRow("three") << u"042"_s << false;
        QTest::newRow("five") << u"04210"_s << false;
        QTest::newRow("letter") << u"04a1"_s << false;
    }
    void codeIsFourDigits()
    {
        QFETCH(QString, code);
        QFETCH(bool, complete);
        QCOMPARE(PasswordRecoveryState::isCompleteCode(code), complete);
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include below belongs here because
// the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestRegistrationRecovery)
#include "tst_registration_recovery.moc"
