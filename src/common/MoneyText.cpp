/*
 * Writes amounts of money for the passenger and reads the amounts the service sends as text. The
 * shown functions fill in the current language and currency and end in format, which joins the
 * rounded figure and the currency name in the language's order. Text goes through parse first, and
 * whatever is not a finite number ends as the dash.
 */
#include "MoneyText.h"

#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"

#include <QLocale>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
QString missing()
{
    return QStringLiteral("\u2014");
}

bool arabic(const QString &languageCode)
{
    return languageCode == u"ar"_s;
}
} // namespace

MoneyText &MoneyText::instance()
{
    static MoneyText helper;
    return helper;
}

QString MoneyText::currencyName(const QString &currencyCode, const QString &languageCode)
{
    const QString code = currencyCode.trimmed().toUpper();
    // Any code but the pound's is its own name; a blank code is treated as the pound.
    if (!code.isEmpty() && code != u"EGP"_s)
        return code;
    // The service may name the pound itself, but only for the language its
    // texts are loaded in.
    if (languageCode == AppGlobals::currentLanguageCode()) {
        // A blank text from the service is passed over, so a figure never stands without its
        // currency.
        const QString own = CtmStrings::keyCurrencyEGP().trimmed();
        if (!own.isEmpty())
            return own;
    }
    return arabic(languageCode) ? u"ج.م"_s : u"EGP"_s;
}

QString MoneyText::format(double amount, const QString &languageCode, const QString &currencyCode)
{
    if (!std::isfinite(amount))
        return missing();
    // Rounded to the piastre first, so that -0.001 is not shown as "-0.00".
    const double cents = std::round(amount * 100.0);
    const QLocale locale = AppLocale::localeFor(arabic(languageCode) ? u"ar"_s : u"en"_s);
    // The figure is made without its sign, which goes before the whole text: -12.5 in English
    // gives 1250 cents, "EGP 12.50" and then "-EGP 12.50". For -0.001 the cents round to zero, so
    // no sign is added.
    const QString figure = locale.toString(std::fabs(cents) / 100.0, 'f', 2);
    const QString currency = currencyName(currencyCode, languageCode);
    const QString text = arabic(languageCode) ? figure + u' ' + currency : currency + u' ' + figure;
    return cents < 0 ? locale.negativeSign() + text : text;
}

QString MoneyText::shown(double amount)
{
    return format(amount, AppGlobals::currentLanguageCode(), AppGlobals::settingsCurrencyCode());
}

std::optional<double> MoneyText::parse(const std::optional<QString> &serviceText)
{
    if (!serviceText)
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(serviceText->trimmed(), &ok);
    // Texts such as "nan" or "inf" can convert successfully, hence the separate check for a finite
    // value.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString MoneyText::shownText(const std::optional<QString> &serviceText)
{
    return formatText(serviceText, AppGlobals::currentLanguageCode());
}

QString MoneyText::formatText(const std::optional<QString> &serviceText, const QString &languageCode)
{
    const auto value = parse(serviceText);
    return value ? format(*value, languageCode, AppGlobals::settingsCurrencyCode()) : missing();
}
