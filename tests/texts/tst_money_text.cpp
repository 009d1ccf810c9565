// How amounts of money, digits and commas are written for the passenger, in
// both languages: one formatter for every screen, and the offer and
// cancellation-policy texts built on it.
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "common/MoneyText.h"
#include "controllers/offers/OfferDiscountText.h"
#include "controllers/tickets/CancellationPolicyRows.h"
#include "models/LanguageModel.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// Most tests here come in pairs, a _data function with the rows and a function that runs once per
// row. The expected texts are written out in full, digits and separators included, so a change in
// the formatter or in the locale data behind it shows as a plain difference.
class TestMoneyText : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Language and loaded texts are process-wide. A currency name left over from
        // theServicesCurrencyName() would otherwise change the amounts expected by later tests.
        AppGlobals::reset();
        CtmStrings::setLanguageObject(LanguageModel());
    }

    void format_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("shown");

        QTest::newRow("en whole") << u"en"_s << u"EGP"_s << 350.0 << u"EGP 350.00"_s;
        QTest::newRow("en fraction") << u"en"_s << u"EGP"_s << 187.5 << u"EGP 187.50"_s;
        // Two decimals are always shown: 12.345678 rounds up to 12.35, and 350 in the first row
        // gains its zeros.
        QTest::newRow("en rounds to the piastre") << u"en"_s << u"EGP"_s << 12.345678 << u"EGP 12.35"_s;
        QTest::newRow("en thousands") << u"en"_s << u"EGP"_s << 1234.5 << u"EGP 1,234.50"_s;
        QTest::newRow("en zero") << u"en"_s << u"EGP"_s << 0.0 << u"EGP 0.00"_s;
        // The sign stands before the currency code, not between the code and the figure.
        QTest::newRow("en negative keeps its sign in front") << u"en"_s << u"EGP"_s << -50.0 << u"-EGP 50.00"_s;
        // -0.001 rounds to 0.00, and the sign has to be judged after rounding, or the text would
        // read "-EGP 0.00".
        QTest::newRow("en a negative that rounds to zero is zero") << u"en"_s << u"EGP"_s << -0.001 << u"EGP 0.00"_s;
        // The code is given in lower case and shown in upper case.
        QTest::newRow("en other currency by its code") << u"en"_s << u"usd"_s << 5.0 << u"USD 5.00"_s;
        QTest::newRow("en no currency is the pound") << u"en"_s << u""_s << 5.0 << u"EGP 5.00"_s;
        // Arabic uses its own digits and its own decimal and thousands separators, and puts the
        // currency last.
        QTest::newRow("ar whole, currency after the amount")
            << u"ar"_s << u"EGP"_s << 350.0 << u"٣٥٠٫٠٠ ج.م"_s;
        QTest::newRow("ar fraction") << u"ar"_s << u"EGP"_s << 187.5 << u"١٨٧٫٥٠ ج.م"_s;
        QTest::newRow("ar thousands") << u"ar"_s << u"EGP"_s << 1234.5 << u"١٬٢٣٤٫٥٠ ج.م"_s;
        // The sign is taken from QLocale because the Arabic one can carry an invisible direction
        // mark, which a literal here would easily miss.
        QTest::newRow("ar negative") << u"ar"_s << u"EGP"_s << -50.0
                                     << QLocale(u"ar"_s).negativeSign() + u"٥٠٫٠٠ ج.م"_s;
        // A value that is not finite gives a dash alone, with no currency beside it, in either
        // language.
        QTest::newRow("not a number is never a figure") << u"en"_s << u"EGP"_s
                                                        << std::numeric_limits<double>::quiet_NaN() << u"—"_s;
        QTest::newRow("infinite is never a figure") << u"ar"_s << u"EGP"_s
                                                    << std::numeric_limits<double>::infinity() << u"—"_s;
    }

    void format()
    {
        QFETCH(QString, language);
        QFETCH(QString, currency);
        QFETCH(double, amount);
        QFETCH(QString, shown);
        // The language is set for the app as well as passed in, so both agree in each row.
        AppGlobals::setCurrentLanguageCode(language);
        QCOMPARE(MoneyText::format(amount, language, currency), shown);
    }

    // The service writes amounts as texts; they are read with the C locale
    // and shown in the UI language, and a text that is no amount is a dash.
    void serviceTexts_data()
    {
        QTest::addColumn<QString>("language");
        // A null QVariant stands for a missing amount, which the test passes on as an empty
        // optional; the empty string in a later row is a different case with the same result.
        QTest::addColumn<QVariant>("text"); // null: missing
        QTest::addColumn<QString>("shown");

        QTest::newRow("whole") << u"en"_s << QVariant(u"400"_s) << u"EGP 400.00"_s;
        QTest::newRow("one decimal") << u"en"_s << QVariant(u"400.0"_s) << u"EGP 400.00"_s;
        // Blanks around the figure are allowed, so " 12.5 " reads as 12.5.
        QTest::newRow("blanks") << u"en"_s << QVariant(u" 12.5 "_s) << u"EGP 12.50"_s;
        QTest::newRow("arabic") << u"ar"_s << QVariant(u"200.00"_s) << u"٢٠٠٫٠٠ ج.م"_s;
        QTest::newRow("missing") << u"en"_s << QVariant() << u"—"_s;
        QTest::newRow("empty") << u"ar"_s << QVariant(u""_s) << u"—"_s;
        QTest::newRow("null word") << u"en"_s << QVariant(u"null"_s) << u"—"_s;
        // Reading does not follow the UI language: digits are accepted in the Western form alone,
        // though Arabic amounts are shown in Arabic-Indic ones.
        QTest::newRow("Arabic-Indic digits are no service amount") << u"en"_s << QVariant(u"٤٠٠"_s) << u"—"_s;
        // A comma is not taken as a decimal point, nor is the text cut at it to give 12.
        QTest::newRow("comma decimal is no service amount") << u"en"_s << QVariant(u"12,5"_s) << u"—"_s;
    }

    void serviceTexts()
    {
        QFETCH(QString, language);
        QFETCH(QVariant, text);
        QFETCH(QString, shown);
        AppGlobals::setCurrentLanguageCode(language);
        const std::optional<QString> value = text.isNull() ? std::nullopt : std::optional<QString>(text.toString());
        QCOMPARE(MoneyText::shownText(value), shown);
    }

    // The service's own name of the pound wins for the language it is
    // loaded in, blank or not.
    void theServicesCurrencyName()
    {
        AppGlobals::setCurrentLanguageCode(u"ar"_s);
        LanguageModel texts;
        texts.keyCurrencyEGP = u"جنيه"_s;
        CtmStrings::setLanguageObject(texts);
        // shown() takes no language and uses the app's, Arabic here, so the loaded name replaces
        // the built-in one after the amount.
        QCOMPARE(MoneyText::shown(5), u"٥٫٠٠ جنيه"_s);
        // Another language keeps its own name.
        QCOMPARE(MoneyText::format(5, u"en"_s, u"EGP"_s), u"EGP 5.00"_s);
        texts.keyCurrencyEGP = u"  "_s;
        // A name made of blanks counts as none, and the built-in name comes back instead of an
        // amount without a unit.
        CtmStrings::setLanguageObject(texts);
        QCOMPARE(MoneyText::shown(5), u"٥٫٠٠ ج.م"_s);
    }

    void digitsAndCommas_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("en unchanged") << u"en"_s << u"09:36"_s << u"09:36"_s;
        // Digits are replaced one for one and the rest of the text stays: the colon, the blank and
        // the leading zero are kept.
        QTest::newRow("ar time") << u"ar"_s << u"08:30 م"_s << u"٠٨:٣٠ م"_s;
        QTest::newRow("ar count in a sentence") << u"ar"_s << u"40 مقعد (12 متاح)"_s << u"٤٠ مقعد (١٢ متاح)"_s;
    }

    void digitsAndCommas()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // Both functions get the language as an argument, so this test sets none in AppGlobals.
        QCOMPARE(AppLocale::shownDigits(text, language), shown);
        QCOMPARE(AppLocale::comma(language), language == u"ar"_s ? u"،"_s : u","_s);
    }

    // An offer is described by its figures as the booking prices it: its
    // discount in pounds, once per booking, whatever its free text says.
    void offerDiscount_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QVariant>("discount");
        QTest::addColumn<QVariant>("type");
        QTest::addColumn<QString>("shown");
        QTest::newRow("pounds") << u"en"_s << QVariant(50) << QVariant(1) << u"EGP 50.00 off per booking"_s;
        // The type makes no difference to the text: 10 with type 2 reads as ten pounds, not as ten
        // per cent.
        QTest::newRow("type 2 is priced in pounds too") << u"en"_s << QVariant(10) << QVariant(2)
                                                        << u"EGP 10.00 off per booking"_s;
        QTest::newRow("arabic") << u"ar"_s << QVariant(10) << QVariant(2) << u"خصم ١٠٫٠٠ ج.م على الحجز"_s;
        // A missing discount and a discount of 0 both give an empty text, so a caller can test for
        // emptiness to leave the line out.
        QTest::newRow("no discount") << u"en"_s << QVariant() << QVariant(1) << u""_s;
        QTest::newRow("zero discount") << u"en"_s << QVariant(0) << QVariant(1) << u""_s;
    }

    void offerDiscount()
    {
        QFETCH(QString, language);
        QFETCH(QVariant, discount);
        QFETCH(QVariant, type);
        QFETCH(QString, shown);
        AppGlobals::setCurrentLanguageCode(language);
        Offer offer;
        // For a null row the discount stays unset, which keeps "missing" apart from the row with
        // 0.
        if (!discount.isNull())
            offer.discount = discount.toLongLong();
        offer.discount_type = type.toLongLong();
        // Set for each row and absent from each expected text, so a description that leaked into
        // the result would fail the test.
        offer.description = u"10 % off"_s;
        QCOMPARE(OfferDiscountText::describe(offer), shown);
    }

    // The cancellation policy as the service sends it, as readable rows.
    void policyRows_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("policy");
        QTest::addColumn<QStringList>("rows");
        const QByteArray service = R"({"more_than_48_hours":"10%","24_to_48_hours":"25%","3_to_24_hours":"50%",)"
                                   R"("within_3_hours":"not cancellable"})";
        // The rows are expected in the order the service sent the bands. Json is an ordered_json
        // and keeps that order; a sorting JSON type would put 24_to_48_hours first.
        QTest::newRow("en") << u"en"_s << service
                            << QStringList{u"More than 48 hours before departure: 10 % fee"_s,
                                           u"24 to 48 hours before departure: 25 % fee"_s,
                                           u"3 to 24 hours before departure: 50 % fee"_s,
                                           u"Within 3 hours of departure: Not cancellable"_s};
        // Asked of QLocale for the same reason as the minus sign above: the Arabic percent sign
        // may come with a direction mark.
        const QString percent = QLocale(u"ar"_s).percent();
        QTest::newRow("ar") << u"ar"_s << service
                            << QStringList{u"أكثر من ٤٨ ساعة قبل المغادرة: رسوم ١٠ "_s + percent,
                                           u"من ٢٤ إلى ٤٨ ساعة قبل المغادرة: رسوم ٢٥ "_s + percent,
                                           u"من ٣ إلى ٢٤ ساعة قبل المغادرة: رسوم ٥٠ "_s + percent,
                                           u"خلال ٣ ساعات قبل المغادرة: غير قابل للإلغاء"_s};
        // A fee sent as a number is an amount of money, 20 giving "EGP 20.00 fee", while a text
        // such as "10%" is a percentage.
        QTest::newRow("a fee in pounds") << u"en"_s << QByteArray(R"({"more_than_48_hours":20})")
                                         << QStringList{u"More than 48 hours before departure: EGP 20.00 fee"_s};
        // An unknown band has its underscores turned into blanks, and its fee text is passed
        // through without the word "fee".
        QTest::newRow("an unknown band and fee are shown as they came")
            << u"en"_s << QByteArray(R"({"on_the_day":"ask the office"})") << QStringList{u"on the day: ask the office"_s};
        // A policy that is not an object gives an empty list instead of an exception.
        QTest::newRow("no object, no rows") << u"en"_s << QByteArray(R"(["10%"])") << QStringList{};
    }

    void policyRows()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, policy);
        QFETCH(QStringList, rows);
        AppGlobals::setCurrentLanguageCode(language);
        QStringList shown;
        // Band and fee are joined into one text per row, so a failure shows both, and a missing or
        // extra row shows in the list's length.
        for (const auto &row : CancellationPolicyRows::rows(Json::parse(policy.toStdString())))
            shown << row.band + u": "_s + row.fee;
        QCOMPARE(shown, rows);
    }

    // Known states are translated by the app's current language. The last check covers a state
    // with no translation, which is shown as the service wrote it.
    void refundStatus()
    {
        AppGlobals::setCurrentLanguageCode(u"ar"_s);
        QCOMPARE(CancellationPolicyRows::refundStatus(u"refunded"_s), u"تم الاسترداد"_s);
        QCOMPARE(CancellationPolicyRows::refundStatus(u"processing"_s), u"قيد المعالجة"_s);
        AppGlobals::setCurrentLanguageCode(u"en"_s);
        QCOMPARE(CancellationPolicyRows::refundStatus(u"refunded"_s), u"Refunded"_s);
        QCOMPARE(CancellationPolicyRows::refundStatus(u"on hold"_s), u"on hold"_s);
    }
};

QTEST_GUILESS_MAIN(TestMoneyText)
#include "tst_money_text.moc"
