/*
 * Compares a visited address with the return and cancel addresses part by part and turns a match
 * into execute or close; no match leaves the default, Action::None.
 */
#include "PaypalReturnDecision.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;

bool PaypalReturnDecision::isAt(const QUrl &address, const QUrl &target)
{
    if (!address.isValid() || !target.isValid() || target.host().isEmpty())
        return false;
    // port(-1) gives -1 when an address names no port, so one with ":443" written out does not
    // match a target without it.
    if (address.scheme().compare(target.scheme(), Qt::CaseInsensitive) != 0
        || address.host().compare(target.host(), Qt::CaseInsensitive) != 0
        || address.port(-1) != target.port(-1)) {
        return false;
    }
    const QString path = target.path();
    if (path.isEmpty() || path == u"/")
        return true;
    const QString at = address.path();
    // The added slash keeps the match to whole segments: target "/pay" takes "/pay" and
    // "/pay/done" but not "/payment".
    return at == path || at.startsWith(path.endsWith(u'/') ? path : path + u'/');
}

PaypalReturnDecision PaypalReturnDecision::decide(const QUrl &address, const QUrl &returnUrl, const QUrl &cancelUrl)
{
    if (isAt(address, returnUrl)) {
        const QString payer = QUrlQuery(address).queryItemValue(u"PayerID"_s, QUrl::FullyDecoded).trimmed();
        if (payer.isEmpty())
            return {Action::Close, {}};
        return {Action::Execute, payer};
    }
    if (isAt(address, cancelUrl))
        return {Action::Close, {}};
    return {};
}
