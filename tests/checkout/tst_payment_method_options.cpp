// The payment-method screen's six methods: their order, titles with the
// service's texts or their defaults, and which of them go on to the booking.

#include "common/CtmStrings.h"
#include "controllers/payment_method/PaymentMethodOptions.h"
#include "models/LanguageModel.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestPaymentMethodOptions : public QObject
{
    Q_OBJECT

private slots:
    void init() { CtmStrings::setLanguageObject(LanguageModel()); }

    void methods_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("continues");
        QTest::addColumn<QString>("label");
        QTest::newRow("mobile wallet") << 0 << u"mobile_wallet"_s << u"mobile wallet"_s << u""_s << true
                                       << u" Make Payment"_s;
        QTest::newRow("card") << 1 << u"card"_s << u"credit card"_s << u"add a new credit/debit card"_s << true
                              << u" Make Payment"_s;
        QTest::newRow("operator wallet") << 2 << u"operator_wallet"_s << u"Operator wallet"_s << u""_s << false
                                         << u"continue"_s;
        QTest::newRow("apple pay") << 3 << u"apple_pay"_s << u"Apple Pay"_s << u""_s << false << u"continue"_s;
        QTest::newRow("google pay") << 4 << u"google_pay"_s << u"Google Pay"_s << u""_s << false << u"continue"_s;
        QTest::newRow("paypal") << 5 << u"paypal"_s << u"PayPal"_s << u""_s << false << u"continue"_s;
    }
    void methods()
    {
        QFETCH(int, row);
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, continues);
        QFETCH(QString, label);
        const QVariantList options = PaymentMethodOptions::options();
        QCOMPARE(options.size(), 6);
        const QVariantMap option = options.at(row).toMap();
        QCOMPARE(option.value(u"id"_s).toString(), id);
        QCOMPARE(option.value(u"title"_s).toString(), title);
        QCOMPARE(option.value(u"subtitle"_s).toString(), subtitle);
        QCOMPARE(option.value(u"continues"_s).toBool(), continues);
        QCOMPARE(PaymentMethodOptions::continues(id), continues);
        QCOMPARE(PaymentMethodOptions::paymentButtonLabel(id), label);
        // An icon, or (PayPal) the picture.
        QVERIFY(option.value(u"icon"_s).toString().isEmpty() != option.value(u"image"_s).toString().isEmpty());
    }

    void serviceTextsWin()
    {
        LanguageModel texts;
        texts.keyPaymentOptionMobileWallet = u"محفظة"_s;
        texts.keyPaymentOptionGooglePay = u""_s; // present but empty: shown as it is
        CtmStrings::setLanguageObject(texts);
        const QVariantList options = PaymentMethodOptions::options();
        QCOMPARE(options.at(0).toMap().value(u"title"_s).toString(), u"محفظة"_s);
        QCOMPARE(options.at(4).toMap().value(u"title"_s).toString(), u""_s);
        QCOMPARE(options.at(3).toMap().value(u"title"_s).toString(), u"Apple Pay"_s);
    }

    void unknownMethodsDoNotContinue()
    {
        QVERIFY(!PaymentMethodOptions::continues(u""_s));
        QVERIFY(!PaymentMethodOptions::continues(u"Card"_s));
        QCOMPARE(PaymentMethodOptions::paymentButtonLabel(u"bank"_s), u"continue"_s);
    }
};

QTEST_GUILESS_MAIN(TestPaymentMethodOptions)
#include "tst_payment_method_options.moc"
