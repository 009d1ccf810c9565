// The rules of the sign-up, recovery, profile, password and contact forms,
// as tables of typed texts and the message each gets.

#include "controllers/auth/AccountFieldRules.h"
#include "common/CtmStrings.h"

#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

// Qt Test runs each slot whose name ends in _data before its namesake, then runs the namesake once
// per row, so adding a case means adding a row. The column names and types in addColumn must match
// those in QFETCH, and each row must stream its values in column order. The class keeps no state
// between cases.
class TestAccountFieldRules : public QObject
{
    Q_OBJECT

private slots:
    void mobileForm_data()
    {
        // Accepted means exactly eleven ASCII digits and nothing around them. Several refused rows
        // are eleven characters long as well, so a length check alone could not pass this table.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("eleven digits") << u"01012345678"_s << true;
        QTest::newRow("ten digits") << u"0101234567"_s << false;
        QTest::newRow("twelve digits") << u"010123456789"_s << false;
        // A plus and ten digits make eleven characters: the length is right, but the first
        // character is no digit. The next row has all eleven digits and fails for the extra sign
        // in front.
        QTest::newRow("leading plus") << u"+2010123456"_s << false;
        QTest::newRow("plus and eleven digits") << u"+01012345678"_s << false;
        QTest::newRow("leading blank") << u" 01012345678"_s << false;
        QTest::newRow("trailing blank") << u"01012345678 "_s << false;
        // In a regular expression "$" also matches just before a final line break, so a pattern
        // closed by "$" alone would accept this text. The rule has to hold up to the very end of
        // the string.
        QTest::newRow("trailing line break") << u"01012345678\n"_s << false;
        QTest::newRow("inner dash") << u"010-1234567"_s << false;
        // These are eleven digits to Unicode, and QChar::isDigit would take them, but the form
        // accepts only 0 to 9.
        QTest::newRow("Arabic-Indic digits") << u"٠١٠١٢٣٤٥٦٧٨"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    // The text goes in exactly as the row holds it. A caller that wants blanks ignored must trim
    // before asking, since the form refuses them on either side.
    void mobileForm()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(AccountFieldRules::isElevenDigitMobile(text), accepted);
    }

    void registrationEmailForm_data()
    {
        // This form is wider than the contact form below: it takes many signs before the at sign
        // and needs no dot after it. The two give different answers for the same address, so one
        // cannot stand in for the other.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << u"mona@example.com"_s << true;
        QTest::newRow("sub-domains") << u"mona.ali@mail.example.co.uk"_s << true;
        QTest::newRow("signs in the local part") << u"a+b!#$%&'*/=?^_`{|}~-@example.com"_s << true;
        // A single label is enough here, while contactEmailForm refuses "m@localhost".
        QTest::newRow("no dot in the domain") << u"mona@localhost"_s << true;
        QTest::newRow("hyphen inside a label") << u"mona@my-mail.example"_s << true;
        QTest::newRow("no at sign") << u"mona.example.com"_s << false;
        QTest::newRow("two at signs") << u"mona@@example.com"_s << false;
        // Hyphens are judged label by label: "my-mail" passes because its hyphen has a character
        // on both sides, while "-example" and "example-" fail at their edges.
        QTest::newRow("label starts with a hyphen") << u"mona@-example.com"_s << false;
        QTest::newRow("label ends with a hyphen") << u"mona@example-.com"_s << false;
        QTest::newRow("empty label") << u"mona@example..com"_s << false;
        // The final dot would open one more label with nothing in it, so this fails for the same
        // reason as the double dot above.
        QTest::newRow("trailing dot") << u"mona@example.com."_s << false;
        QTest::newRow("blank around") << u" mona@example.com"_s << false;
        QTest::newRow("line break after") << u"mona@example.com\n"_s << false;
        QTest::newRow("empty local part") << u"@example.com"_s << false;
    }
    void registrationEmailForm()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(AccountFieldRules::isRegistrationEmail(text), accepted);
    }

    // "." and "-" inside the class are literal characters, "\w" is letters,
    // digits and "_".
    void contactEmailForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << u"mona@example.com"_s << true;
        QTest::newRow("dot and hyphen in the local part") << u"mona.ali-x_1@example.com"_s << true;
        QTest::newRow("hyphenated domain") << u"m@my-mail.example.org"_s << true;
        // The last label may be two to four characters long, so "info" with four passes, while
        // "store" with five and "c" with one are refused.
        QTest::newRow("four-letter end") << u"m@example.info"_s << true;
        QTest::newRow("five-letter end") << u"m@example.store"_s << false;
        QTest::newRow("one-letter end") << u"m@example.c"_s << false;
        QTest::newRow("no dot in the domain") << u"m@localhost"_s << false;
        QTest::newRow("plus in the local part") << u"m+x@example.com"_s << false;
        // In ASCII the plus, comma, hyphen, dot and slash follow one another. A hyphen taken as a
        // range sign between two of them would let its neighbours in; this row and the next show
        // that the class admits only the hyphen and the dot themselves.
        QTest::newRow("comma in the local part is no range") << u"m,x@example.com"_s << false;
        QTest::newRow("slash in the local part is no range") << u"m/x@example.com"_s << false;
        QTest::newRow("no at sign") << u"example.com"_s << false;
        QTest::newRow("trailing blank") << u"m@example.com "_s << false;
    }
    void contactEmailForm()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(AccountFieldRules::isContactEmail(text), accepted);
    }

    // The form as first written, with "-" between "\w" and ".", does not
    // compile and then matches nothing; ours must compile.
    void contactPatternCompiles()
    {
        // The first check only builds the faulty pattern: a range cannot start at "\w", so the
        // regular expression library rejects it. The second goes through the real function with an
        // ordinary address, because a pattern that failed to compile would refuse that too, and
        // the refusing rows of the table above would still pass.
        const QRegularExpression written(u"^[\\w-\\.]+@([\\w-]+\\.)+[\\w-]{2,4}$"_s);
        QVERIFY(!written.isValid());
        QVERIFY(AccountFieldRules::isContactEmail(u"mona@example.com"_s));
    }

    void fieldMessages_data()
    {
        // The rule column picks the field's rule by name, and an empty message means the text is
        // accepted. The other column matters to repeatPassword, where it holds the new password;
        // the remaining rows leave it empty.
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("message");

        // Sign-up and profile fields: empty is refused, blanks pass as typed.
        QTest::newRow("first name empty") << u"firstName"_s << QString() << QString() << CtmStrings::plzEnterFirstName();
        // One blank counts as a name here, whereas contactName further down refuses a text of
        // blanks. Trimming in a shared helper would change one of the two.
        QTest::newRow("first name blank") << u"firstName"_s << u" "_s << QString() << QString();
        QTest::newRow("last name empty") << u"lastName"_s << QString() << QString() << CtmStrings::plzEnterLastName();
        QTest::newRow("last name given") << u"lastName"_s << u"Ali"_s << QString() << QString();
        QTest::newRow("sign-up e-mail empty") << u"registrationEmail"_s << QString() << QString()
                                              << CtmStrings::pleaseEnterValidMail();
        // At sign-up an empty and a malformed address get the same message, unlike in recovery and
        // on the contact form.
        QTest::newRow("sign-up e-mail without at") << u"registrationEmail"_s << u"mona.example.com"_s << QString()
                                                   << CtmStrings::pleaseEnterValidMail();
        QTest::newRow("sign-up e-mail valid") << u"registrationEmail"_s << u"mona@example.com"_s << QString() << QString();
        QTest::newRow("mobile empty") << u"mobile"_s << QString() << QString() << CtmStrings::plzEnterValidPhone();
        // An empty mobile asks for a number, while a number of the wrong form gets a message of
        // its own.
        QTest::newRow("mobile ten digits") << u"mobile"_s << u"0101234567"_s << QString()
                                           << CtmStrings::enterYourValidPhoneNumber();
        QTest::newRow("mobile twelve digits") << u"mobile"_s << u"010123456789"_s << QString()
                                              << CtmStrings::enterYourValidPhoneNumber();
        // A plus and ten digits, and in the next row ten digits and a blank, are both eleven
        // characters long. They are refused for what they contain, not for their length.
        QTest::newRow("mobile with plus") << u"mobile"_s << u"+0101234567"_s << QString()
                                          << CtmStrings::enterYourValidPhoneNumber();
        QTest::newRow("mobile with a blank") << u"mobile"_s << u"0101234567 "_s << QString()
                                             << CtmStrings::enterYourValidPhoneNumber();
        QTest::newRow("mobile eleven digits") << u"mobile"_s << u"01012345678"_s << QString() << QString();
        QTest::newRow("password empty") << u"password"_s << QString() << QString() << CtmStrings::plzEnterYPassword();
        // This rule asks only that something was typed; two blanks do, and no least length is
        // applied.
        QTest::newRow("password of blanks") << u"password"_s << u"  "_s << QString() << QString();
        QTest::newRow("address empty") << u"address"_s << QString() << QString() << CtmStrings::plzEnterAddress();
        QTest::newRow("city empty") << u"city"_s << QString() << QString() << CtmStrings::plzEnterCity();
        QTest::newRow("city given") << u"city"_s << u"Giza"_s << QString() << QString();

        // Recovery's e-mail: empty and malformed have their own messages.
        QTest::newRow("recovery e-mail empty") << u"recoveryEmail"_s << QString() << QString()
                                               << CtmStrings::pleaseEnterEmptyMail();
        QTest::newRow("recovery e-mail malformed") << u"recoveryEmail"_s << u"mona@"_s << QString()
                                                   << CtmStrings::pleaseEnterValidMail();
        QTest::newRow("recovery e-mail valid") << u"recoveryEmail"_s << u"mona@example.com"_s << QString() << QString();

        // The repeated password is compared exactly, blanks included.
        QTest::newRow("repeat empty") << u"repeatPassword"_s << QString() << u"secret"_s << CtmStrings::plzEnterYPassword();
        // The text is the repeated password and the other value is the new one. Emptiness is
        // tested before the comparison, so the empty repeat above gets the message for a missing
        // password and not the one for a mismatch.
        QTest::newRow("repeat equal") << u"repeatPassword"_s << u"secret"_s << u"secret"_s << QString();
        QTest::newRow("repeat with a trailing blank") << u"repeatPassword"_s << u"secret "_s << u"secret"_s
                                                      << CtmStrings::keyPasswordMismatch();
        // Together with the row above this puts the blank on each side in turn. Trimming both
        // values before comparing would make the pairs equal and fail both rows.
        QTest::newRow("new with a trailing blank") << u"repeatPassword"_s << u"secret"_s << u"secret "_s
                                                   << CtmStrings::keyPasswordMismatch();
        QTest::newRow("repeat differs in case") << u"repeatPassword"_s << u"Secret"_s << u"secret"_s
                                                << CtmStrings::keyPasswordMismatch();

        // The contact form: empty after trimming; forms on the untrimmed text.
        QTest::newRow("contact name of blanks") << u"contactName"_s << u"   "_s << QString()
                                                << CtmStrings::keyContactNameValidationMessage();
        QTest::newRow("contact name") << u"contactName"_s << u"Mona"_s << QString() << QString();
        QTest::newRow("contact mobile empty") << u"contactMobile"_s << QString() << QString()
                                              << CtmStrings::enterYourMobileNumber();
        QTest::newRow("contact mobile of blanks") << u"contactMobile"_s << u"  "_s << QString()
                                                  << CtmStrings::enterYourMobileNumber();
        // Trimming leaves eleven digits, so the field does not count as empty; the form is then
        // tested on the text with its blank, twelve characters, and refuses it. Two blanks alone,
        // as in the row above, trim to nothing and get the message for a missing number.
        QTest::newRow("contact mobile after a blank") << u"contactMobile"_s << u" 01012345678"_s << QString()
                                                      << CtmStrings::enterYourValidPhoneNumber();
        QTest::newRow("contact mobile") << u"contactMobile"_s << u"01012345678"_s << QString() << QString();
        QTest::newRow("contact e-mail empty") << u"contactEmail"_s << u" "_s << QString() << u"Please enter your email"_s;
        // The domain has no dot, which the contact form demands. The registrationEmail rule would
        // let this address through.
        QTest::newRow("contact e-mail malformed") << u"contactEmail"_s << u"mona@example"_s << QString()
                                                  << u"Please enter a valid email"_s;
        QTest::newRow("contact e-mail") << u"contactEmail"_s << u"mona@example.com"_s << QString() << QString();
        // The tab is trimmed as a blank is, and so is the line break in the message row below.
        QTest::newRow("contact subject of blanks") << u"contactSubject"_s << u" \t"_s << QString()
                                                   << CtmStrings::keyEnterSubjectMessage();
        QTest::newRow("contact message of blanks") << u"contactMessage"_s << u"\n  "_s << QString()
                                                   << CtmStrings::keyEnterYourMessage();
        QTest::newRow("contact message") << u"contactMessage"_s << u"My seat was wrong"_s << QString() << QString();
    }
    void fieldMessages()
    {
        QFETCH(QString, rule);
        QFETCH(QString, text);
        QFETCH(QString, other);
        QFETCH(QString, message);
        // Checked first, so that a misspelt rule in the table fails under its own name and not as
        // a puzzling difference between messages.
        QVERIFY2(AccountFieldRules::ruleNames().contains(rule), qPrintable(rule));
        // The static function and the instance's check() are two ways to the same rules and must
        // agree on each row. QString compares null and empty as equal, so either will do for an
        // accepted text.
        QCOMPARE(AccountFieldRules::validate(rule, text, other), message);
        QCOMPARE(AccountFieldRules::instance().check(rule, text, other), message);
    }

    void unknownRulePassesNothing()
    {
        // An unknown name yields a message, so a form that misspells its rule blocks the field
        // instead of accepting whatever is typed.
        QVERIFY(!AccountFieldRules::validate(u"noSuchRule"_s, u"anything"_s).isEmpty());
    }
};

// The rules need no window, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestAccountFieldRules)
#include "tst_account_field_rules.moc"
