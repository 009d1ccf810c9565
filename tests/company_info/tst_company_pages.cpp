/*
 * Opens the company pages in a running window and checks what they draw by looking up QML items by
 * name and reading their properties. One harness and its window are started before the first test
 * and shared by the rest, so a test inherits the page stack, language and controller registry of
 * the one before. Tests that open a page therefore create a service environment, choose the
 * language, script replies, leave the old pages and empty the registry before they navigate. That
 * order matters: a new page gets a new controller, which sends its requests right away. The tests
 * then wait for a named item and compare texts, request records or both.
 */
#include "AppProcess.h"
#include "AppScreenHarness.h"
#include "QuickItems.h"
#include "ServiceTestEnvironment.h"

#include "AppMainPage.h"
#include "AppQmlTypes.h"
#include "RouteGenerator.h"
#include "ScriptedReply.h"
#include "Utils/DateHelper.h"
#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "controllers/company_info/CompanyInfoController.h"
#include "controllers/company_info/CompanyInfoPageState.h"
#include "platform/ControllerRegistry.h"
#include "platform/FrameScheduler.h"
#include "platform/Navigator.h"

#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {
// Used both to script the policy reply and to count the requests made for it, so the two cannot
// drift apart.
const QString policyPath = u"pages/privacypage"_s;
// Ends in a slash so that an operator's id can be appended. The tests reviewsPage and noReviews
// script it without an id.
const QString reviewsPath = u"ratings/getall/review/"_s;

// Gives the body alone. Callers wrap it in ScriptedReply::json with the HTTP status, while the
// "response" inside stays the number 200.
Json envelope(const Json &data)
{
    return {{"status", "success"}, {"response", 200}, {"message", "ok"}, {"data", data}};
}
} // namespace

// The operator's information pages, the policy page and the reviews in the
// real window against the local service, in English and Arabic, with
// screenshots; and the rules of the page state that need no window.
class TestCompanyPages : public QObject
{
    Q_OBJECT

    AppScreenHarness app;
    // Null until initTestCase() has started the app. click() and shoot() use it without a check of
    // their own.
    QQuickWindow *window = nullptr;

    // Returns null when no visible item has that name. The many !item(...) checks below rely on
    // this to show that something is not on screen.
    QQuickItem *item(const QString &name) const { return app.item(name); }

    bool settled() { return app.settled(); }

    // Clicks the middle of a named item with a real mouse event, so whatever lies on top of it
    // would get the click. It waits for the item itself, so callers need no wait before it. A
    // failed check leaves only this helper: the test is marked as failed but runs on after the
    // call.
    void click(const QString &name)
    {
        QQuickItem *target = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((target = item(name)) != nullptr, qPrintable(u"no visible "_s + name), 10000);
        QVERIFY(settled());
        // Looked up a second time because events run while the window settles, and the item found
        // before may have been replaced or hidden by then.
        target = item(name);
        QVERIFY(target);
        // The centre is computed in the item's own coordinates and then mapped to the scene, which
        // is what the window expects. An unscaled item of 200 by 40 at (10, 20) is clicked at
        // (110, 40).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }

    // Takes the picture only once the window has settled, so that it does not catch a page halfway
    // through a change.
    void shoot(const QString &step, const QString &language)
    {
        QVERIFY(settled());
        // Step and language make the name unique: "policy" and "ar" give company-policy-ar.png. A
        // step name used twice in one language would overwrite the first picture. The suffix also
        // selects the image format.
        const QString path = testOutputDir(u"screenshots"_s) + u"/company-"_s + step + u"-"_s + language + u".png"_s;
        QVERIFY2(window->grabWindow().save(path), qPrintable(path));
    }

    // A missing item and an item with empty text both give "". This can be polled before the item
    // exists, but an empty result alone does not prove that the item is there.
    QString text(const QString &name) const
    {
        QQuickItem *i = item(name);
        return i ? i->property("text").toString() : QString();
    }

    // The value of one row of a review card.
    QString cardValue(const QString &name) const
    {
        QQuickItem *i = item(name);
        // A card row holds its value in "valueText" and its label in "keyText", so the plain
        // text() helper does not fit here.
        return i ? i->property("valueText").toString() : QString();
    }

    // Each page opens with a controller of its own, as on a first visit.
    void openFresh(const QString &route)
    {
        // The order counts. The old pages leave first, then their controllers are removed, and
        // only then is the page opened. If the registry were still filled, the new page could find
        // an earlier controller and show its data without asking the service.
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        ControllerRegistry::instance().clear();
        Navigator::instance().pushNamed(route);
    }

private slots:
    void initTestCase()
    {
        // A failure here stops the run before the first test, since nothing below works without a
        // window.
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
        window = app.window;
    }

    void cleanupTestCase() { app.stop(); }

    // The day a review was written, as the app writes dates in its language.
    static QString reviewDay(int year, int month, int day)
    {
        // Uses the language that is current at the time of the call. In reviewCard_data that is
        // while the rows are built; it still matches in the test because neither of them changes
        // the language. Tests that switch language call it after the switch. QtTest does not run
        // this slot as a test, since it returns a value and takes arguments.
        return DateHelper::displayDate(QDate(year, month, day), AppGlobals::currentLanguageCode());
    }

    // A review card shows the entry's own values, its date as the app writes
    // dates (never the raw time stamp); what an entry lacks stays blank.
    void reviewCard_data()
    {
        QTest::addColumn<QVariantMap>("entry");
        QTest::addColumn<QStringList>("shown"); // name, date, rating, comment
        // The time of day is dropped: "2025-01-11 10:00:00" is expected as the 11th of January
        // 2025 in the app's own form.
        QTest::newRow("whole entry") << QVariantMap{{u"name"_s, u"Mona"_s}, {u"created_at"_s, u"2025-01-11 10:00:00"_s},
                                                    {u"rating"_s, u"4.5"_s}, {u"comment"_s, u"On time."_s}}
                                     << QStringList{u"Mona"_s, reviewDay(2025, 1, 11), u"4.5"_s, u"On time."_s};
        // Without "created_at" the date is taken from "date", and the number 4 becomes the text
        // "4". The comment is missing and stays blank.
        QTest::newRow("date under its other key, numeric rating")
            << QVariantMap{{u"name"_s, u"Karim"_s}, {u"date"_s, u"2025-02-03"_s}, {u"rating"_s, 4}}
            << QStringList{u"Karim"_s, reviewDay(2025, 2, 3), u"4"_s, QString()};
        // Text that cannot be read as a date is shown unchanged instead of being blanked.
        QTest::newRow("a date that is no date, as it came")
            << QVariantMap{{u"name"_s, u"Hala"_s}, {u"created_at"_s, u"last week"_s}}
            << QStringList{u"Hala"_s, u"last week"_s, QString(), QString()};
        // A map, a boolean and an invalid value have no sensible text, so they must come out
        // blank. In particular, the rating must not read "true".
        QTest::newRow("values of the wrong kind")
            << QVariantMap{{u"name"_s, QVariantMap{}}, {u"rating"_s, true}, {u"comment"_s, QVariant()}}
            << QStringList{QString(), QString(), QString(), QString()};
        QTest::newRow("no sample values for an empty entry") << QVariantMap{}
                                                             << QStringList{QString(), QString(), QString(), QString()};
    }
    void reviewCard()
    {
        QFETCH(QVariantMap, entry);
        QFETCH(QStringList, shown);
        // Called directly on the class, so these rows need neither a page nor a service
        // environment.
        const QVariantMap card = CompanyInfoPageState::reviewCard(entry);
        // A key missing from the card and a key with an empty value both read as "" here, so the
        // test does not tell them apart.
        QCOMPARE(card.value(u"name"_s).toString(), shown[0]);
        QCOMPARE(card.value(u"date"_s).toString(), shown[1]);
        QCOMPARE(card.value(u"rating"_s).toString(), shown[2]);
        QCOMPARE(card.value(u"comment"_s).toString(), shown[3]);
    }

    void htmlPages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QString>("title"); // its text getter
        QTest::addColumn<QString>("fragment"); // of the service's text, after the line feed became a break
        const QString about = u"Intercity buses across Egypt since 2009.<br>One ticket"_s;
        // Two languages and three pages make six rows.
        for (const auto &language : {u"en"_s, u"ar"_s}) {
            const QByteArray lang = language.toLatin1();
            // The English row expects the whole phrase around the break. The Arabic row looks for
            // the break alone, so it does not depend on the wording of the text.
            QTest::newRow("about " + lang) << language << u"/about_us"_s << u"aboutUsPage"_s << u"aboutUs"_s
                                           << (language == u"en" ? about : u"<br>"_s);
            QTest::newRow("cookies " + lang) << language << u"/cookies"_s << u"cookiesPage"_s << u"cookiesMenuItem"_s
                                             << u"<p"_s;
            QTest::newRow("terms " + lang) << language << u"/terms_and_condition"_s << u"termsPage"_s
                                           << u"termsAndCondition"_s << u"<p"_s;
        }
    }
    void htmlPages()
    {
        QFETCH(QString, language);
        QFETCH(QString, route);
        QFETCH(QString, pageName);
        QFETCH(QString, title);
        QFETCH(QString, fragment);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        // Opened alone: the home page's settings load would set the service's
        // language for a moment, and the text laid out then would follow it.
        Navigator::instance().replaceAllNamed(u"/no-such-route"_s);
        // Done after the earlier pages are gone and before the route opens, so the page fetches
        // its text with a new controller in the chosen language.
        ControllerRegistry::instance().clear();
        Navigator::instance().replaceAllNamed(route);
        // The page appears before its content: first the page itself is awaited, then the card,
        // which needs the service's reply.
        QTRY_VERIFY(item(pageName));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"companyPageCardText"_s), 10000);
        // The row carries just the name of the title. The text is looked up here because
        // CtmStrings answers in the current language, and that is set a few lines above, after the
        // rows were built.
        const QString expectedTitle = title == u"aboutUs" ? CtmStrings::aboutUs()
            : title == u"cookiesMenuItem"                  ? CtmStrings::cookiesMenuItem()
                                                           : CtmStrings::termsAndCondition();
        QCOMPARE(text(u"pageTitle"_s), expectedTitle);
        const QString html = text(u"companyPageCardText"_s);
        QVERIFY2(html.contains(fragment), qPrintable(html));
        // Laid out in the direction of the current language.
        const bool arabic = language == u"ar";
        QVERIFY2(html.contains(arabic ? u"dir=\"rtl\""_s : u"dir=\"ltr\""_s), qPrintable(html));
        QVERIFY(html.contains(arabic ? u"text-align: right"_s : u"text-align: left"_s));
        // The opposite direction must not occur anywhere in the text, so a single paragraph left
        // the wrong way round fails the row.
        QVERIFY(!html.contains(arabic ? u"dir=\"ltr\""_s : u"dir=\"rtl\""_s));
        QVERIFY(!item(u"companyPageLoading"_s));
        shoot(pageName, language);
    }

    // The drawer's rows open the operator's pages with the local service's texts.
    void drawerOpensEachCompanyPage_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QString>("content");
        // "row" is the end of the item name that is clicked: "about" leads to drawerRow_about.
        // "content" is an item that shows up once the page has its data.
        QTest::newRow("about") << u"about"_s << u"aboutUsPage"_s << u"companyPageCardText"_s;
        QTest::newRow("policy") << u"policy"_s << u"policyPage"_s << u"policyCardText"_s;
        QTest::newRow("cookies") << u"cookies"_s << u"cookiesPage"_s << u"companyPageCardText"_s;
        QTest::newRow("terms") << u"terms"_s << u"termsPage"_s << u"companyPageCardText"_s;
        QTest::newRow("questions") << u"faqQuestion"_s << u"faqQuestionPage"_s << u"questionTile0"_s;
    }
    void drawerOpensEachCompanyPage()
    {
        QFETCH(QString, row);
        QFETCH(QString, pageName);
        QFETCH(QString, content);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"en"_s));
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        ControllerRegistry::instance().clear();
        // The home page has to be on screen before its drawer button can be clicked. The long
        // limit leaves room for a slow start.
        QTRY_VERIFY_WITH_TIMEOUT(item(u"findTicketPage"_s), 30000);
        click(u"drawerButton"_s);
        click(u"drawerRow_"_s + row);
        QTRY_VERIFY_WITH_TIMEOUT(item(pageName), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(item(content), 30000);
        // The policy page names its loading item differently from the others, so both names are
        // checked on whichever page was opened.
        QVERIFY(!item(u"companyPageLoading"_s));
        QVERIFY(!item(u"policyLoading"_s));
    }

    void faqPages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Arabic") << u"ar"_s;
    }
    void faqPages()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));

        openFresh(u"/company_faq"_s);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"faqText"_s), 10000);
        QVERIFY(!text(u"faqTitle"_s).isEmpty());
        QVERIFY(item(u"faqSubTitle"_s));
        shoot(u"faq"_s, language);

        openFresh(u"/company_question"_s);
        // Tiles count from zero, so this waits for the third question and with it the full
        // built-in list.
        QTRY_VERIFY_WITH_TIMEOUT(item(u"questionTile2"_s), 10000);
        // The questions start closed. Without this check, the click below could pass on an answer
        // that was open from the start.
        QVERIFY(!item(u"questionAnswer0"_s));
        click(u"questionHeading0"_s);
        QTRY_VERIFY(item(u"questionAnswer0"_s));
        // Opening the second closes the first.
        click(u"questionHeading1"_s);
        QTRY_VERIFY(item(u"questionAnswer1"_s));
        // Checked without a wait: by the time the second answer is visible, the first must already
        // be gone.
        QVERIFY(!item(u"questionAnswer0"_s));
        shoot(u"questions"_s, language);
        // Closing the open one leaves all closed.
        click(u"questionHeading1"_s);
        QTRY_VERIFY(!item(u"questionAnswer1"_s));
        QVERIFY(!item(u"questionAnswer0"_s));
    }

    void emptyQuestionList()
    {
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"en"_s));
        env.service().script(u"GET"_s, u"pages/question"_s, ScriptedReply::json(200, envelope(Json::array())));
        openFresh(u"/company_question"_s);
        // An empty list is a finished answer, so the page must show its message and not keep on
        // loading.
        QTRY_VERIFY_WITH_TIMEOUT(item(u"noQuestionsText"_s), 10000);
        QCOMPARE(text(u"noQuestionsText"_s), CtmStrings::noDataFound());
        QVERIFY(!item(u"companyPageLoading"_s));
    }

    void policyPage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Arabic") << u"ar"_s;
    }
    void policyPage()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));

        // From the drawer's route: the title bar and the operator's policy.
        env.service().script(u"GET"_s, policyPath,
                             ScriptedReply::json(200, envelope({{"id", "2"},
                                                                {"title", "Privacy"},
                                                                {"description", "First line\nSecond line"}})));
        openFresh(u"/policy"_s);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"policyCardText"_s), 10000);
        QCOMPARE(text(u"pageTitle"_s), CtmStrings::policy());
        // The line feed in the scripted description must arrive as a break, since rich text would
        // fold it into a space.
        QVERIFY(text(u"policyCardText"_s).contains(u"First line<br>Second line"_s));
        shoot(u"policy"_s, language);

        // A trip's own policy shows at once, before the operator's has answered.
        env.service().script(u"GET"_s, policyPath, ScriptedReply::silent());
        // Repeats the steps of openFresh() by hand, because this page is pushed as a QML file with
        // properties and not by its route name.
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        ControllerRegistry::instance().clear();
        // The keys must match the property names of the QML page letter for letter, including the
        // spelling "policySting".
        Navigator::instance().push(RouteSpec{QUrl(u"qrc:/qml/pages/company_info/PolicyPage.qml"_s),
                                             {{u"policySting"_s, u"<p>Trip rules</p>"_s}, {u"isShowAppBar"_s, false}}});
        // The scripted service never answers, so the text seen here can only be the one handed to
        // the page.
        QTRY_VERIFY_WITH_TIMEOUT(text(u"policyCardText"_s).contains(u"Trip rules"_s), 10000);
        QVERIFY(!item(u"policyLoading"_s));
    }

    // The operator's policy that fails ends in a message with a way to ask again.
    void policyFailureOffersRetry_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("refused") << u"refused"_s;
        QTest::newRow("server error page") << u"html"_s;
        QTest::newRow("connection dropped") << u"dropped"_s;
    }
    void policyFailureOffersRetry()
    {
        QFETCH(QString, kind);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"en"_s));
        // Three different ways to fail: a readable answer that reports an error, an HTML page with
        // status 502, and a connection that breaks. The page must end in the same state for each
        // of them.
        const ScriptedReply failure = kind == u"refused"
            ? ScriptedReply::json(200, {{"status", "error"}, {"response", 500}, {"message", "down"}, {"data", nullptr}})
            : kind == u"html" ? ScriptedReply::html(502) : ScriptedReply::dropped();
        // Qt sends a GET again once when its connection drops under it.
        env.service().script(u"GET"_s, policyPath, failure.withTimes(kind == u"dropped" ? 2 : 1));
        // The empty text asks for the operator's policy.
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        ControllerRegistry::instance().clear();
        // An empty "policySting" differs from the trip's text in policyPage: it makes the page
        // depend on the service, so the scripted failure reaches the screen.
        Navigator::instance().push(RouteSpec{QUrl(u"qrc:/qml/pages/company_info/PolicyPage.qml"_s),
                                             {{u"policySting"_s, QString()}, {u"isShowAppBar"_s, false}}});
        QTRY_VERIFY_WITH_TIMEOUT(item(u"policyRetry"_s), 10000);
        QVERIFY(!item(u"policyLoading"_s));
        QCOMPARE(text(u"policyFailedText"_s), CtmStrings::keyPolicyNotLoaded());
        // The three kinds end in the same view, so one picture is enough.
        if (kind == u"refused")
            shoot(u"policy-failed"_s, u"en"_s);

        // The next answer is the built-in policy.
        const auto asked = env.service().requestsTo(policyPath, u"GET"_s).size();
        click(u"policyRetry"_s);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"policyCardText"_s), 10000);
        QVERIFY(!item(u"policyRetry"_s));
        // One click must send exactly one request. A page that asked twice would fail here.
        QCOMPARE(env.service().requestsTo(policyPath, u"GET"_s).size(), asked + 1);
    }

    // A page opened over a controller whose policy request failed before
    // the page existed shows the failure and its retry at once.
    void policyOverAnEarlierFailure()
    {
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"en"_s));
        env.service().script(u"GET"_s, policyPath,
                             ScriptedReply::json(200, {{"status", "error"}, {"response", 500}, {"data", nullptr}})
                                 .withTimes(1));
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        ControllerRegistry::instance().clear();
        // Registered by the test and not by a page, so the requests run and the policy fails while
        // no policy page exists.
        auto controller = ControllerRegistry::instance().put(std::make_shared<CompanyInfoController>(), true);
        // The failure must be recorded before the page opens. Otherwise the page could see it
        // arrive live, which is the case tested above.
        QTRY_VERIFY_WITH_TIMEOUT(controller->requestFailed(u"privacy policy"_s), 10000);

        // Opened without openFresh(), which would remove the controller that holds the failure.
        Navigator::instance().pushNamed(u"/policy"_s);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"policyPage"_s), 10000);
        QVERIFY(settled());
        // Looked up once, without waiting: the failure was known when the page was built, so the
        // retry must be there as soon as the window has settled.
        QVERIFY(item(u"policyRetry"_s));
        QVERIFY(!item(u"policyLoading"_s));
        QCOMPARE(text(u"policyFailedText"_s), CtmStrings::keyPolicyNotLoaded());

        // Asked again, it waits for that answer, then shows the policy.
        click(u"policyRetry"_s);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"policyCardText"_s), 10000);
        // A successful answer must also clear the recorded failure, or the next page opened over
        // this controller would offer a retry again.
        QVERIFY(!controller->requestFailed(u"privacy policy"_s));
        QVERIFY(!item(u"policyRetry"_s));
    }

    // The reviews link of a trip shows that trip's operator, not the
    // deployment's own; a route opened without one shows the deployment's.
    void reviewsOfTheOperatorShown_data()
    {
        QTest::addColumn<QVariant>("arguments");
        QTest::addColumn<QString>("asked");
        QTest::newRow("a trip's operator") << QVariant(QVariantMap{{u"companyId"_s, u"3"_s}}) << u"3"_s;
        // An invalid QVariant stands for a route opened without arguments. The operator asked for
        // is then 19.
        QTest::newRow("none named") << QVariant() << u"19"_s;
    }
    void reviewsOfTheOperatorShown()
    {
        QFETCH(QVariant, arguments);
        QFETCH(QString, asked);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"en"_s));
        // The operator's id is part of the reviewer's name, so a card filled from another
        // operator's reviews would not match.
        const Json entries = Json::array({{{"id", "7"}, {"name", "Operator " + asked.toStdString()},
                                           {"created_at", "2025-03-01"}, {"rating", "3"}, {"comment", "Fine."}}});
        env.service().script(u"GET"_s, reviewsPath + asked, ScriptedReply::json(200, envelope(entries)));
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        ControllerRegistry::instance().clear();
        Navigator::instance().pushNamed(u"/review"_s, arguments);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"reviewCard0"_s), 10000);
        QCOMPARE(cardValue(u"reviewCard0Name"_s), u"Operator "_s + asked);
        QVERIFY(env.service().lastRequest(reviewsPath + asked, u"GET"_s).has_value());
        // The scripted list has one entry. The built-in list of operator 19 has two, so a second
        // card would mean that the script was not used.
        QVERIFY(!item(u"reviewCard1"_s));
    }

    // A trip's Reviews tab lists its own operator's reviews, and its review
    // list opens that operator's page.
    void tripReviewsTab_data() { AppScreenHarness::languageRows(); }
    void tripReviewsTab()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        ControllerRegistry::instance().clear();
        // The three ids differ, so asking for reviews with the trip's or subtrip's id instead of
        // "4" would miss the path checked below.
        const Json trip = {{"id", "1004"}, {"subtrip_id", "504"}, {"companyId", "4"}, {"companyName", "Pharaoh Travel"}};
        // The trip is passed as JSON text, and initialTab 3 opens the screen with the reviews tab
        // already in front.
        Navigator::instance().push(RouteSpec{QUrl(u"qrc:/qml/pages/booking_process/DetailsPanelScreen.qml"_s),
                                             {{u"tripJson"_s, QString::fromStdString(trip.dump())},
                                              {u"initialTab"_s, 3}}});
        // Waits for the second card, so the first can be read below without another wait.
        QTRY_VERIFY_WITH_TIMEOUT(item(u"tripReviewCard1"_s), 30000);
        QVERIFY(env.service().lastRequest(reviewsPath + u"4"_s, u"GET"_s).has_value());
        QCOMPARE(cardValue(u"tripReviewCard0Name"_s), u"Sherif"_s);
        QCOMPARE(cardValue(u"tripReviewCard0Date"_s), reviewDay(2025, 2, 14));
        QCOMPARE(cardValue(u"tripReviewCard1Name"_s), u"Laila"_s);
        QCOMPARE(item(u"tripReviewCard0Comment"_s)->property("keyText").toString(), CtmStrings::keyReviewComments());
        QVERIFY(!item(u"noReviewsText"_s));
        shoot(u"trip-reviews"_s, language);

        // The full list must show the same two reviewers in the same order, which shows that the
        // operator's id was passed on to that page.
        click(u"allReviewsButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"reviewCard1"_s), 30000);
        QCOMPARE(cardValue(u"reviewCard0Name"_s), u"Sherif"_s);
        QCOMPARE(cardValue(u"reviewCard1Name"_s), u"Laila"_s);
    }

    void reviewsPage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Arabic") << u"ar"_s;
    }
    void reviewsPage()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        const Json entries = Json::array(
            {{{"id", "1"}, {"name", "Mona"}, {"created_at", "2025-01-11"}, {"rating", "5"}, {"comment", "On time."}},
             {{"id", "2"}, {"name", "Karim"}, {"created_at", "2025-02-03"}, {"rating", "4"}, {"comment", "Clean."}},
             {{"id", "3"}, {"name", "Hala"}, {"created_at", "2025-02-20"}, {"rating", "4.5"}, {"comment", "Kind."}}});
        env.service().script(u"GET"_s, reviewsPath, ScriptedReply::json(200, envelope(entries)));
        openFresh(u"/review"_s);
        // The third card is the last one scripted. Once it is there, the checks on the cards
        // before it need no wait.
        QTRY_VERIFY_WITH_TIMEOUT(item(u"reviewCard2"_s), 10000);
        QCOMPARE(text(u"reviewListHeading"_s), CtmStrings::reviewList());
        QCOMPARE(cardValue(u"reviewCard0Name"_s), u"Mona"_s);
        QCOMPARE(cardValue(u"reviewCard1Date"_s), reviewDay(2025, 2, 3));
        // The card's labels in the app's language.
        QCOMPARE(item(u"reviewCard1Date"_s)->property("keyText").toString(), CtmStrings::keyReviewDate());
        QCOMPARE(item(u"reviewCard1Rating"_s)->property("keyText").toString(), CtmStrings::keyReviewRating());
        QCOMPARE(item(u"reviewCard1Comment"_s)->property("keyText").toString(), CtmStrings::keyReviewComments());
        // The checks above compare labels with CtmStrings itself and would pass even if a label
        // were never translated. Fixed words in both languages close that gap.
        QCOMPARE(CtmStrings::keyReviewDate(), language == u"ar"_s ? u"التاريخ"_s : u"Date"_s);
        // Numbers follow the language too: the service's "4.5" is drawn with Arabic digits and the
        // Arabic decimal sign.
        QCOMPARE(cardValue(u"reviewCard2Rating"_s), language == u"ar"_s ? u"٤٫٥"_s : u"4.5"_s);
        QCOMPARE(cardValue(u"reviewCard2Comment"_s), u"Kind."_s);
        QVERIFY(!item(u"reviewCard3"_s));
        shoot(u"reviews"_s, language);
    }

    // Unscripted, the local service answers the deployment's operator with its
    // own sample entries, and each card shows that entry's values.
    void reviewsOfTheLocalService()
    {
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"en"_s));
        openFresh(u"/review"_s);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"reviewCard1"_s), 30000);
        // No operator was named when the page was opened, so the request must carry the
        // deployment's own id, 19.
        QVERIFY(env.service().lastRequest(u"ratings/getall/review/19"_s, u"GET"_s).has_value());
        QCOMPARE(cardValue(u"reviewCard0Name"_s), u"Mona"_s);
        QCOMPARE(cardValue(u"reviewCard0Rating"_s), u"5"_s);
        QCOMPARE(cardValue(u"reviewCard0Comment"_s), u"Clean bus, on time."_s);
        QCOMPARE(cardValue(u"reviewCard1Name"_s), u"Karim"_s);
        QCOMPARE(cardValue(u"reviewCard1Date"_s), reviewDay(2025, 2, 3));
        QCOMPARE(cardValue(u"reviewCard1Comment"_s), u"Comfortable seats."_s);
        // Card numbers start at zero, so two entries end at reviewCard1 and a third card would be
        // a leftover or a sample.
        QVERIFY(!item(u"reviewCard2"_s));
        // The row's key is drawn beside its value.
        const QQuickItem *row = item(u"reviewCard1Rating"_s);
        QVERIFY(row);
        QCOMPARE(row->property("keyText").toString(), u"Rating"_s);
    }

    void noReviews()
    {
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"en"_s));
        // Also while the list is still on its way.
        env.service().script(u"GET"_s, reviewsPath, ScriptedReply::silent());
        openFresh(u"/review"_s);
        // The service never answers in this test, so the message has to appear without waiting for
        // a reply.
        QTRY_VERIFY(item(u"noReviewText"_s));
        QCOMPARE(text(u"noReviewText"_s), CtmStrings::noReview());
        shoot(u"reviews-empty"_s, u"en"_s);
    }
};

// Starts a GUI application, which the window needs, unlike the main of the controller's tests. The
// moc include below belongs to the Q_OBJECT class defined in this source file.
QTEST_MAIN(TestCompanyPages)
#include "tst_company_pages.moc"
