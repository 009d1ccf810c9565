// The app's card-gateway client against the local service's gateway over
// real HTTP: the checkout session with the merchant's credentials, the
// hosted card page's steps (card, 3-D Secure), the wallet's QR page, the
// passenger closing a page, and where card data goes (only to the gateway).

#include "ServiceTestEnvironment.h"

#include "FakeCardGateway.h"
#include "controllers/online_payment_intregration/CheckoutRecords.h"
#include "services/HostedCardCheckout.h"
#include "services/HostedCardGatewayClient.h"
#include "common/CtmAlertDialog.h"
#include "platform/Navigator.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// Lets a PaymentState travel inside a QVariant, which the data column and QFETCH of cardSteps()
// need.
Q_DECLARE_METATYPE(PaymentState)

class TestCardGatewayClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceTestEnvironment> env;
    std::unique_ptr<HostedCardGatewayClient> client;
    // Empty until the client has answered. Tests use that both ways: to wait for an answer, and to
    // prove that none has come yet.
    std::optional<CardGatewayOutcome> outcome;

    // A complete set of checkout options, in which the amount is the one thing a test varies. The
    // reference, phone and title are compared later with what the gateway and the page received.
    static Json options(double amount = 395)
    {
        return {{"amount", amount},          {"currency", "EGP"},
                {"callbackUrl", "http://127.0.0.1/cb"}, {"returnUrl", "http://127.0.0.1/return"},
                {"customerEmail", "passenger@example.com"}, {"language", "en"},
                {"appearance", {{"primaryColor", "#3498DB"}}}, {"merchantReferenceId", "QNsess1"},
                {"qrSettings", {{"phone", "01012345678"}, {"title", "Meeza QR Payment"}}}};
    }

    // The session is fetched over HTTP before the page opens, so this waits for it. Depth 2 means
    // the page pushed by init() plus the gateway's page, and holds only with nothing else on the
    // stack. The result is null on a timeout or when the top entry carries no checkout, so callers
    // verify it first.
    HostedCardCheckout *openPage()
    {
        if (!QTest::qWaitFor([] { return Navigator::instance().depth() == 2; }, 5000))
            return nullptr;
        const auto *top = Navigator::instance().top();
        return qobject_cast<HostedCardCheckout *>(top->screen.properties.value(u"checkout"_s).value<QObject *>());
    }

    bool waitForOutcome() { return QTest::qWaitFor([this] { return outcome.has_value(); }, 5000); }

    // A page an earlier test left asks the gateway for its order's state
    // when it goes, and answers late: that answer is not this test's.
    int testRun = 0;
    CardGatewayClient::Done keep()
    {
        // The run number is copied when the callback is made and compared when it is called: a
        // callback made in run 3 that fires during run 4 finds 3 != 4 and leaves the outcome
        // alone.
        return [this, run = testRun](CardGatewayOutcome o) {
            if (run == testRun)
                outcome = std::move(o);
        };
    }

private slots:
    void init()
    {
        env = std::make_unique<ServiceTestEnvironment>();
        client = std::make_unique<HostedCardGatewayClient>();
        client->initialize({QUrl(env->service().origin() + u"gateway"_s), QString::fromLatin1(FakeCardGateway::samplePublicKey), QString::fromLatin1(FakeCardGateway::samplePassword)});
        outcome.reset();
        ++testRun;
        // Short enough for about three polls to fit in the 100 ms pause of the wallet test.
        HostedCardCheckout::setPollIntervalMs(30);
        // The screen the gateway's page opens over.
        Navigator::instance().push(RouteSpec{QUrl(u"qrc:/below.qml"_s), {}});
    }

    void cleanup()
    {
        // The client goes before the environment, because it talks to the service which that
        // environment owns.
        client.reset();
        env.reset();
    }

    void cardSteps_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("code");
        QTest::addColumn<PaymentState>("state");
        QTest::newRow("3-D Secure passed") << u"4111 1111 1111 1111"_s << u"123456"_s << PaymentState::success;
        QTest::newRow("3-D Secure failed") << u"4111 1111 1111 1111"_s << u"999999"_s << PaymentState::failed;
        // The null code marks a card that gets no 3-D Secure step; cardSteps() tests isNull() to
        // skip the challenge.
        QTest::newRow("declined before the step") << QString::fromLatin1(FakeCardGateway::declinedCard) << QString()
                                                  << PaymentState::failed;
    }
    void cardSteps()
    {
        QFETCH(QString, card);
        QFETCH(QString, code);
        QFETCH(PaymentState, state);
        client->startCardCheckout(options(), keep());
        HostedCardCheckout *page = openPage();
        QVERIFY(page);
        QCOMPARE(page->step(), u"card"_s);
        QCOMPARE(page->amountText(), u"EGP 395.00"_s);
        // The expiry is December of next year, worked out from today, so the card does not go out
        // of date as the test ages.
        page->submitCard(card, u"12"_s, QString::number(QDate::currentDate().year() + 1), u"123"_s, u"A Passenger"_s);
        if (!code.isNull()) {
            QTRY_COMPARE(page->step(), u"challenge"_s);
            // Submitting the card must not settle the payment by itself; the answer has to wait
            // for the challenge.
            QVERIFY(!outcome);
            page->submitChallenge(code);
        }
        QVERIFY(waitForOutcome());
        // A declined card is still an answered call: failed() stays false and the payment state
        // inside the reply tells success from failure. This holds for all three rows.
        QVERIFY(!outcome->failed());
        QVERIFY(outcome->reply);
        QCOMPARE(paymentStateText(CheckoutRecords::paymentState(*outcome->reply)), paymentStateText(state));
        QTRY_COMPARE(Navigator::instance().depth(), 1); // the gateway's page closed

        const auto orders = env->service().gateway().orders();
        // Each row leaves one order, whether or not the payment went through; a charge is added
        // for a successful payment alone.
        QCOMPARE(orders.size(), 1);
        QCOMPARE(orders.constFirst().amount, qint64(395));
        QCOMPARE(orders.constFirst().merchantReference, u"QNsess1"_s);
        QCOMPARE(env->service().gateway().charges().size(), state == PaymentState::success ? 1 : 0);

        // The merchant's credentials travel only as the Basic authorisation,
        // the card only to the gateway's card step, and neither to the log.
        const QString digits = QString(card).remove(u' ');
        for (const auto &request : env->service().requests()) {
            QVERIFY(request.path.startsWith(u"/gateway/"_s));
            // Basic authorisation is the Base64 form of the key, a colon and the password, and
            // every request has to carry it.
            QCOMPARE(request.header("Authorization"),
                     "Basic " + (QByteArray(FakeCardGateway::samplePublicKey) + ':' + FakeCardGateway::samplePassword).toBase64());
            QVERIFY(!request.body.contains(FakeCardGateway::samplePublicKey));
            // The card step is the one request allowed to contain the number. The search uses the
            // digits without spaces, so "4111 1111 1111 1111" is looked for as 4111111111111111.
            if (request.path != u"/gateway/card/pay")
                QVERIFY2(!request.body.contains(digits.toUtf8()), qPrintable(request.path));
        }
        for (const QString &line : env->log()) {
            QVERIFY2(!line.contains(digits) && !line.contains(QLatin1StringView(FakeCardGateway::samplePassword)), qPrintable(line));
        }
    }

    void aWrongCardStaysOnThePage()
    {
        client->startCardCheckout(options(), keep());
        HostedCardCheckout *page = openPage();
        QVERIFY(page);
        // The last digit breaks the card check sum: 4111111111111111 adds up to 30, a multiple of
        // 10, while this number adds up to 31.
        page->submitCard(u"4111 1111 1111 1112"_s, u"12"_s, u"2099"_s, u"123"_s, u"A"_s);
        QTRY_VERIFY(!page->errorText().isEmpty());
        QCOMPARE(page->step(), u"card"_s);
        // The page must be idle again after the error, since the same page is used for another
        // attempt below.
        QVERIFY(!page->busy());
        QVERIFY(!outcome);
        page->submitCard(u"4111111111111111"_s, u"12"_s, u"2099"_s, u"12"_s, u"A"_s); // short security code
        // Waits for this exact text, because the message from the first attempt may still be
        // showing and a test for "not empty" would pass too early.
        QTRY_COMPARE(page->errorText(), u"The security code is not valid."_s);
        QVERIFY(!outcome);
    }

    void closingThePageCancels_data()
    {
        QTest::addColumn<bool>("systemBack");
        QTest::newRow("close button") << false;
        QTest::newRow("system back") << true;
    }
    void closingThePageCancels()
    {
        QFETCH(bool, systemBack);
        client->startCardCheckout(options(), keep());
        HostedCardCheckout *page = openPage();
        QVERIFY(page);
        if (systemBack) {
            // The system back asks first; No keeps the page and its order.
            Navigator::instance().back();
            // The third entry is the question, lying over the gateway's page and the page below
            // it.
            QCOMPARE(Navigator::instance().depth(), 3);
            QVERIFY(CtmAlertDialog::pressButton(Navigator::instance().topEntryId(), 0));
            QTRY_COMPARE(Navigator::instance().depth(), 2);
            // Gives a wrongly sent cancellation time to arrive before the outcome is checked for
            // being empty.
            QTest::qWait(100);
            QVERIFY(!outcome);
            QVERIFY(!page->isLeaving());
            Navigator::instance().back();
            // Button 1 confirms leaving, where button 0 above kept the page open.
            QVERIFY(CtmAlertDialog::pressButton(Navigator::instance().topEntryId(), 1));
        } else {
            // Cancelling through the page itself ends it directly, with no question to answer.
            page->cancel();
        }
        QVERIFY(waitForOutcome());
        QCOMPARE(paymentStateText(CheckoutRecords::paymentState(*outcome->reply)),
                 paymentStateText(PaymentState::cancelled));
        // A cancellation comes as a reply with its own state, not as a call error, and carries no
        // order for a caller to read.
        QVERIFY(!outcome->reply->contains("order"));
        QCOMPARE(Navigator::instance().depth(), 1);
        // The client may answer before the gateway has recorded the cancellation, so the order's
        // status is waited for.
        QTRY_COMPARE(env->service().gateway().orders().constFirst().status, FakeCardGateway::Status::Cancelled);
    }

    // While a page is open a second call opens nothing: refused at once,
    // and the open page still answers for its own order.
    void aSecondCallWhileOneIsOpenIsRefused()
    {
        client->startCardCheckout(options(), keep());
        HostedCardCheckout *page = openPage();
        QVERIFY(page);
        // The second call gets its own slot, so that its refusal cannot be taken for the first
        // page's answer.
        std::optional<CardGatewayOutcome> second;
        client->startWalletQr(options(), [&second](CardGatewayOutcome o) { second = std::move(o); });
        QTRY_VERIFY(second.has_value());
        QVERIFY(second->failed());
        QCOMPARE(second->code, u"PaymentInProgress"_s);
        // Still one order and two entries on the stack: the refused call made nothing at the
        // gateway and left the open page in place.
        QCOMPARE(env->service().gateway().orders().size(), 1);
        QCOMPARE(Navigator::instance().depth(), 2);
        QVERIFY(!outcome);
        page->cancel();
        QVERIFY(waitForOutcome());
        QCOMPARE(paymentStateText(CheckoutRecords::paymentState(*outcome->reply)),
                 paymentStateText(PaymentState::cancelled));
        // Answered: the next call opens its page.
        outcome.reset();
        // The outcome was emptied first, or the wait after the next cancel would end at once on
        // the old answer. The run number is unchanged, so the new callback is accepted.
        client->startCardCheckout(options(), keep());
        HostedCardCheckout *next = openPage();
        QVERIFY(next);
        // The count includes the cancelled order, so two means that the new call created its own.
        QCOMPARE(env->service().gateway().orders().size(), 2);
        next->cancel();
        QVERIFY(waitForOutcome());
        QCOMPARE(Navigator::instance().depth(), 1);
    }

    void walletPaysWhenTheWalletHasPaid()
    {
        client->startWalletQr(options(), keep());
        HostedCardCheckout *page = openPage();
        QVERIFY(page);
        QCOMPARE(page->walletPhone(), u"01012345678"_s);
        QCOMPARE(page->qrText(u"title"_s), u"Meeza QR Payment"_s);
        // The page can be open before its code has arrived, so the code is waited for.
        QTRY_VERIFY(!page->qrCode().isEmpty());
        const QString order = env->service().gateway().orders().constFirst().orderId;
        QTest::qWait(100); // several polls while the wallet has not paid
        QVERIFY(!outcome);
        // Pays at the service directly, without touching the page, which has to learn of it by
        // polling.
        QVERIFY(env->service().gateway().payWallet(order));
        QVERIFY(waitForOutcome());
        QCOMPARE(paymentStateText(CheckoutRecords::paymentState(*outcome->reply)),
                 paymentStateText(PaymentState::success));
        // The reply must name the order that the wallet paid, so the caller can tie the success to
        // it.
        QCOMPARE(QString::fromStdString(outcome->reply->at("order").value("orderId", std::string())), order);
    }

    void clientFailures()
    {
        // This client has had no initialize() call, so it has no gateway address or credentials;
        // the failure must still reach the callback.
        HostedCardGatewayClient bare;
        std::optional<CardGatewayOutcome> got;
        bare.startCardCheckout(options(), [&got](CardGatewayOutcome o) { got = std::move(o); });
        QVERIFY(QTest::qWaitFor([&got] { return got.has_value(); }, 5000));
        QCOMPARE(int(got->error), int(CardGatewayOutcome::ErrorKind::Platform));
        QCOMPARE(got->code, u"NotInitialised"_s);

        // The scripted reply drops the connection, which has to be told apart from a refusal:
        // Socket here, Platform for the other two cases. No page may be left on the stack either.
        env->service().script(u"POST"_s, u"/gateway/checkout/session"_s, ScriptedReply::dropped());
        client->startCardCheckout(options(), keep());
        QVERIFY(waitForOutcome());
        QCOMPARE(int(outcome->error), int(CardGatewayOutcome::ErrorKind::Socket));
        QCOMPARE(Navigator::instance().depth(), 1);

        env->service().clearScripts();
        // Without this, waitForOutcome() would return immediately with the socket error of the
        // previous call.
        outcome.reset();
        client->startCardCheckout(options(10.5), keep()); // the gateway takes whole pounds only
        QVERIFY(waitForOutcome());
        QCOMPARE(int(outcome->error), int(CardGatewayOutcome::ErrorKind::Platform));
        QCOMPARE(outcome->code, u"InvalidAmount"_s);
    }
};

// The generated moc code is included below because the Q_OBJECT class lives in this source file.
QTEST_MAIN(TestCardGatewayClient)
#include "tst_card_gateway_client.moc"
