// The support screen's channels and tabs, and the contact form's inquiry
// against the local booking service: accepted, refused and dropped, with
// what the service then holds.

#include "ServiceTestEnvironment.h"
#include "TestSession.h"

#include "RouteGenerator.h"
#include "SupportEndpoints.h"

#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/company_info/ContactSupportScreenState.h"
#include "controllers/company_info/SupportController.h"
#include "controllers/company_info/SupportScreenState.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/DeploymentSettings.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/UrlLauncher.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// The launcher is handed over to Platform, so the returned pointer is only a view of it. It must
// not be used once another launcher is installed, which cleanup() does after each test. Tests read
// the launched addresses through it and set schemesWithoutHandler on it before they call.
RecordingUrlLauncher *installLauncher(bool succeed = true)
{
    auto launcher = std::make_unique<RecordingUrlLauncher>();
    launcher->succeed = succeed;
    // Taken before the move, because the unique_ptr is empty afterwards.
    auto *raw = launcher.get();
    Platform::setUrlLauncher(std::move(launcher));
    return raw;
}

// Null when nothing has been shown since the last clearHistory(), so a test that reads a field
// straight away relies on a message having come. Callers ask again for each check instead of
// keeping the pointer, since a later message may move the list's storage.
const MessageHost::SnackBar *lastSnackBar()
{
    const auto &history = MessageHost::instance().snackBarHistory();
    return history.isEmpty() ? nullptr : &history.last();
}

// The form pushed over the support screen, as the contact card opens it.
int openForm(SupportScreenState &screen)
{
    // The card's push puts the form on top, so the top entry's id read right after it is the
    // form's own. Tests give that id to submit() and later use it to tell whether the form was
    // closed or kept.
    screen.openContactForm();
    return Navigator::instance().topEntryId();
}

} // namespace

// The tests share process-wide state: the navigator, the message history, the deployment settings,
// the URL launcher, the clipboard and the controller registry. A test therefore sets or clears
// what it is going to read before it acts, and cleanup() resets the settings and the launcher.
// Tests that talk to the service hold their own ServiceTestEnvironment for as long as they run.
class TestSupportContact : public QObject
{
    Q_OBJECT

private slots:
    // The navigator is a singleton, so one resolver set here serves the whole run. It has to be in
    // place before a test replaces or pushes a named route.
    void initTestCase()
    {
        Navigator::instance().setRouteResolver(&RouteGenerator::generatorRoute);
    }

    // Qt Test runs this after every test and every data row, also after a failed one, so an
    // address set for one row cannot decide the result of the next.
    void cleanup()
    {
        DeploymentSettings::instance().set(u"support_phone"_s, QString());
        DeploymentSettings::instance().set(u"support_mail"_s, QString());
        // A fresh recorder rather than none, so a later test that installs no launcher of its own
        // still has its launches recorded.
        Platform::setUrlLauncher(std::make_unique<RecordingUrlLauncher>());
    }

    void launchAddresses_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("mail");
        QTest::addColumn<QString>("callAddress");
        QTest::addColumn<QString>("mailAddress");
        // The encoded subject and body are spelled out: the blank in "Support Request" becomes %20
        // and the comma after "Hi Support" becomes %2C, while the & between the two parameters
        // stays bare as their separator.
        QTest::newRow("configured") << u"0225551234"_s << u"help@example.com"_s << u"tel:0225551234"_s
                                    << u"mailto:help@example.com?subject=Support%20Request&body=Hi%20Support%2C"_s;
        // The two channels differ when unset: the call falls back to a fixed number, while the
        // mail address is an empty URL with no fallback.
        QTest::newRow("nothing configured") << QString() << QString() << u"tel:1234567890"_s << QString();
    }
    void launchAddresses()
    {
        QFETCH(QString, phone);
        QFETCH(QString, mail);
        QFETCH(QString, callAddress);
        QFETCH(QString, mailAddress);
        // Both settings are written before the controller exists, so the result does not depend on
        // whether it reads them when built or when asked.
        DeploymentSettings::instance().set(u"support_phone"_s, phone);
        DeploymentSettings::instance().set(u"support_mail"_s, mail);
        SupportController support;
        // Compared fully encoded because toString() by default decodes for display: %20 would come
        // back as a blank and the expected text would not match.
        QCOMPARE(support.callAddress().toString(QUrl::FullyEncoded), callAddress);
        QCOMPARE(support.mailAddress().toString(QUrl::FullyEncoded), mailAddress);

        auto *launcher = installLauncher();
        MessageHost::instance().clearHistory();
        support.makeCall();
        support.sendEmail();
        // value(0) gives an empty URL when nothing was launched, so the comparison fails with a
        // message instead of the test aborting on an index out of range.
        QCOMPARE(launcher->launched.value(0).toString(QUrl::FullyEncoded), callAddress);
        // makeCall() has already put one address in the list, so a size of 1 here means that
        // sendEmail() added none.
        if (mail.isEmpty()) {
            // No mailbox to write to: said, and nothing opened.
            QCOMPARE(launcher->launched.size(), 1);
            QCOMPARE(lastSnackBar()->message, u"No support e-mail address is set"_s);
        } else {
            QCOMPARE(launcher->launched.value(1).toString(QUrl::FullyEncoded), mailAddress);
            // A launch that works is silent; only failures and copies to the clipboard bring a
            // snack bar.
            QVERIFY(MessageHost::instance().snackBarHistory().isEmpty());
        }
    }

    void launcherRefusalIsSaid()
    {
        DeploymentSettings::instance().set(u"support_mail"_s, u"help@example.com"_s);
        // This launcher has a handler for the scheme but fails to open it. That ends in an error
        // message, unlike a missing handler, where the number or address is copied instead.
        installLauncher(false);
        MessageHost::instance().clearHistory();
        SupportController support;
        support.makeCall();
        QCOMPARE(lastSnackBar()->title, u"Error"_s);
        QCOMPARE(lastSnackBar()->message, u"Could not launch phone dialer"_s);
        support.sendEmail();
        QCOMPARE(lastSnackBar()->message, u"Could not launch email app"_s);
    }

    // Where no application can call (a desktop), Call Support hands the
    // number over on the clipboard and says so; nothing is opened.
    void callWithoutAPhoneApplicationCopiesTheNumber()
    {
        DeploymentSettings::instance().set(u"support_phone"_s, u"+201000000000"_s);
        auto *launcher = installLauncher();
        // Only the handler for tel is missing; a launch would still be recorded as a success. The
        // empty list below therefore shows that makeCall() asks about the handler before it tries
        // to open anything.
        launcher->schemesWithoutHandler = {u"tel"_s};
        // The clipboard may hold text from an earlier test or from the desktop, so it is emptied
        // to prove that the number came from makeCall().
        QGuiApplication::clipboard()->clear();
        MessageHost::instance().clearHistory();
        SupportController support;
        support.makeCall();
        QVERIFY(launcher->launched.isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), u"+201000000000"_s);
        QCOMPARE(lastSnackBar()->title, CtmStrings::keySupportNumberCopiedTitle());
        QVERIFY(lastSnackBar()->message.contains(u"+201000000000"_s));
        QCOMPARE(support.supportPhoneNumber(), u"+201000000000"_s);
    }

    // Email Support the same way where no mail program opens, in the app's
    // language.
    void mailWithoutAMailProgramCopiesTheAddress_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Arabic") << u"ar"_s;
    }
    void mailWithoutAMailProgramCopiesTheAddress()
    {
        QFETCH(QString, language);
        AppGlobals::setCurrentLanguageCode(language);
        // A failed check returns from the test at once, so the language is put back by a scope
        // guard. Without it a failure in the Arabic row would leave the later tests running in
        // Arabic.
        const auto english = qScopeGuard([] { AppGlobals::setCurrentLanguageCode(u"en"_s); });
        DeploymentSettings::instance().set(u"support_mail"_s, u"help@example.com"_s);
        auto *launcher = installLauncher();
        launcher->schemesWithoutHandler = {u"mailto"_s};
        QGuiApplication::clipboard()->clear();
        MessageHost::instance().clearHistory();
        SupportController support;
        support.sendEmail();
        QVERIFY(launcher->launched.isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), u"help@example.com"_s);
        // Checked on its own because the next lines read through the pointer.
        QVERIFY(lastSnackBar());
        QCOMPARE(lastSnackBar()->title, CtmStrings::keySupportEmailCopiedTitle());
        // The expected text comes from the same string table as the shown one, so this proves that
        // the address is filled in but not which language was used.
        QCOMPARE(lastSnackBar()->message, CtmStrings::keySupportEmailCopied().arg(u"help@example.com"_s));
        // Ties the language to a literal: for "en" both sides are true, for "ar" both are false.
        // An Arabic title that fell back to English would pass the checks above and fail here.
        QCOMPARE(lastSnackBar()->title == u"Support email copied"_s, language == u"en"_s);
        // Calls still open where a phone application is.
        support.makeCall();
        // The mail was copied, not launched, so the one entry is the call.
        QCOMPARE(launcher->launched.size(), 1);
    }

    void identityLocks_data()
    {
        QTest::addColumn<QStringList>("profile"); // first, last, mobile, e-mail
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("locks"); // name, mobile, e-mail: L locked, o open
        QTest::newRow("complete") << QStringList{u"Mona"_s, u"Ali"_s, u"01012345678"_s, u"mona@example.com"_s}
                                  << u"Mona Ali"_s << u"LLL"_s;
        // One name is enough to lock the field, and it is shown without a trailing blank where the
        // last name would stand.
        QTest::newRow("no last name") << QStringList{u"Mona"_s, QString(), u"01012345678"_s, u"mona@example.com"_s}
                                      << u"Mona"_s << u"LLL"_s;
        QTest::newRow("no names") << QStringList{QString(), QString(), u"01012345678"_s, u"mona@example.com"_s}
                                  << QString() << u"oLL"_s;
        QTest::newRow("no mobile") << QStringList{u"Mona"_s, u"Ali"_s, QString(), u"mona@example.com"_s}
                                   << u"Mona Ali"_s << u"LoL"_s;
        // The value is still shown as the profile has it, but the field stays open so that the
        // passenger can bring it into the form's own spelling. Locking it would leave a value the
        // form refuses and nobody can edit.
        QTest::newRow("mobile of another form")
            << QStringList{u"Mona"_s, u"Ali"_s, u"+201012345678"_s, u"mona@example.com"_s} << u"Mona Ali"_s << u"LoL"_s;
        QTest::newRow("e-mail the form refuses")
            << QStringList{u"Mona"_s, u"Ali"_s, u"01012345678"_s, u"mona@localhost"_s} << u"Mona Ali"_s << u"LLo"_s;
        QTest::newRow("nothing") << QStringList{QString(), QString(), QString(), QString()} << QString() << u"ooo"_s;
    }
    void identityLocks()
    {
        QFETCH(QStringList, profile);
        QFETCH(QString, name);
        QFETCH(QString, locks);
        const auto identity = ContactSupportScreenState::identityFrom(profile[0], profile[1], profile[2], profile[3]);
        QCOMPARE(identity.name, name);
        QCOMPARE(identity.mobile, profile[2]);
        QCOMPARE(identity.email, profile[3]);
        // The three flags are folded into one word so that a failed row shows at a glance which
        // field is wrong: "LoL" means only the mobile number is open.
        const QString shown = QString(identity.nameLocked ? u'L' : u'o') + (identity.mobileLocked ? u'L' : u'o')
                              + (identity.emailLocked ? u'L' : u'o');
        QCOMPARE(shown, locks);
    }

    void signedOutFormOpensEmptyAndOpen()
    {
        ServiceTestEnvironment env;
        SupportScreenState screen;
        // Raised first, so that the check after start() cannot pass merely because nothing had
        // ever been loading.
        screen.controller()->setIsLoading(true);
        ContactSupportScreenState form;
        form.setController(screen.controller());
        // Signed out there is no profile to wait for, so start() is finished when it returns and
        // the checks need no event loop.
        form.start();
        QVERIFY(!form.loading());
        QVERIFY(form.name().isEmpty() && form.mobile().isEmpty() && form.email().isEmpty());
        QVERIFY(!form.nameLocked() && !form.mobileLocked() && !form.emailLocked());
    }

    // Signed in, the form fetches the profile each time it opens and fills
    // the identity from it; a field is locked only when its value passes.
    void signedInFormIsFilledFromTheProfile_data()
    {
        QTest::addColumn<ScriptedReply>("reply"); // status 0: the service's own profile
        QTest::addColumn<QStringList>("shown");   // name, mobile, e-mail
        QTest::addColumn<QString>("locks");
        ScriptedReply own;
        // No HTTP reply has status 0, so it serves as a mark: the test then scripts nothing and
        // the service answers for itself.
        own.status = 0;
        QTest::newRow("the sample passenger") << own
                                              << QStringList{u"Demo Passenger"_s, u"01000000001"_s,
                                                             u"passenger@example.com"_s}
                                              << u"LLL"_s;
        // One row with three outcomes: "Mona" alone passes and is locked, "+2010" is shown but
        // left open, and the missing e-mail gives an empty open field, hence "Loo".
        QTest::newRow("incomplete profile")
            << ScriptedReply::json(200, {{"status", "success"},
                                         {"response", 200},
                                         {"data", {{"first_name", "Mona"}, {"login_mobile", "+2010"}}}})
            << QStringList{u"Mona"_s, u"+2010"_s, QString()} << u"Loo"_s;
        // A refused or dropped profile call still has to end in prefilled(), with empty open
        // fields; otherwise the form would go on loading and could not be filled in by hand.
        QTest::newRow("refused") << ScriptedReply::json(401, {{"status", "error"}, {"response", 401}})
                                 << QStringList{QString(), QString(), QString()} << u"ooo"_s;
        QTest::newRow("dropped") << ScriptedReply::dropped() << QStringList{QString(), QString(), QString()}
                                 << u"ooo"_s;
    }
    void signedInFormIsFilledFromTheProfile()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QStringList, shown);
        QFETCH(QString, locks);
        ServiceTestEnvironment env;
        // Signing in comes before start(), which decides by the session whether there is a profile
        // to fetch.
        TestSession::signIn(env.service());
        if (reply.status != 0)
            env.service().script(u"GET"_s, u"passangers/info"_s, reply);
        SupportScreenState screen;
        ContactSupportScreenState form;
        form.setController(screen.controller());
        QSignalSpy prefilled(&form, &ContactSupportScreenState::prefilled);
        form.start();
        // The reply can only be handled once the event loop runs, which first happens in the wait
        // below, so the form must still be loading here.
        QVERIFY(form.loading());
        QVERIFY(prefilled.wait(15000));
        QVERIFY(!form.loading());
        // The extra parentheses keep the macro from reading the commas inside the braces as
        // separate arguments.
        QCOMPARE((QStringList{form.name(), form.mobile(), form.email()}), shown);
        const QString shownLocks = QString(form.nameLocked() ? u'L' : u'o') + (form.mobileLocked() ? u'L' : u'o')
                                   + (form.emailLocked() ? u'L' : u'o');
        QCOMPARE(shownLocks, locks);
        QCOMPARE(env.service().requestsTo(u"passangers/info"_s).isEmpty(), false);
    }

    void acceptedInquiryIsKeptAndClosesTheForm()
    {
        ServiceTestEnvironment env;
        // The stack is cut to the support page alone, so closing the form can only lead back
        // there.
        Navigator::instance().replaceAllNamed(u"/support"_s);
        SupportScreenState screen;
        const int formEntry = openForm(screen);
        ContactSupportScreenState form;
        form.setController(screen.controller());
        MessageHost::instance().clearHistory();

        // Each field but the e-mail's front and the message's front carries stray blanks
        // somewhere; the kept values below are without them, so " Seat " arrives as "Seat".
        QVERIFY(form.submit(u" 01012345678 "_s, u" Seat "_s, u"My seat was wrong. "_s, u" Mona Ali"_s,
                            u"mona@example.com "_s, formEntry));
        // A second tap while the first is under way sends nothing.
        QVERIFY(!form.submit(u"01012345678"_s, u"Seat"_s, u"Again"_s, u"Mona"_s, u"mona@example.com"_s, formEntry));
        QTRY_VERIFY_WITH_TIMEOUT(!form.sending(), 15000);
        // Counted after the first submission has ended, so a second request started by the
        // repeated tap would have shown up. It also makes sure there is a request to read below.
        QCOMPARE(env.service().requestsTo(u"inquiries/create"_s).size(), 1);

        const auto sent = *env.service().lastRequest(u"inquiries/create"_s);
        QVERIFY(sent.header("content-type").startsWith("application/x-www-form-urlencoded"));
        // The inquiry goes out without the session token and the language. The header's name is
        // passed on as the failure text, since the loop would otherwise not tell which one was
        // found.
        for (const char *header : {"Authorization", "Language", "accept"})
            QVERIFY2(!sent.hasHeader(header), header);
        const auto kept = SupportEndpoints::inquiries(env.service().origin());
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].fields.value(u"mobile"_s), u"01012345678"_s);
        QCOMPARE(kept[0].fields.value(u"subject"_s), u"Seat"_s);
        QCOMPARE(kept[0].fields.value(u"message"_s), u"My seat was wrong."_s);
        QCOMPARE(kept[0].fields.value(u"name"_s), u"Mona Ali"_s);
        QCOMPARE(kept[0].fields.value(u"email"_s), u"mona@example.com"_s);

        // Waited for, because the form need not close in the same turn of the event loop in which
        // sending ends.
        QTRY_COMPARE(Navigator::instance().currentRoute(), u"/support"_s);
        // The route's name alone would not show this: the form's own entry must be gone from the
        // stack.
        QVERIFY(!Navigator::instance().entry(formEntry));
        QCOMPARE(lastSnackBar()->title, u"Success"_s);
        QCOMPARE(lastSnackBar()->message, CtmStrings::keyInquireCreatedSuccessfullyMessage());
    }

    void notAcceptedInquiryKeepsTheForm_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message");
        // An empty message column means that any text will do as long as there is one. The exact
        // wording is checked only where the reply is JSON: its own message, or the controller's
        // fixed one when it has none.
        QTest::newRow("refused with a reason")
            << ScriptedReply::json(200, {{"status", "fail"}, {"response", 422}, {"message", "Too many inquiries"}})
            << u"Too many inquiries"_s;
        QTest::newRow("refused without one")
            << ScriptedReply::json(500, {{"status", "error"}}) << QString::fromLatin1(SupportController::refusedMessage);
        QTest::newRow("an HTML page") << ScriptedReply::html(502) << QString();
        QTest::newRow("dropped") << ScriptedReply::dropped() << QString();
    }
    void notAcceptedInquiryKeepsTheForm()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        ServiceTestEnvironment env;
        // The scripted reply stands in for the service's own handling, which is why no inquiry may
        // be found in its store afterwards.
        env.service().script(u"POST"_s, u"inquiries/create"_s, reply);
        Navigator::instance().replaceAllNamed(u"/support"_s);
        SupportScreenState screen;
        const int formEntry = openForm(screen);
        ContactSupportScreenState form;
        form.setController(screen.controller());
        QSignalSpy notSent(&form, &ContactSupportScreenState::inquiryNotSent);
        MessageHost::instance().clearHistory();

        QVERIFY(form.submit(u"01012345678"_s, u"Seat"_s, u"Hello"_s, u"Mona"_s, u"mona@example.com"_s, formEntry));
        QVERIFY(notSent.wait(15000));
        QCOMPARE(Navigator::instance().topEntryId(), formEntry);
        QVERIFY(SupportEndpoints::inquiries(env.service().origin()).isEmpty());
        QCOMPARE(lastSnackBar()->title, u"Error"_s);
        // The first argument of the first signal is the reason given to the form; it has to be the
        // same text as the snack bar's.
        const QString shown = notSent.first().first().toString();
        QCOMPARE(lastSnackBar()->message, shown);
        if (!message.isEmpty())
            QCOMPARE(shown, message);
        else
            QVERIFY(!shown.isEmpty());
        QVERIFY(!form.sending());
    }

    void refusedByTheService()
    {
        ServiceTestEnvironment env;
        Navigator::instance().replaceAllNamed(u"/support"_s);
        SupportScreenState screen;
        const int formEntry = openForm(screen);
        ContactSupportScreenState form;
        form.setController(screen.controller());
        QSignalSpy notSent(&form, &ContactSupportScreenState::inquiryNotSent);
        // Nothing is scripted here, so the refusal is the service's own. submit() returning true
        // shows that the malformed address is sent off and judged there, not by this call.
        QVERIFY(form.submit(u"01012345678"_s, u"Seat"_s, u"Hello"_s, u"Mona"_s, u"not-an-address"_s, formEntry));
        QVERIFY(notSent.wait(15000));
        QCOMPARE(notSent.first().first().toString(), u"The email must be a valid email address."_s);
        QCOMPARE(Navigator::instance().topEntryId(), formEntry);
    }

    void tabs_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QStringList>("stack");
        // Stacks are listed from the bottom up. Home ends with two find-ticket entries, as the
        // support page on top is replaced; booking history ends with one, as the support page is
        // gone and nothing is put in its place.
        QTest::newRow("home") << 0 << false << QStringList{u"/find_ticket"_s, u"/find_ticket"_s};
        QTest::newRow("booking history") << 1 << false << QStringList{u"/find_ticket"_s};
        QTest::newRow("profile signed out") << 2 << false
                                            << QStringList{u"/find_ticket"_s, u"/support"_s, u"LoginPage"_s};
        QTest::newRow("profile signed in") << 2 << true
                                           << QStringList{u"/find_ticket"_s, u"/support"_s, u"ProfilePage"_s};
        QTest::newRow("support") << 3 << false << QStringList{u"/find_ticket"_s, u"/support"_s};
    }
    void tabs()
    {
        QFETCH(int, tab);
        QFETCH(bool, signedIn);
        QFETCH(QStringList, stack);
        ServiceTestEnvironment env;
        // A stored token is enough to count as signed in for the profile tab, so no sign-in
        // request is made.
        if (signedIn)
            DBHelper::setStore(u"token"_s);
        auto &nav = Navigator::instance();
        nav.replaceAllNamed(u"/find_ticket"_s);
        nav.pushNamed(u"/support"_s);
        auto form = ControllerRegistry::instance().findOrPut<FindTicketController>();
        // A chosen city and a running search are put into the shared controllers first, so that
        // their being cleared by the home tab can be seen.
        form->setFromLocation(u"1"_s, u"Cairo"_s);
        auto booking = ControllerRegistry::instance().findOrPut<BookingController>();
        booking->setIsSearching(true);

        SupportScreenState screen;
        screen.onTabChanged(tab);
        QCOMPARE(screen.currentIndex(), tab);
        QStringList names;
        // Entry ids are tried upwards from 1, which gives the stack from the bottom up because
        // later pages have higher ids. Earlier tests have used up ids on the same navigator, so
        // there are gaps, and the loop ends once it has as many names as the stack is deep. The
        // limit of 1000 keeps it from running on.
        for (int id = 1; id < 1000 && names.size() < nav.depth(); ++id) {
            if (const auto *entry = nav.entry(id))
                names << entry->name;
        }
        // The home tab replaces the support screen with a fresh home page.
        QCOMPARE(names, stack);
        if (tab == 0) {
            QVERIFY(!form->fromLocationId());
            QVERIFY(!booking->isSearching());
        }
    }
};

// A GUI application: Call Support hands the number over on the clipboard.
QTEST_MAIN(TestSupportContact)
#include "tst_support_contact.moc"
