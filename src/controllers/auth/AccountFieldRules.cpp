/*
 * Checks the text of form fields by rule name and returns the message to show, or an empty string
 * when the text is accepted. validate looks the name up in a table built once, whose entries pair
 * a name with a check function. The checks lean on the public pattern tests of the class, so a
 * form and other code calling those tests agree on what is valid. Messages are fetched when a
 * check fails, not when the table is built.
 */
#include "AccountFieldRules.h"

#include "common/CtmStrings.h"

#include <QRegularExpression>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Whole-text matches: anchoredPattern also refuses a line break after the
// text, which a plain "$" would let through.
bool wholeMatch(const QRegularExpression &pattern, const QString &text)
{
    return pattern.match(text).hasMatch();
}

const QRegularExpression &elevenDigits()
{
    // Compiled once, at the first use. "01234567890" matches; a plus sign, a space or a twelfth
    // digit makes it fail.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(u"[0-9]{11}"_s));
    return pattern;
}

const QRegularExpression &registrationEmail()
{
    // Each part of the domain begins and ends with a letter or digit and has at most 1 + 253 + 1 =
    // 255 characters. The dotted parts may be absent, so "a@b" matches.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        u"[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,253}[a-zA-Z0-9])?"
        u"(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,253}[a-zA-Z0-9])?)*"_s));
    return pattern;
}

// "." and "-" stand last in the class so that both are literal; PCRE2 refuses
// the form with "-" between "\w" and "." as a bad range and would then match
// nothing at all.
const QRegularExpression &contactEmail()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(u"[\\w.-]+@([\\w-]+\\.)+[\\w-]{2,4}"_s));
    return pattern;
}

using Check = std::function<QString(const QString &text, const QString &other)>;

// A check returns an empty string for accepted text. Its second argument is the field to compare
// with, which only repeatPassword uses.
struct Rule
{
    QString name;
    Check check;
};

// Keeps the function and not its text: the table lives as long as the program, so a stored text
// would stay in the language of the first call.
Check required(QString (*message)())
{
    return [message](const QString &text, const QString &) { return text.isEmpty() ? message() : QString(); };
}

Check requiredTrimmed(QString (*message)())
{
    // Text of blanks alone is refused here, while required() accepts it.
    return [message](const QString &text, const QString &) {
        return text.trimmed().isEmpty() ? message() : QString();
    };
}

QString mobile(const QString &text)
{
    // An empty field gets its own message, as the pattern alone would report it as a malformed
    // number.
    if (text.isEmpty())
        return CtmStrings::plzEnterValidPhone();
    return AccountFieldRules::isElevenDigitMobile(text) ? QString() : CtmStrings::enterYourValidPhoneNumber();
}

const std::vector<Rule> &rules()
{
    // The order here is the order ruleNames() returns. Names must be unique, because validate
    // stops at the first match.
    static const std::vector<Rule> table{
        // Sign-up and profile forms: emptiness is tested on the text as typed.
        {u"firstName"_s, required(&CtmStrings::plzEnterFirstName)},
        {u"lastName"_s, required(&CtmStrings::plzEnterLastName)},
        {u"registrationEmail"_s,
         [](const QString &text, const QString &) {
             // Empty text needs no test of its own: it fails the pattern and gets the same message
             // as a malformed address.
             return AccountFieldRules::isRegistrationEmail(text) ? QString() : CtmStrings::pleaseEnterValidMail();
         }},
        {u"mobile"_s, [](const QString &text, const QString &) { return mobile(text); }},
        {u"password"_s, required(&CtmStrings::plzEnterYPassword)},
        {u"address"_s, required(&CtmStrings::plzEnterAddress)},
        {u"city"_s, required(&CtmStrings::plzEnterCity)},
        // Password recovery's e-mail.
        {u"recoveryEmail"_s,
         [](const QString &text, const QString &) {
             if (text.isEmpty())
                 return CtmStrings::pleaseEnterEmptyMail();
             return AccountFieldRules::isRegistrationEmail(text) ? QString() : CtmStrings::pleaseEnterValidMail();
         }},
        // The repeated password of the password change: required, and equal
        // to the new one character for character.
        {u"repeatPassword"_s,
         [](const QString &text, const QString &other) {
             // Comes before the comparison, or two empty passwords would count as equal and pass.
             if (text.isEmpty())
                 return CtmStrings::plzEnterYPassword();
             return text == other ? QString() : CtmStrings::keyPasswordMismatch();
         }},
        // The contact form: emptiness after trimming; the mobile and e-mail
        // forms are tested on the untrimmed text.
        {u"contactName"_s, requiredTrimmed(&CtmStrings::keyContactNameValidationMessage)},
        {u"contactMobile"_s,
         [](const QString &text, const QString &) {
             // Blanks alone count as missing, but a blank before eleven digits is reported as an
             // invalid number, since the pattern sees the text untrimmed.
             if (text.trimmed().isEmpty())
                 return CtmStrings::enterYourMobileNumber();
             return AccountFieldRules::isElevenDigitMobile(text) ? QString() : CtmStrings::enterYourValidPhoneNumber();
         }},
        {u"contactEmail"_s,
         [](const QString &text, const QString &) {
             if (text.trimmed().isEmpty())
                 return CtmStrings::_getStr(std::nullopt, u"Please enter your email"_s, u"يرجى إدخال بريدك الإلكتروني"_s);
             return AccountFieldRules::isContactEmail(text) ? QString() : CtmStrings::_getStr(std::nullopt, u"Please enter a valid email"_s, u"يرجى إدخال بريد إلكتروني صحيح"_s);
         }},
        {u"contactSubject"_s, requiredTrimmed(&CtmStrings::keyEnterSubjectMessage)},
        {u"contactMessage"_s, requiredTrimmed(&CtmStrings::keyEnterYourMessage)},
    };
    return table;
}

} // namespace

AccountFieldRules &AccountFieldRules::instance()
{
    static AccountFieldRules rules;
    return rules;
}

bool AccountFieldRules::isElevenDigitMobile(const QString &text)
{
    return wholeMatch(elevenDigits(), text);
}

bool AccountFieldRules::isRegistrationEmail(const QString &text)
{
    return wholeMatch(registrationEmail(), text);
}

bool AccountFieldRules::isContactEmail(const QString &text)
{
    return wholeMatch(contactEmail(), text);
}

QString AccountFieldRules::validate(const QString &rule, const QString &text, const QString &other)
{
    for (const Rule &r : rules()) {
        if (r.name == rule)
            return r.check(text, other);
    }
    // A mistyped rule name gives a non-empty result, so the field is refused with a telling text
    // and does not pass unchecked.
    return u"Unknown field rule: "_s + rule;
}

QStringList AccountFieldRules::ruleNames()
{
    QStringList names;
    for (const Rule &r : rules())
        names << r.name;
    return names;
}
