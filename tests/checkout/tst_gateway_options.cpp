// The gateway options and records, loaded over real HTTP from the local
// booking service: what is sent, what is kept, and what a refused or
// unreadable reply does.

#include "RequestRoadEndpoints.h"
#include "ScriptedRazorpayCheckoutClient.h"
#include "ServiceTestEnvironment.h"
#include "controllers/online_payment_intregration/OnlinePaymentController.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
// Lets razorpayHandlers pass Json values through a test data column and QFETCH. The macro
// specialises a Qt template, so it has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(Json)

namespace {
// Path of the option list. The single records lie below it, such as paymethods/stripe, so a script
// set on this path is meant for the list request.
const QString base = u"paymethods"_s;

// Wraps data in the body shape the controller reads. The response number is part of the body and
// separate from the HTTP status: envelope(nullptr, "failed", 422) sent with HTTP 200 is a refusal
// that arrives as a normal reply.
Json envelope(Json data, const char *status = "success", int response = 200)
{
    return {{"status", status}, {"response", response}, {"message", "m"}, {"data", std::move(data)}};
}

// Builds an option list in the order given, with ids counted from 1 and written as text:
// options({"stripe", "paypal"}) gives stripe the id "1" and paypal the id "2".
Json options(std::initializer_list<const char *> names)
{
    Json list = Json::array();
    int id = 1;
    for (const char *name : names)
        list.push_back({{"id", std::to_string(id++)}, {"name", name}, {"status", "1"}});
    return list;
}

// Counts the list request and the record requests together, since both start with the same path.
// Requests to other paths do not disturb the expected totals.
int gatewayRequests(ServiceTestEnvironment &env)
{
    int n = 0;
    for (const auto &request : env.service().requests())
        n += request.path.startsWith(u"paymethods"_s) ? 1 : 0;
    return n;
}

// Registers a fresh controller (its load starts) and waits for the options
// load and the requests it started without waiting.
std::shared_ptr<OnlinePaymentController> loaded(ServiceTestEnvironment &env, int requestsExpected)
{
    // The spy has to exist before put(), which starts the load; a spy made afterwards could miss
    // the signal, and the wait below would run out.
    auto controller = std::make_shared<OnlinePaymentController>();
    QSignalSpy finished(controller.get(), &OnlinePaymentController::optionsFinished);
    ControllerRegistry::instance().put(controller);
    // The QTRY macros leave the enclosing function with a bare return when they fail, which does
    // not compile in a function that returns a pointer. Inside this lambda they end the lambda
    // alone: the test is marked as failed and the controller is still returned.
    [&] {
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
        // A lower bound only, because the record requests may still be on their way when
        // optionsFinished comes. Tests that care about the exact number compare gatewayRequests
        // again afterwards.
        QTRY_VERIFY(gatewayRequests(env) >= requestsExpected);
    }();
    QTest::qWait(50); // the last reply is handled on the turn after it is recorded
    return controller;
}

// Messages of the plain snack bars in the order of the history. The Razorpay handlers' toasts are
// found here, apart from snacks of other kinds.
QStringList plainSnacks()
{
    QStringList texts;
    for (const auto &snack : MessageHost::instance().snackBarHistory()) {
        if (snack.kind == MessageHost::SnackBar::Kind::Plain)
            texts << snack.message;
    }
    return texts;
}

// Picks snacks by their exact title but returns their messages. A server error without text
// therefore still counts, as one empty string in the list.
QStringList serverErrorSnacks()
{
    QStringList titles;
    for (const auto &snack : MessageHost::instance().snackBarHistory()) {
        if (snack.title == u"Server Error :"_s)
            titles << snack.message;
    }
    return titles;
}
} // namespace

// Tests that load options follow one order: make the environment, store the token, script the
// replies, then call loaded(). Putting the controller in the registry sends the first request, so
// a token or a list script set later would come too late for it.
class TestGatewayOptions : public QObject
{
    Q_OBJECT

private slots:
    // Uses the service's own replies, with nothing scripted. The two sixes below count different
    // things: six options are listed, while the six requests are one for the list and five for
    // records, because card is listed without a record being fetched for it.
    void signedInLoadsEveryNamedRecord()
    {
        ServiceTestEnvironment env;
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        const auto controller = loaded(env, 6);
        // loaded() returns once at least six requests are seen; this line makes the number exact,
        // so a seventh request fails the test.
        QCOMPARE(gatewayRequests(env), 6);

        QCOMPARE(controller->paymentOptionCount(), 6);
        QStringList names;
        for (const auto &option : controller->paymentOptions())
            names << option.name.value_or(QString());
        // A method the app does not know is listed all the same.
        QCOMPARE(names, (QStringList{u"paypal"_s, u"paystack"_s, u"stripe"_s, u"razorpay"_s, u"flutterwave"_s,
                                     u"card"_s}));
        // The option named razorpay has its record at paymethods/razor, so the path cannot be made
        // from the option name alone.
        const QStringList paths{u"paymethods"_s, u"paymethods/paypal"_s, u"paymethods/paystack"_s,
                                u"paymethods/stripe"_s, u"paymethods/razor"_s, u"paymethods/flutterwave"_s};
        for (const QString &path : paths) {
            const auto sent = env.service().requestsTo(path, u"GET"_s);
            // One request for each path also shows that no record is loaded twice; six paths with
            // one request each account for the total above.
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent.first().header("Authorization"), "Bearer " + QByteArray(RequestRoadEndpoints::demoToken));
        }
        QVERIFY(controller->hasStripeRecord());
        QVERIFY(controller->stripePublishableKey()->startsWith(u"pk_test_FAKE"_s));
        QVERIFY(controller->stripeModel().secrate_key->startsWith(u"sk_test_FAKE"_s));
        QVERIFY(controller->paypalModel().client_id.has_value());
        QVERIFY(controller->payStackModel().secret_key.has_value());
        QVERIFY(controller->flutterWaveModel().public_key.has_value());
        // The Razorpay model keeps the reply's response number and has its keys one level down, in
        // data. The Stripe, PayPal, Paystack and Flutterwave models checked above give their keys
        // directly.
        QCOMPARE(controller->razorModel().response, std::optional<qint64>(200));
        QVERIFY(controller->razorModel().data->secrate_key->startsWith(u"rzp_test_FAKE"_s));
        QVERIFY(controller->errorMessage().isEmpty());
        QVERIFY(serverErrorSnacks().isEmpty());
        // No key is ever written to the log.
        for (const QString &line : env.log())
            QVERIFY2(!line.contains(u"FAKE"_s), qPrintable(line));
    }

    // Stores no token before the load. The list request is still sent, without an Authorization
    // header, and the refusal leaves the option list empty.
    void signedOutSendsNoTokenAndIsRefused()
    {
        ServiceTestEnvironment env;
        const auto controller = loaded(env, 1);
        const auto sent = env.service().lastRequest(base, u"GET"_s);
        QVERIFY(sent);
        QVERIFY(sent->header("Authorization").isEmpty());
        QCOMPARE(controller->paymentOptionCount(), 0);
        // Expects exactly one server error snack whose message is empty. An empty list would mean
        // that no snack was shown, which is a different result.
        QTRY_COMPARE(serverErrorSnacks(), QStringList{QString()});
    }

    // Option names are compared with their case. All three entries are listed, but "Stripe" and
    // "PAYPAL" start no record request; "razorpay" does, which makes two requests: the list and
    // one record.
    void namesMatchExactly()
    {
        ServiceTestEnvironment env;
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        env.service().script(u"GET"_s, base, ScriptedReply::json(200, envelope(options({"Stripe", "PAYPAL", "razorpay"}))));
        const auto controller = loaded(env, 2);
        QCOMPARE(gatewayRequests(env), 2);
        QCOMPARE(controller->paymentOptionCount(), 3);
        QVERIFY(env.service().requestsTo(u"paymethods/stripe"_s).isEmpty());
        QVERIFY(env.service().requestsTo(u"paymethods/paypal"_s).isEmpty());
        QCOMPARE(env.service().requestsTo(u"paymethods/razor"_s).size(), 1);
        QVERIFY(!controller->hasStripeRecord());
    }

    // Replies that fail: a refusal says so; an unreadable reply is kept out
    // of sight (the passenger did not ask for it) but loses nothing.
    void badOptionReplies_data()
    {
        // The last two columns tell the two kinds of failure apart: snack expects one visible
        // server error, errorText expects a text in errorMessage(). No row expects both.
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("snack");
        QTest::addColumn<bool>("errorText");
        QTest::newRow("refused") << ScriptedReply::json(200, envelope(nullptr, "failed", 422)) << true << false;
        // The word success is not enough: the response number in the body must be 200 as well. The
        // stripe entry in this reply is therefore not taken over.
        QTest::newRow("success without 200") << ScriptedReply::json(200, envelope(options({"stripe"}), "success", 404))
                                             << true << false;
        QTest::newRow("HTML page") << ScriptedReply::html(502) << false << true;
        QTest::newRow("empty body") << ScriptedReply::empty(200) << false << true;
        // The full body would list two options. Cut off, it cannot be parsed, and the expected
        // count is 0 rather than whatever came before the cut.
        QTest::newRow("cut short") << ScriptedReply::truncated(200, envelope(options({"stripe", "paypal"}))) << false
                                   << true;
        QTest::newRow("dropped") << ScriptedReply::dropped() << false << true;
        QTest::newRow("data not a list") << ScriptedReply::json(200, envelope(Json{{"name", "stripe"}})) << false
                                         << true;
        // Null data in a successful reply counts as an empty list, not as an unreadable one, so
        // neither a snack nor an error text is expected.
        QTest::newRow("null data") << ScriptedReply::json(200, envelope(nullptr)) << false << false;
    }
    void badOptionReplies()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, snack);
        QFETCH(bool, errorText);
        ServiceTestEnvironment env;
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        env.service().script(u"GET"_s, base, reply);
        // Waits for the list request alone, since none of these replies yields an option whose
        // record could be fetched.
        const auto controller = loaded(env, 1);
        QCOMPARE(controller->paymentOptionCount(), 0);
        QVERIFY(!controller->hasStripeRecord());
        QCOMPARE(serverErrorSnacks().size(), snack ? 1 : 0);
        QCOMPARE(!controller->errorMessage().isEmpty(), errorText);
    }

    // Entries are read one by one, so a bad one is dropped and the rest survive. The count is 1 of
    // 2, and the stripe record is still fetched, which gives the two requests waited for.
    void unreadableEntryCostsOnlyItself()
    {
        ServiceTestEnvironment env;
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        Json list = options({"stripe"});
        // The bad entry has a number where the name should be text. It goes in front of stripe, so
        // that a reader giving up at the first bad entry would lose stripe and fail the test.
        list.insert(list.begin(), Json{{"id", 9}, {"name", 42}});
        env.service().script(u"GET"_s, base, ScriptedReply::json(200, envelope(list)));
        const auto controller = loaded(env, 2);
        QCOMPARE(controller->paymentOptionCount(), 1);
        QVERIFY(controller->hasStripeRecord());
    }

    // Each row is one reply to the Stripe record request. taken is both the result handed to the
    // callback and whether a record is held afterwards; error is the exact errorMessage()
    // expected.
    void stripeRecord_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("error");
        const Json record = {{"private_key", "pk_test_FAKE_1"}, {"secrate_key", "sk_test_FAKE_1"}};
        QTest::newRow("taken") << ScriptedReply::json(200, envelope(record)) << true << QString();
        // The same rule as for the list: success with a response other than 200 is not taken. No
        // error text is left either, since this reply carries no failed status.
        QTest::newRow("success with 404") << ScriptedReply::json(200, envelope(record, "success", 404)) << false
                                          << QString();
        QTest::newRow("success without data") << ScriptedReply::json(200, envelope(nullptr)) << false << QString();
        QTest::newRow("refused with an error") << ScriptedReply::json(200, Json{{"status", "failed"},
                                                                                {"error", {{"message", "No key"}}}})
                                               << false << u"No key"_s;
        // Without an error object the text comes from the top-level message; the row before it
        // takes it from error.message.
        QTest::newRow("refused, message only") << ScriptedReply::json(200, Json{{"status", "failed"},
                                                                                {"message", "Disabled"}})
                                               << false << u"Disabled"_s;
        // A key of the wrong type makes the whole record unreadable. The text expected is the
        // controller's fixed one, as the server sent none of its own for this case.
        QTest::newRow("a number for a key") << ScriptedReply::json(200, envelope(Json{{"private_key", 7}})) << false
                                            << u"Invalid data format received from server"_s;
    }
    void stripeRecord()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, taken);
        QFETCH(QString, error);
        ServiceTestEnvironment env;
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        // An empty list keeps the load from fetching the Stripe record by itself. The direct call
        // further down is then what decides whether a record is held.
        env.service().script(u"GET"_s, base, ScriptedReply::json(200, envelope(Json::array())));
        const auto controller = loaded(env, 1);
        env.service().script(u"GET"_s, u"paymethods/stripe"_s, reply);
        // The optional separates a callback that has not run from one that ran with false, so the
        // wait below also works for the rows that expect a refusal.
        std::optional<bool> result;
        controller->onlinePaymentStripeCTRSecretKey([&result](bool t) { result = t; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, taken);
        QCOMPARE(controller->hasStripeRecord(), taken);
        QCOMPARE(controller->stripePublishableKey().has_value(), taken);
        QCOMPARE(controller->errorMessage(), error.isNull() ? QString() : error);
    }

    // Unlike Stripe, PayPal reports true for a success without data, and the record loaded earlier
    // stays as it was. A refusal reports false, shows one server error and also leaves the record
    // alone.
    void paypalWithoutDataKeepsTheRecord()
    {
        ServiceTestEnvironment env;
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        const auto controller = loaded(env, 6);
        // A copy taken after the full load. It must not be empty, or the comparisons below would
        // pass without showing that anything was kept.
        const auto before = controller->paypalModel();
        QVERIFY(!before.isEmpty());
        env.service().script(u"GET"_s, u"paymethods/paypal"_s, ScriptedReply::json(200, envelope(nullptr)));
        std::optional<bool> result;
        controller->onlinePaymentPaypalCTRSecretKey([&result](bool t) { result = t; });
        QTRY_VERIFY(result.has_value());
        QVERIFY(*result);
        QCOMPARE(controller->paypalModel(), before);

        // Takes the null-data script away before the refusal is set for the same path, so the
        // second call is answered by the refusal.
        env.service().clearScripts();
        env.service().script(u"GET"_s, u"paymethods/paypal"_s, ScriptedReply::json(200, envelope(nullptr, "failed")));
        // Without the reset the value from the first call would still be there, and the wait below
        // would pass before the second reply came.
        result.reset();
        // Starts the history afresh, so the one server error expected at the end belongs to this
        // second call.
        MessageHost::instance().clearHistory();
        controller->onlinePaymentPaypalCTRSecretKey([&result](bool t) { result = t; });
        QTRY_VERIFY(result.has_value());
        QVERIFY(!*result);
        QCOMPARE(controller->paypalModel(), before);
        QTRY_COMPARE(serverErrorSnacks().size(), 1);
    }

    // The Razorpay client is made once the options load has ended, also
    // when that load failed, with one handler per event; each handler's
    // toast says what the checkout reported.
    void razorpayHandlers_data()
    {
        QTest::addColumn<ScriptedReply>("options");
        QTest::addColumn<QString>("event");
        QTest::addColumn<Json>("response");
        QTest::addColumn<QString>("toast");
        const auto listed = ScriptedReply::json(200, envelope(options({"razorpay"})));
        QTest::newRow("success") << listed << u"payment.success"_s
                                 << Json{{"razorpay_payment_id", "pay_29QQoUBi66xm2f"}, {"razorpay_order_id", "o_1"}}
                                 << u"SUCCESS: pay_29QQoUBi66xm2f"_s;
        // The toast joins code and message as "ERROR: code - message". A numeric 2 is shown as
        // "2", and the next row's text code appears unchanged.
        QTest::newRow("error, numeric code") << listed << u"payment.error"_s
                                             << Json{{"code", 2}, {"message", "Payment cancelled by user"}}
                                             << u"ERROR: 2 - Payment cancelled by user"_s;
        QTest::newRow("error, text code") << listed << u"payment.error"_s
                                          << Json{{"code", "BAD_REQUEST_ERROR"}, {"message", "Invalid amount"}}
                                          << u"ERROR: BAD_REQUEST_ERROR - Invalid amount"_s;
        QTest::newRow("external wallet") << listed << u"payment.external_wallet"_s
                                         << Json{{"external_wallet", "paytm"}} << u"EXTERNAL_WALLET: paytm"_s;
        QTest::newRow("options refused") << ScriptedReply::json(200, envelope(nullptr, "failed", 422))
                                         << u"payment.external_wallet"_s << Json{{"external_wallet", "mobikwik"}}
                                         << u"EXTERNAL_WALLET: mobikwik"_s;
        QTest::newRow("options dropped") << ScriptedReply::dropped() << u"payment.success"_s
                                         << Json{{"razorpay_payment_id", "pay_X"}} << u"SUCCESS: pay_X"_s;
    }
    void razorpayHandlers()
    {
        QFETCH(ScriptedReply, options);
        QFETCH(QString, event);
        QFETCH(Json, response);
        QFETCH(QString, toast);
        std::shared_ptr<ScriptedRazorpayCheckoutClient> client;
        // The factory is shared by the whole process and has to be set before the load makes its
        // client. The lambda keeps a second pointer to that client, through which the test plays
        // the events.
        RazorpayCheckoutClient::setFactory([&client] {
            client = std::make_shared<ScriptedRazorpayCheckoutClient>();
            return client;
        });
        // Declared after client, so it runs first on the way out: the factory is replaced before
        // the variable it captures by reference is gone, also when a check fails early.
        const auto restore = qScopeGuard([] { RazorpayCheckoutClient::setFactory({}); });
        ServiceTestEnvironment env;
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        env.service().script(u"GET"_s, base, options);

        // Does the steps of loaded() by hand, because the test must see that there is no client
        // between making the controller and starting its load.
        auto controller = std::make_shared<OnlinePaymentController>();
        QVERIFY(!controller->razorpay());
        QSignalSpy finished(controller.get(), &OnlinePaymentController::optionsFinished);
        ControllerRegistry::instance().put(controller);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
        QVERIFY(client);
        QCOMPARE(controller->razorpay().get(), client.get());
        auto events = client->registeredEvents();
        // Sorted, so the check does not depend on the order in which the controller registers its
        // handlers.
        events.sort();
        QCOMPARE(events, (QStringList{u"payment.error"_s, u"payment.external_wallet"_s, u"payment.success"_s}));

        // Drops what the load itself may have shown, such as the server error of a refused list,
        // before the toast is checked.
        MessageHost::instance().clearHistory();
        client->script.push_back({event, response});
        client->open(Json{{"amount", 100}});
        QVERIFY(client->lastDelivered);
        QCOMPARE(plainSnacks(), QStringList{toast});
        // Takes the controller out of the registry while the scripted client is still in scope.
        ControllerRegistry::instance().clear();
    }

    // Tests the plain client directly, without a factory or a controller. open() cannot start a
    // checkout, so it reports a failure with code 0 to the failure handler. The toast is compared
    // right after the call, so the report has to arrive before open() returns.
    void razorpayClientOfTheAppCannotOpen()
    {
        RazorpayCheckoutClient client;
        QStringList toasts;
        client.onFailure([&toasts](const RazorpayCheckoutClient::FailureResponse &r) {
            toasts << r.code + u" - "_s + r.message;
        });
        // deliver() tells whether a handler took the event. Only a failure handler is registered
        // here, so a success event gives false, as does payment.cancel.
        QVERIFY(!client.deliver(u"payment.success"_s, Json::object())); // no handler for it
        QVERIFY(!client.deliver(u"payment.cancel"_s, Json::object()));
        client.open(Json{{"amount", 100}});
        QCOMPARE(toasts, QStringList{u"0 - Razorpay checkout is not available in this app"_s});
        // A response of the wrong shape reads as empty, never as a wrong value.
        const auto odd = RazorpayCheckoutClient::failureFrom(Json{{"code", nullptr}, {"message", {{"x", 1}}}});
        QVERIFY(odd.code.isEmpty() && odd.message.isEmpty());
        QVERIFY(RazorpayCheckoutClient::successFrom(Json::array()).paymentId.isEmpty());
    }
};

// Runs on a core application without a window system, so these tests need no display.
QTEST_GUILESS_MAIN(TestGatewayOptions)
#include "tst_gateway_options.moc"
