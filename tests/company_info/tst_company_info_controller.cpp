// The operator's information texts and reviews: seven requests started by
// registering the controller, each reply tested alone, against the local
// booking service over real HTTP.

#include "ServiceTestEnvironment.h"

#include "controllers/company_info/CompanyInfoController.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Builds a reply that goes out with HTTP status 200 whatever the arguments say. "response" is a
// field of the body, so passing the text "200" changes what the controller reads and leaves the
// transport untouched. The entries of extra are put beside "data", not inside it.
ScriptedReply envelope(Json data, Json response = 200, Json extra = Json::object())
{
    Json body = {{"status", "success"}, {"response", std::move(response)}, {"message", "ok"}, {"data", std::move(data)}};
    // Merged after the standard keys, so an extra key with a name already in the body would
    // overwrite it. With {"terms": "Be kind"} the body gains a fifth key.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body[it.key()] = it.value();
    return ScriptedReply::json(200, body);
}

// Registers a controller (which starts the seven requests) and waits until
// all seven have been handled.
std::shared_ptr<CompanyInfoController> registerAndWait()
{
    auto controller = std::make_shared<CompanyInfoController>();
    // The spy has to be connected before put(), because put() starts the requests and a spy does
    // not count signals sent before it existed.
    QSignalSpy finished(controller.get(), &CompanyInfoController::requestFinished);
    ControllerRegistry::instance().put(controller);
    // On failure the QTRY macros execute a plain return, which would not compile in a function
    // that returns a pointer. The lambda gives them a void function to leave. After a timeout the
    // failure is recorded, but the controller is still returned and the calling test goes on.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 7, 15000); }();
    return controller;
}

// Titles come in the order of the history. Several tests compare the whole list, so they count on
// a history that is empty when the test starts and also fail on a second, unexpected bar.
QStringList snackBarTitles()
{
    QStringList titles;
    for (const auto &bar : MessageHost::instance().snackBarHistory())
        titles << bar.title;
    return titles;
}

// Ties a service path to the two getters that show its outcome. Member function pointers let one
// test body check whichever page a data row names.
struct PageCase
{
    const char *path;
    bool (CompanyInfoController::*loaded)() const;
    const CompanyInfoModel &(CompanyInfoController::*record)() const;
};

// The index into this table is the "page" column of pageReplies. A new entry brings its own set of
// reply rows, but its path must start with "pages/", since the row names cut that prefix off by
// length. The request count in registerAndWait() has to follow as well.
const PageCase pages[] = {
    {"pages/aboutpage", &CompanyInfoController::aboutLoaded, &CompanyInfoController::about},
    {"pages/privacypage", &CompanyInfoController::policyLoaded, &CompanyInfoController::policy},
    {"pages/cookepage", &CompanyInfoController::cookiesLoaded, &CompanyInfoController::cookies},
    {"pages/termspage", &CompanyInfoController::termsLoaded, &CompanyInfoController::terms},
    {"pages/faqpage", &CompanyInfoController::faqLoaded, &CompanyInfoController::faq},
};

} // namespace

// A test that talks to the service creates its ServiceTestEnvironment before the controller,
// because registering sends the requests at once. Replies that differ from the built-in ones must
// be scripted between those two steps.
class TestCompanyInfoController : public QObject
{
    Q_OBJECT

private slots:
    void recordReadsTextsOnly_data()
    {
        // The rows that decode both carry the title "T", which the test compares at its end. A new
        // decoding row needs the same title.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("all texts") << R"({"id":"1","title":"T","question":"Q","sub_title":"S","description":"<p>d</p>",
            "created_at":"c","updated_at":"u","deleted_at":"x"})"_ba << true;
        // A null and a missing key are both accepted. The test then still expects the eight keys
        // in the written form, so an unset field has to be written out and not skipped.
        QTest::newRow("nulls and absent keys") << R"({"id":null,"title":"T"})"_ba << true;
        // One field of the wrong type rejects the whole record, even though the title beside it is
        // valid.
        QTest::newRow("numeric id") << R"({"id":1,"title":"T"})"_ba << false;
        QTest::newRow("boolean description") << R"({"description":true})"_ba << false;
        QTest::newRow("list title") << R"({"title":["a"]})"_ba << false;
        QTest::newRow("not an object") << R"(["a"])"_ba << false;
    }
    void recordReadsTextsOnly()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        const Json value = Json::parse(json.toStdString());
        if (!decodes) {
            // The exception type matters: a different exception fails the row. That holds for the
            // value that is a list instead of an object too.
            QVERIFY_THROWS_EXCEPTION(Json::type_error, CompanyInfoModel::fromJson(value));
            return;
        }
        const CompanyInfoModel record = CompanyInfoModel::fromJson(value);
        const Json written = record.toJson();
        std::vector<std::string> keys;
        for (auto it = written.begin(); it != written.end(); ++it)
            keys.push_back(it.key());
        // ordered_json keeps the order of insertion, so this checks the order of the keys as well
        // as their presence. The default json type would sort them by name.
        QCOMPARE(keys, (std::vector<std::string>{"id", "title", "question", "sub_title", "description", "created_at",
                                                 "updated_at", "deleted_at"}));
        // Reading the written form back must give an equal record, including the fields that were
        // never set.
        QCOMPARE(CompanyInfoModel::fromJson(written), record);
        QCOMPARE(record.title, std::optional<QString>(u"T"_s));
    }

    void registeringFetchesEverything()
    {
        ServiceTestEnvironment env;
        auto controller = registerAndWait();
        QVERIFY(controller->aboutLoaded());
        QVERIFY(controller->policyLoaded());
        QVERIFY(controller->cookiesLoaded());
        QVERIFY(controller->termsLoaded());
        QVERIFY(controller->faqLoaded());
        QVERIFY(controller->questionsLoaded());
        QCOMPARE(controller->about().title, std::optional<QString>(u"About us"_s));
        QVERIFY(controller->terms().description->contains(u"personal"_s));
        QVERIFY(!controller->termsText().isEmpty());
        QCOMPARE(controller->questionCount(), 3);
        QCOMPARE(controller->reviewCount(), 2);
        QVERIFY(snackBarTitles().isEmpty());

        // Pages and questions take the plain header set, reviews the token.
        const auto about = env.service().lastRequest(u"pages/aboutpage"_s);
        // The pointer test comes first because lastRequest() may hold no request, and reading
        // through an empty optional is undefined.
        QVERIFY(about && about->method == u"GET"_s && !about->hasHeader("Authorization"));
        const auto reviews = env.service().lastRequest(u"ratings/getall/review/19"_s);
        QVERIFY(reviews && reviews->hasHeader("Authorization"));

        // A second screen finds the registered one: nothing is fetched again.
        env.service().clearRequests();
        // The factory would build a second controller, and registering that one would start the
        // requests again. The pointer comparison shows that the first one came back instead.
        auto again = ControllerRegistry::instance().putIfAbsent<CompanyInfoController>(
            [] { return std::make_shared<CompanyInfoController>(); });
        QCOMPARE(again.get(), controller.get());
        // A request that is not sent gives no signal to wait for, so the test leaves 50 ms for an
        // unwanted one to arrive.
        QTest::qWait(50);
        QVERIFY(env.service().requests().isEmpty());
    }

    // One page at a time: what a reply of each shape does to its record,
    // its flag and the snack bars.
    void pageReplies_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("title");     // the record's title afterwards ("" for none)
        QTest::addColumn<bool>("serverError"); // the "Server Error :" snack bar

        for (int i = 0; i < int(std::size(pages)); ++i) {
            // Drops the six characters of "pages/", so "pages/aboutpage" gives rows such as
            // "aboutpage counts".
            const QByteArray name = QByteArray(pages[i].path).mid(6);
            QTest::addRow("%s counts", name.constData())
                << i << envelope({{"id", "9"}, {"title", "Given"}}) << true << u"Given"_s << false;
            // Data that is null, a "response" given as text and a failed status leave the page
            // unloaded without a snack bar. The later rows, whose reply cannot be read or never
            // arrives whole, are the ones that raise it.
            QTest::addRow("%s data null", name.constData()) << i << envelope(nullptr) << false << u""_s << false;
            QTest::addRow("%s response text 200", name.constData())
                << i << envelope({{"title", "Given"}}, "200") << false << u""_s << false;
            // Status and response are both needed: here "response" is the number 200 and data is
            // present, yet the record stays empty.
            QTest::addRow("%s status failed", name.constData())
                << i << ScriptedReply::json(200, {{"status", "failed"}, {"response", 200}, {"data", {{"title", "x"}}}})
                << false << u""_s << false;
            // The title is readable, but the numeric id makes the record throw, so nothing of it
            // is kept and the title afterwards is "".
            QTest::addRow("%s numeric id", name.constData())
                << i << envelope({{"id", 1}, {"title", "Given"}}) << false << u""_s << true;
            // The innermost braces are a key and its value, the next pair makes an object of them,
            // and the outer pair lists the elements. The result is [{"title": "Given"}], a list
            // where an object is expected.
            QTest::addRow("%s data a list", name.constData())
                << i << envelope(Json::array({{{"title", "Given"}}})) << false << u""_s << true;
            QTest::addRow("%s html page", name.constData()) << i << ScriptedReply::html(502) << false << u""_s << true;
            QTest::addRow("%s dropped", name.constData()) << i << ScriptedReply::dropped() << false << u""_s << true;
        }
    }
    void pageReplies()
    {
        QFETCH(int, page);
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, loaded);
        QFETCH(QString, title);
        QFETCH(bool, serverError);

        ServiceTestEnvironment env;
        // Scripted before the controller is registered, since registering sends the request this
        // reply is meant for.
        env.service().script(u"GET"_s, QString::fromLatin1(pages[page].path), reply);
        auto controller = registerAndWait();
        // The parentheses are needed because a call binds tighter than ->*. The raw pointer is
        // taken because shared_ptr has no ->* of its own.
        QCOMPARE((controller.get()->*pages[page].loaded)(), loaded);
        QCOMPARE((controller.get()->*pages[page].record)().title.value_or(QString()), title);
        // The other pages are untouched by this one's failure.
        for (int other = 0; other < int(std::size(pages)); ++other) {
            if (other != page)
                QVERIFY2((controller.get()->*pages[other].loaded)(), pages[other].path);
        }
        // The whole list is compared, so one failing page must raise exactly one bar.
        if (serverError)
            QTRY_COMPARE(snackBarTitles(), QStringList{u"Server Error :"_s});
        else
            QCOMPARE(snackBarTitles(), QStringList());
    }

    void termsTextBesideThePage_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("termsText");
        QTest::addColumn<bool>("recordReplaced");
        QTest::addColumn<bool>("serverError");
        QTest::newRow("no terms key") << envelope({{"title", "T"}}) << true << u""_s << true << false;
        // The 200 is spelled out only to reach the third argument. A null "terms" behaves like a
        // missing one: the page counts and its text is empty.
        QTest::newRow("terms null") << envelope({{"title", "T"}}, 200, {{"terms", nullptr}}) << true << u""_s << true
                                    << false;
        QTest::newRow("terms text") << envelope({{"title", "T"}}, 200, {{"terms", "Be kind"}}) << true << u"Be kind"_s
                                    << true << false;
        // The record is already replaced when the bad "terms" is found.
        QTest::newRow("terms a number") << envelope({{"title", "T"}}, 200, {{"terms", 5}}) << false << u""_s << true
                                        << true;
    }
    void termsTextBesideThePage()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, loaded);
        QFETCH(QString, termsText);
        QFETCH(bool, recordReplaced);
        QFETCH(bool, serverError);
        ServiceTestEnvironment env;
        env.service().script(u"GET"_s, u"pages/termspage"_s, reply);
        auto controller = registerAndWait();
        QCOMPARE(controller->termsLoaded(), loaded);
        QCOMPARE(controller->termsText(), termsText);
        // Compares two truth values: whether the record now has the scripted title, and whether
        // the row expects that. In the row with the number 5 this is true while termsLoaded() is
        // false, so the flag cannot be used to tell if the record changed.
        QCOMPARE(controller->terms().title == std::optional<QString>(u"T"_s), recordReplaced);
        QTRY_COMPARE(snackBarTitles().contains(u"Server Error :"_s), serverError);
    }

    void questionsKeepWhatCameBeforeAFailure_data()
    {
        QTest::addColumn<Json>("data");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<bool>("serverError");
        const Json q1 = {{"id", "1"}, {"question", "One"}};
        const Json q2 = {{"id", "2"}, {"question", "Two"}};
        // An empty list is a valid answer and sets the flag. It differs from a failure, which
        // leaves the flag unset.
        QTest::newRow("empty list") << Json::array() << true << QStringList() << false;
        QTest::newRow("two") << Json::array({q1, q2}) << true << QStringList{u"One"_s, u"Two"_s} << false;
        // Entries are taken over one by one, so "One" and "Two" stay when the third throws. The
        // flag stays false, which means that a list with entries is not necessarily complete.
        QTest::newRow("third not an object") << Json::array({q1, q2, "three"}) << false
                                             << QStringList{u"One"_s, u"Two"_s} << true;
        QTest::newRow("third numeric id") << Json::array({q1, q2, {{"id", 3}}}) << false
                                          << QStringList{u"One"_s, u"Two"_s} << true;
        QTest::newRow("an object") << Json(q1) << false << QStringList() << true;
    }
    void questionsKeepWhatCameBeforeAFailure()
    {
        QFETCH(Json, data);
        QFETCH(bool, loaded);
        QFETCH(QStringList, questions);
        QFETCH(bool, serverError);
        ServiceTestEnvironment env;
        env.service().script(u"GET"_s, u"pages/question"_s, envelope(data));
        auto controller = registerAndWait();
        QCOMPARE(controller->questionsLoaded(), loaded);
        QStringList got;
        // A question without text becomes an empty string instead of being skipped, so a surplus
        // entry still shows up in the comparison.
        for (const auto &q : controller->questions())
            got << q.question.value_or(QString());
        QCOMPARE(got, questions);
        QCOMPARE(controller->questionsList().size(), questions.size());
        QTRY_COMPARE(snackBarTitles().contains(u"Server Error :"_s), serverError);
    }

    void reviewsFollowTheOperatorShown()
    {
        ServiceTestEnvironment env;
        auto controller = registerAndWait();
        QCOMPARE(controller->reviewCompanyId(), u"19"_s);
        QCOMPARE(controller->reviewCount(), 2);

        // A new spy starts at zero, so the seven signals of the registration are not counted here.
        QSignalSpy finished(controller.get(), &CompanyInfoController::requestFinished);
        controller->getReviewCTR(u"3"_s);
        QCOMPARE(controller->reviewCount(), 0); // the other operator's reviews go at once
        QVERIFY(finished.wait(10000));
        QCOMPARE(controller->reviewCompanyId(), u"3"_s);
        QCOMPARE(controller->reviewCount(), 1);
        QVERIFY(env.service().lastRequest(u"ratings/getall/review/3"_s).has_value());

        // An answer about the operator shown before is dropped.
        env.service().script(u"GET"_s, u"ratings/getall/review/1"_s, envelope(Json::array({{{"id", "x"}}})).withDelay(300));
        // The answer for operator 1 is held back 300 ms, so operator 2 is asked for while it is
        // still on its way.
        controller->getReviewCTR(u"1"_s);
        controller->getReviewCTR(u"2"_s);
        // The answer for operator 3 made the count 1, so one more signal brings it to 2.
        QTRY_COMPARE(finished.count(), 2);
        // 400 ms outlasts the 300 ms delay. The late answer has one entry, so accepting it would
        // turn the expected count of 0 into 1.
        QTest::qWait(400);
        QCOMPARE(controller->reviewCompanyId(), u"2"_s);
        QCOMPARE(controller->reviewCount(), 0);

        // An id is one path segment.
        env.service().clearRequests();
        // Left unencoded, "review/.." would cancel out and the path would become
        // ratings/getall/pages/aboutpage.
        controller->getReviewCTR(u"../pages/aboutpage"_s);
        QTRY_COMPARE(env.service().requests().size(), 1);
        const QString sent = env.service().requests().first().path;
        // Sent encoded, it reaches the reviews endpoint (the service records
        // it decoded) instead of climbing to another one.
        QCOMPARE(sent, u"ratings/getall/review/../pages/aboutpage"_s);
    }

    void reviewEntriesUseTheCountryReadingRule()
    {
        ServiceTestEnvironment env;
        env.service().script(u"GET"_s, u"ratings/getall/review/19"_s,
                             envelope(Json::array({{{"id", "1"}, {"name", "Mona"}}, {{"id", "2"}, {"iso", 5}}})));
        auto controller = registerAndWait();
        // The first entry is kept and the second, with a number as its "iso", ends the reading.
        // The built-in answer has two reviews, so a count of 1 also shows that the scripted reply
        // was used.
        QCOMPARE(controller->reviewCount(), 1);
        QTRY_COMPARE(snackBarTitles(), QStringList{u"Server Error :"_s});
    }
};

// Runs with an event loop, which the network replies and the spies need, but without a display.
// The moc include below is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCompanyInfoController)
#include "tst_company_info_controller.moc"
