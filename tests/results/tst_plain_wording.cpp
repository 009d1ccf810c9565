// Wording and contrast the passenger reads, in the real window in English
// and Arabic: a search that lists no trip speaks of that day (not of the
// route, never "no data found!"), the registration subtitle has one blank
// between its words, and a filled button in the theme colour has white text.

#include "AppScreenHarness.h"
#include "ServiceTestEnvironment.h"
#include "../results/ResultsTestSupport.h"

#include "Utils/DateHelper.h"
#include "common/CtmStrings.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/settings/SettingController.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace ResultsTestSupport;

// One harness, started once, serves both tests. A row makes its own service environment and sets
// the language before it opens a page.
class TestPlainWording : public QObject
{
    Q_OBJECT

    AppScreenHarness app;

    // The button's text is drawn white on its fill.
    void whiteText(const QString &name)
    {
        // A failed check returns from this helper only: the row is marked failed, but the calling
        // test goes on with its next step.
        QQuickItem *button = app.item(name);
        QVERIFY2(button, qPrintable(name));
        // Checked first, so that white text on a button that is not highlighted cannot pass.
        QVERIFY(button->property("highlighted").toBool());
        // The colour is read by property name from the item that draws the button's content. If
        // that item had no colour, the result would be an invalid QColor, which does not equal
        // white.
        QQuickItem *label = button->property("contentItem").value<QQuickItem *>();
        QVERIFY(label);
        QCOMPARE(label->property("color").value<QColor>(), QColor(Qt::white));
    }

private slots:
    void initTestCase() { QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)"); }
    void cleanupTestCase() { app.stop(); }
    // Qt Test calls this after each data row, failed ones included, so that pages, snack bar and
    // controllers do not reach the next row.
    void cleanup()
    {
        MessageHost::instance().closeSnackBar();
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
    }

    void noTripThatDay_data() { AppScreenHarness::languageRows(); }
    void noTripThatDay()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        QVERIFY(app.openHome());
        const auto settings = ControllerRegistry::instance().find<SettingController>();
        auto form = ControllerRegistry::instance().find<FindTicketController>();
        QVERIFY(settings && form);
        // The places are picked by id, because their names depend on the language of the row.
        for (const auto &area : settings->areas()) {
            if (area.id == u"1"_s)
                form->setFromLocation(area.id, area.nameOrEmpty());
            if (area.id == u"2"_s)
                form->setToLocation(area.id, area.nameOrEmpty());
        }
        // The service answers, listing no trip for the day.
        env.service().script(u"POST"_s, u"triplist"_s,
                             ScriptedReply::json(200, {{"status", "success"},
                                                       {"response", 200},
                                                       {"message", "No trips found for this date"},
                                                       {"data", Json::array()}}));
        form->setDepartDate(DateHelper::startOfDay(travelDay()));
        // The scripted answer above must be in place before this click, which starts the search.
        QVERIFY(app.click(u"findTicketsButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"noTripsState"_s), 15000);
        QVERIFY(app.settled());
        QCOMPARE(app.text(u"noTripsTitle"_s), CtmStrings::keyNoTripsOnThisDay());
        // This fails if a translation gives the day title and the route title the same text, which
        // the comparison above would let through.
        QVERIFY(app.text(u"noTripsTitle"_s) != CtmStrings::keyNoTripFoundText());
        QCOMPARE(app.text(u"noTripsDescription"_s), CtmStrings::keyNoTripsFoundDesc());
        QVERIFY(!app.text(u"noTripsDescription"_s).contains(u"no data found"_s, Qt::CaseInsensitive));
        whiteText(u"searchAnotherButton"_s);
        QVERIFY(app.shoot(u"no-trip-that-day-"_s + language));
    }

    void registrationAndSignIn_data() { AppScreenHarness::languageRows(); }
    void registrationAndSignIn()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        DBHelper::object.logout();
        Navigator::instance().replaceAllNamed(u"/register"_s);
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"registrationSubtitle"_s), 15000);
        const QString subtitle = app.text(u"registrationSubtitle"_s);
        // Two blanks in a row fail anywhere in the text, and so does anything that follows the
        // closing service word.
        QVERIFY2(!subtitle.contains(u"  "_s) && subtitle.endsWith(CtmStrings::keyService()), qPrintable(subtitle));
        QVERIFY(app.settled());
        whiteText(u"registerButton"_s);
        QVERIFY(app.shoot(u"registration-"_s + language));

        // The whole stack is replaced, so the registration page is gone before the next button is
        // looked up.
        Navigator::instance().replaceAllNamed(u"/forget_password"_s);
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"sendCodeButton"_s), 15000);
        QVERIFY(app.settled());
        whiteText(u"sendCodeButton"_s);
        Navigator::instance().replaceAllNamed(u"/login"_s);
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"signInButton"_s), 15000);
        QVERIFY(app.settled());
        whiteText(u"signInButton"_s);
    }
};

// The pages are shown in a real window, so this test needs a GUI application. The .moc include is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPlainWording)
#include "tst_plain_wording.moc"
