#pragma once

#include <QString>
#include <QUrl>

// What the PayPal approval page does with one navigation of its web view:
// PayPal sends the payer back to the return address with "PayerID" when
// they approved, or to the cancel address. Every navigation is let through;
// the decision only says what the page does besides.
struct PaypalReturnDecision
{
    enum class Action {
        None,    // an address of PayPal's own pages
        Execute, // back at the return address with a payer id: execute the payment
        Close,   // back without a payer id, or cancelled: close the page
    };

    Action action = Action::None;
    QString payerId;

    // An address counts as the return (or cancel) address only when its
    // scheme, host and port are that address's and its path starts with that
    // address's path: the address of some other page that merely mentions
    // the return address in its query is not a return.
    static PaypalReturnDecision decide(const QUrl &address, const QUrl &returnUrl, const QUrl &cancelUrl);
    static bool isAt(const QUrl &address, const QUrl &target);
};
