#pragma once

#include <QObject>
#include <QString>
#include <optional>

// The one way an amount of money is written for the passenger: two decimals,
// the UI language's digits (Arabic-Indic in Arabic, Western in English) and
// its currency name in that language's order ("EGP 350.00", "٣٥٠٫٠٠ ج.م").
// Amounts sent to the service never pass through here: they are written with
// QLocale::c().
//
// QML: the singleton `Money` of "BusApp.Screens".
class MoneyText : public QObject
{
    Q_OBJECT
public:
    static MoneyText &instance();

    // The amount in `languageCode` ("en" or "ar") and the currency of ISO
    // code `currencyCode`. A negative amount keeps its sign in front; an
    // amount that is no number (NaN, infinite) is shown as "—", never as a
    // figure.
    static QString format(double amount, const QString &languageCode, const QString &currencyCode);
    // The same in the current UI language and the service's currency.
    static QString shown(double amount);
    // An amount as the service writes it ("400", "400.0", " 12.5 "), in the
    // current UI language; "—" when it is missing or no number.
    static QString shownText(const std::optional<QString> &serviceText);
    // The same in `languageCode`.
    static QString formatText(const std::optional<QString> &serviceText, const QString &languageCode);
    // A service amount read with the C locale; none when missing or no number.
    static std::optional<double> parse(const std::optional<QString> &serviceText);
    // The currency's name in the language: "EGP" / "ج.م" for the Egyptian
    // pound (the service's own text of it when it has one for the current
    // language), the ISO code for any other.
    static QString currencyName(const QString &currencyCode, const QString &languageCode);

    Q_INVOKABLE QString amount(double value) const { return shown(value); }
    Q_INVOKABLE QString amountOf(const QString &serviceText) const { return shownText(serviceText); }

private:
    MoneyText() = default;
};
