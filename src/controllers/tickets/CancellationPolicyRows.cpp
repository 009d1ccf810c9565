/*
 * Turns a JSON policy object into label and value text in the current UI language. rows() walks
 * the entries, with bandText() wording each key and feeText() each value; forScreen() wraps those
 * same rows for QML, so both forms agree. A text takes the first pattern that fits and otherwise
 * falls back to the input itself with its digits localised.
 */
#include "CancellationPolicyRows.h"

#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "common/MoneyText.h"
#include "models/JsonRead.h"

#include <QLocale>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {
QLocale shownLocale()
{
    return AppLocale::localeFor(AppGlobals::currentLanguageCode());
}

QString hours(const QString &digits)
{
    return shownLocale().toString(digits.toInt());
}

// The patterns are anchored, so the whole trimmed, lower-cased key must fit: "24_to_48_hours"
// gives 24 and 48, while "24_to_48_hours_extra" fits none and comes out as "24 to 48 hours extra"
// in local digits.
QString bandText(const QString &key)
{
    static const QRegularExpression more(QRegularExpression::anchoredPattern(u"more_than_(\\d+)_hours?"_s));
    static const QRegularExpression between(QRegularExpression::anchoredPattern(u"(\\d+)_to_(\\d+)_hours?"_s));
    static const QRegularExpression within(QRegularExpression::anchoredPattern(u"(within|less_than)_(\\d+)_hours?"_s));
    const QString k = key.trimmed().toLower();
    if (const auto m = more.match(k); m.hasMatch())
        return CtmStrings::keyPolicyMoreThanHours().arg(hours(m.captured(1)));
    // Both numbers go into one arg() call, which fills the places together, so digits from the
    // first cannot be taken for a place mark.
    if (const auto m = between.match(k); m.hasMatch())
        return CtmStrings::keyPolicyBetweenHours().arg(hours(m.captured(1)), hours(m.captured(2)));
    if (const auto m = within.match(k); m.hasMatch())
        return CtmStrings::keyPolicyWithinHours().arg(hours(m.captured(2)));
    QString shown = key;
    return AppLocale::shownDigits(shown.replace(u'_', u' ').trimmed(), AppGlobals::currentLanguageCode());
}

QString feeText(const nlohmann::ordered_json &value)
{
    static const QRegularExpression percent(QRegularExpression::anchoredPattern(u"(\\d+(?:\\.\\d+)?)\\s*%"_s));
    const QString text = JsonRead::textForm(value).trimmed();
    if (const auto m = percent.match(text); m.hasMatch()) {
        const QLocale locale = shownLocale();
        // The number is read with a decimal point whatever the UI language, then written in the
        // local form with at most six significant digits: "12.50%" is read as 12.5.
        const double share = QLocale::c().toDouble(m.captured(1));
        return CtmStrings::keyPolicyFee().arg(locale.toString(share, 'g', 6) + u' ' + locale.percent());
    }
    if (text.compare(u"not cancellable"_s, Qt::CaseInsensitive) == 0
        || text.compare(u"non cancellable"_s, Qt::CaseInsensitive) == 0
        || text.compare(u"not_cancellable"_s, Qt::CaseInsensitive) == 0)
        return CtmStrings::keyPolicyNotCancellable();
    // A bare number is a fee in the service's currency.
    if (const auto amount = MoneyText::parse(text); amount && !text.isEmpty())
        return CtmStrings::keyPolicyFee().arg(MoneyText::shown(*amount));
    return AppLocale::shownDigits(text, AppGlobals::currentLanguageCode());
}
} // namespace

std::vector<CancellationPolicyRows::Row> CancellationPolicyRows::rows(const nlohmann::ordered_json &policy)
{
    std::vector<Row> out;
    if (!policy.is_object())
        return out;
    // An ordered_json keeps its keys in insertion order, so the rows follow the order of the
    // policy object.
    for (auto it = policy.begin(); it != policy.end(); ++it)
        out.push_back({bandText(QString::fromStdString(it.key())), feeText(it.value())});
    return out;
}

QVariantList CancellationPolicyRows::forScreen(const nlohmann::ordered_json &policy)
{
    QVariantList list;
    for (const Row &row : rows(policy))
        list.append(QVariantMap{{u"label"_s, row.band}, {u"value"_s, row.fee}});
    return list;
}

// Matching ignores case and outer blanks, and "pending" reads as processing; the fallback returns
// the argument untouched.
QString CancellationPolicyRows::refundStatus(const QString &status)
{
    const QString s = status.trimmed().toLower();
    if (s == u"refunded"_s)
        return CtmStrings::keyRefundStatusRefunded();
    if (s == u"processing"_s || s == u"pending"_s)
        return CtmStrings::keyRefundStatusProcessing();
    return status;
}
