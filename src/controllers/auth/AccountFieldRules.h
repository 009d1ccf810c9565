#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// What the account and contact forms accept, as plain functions of the typed
// text, so every rule is tested without a screen. A check gives the message
// to show under the field, or "" when the text passes. Passwords are compared
// and checked exactly as typed: a trailing blank is part of a password.
//
// QML: the singleton `FieldRules` of "BusApp.Screens"; a field calls
// FieldRules.check("<rule>", text) (and passes the other field's text to
// "repeatPassword").
class AccountFieldRules : public QObject
{
    Q_OBJECT
public:
    static AccountFieldRules &instance();

    // Exactly eleven ASCII digits and nothing else (no blank, no "+", no
    // line break after them).
    static bool isElevenDigitMobile(const QString &text);
    // The sign-up and recovery forms' address form: a local part of letters,
    // digits and !#$%&'*+/=?^_`{|}~.- , one "@", and dot-separated labels of
    // letters, digits and inner hyphens.
    static bool isRegistrationEmail(const QString &text);
    // The contact form's address form: word characters, "." and "-", an
    // "@", one or more labels of word characters and "-" each followed by
    // ".", then 2 to 4 word characters or "-".
    static bool isContactEmail(const QString &text);

    // The message for `text` under the rule named `rule` ("" when it passes);
    // `other` is the text a "repeatPassword" check compares with. An unknown
    // rule name passes nothing: it gives a message naming itself.
    static QString validate(const QString &rule, const QString &text, const QString &other = {});
    // Every rule name, in table order.
    static QStringList ruleNames();

    Q_INVOKABLE QString check(const QString &rule, const QString &text, const QString &other = {}) const
    {
        return validate(rule, text, other);
    }

private:
    AccountFieldRules() = default;
};
