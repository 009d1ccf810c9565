// The rules of paying an unpaid booking that need no service: PayPal's
// return addresses, the sale order, the pay section's tiles and labels, the
// payment report's record, the Flutterwave form and the card sheet's input.

#include "controllers/online_payment_intregration/FlutterWaveRePaymentState.h"
#include "controllers/online_payment_intregration/OnlineRePaymentController.h"
#include "controllers/online_payment_intregration/PaySectionState.h"
#include "controllers/online_payment_intregration/PaypalReturnDecision.h"
#include "common/CtmStrings.h"
#include "models/LanguageModel.h"
#include "models/PayLaterModel.h"
#include "platform/DeploymentSettings.h"
#include "platform/MessageHost.h"
#include "platform/PaymentSheetSession.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using Action = PaypalReturnDecision::Action;

// Lets the enum travel in a QVariant, which is how the test table stores it: addColumn, the rows
// and QFETCH below all name the type as Action. The macro specialises a Qt template, so it has to
// stay at global scope, outside the class.
Q_DECLARE_METATYPE(PaypalReturnDecision::Action)

class TestRepaymentRules : public QObject
{
    Q_OBJECT

private slots:
    // Three outcomes are covered. The return address with a payer executes the payment, the return
    // address without one or the cancel address closes the page, and anything else leaves the page
    // alone. Only an Execute row expects a payer id. The rest of the query does not matter: the
    // first row carries paymentId and token as well and still yields just ABC.
    void returnAddressesDecide_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("payer");

        QTest::newRow("approved") << u"http://127.0.0.1:8478/paypal/return?paymentId=P1&token=EC-1&PayerID=ABC"_s
                                  << Action::Execute << u"ABC"_s;
        // Without a PayerID there is nothing to execute with, so coming back this way ends like a
        // cancel.
        QTest::newRow("return without payer") << u"http://127.0.0.1:8478/paypal/return?paymentId=P1"_s
                                              << Action::Close << QString();
        // A PayerID that is present but empty counts as missing, not as a payer named by an empty
        // text.
        QTest::newRow("empty payer") << u"http://127.0.0.1:8478/paypal/return?PayerID="_s << Action::Close << QString();
        QTest::newRow("cancelled") << u"http://127.0.0.1:8478/paypal/cancel?token=EC-1"_s << Action::Close << QString();
        QTest::newRow("paypal's own page") << u"http://127.0.0.1:8478/paypal/approve?token=EC-1"_s << Action::None
                                           << QString();
        // The return address stands only inside the query here. A search through the whole text
        // would find it, and the PayerID too, so this row holds the match to the address itself.
        QTest::newRow("another host naming the return address")
            << u"https://evil.example/?next=http://127.0.0.1:8478/paypal/return&PayerID=X"_s << Action::None << QString();
        QTest::newRow("another port") << u"http://127.0.0.1:9999/paypal/return?PayerID=X"_s << Action::None << QString();
        // "/paypal/returned" begins with "/paypal/return", so a prefix comparison would wrongly
        // execute; the whole path has to be equal.
        QTest::newRow("a longer path") << u"http://127.0.0.1:8478/paypal/returned?PayerID=X"_s << Action::None
                                       << QString();
        QTest::newRow("host in capitals") << u"http://LOCALHOST:8478/paypal/cancel"_s << Action::None << QString();
    }

    void returnAddressesDecide()
    {
        QFETCH(QString, address);
        QFETCH(Action, action);
        QFETCH(QString, payer);
        const auto decision = PaypalReturnDecision::decide(QUrl(address), QUrl(u"http://127.0.0.1:8478/paypal/return"_s),
                                                           QUrl(u"http://127.0.0.1:8478/paypal/cancel"_s));
        QCOMPARE(decision.action, action);
        QCOMPARE(decision.payerId, payer);
    }

    void saleOrderKeepsThePriceTextAndTheBookingsCurrency()
    {
        // The settings object is shared, and the order takes its redirect addresses from it. The
        // reset comes before the controller is built, so that the default addresses expected below
        // apply.
        DeploymentSettings::instance().reset();
        OnlineRePaymentController controller;
        // Before initPaypal the controller holds a price of "0" and the currency USD; the order
        // below must show neither.
        QCOMPARE(controller.price(), u"0"_s);
        QCOMPARE(controller.defaultCurrency().value(u"currency"_s).toString(), u"USD"_s);
        // A price text is copied as it stands, never reformatted.
        controller.initPaypal(u"120.00"_s, u"EUR"_s);
        const Json order = controller.getOrderParams();
        // The price is a text and the quantity a number. As a number, 120.00 would lose its
        // trailing zero in the dump and no longer match.
        const Json item = {{"name", "Ticket"}, {"quantity", 1}, {"price", "120.00"}, {"currency", "EUR"}};
        // The mixed types are deliberate: shipping is the text "0" while shipping_discount is the
        // number 0, and the comparison of the dumps tells them apart.
        const Json amount = {{"total", "120.00"},
                             {"currency", "EUR"},
                             {"details", {{"subtotal", "120.00"}, {"shipping", "0"}, {"shipping_discount", 0}}}};
        // Json::array is spelled out so that a single item stays a list of one; plain braces
        // around one value can be read as the value itself.
        const Json transaction = {{"amount", amount},
                                  {"description", "The payment transaction description."},
                                  {"item_list", {{"items", Json::array({item})}}}};
        const Json expected = {{"intent", "sale"},
                               {"payer", {{"payment_method", "paypal"}}},
                               {"transactions", Json::array({transaction})},
                               {"note_to_payer", "Contact us for any questions on your order."},
                               {"redirect_urls", {{"return_url", "http://127.0.0.1:8478/paypal/return"},
                                                  {"cancel_url", "http://127.0.0.1:8478/paypal/cancel"}}}};
        // ordered_json keeps keys in the order they were inserted, so comparing the dumps checks
        // the order of the fields as well as their values.
        QCOMPARE(QString::fromStdString(order.dump()), QString::fromStdString(expected.dump()));
    }

    void payAreaFollowsTheChosenId_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("area");
        QTest::newRow("nothing chosen") << 0 << u"button"_s;
        QTest::newRow("paypal") << 1 << u"paypal"_s;
        QTest::newRow("paystack") << 2 << u"paystack"_s;
        QTest::newRow("stripe") << 3 << u"stripe"_s;
        QTest::newRow("razorpay") << 4 << u"razorpay"_s;
        // An id between two valid ones can still lack a tile; it falls back to the plain button,
        // just as 0 and -1 do.
        QTest::newRow("no tile for 5") << 5 << u"button"_s;
        QTest::newRow("flutterwave") << 6 << u"flutterwave"_s;
        QTest::newRow("unreadable id") << -1 << u"button"_s;
    }

    void payAreaFollowsTheChosenId()
    {
        QFETCH(int, id);
        QFETCH(QString, area);
        QCOMPARE(PaySectionState::payAreaFor(id), area);
    }

    void optionLabels()
    {
        QCOMPARE(PaySectionState::labelFor(u"stripe"_s), u"Stripe"_s);
        QCOMPARE(PaySectionState::labelFor(u"paypal"_s), u"PayPal"_s);
        QCOMPARE(PaySectionState::labelFor(u"card"_s), CtmStrings::keyPaymentOptionCreditCard());
        // The lookup is case-sensitive, and a name it does not know gives an empty label, not the
        // name itself.
        QCOMPARE(PaySectionState::labelFor(u"Stripe"_s), QString());
        QVERIFY(!PaySectionState::payPalCurrencies().contains(u"EGP"_s));
        QVERIFY(PaySectionState::payPalCurrencies().contains(u"USD"_s));
    }

    // Only methods that can pay in the booking's currency are offered.
    void methodsPayInTheirCurrencies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<bool>("offered");
        QTest::newRow("card, EGP") << u"card"_s << u"EGP"_s << true;
        QTest::newRow("card sheet, EGP") << u"stripe"_s << u"EGP"_s << true;
        QTest::newRow("PayPal, EGP") << u"paypal"_s << u"EGP"_s << false;
        QTest::newRow("PayPal, USD") << u"paypal"_s << u"USD"_s << true;
        QTest::newRow("Paystack, EGP") << u"paystack"_s << u"EGP"_s << false;
        QTest::newRow("Paystack, NGN") << u"paystack"_s << u"NGN"_s << true;
        QTest::newRow("Razorpay, EGP") << u"razorpay"_s << u"EGP"_s << false;
        QTest::newRow("Razorpay, INR") << u"razorpay"_s << u"INR"_s << true;
        QTest::newRow("Flutterwave, EGP") << u"flutterwave"_s << u"EGP"_s << false;
        QTest::newRow("Flutterwave, KES") << u"flutterwave"_s << u"KES"_s << true;
    }
    void methodsPayInTheirCurrencies()
    {
        QFETCH(QString, name);
        QFETCH(QString, currency);
        QFETCH(bool, offered);
        QCOMPARE(PaySectionState::paysIn(name, currency), offered);
    }

    // A screen reader names every option, in the language of the text table,
    // also the ones the list shows without a label.
    void optionSpokenNames_data()
    {
        // The rows fix the order of choice: the text table's entry first, then the fixed label,
        // then the bare name. With the Arabic table "stripe" is spoken from its entry although it
        // has the label "Stripe"; the English table has no "paypal" entry, so "PayPal" is used.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("spoken");
        const QString arabic = uR"({"key_payment_option_credit_card": "بطاقة ائتمان", "stripe": "سترايب"})"_s;
        const QString english = uR"({"key_payment_option_credit_card": "Credit card"})"_s;
        QTest::newRow("card, Arabic table") << u"card"_s << arabic << u"بطاقة ائتمان"_s;
        QTest::newRow("card, English table") << u"card"_s << english << u"Credit card"_s;
        QTest::newRow("labelled gateway, Arabic table") << u"stripe"_s << arabic << u"سترايب"_s;
        QTest::newRow("labelled gateway, no text") << u"paypal"_s << english << u"PayPal"_s;
        QTest::newRow("method the app does not know") << u"wallet_x"_s << arabic << u"wallet_x"_s;
    }
    void optionSpokenNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, table);
        QFETCH(QString, spoken);
        CtmStrings::setLanguageObject(LanguageModel::fromJson(Json::parse(table.toStdString())));
        // The result is kept and the shared text table emptied before the comparison, because a
        // failing QCOMPARE returns at once and would leave this row's texts in place for later
        // tests.
        const QString said = PaySectionState::spokenNameFor(name);
        CtmStrings::setLanguageObject(LanguageModel());
        QCOMPARE(said, spoken);
    }

    void paymentReportCarriesTheGatewaysReferenceNotCardData()
    {
        const auto model = PayLaterModel::forPayment(u"BK-7"_s, u"250.50"_s, u"3"_s, u"stripe"_s, u"pi_demo_4"_s,
                                                     u"EGP"_s);
        const Json sent = model.toJson();
        // The detail is built as an object but sent as its dump, so paydetail is a JSON text
        // inside the JSON report. Its key order therefore counts too.
        const Json detail = {{"status", "success"}, {"amount", "250.50"}, {"currency", "EGP"},
                             {"gateway", "stripe"}, {"payment_reference", "pi_demo_4"}};
        const Json expected = {{"booking_id", "BK-7"}, {"paydetail", detail.dump()}, {"paidamount", "250.50"},
                               {"pay_method", "3"}};
        QCOMPARE(QString::fromStdString(sent.dump()), QString::fromStdString(expected.dump()));
        QCOMPARE(model.paymentReference(), u"pi_demo_4"_s);
        for (const char *card : {"card_number", "cvv", "card_expiry_date", "card_holder"})
            QVERIFY2(!model.paydetail().contains(QLatin1StringView(card)), card);
        // A paydetail that does not parse gives an empty reference and does not throw.
        QCOMPARE(PayLaterModel(u"BK-7"_s, u"not json"_s, u"1"_s, u"1"_s).paymentReference(), QString());
    }

    void flutterwaveFormNeedsEveryField()
    {
        // The message history is shared by the whole process; it is cleared so that the counts of
        // none and then one below belong to this form.
        MessageHost::instance().clearHistory();
        FlutterWaveRePaymentState form;
        // One submit marks all four fields together instead of stopping at the first empty one,
        // and it shows no snack bar.
        QVERIFY(!form.submit({}, {}, {}));
        QCOMPARE(form.currencyError(), u"Currency is required"_s);
        QCOMPARE(form.nameError(), u"Name is required"_s);
        QCOMPARE(form.emailError(), u"Email is required"_s);
        QCOMPARE(form.phoneError(), u"Phone is required"_s);
        QVERIFY(MessageHost::instance().snackBarHistory().isEmpty());

        form.handleCurrencyTap(u"KES"_s);
        QCOMPARE(form.selectedCurrency(), u"KES"_s);
        QCOMPARE(FlutterWaveRePaymentState::currencies().indexOf(u"KES"_s), 4);
        // Blanks are characters: such a field is valid.
        QVERIFY(form.submit(u" "_s, u" "_s, u" "_s));
        QVERIFY(form.nameError().isEmpty() && form.currencyError().isEmpty());
        // Nothing is charged: the passenger is told the method is coming soon.
        QCOMPARE(MessageHost::instance().snackBarHistory().size(), 1);
        QCOMPARE(MessageHost::instance().snackBarHistory().last().message, u"The payment method is coming soon"_s);
    }

    // An empty expiry means the input is refused. Accepted input comes out as MM/YY: "1229" gains
    // its slash and "01 / 30" loses its blanks.
    void cardSheetInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expiry");
        QTest::newRow("digits") << u"1229"_s << u"12/29"_s;
        QTest::newRow("slash") << u"12/29"_s << u"12/29"_s;
        QTest::newRow("blanks") << u"01 / 30"_s << u"01/30"_s;
        QTest::newRow("month 13") << u"13/29"_s << QString();
        QTest::newRow("month 0") << u"00/29"_s << QString();
        // Three digits are not padded: "1/29" is refused, not read as 01/29.
        QTest::newRow("short") << u"1/29"_s << QString();
        QTest::newRow("letters") << u"ab/cd"_s << QString();
    }

    void cardSheetInput()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expiry);
        QCOMPARE(PaymentSheetSession::normalisedExpiry(typed), expiry);
    }

    void intentIdComesFromTheClientSecret()
    {
        // The id is what stands before "_secret_", with its own underscores kept:
        // "pi_demo_3_secret_abc123" gives "pi_demo_3".
        QCOMPARE(PaymentSheetSession::intentId(u"pi_demo_3_secret_abc123"_s), u"pi_demo_3"_s);
        QCOMPARE(PaymentSheetSession::intentId(u"pi_3Mtw_secret_Zx"_s), u"pi_3Mtw"_s);
        // Without the "_secret_" marker there is no id to take, even though the text looks like
        // one.
        QCOMPARE(PaymentSheetSession::intentId(u"pi_demo_3"_s), QString());
        // The marker alone is not enough: the part before it, "../x", does not have the form of an
        // intent id, so the result is empty.
        QCOMPARE(PaymentSheetSession::intentId(u"../x_secret_y"_s), QString());
        QCOMPARE(PaymentSheetSession::intentId({}), QString());
    }
};

// Supplies main, which runs each private slot as a test, once per row where a slot of the same
// name ending in _data exists. The moc include after it is needed because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_MAIN(TestRepaymentRules)
#include "tst_repayment_rules.moc"
