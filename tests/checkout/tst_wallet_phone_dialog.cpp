// The wallet-number dialog's check and texts in both languages.

#include "controllers/online_payment_intregration/PhoneInputDialogState.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Drives PhoneInputDialogState without a window: one table of typed texts runs through submit() in
// both languages, then two tests reuse a single dialog to see what carries over between
// submissions and what a language switch changes.
class TestWalletPhoneDialog : public QObject
{
    Q_OBJECT

private slots:
    // An empty number column marks a text that must be refused, since check() derives submit()'s
    // expected result from it. Accepted spellings all end as eleven digits: +20 101 234 5678 and
    // 1012345678 both give 01012345678.
    void check_data()
    {
        QTest::addColumn<bool>("arabic");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("error");
        QTest::newRow("local") << false << u"01012345678"_s << u"01012345678"_s << u""_s;
        QTest::newRow("country code") << false << u"+20 101 234 5678"_s << u"01012345678"_s << u""_s;
        QTest::newRow("empty") << false << u"  "_s << u""_s << u"Please enter the number"_s;
        QTest::newRow("invalid") << false << u"02012345678"_s << u""_s
                                 << u"Invalid phone format (must be 01XXXXXXXXX)"_s;
        QTest::newRow("empty, Arabic") << true << u""_s << u""_s << u"يرجى إدخال الرقم"_s;
        QTest::newRow("invalid, Arabic") << true << u"2001012345678"_s << u""_s << u"تنسيق الرقم غير صحيح"_s;
        QTest::newRow("valid, Arabic") << true << u"1012345678"_s << u"01012345678"_s << u""_s;
    }
    void check()
    {
        QFETCH(bool, arabic);
        QFETCH(QString, typed);
        QFETCH(QString, number);
        QFETCH(QString, error);
        PhoneInputDialogState dialog;
        dialog.setArabic(arabic);
        // Attached after setArabic(), so the one signal expected below can come only from
        // submit(). It is expected for accepted numbers too, where the error text stays empty.
        QSignalSpy told(&dialog, &PhoneInputDialogState::errorChanged);
        QCOMPARE(dialog.submit(typed), !number.isEmpty());
        QCOMPARE(dialog.number(), number);
        QCOMPARE(dialog.errorText(), error);
        QCOMPARE(told.count(), 1);
    }

    void aValidNumberClearsTheEarlierError()
    {
        PhoneInputDialogState dialog;
        QVERIFY(!dialog.submit(u""_s));
        QVERIFY(!dialog.errorText().isEmpty());
        QVERIFY(dialog.submit(u"01012345678"_s));
        QVERIFY(dialog.errorText().isEmpty());
        QVERIFY(!dialog.submit(u"123"_s));
        QVERIFY(dialog.number().isEmpty()); // an earlier valid number is not kept
    }

    void texts()
    {
        PhoneInputDialogState dialog;
        QCOMPARE(dialog.title(), u"Phone Number Required"_s);
        QCOMPARE(dialog.continueText(), u"Continue"_s);
        // The spy starts after the English texts are read, so the count covers the language switch
        // alone.
        QSignalSpy changed(&dialog, &PhoneInputDialogState::changed);
        dialog.setArabic(true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(dialog.title(), u"رقم الهاتف مطلوب"_s);
        QCOMPARE(dialog.fieldLabel(), u"رقم الهاتف"_s);
        QCOMPARE(dialog.cancelText(), u"إلغاء"_s);
        // The digit pattern is expected in Latin script even while the dialog is in Arabic.
        QCOMPARE(dialog.fieldHint(), u"01XXXXXXXXX"_s);
    }
};

QTEST_GUILESS_MAIN(TestWalletPhoneDialog)
#include "tst_wallet_phone_dialog.moc"
