#include "GatewayWalletPage.h"

using namespace Qt::StringLiterals;

namespace {

constexpr auto htmlType = "text/html; charset=utf-8";

QString document(const QString &title, const QString &content)
{
    return u"<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>%1</title>"
           "<style>body{font-family:sans-serif;max-width:28em;margin:3em auto;padding:0 1em}"
           "button{font-size:1.2em;padding:.5em 2em}</style></head>"
           "<body><h1>%1</h1>\n%2</body></html>\n"_s.arg(title.toHtmlEscaped(), content);
}

} // namespace

ScriptedReply GatewayWalletPage::payment(const FakeCardGateway::Order &order, Outcome outcome)
{
    const QString id = order.orderId.toHtmlEscaped();
    QString content = u"<p>Order <code id=\"order\">%1</code></p>\n"
                      "<p>Amount <strong id=\"amount\">%2 %3</strong></p>\n"
                      "<p>Status <strong id=\"status\">%4</strong></p>\n"_s
                          .arg(id, QString::number(order.amount), order.currency.toHtmlEscaped(),
                               FakeCardGateway::statusText(order.status).toHtmlEscaped());
    int status = 200;
    switch (outcome) {
    case Outcome::JustPaid:
        content += u"<p id=\"message\">Paid. You can go back to the app.</p>\n"_s;
        break;
    case Outcome::NotPayable:
        status = 409;
        content += u"<p id=\"message\">This order is not waiting for a wallet payment.</p>\n"_s;
        break;
    case Outcome::Viewing:
        if (order.status == FakeCardGateway::Status::AwaitingWallet) {
            content += u"<form method=\"post\" action=\"%1/pay\">"
                       "<button id=\"pay\" type=\"submit\">Pay %2 %3</button></form>\n"_s
                           .arg(FakeCardGateway::walletPagePath(order.orderId).toHtmlEscaped(),
                                QString::number(order.amount), order.currency.toHtmlEscaped());
        } else {
            content += u"<p id=\"message\">Nothing to pay: the order is not waiting for the wallet.</p>\n"_s;
        }
        break;
    }
    return ScriptedReply::raw(status, document(u"Wallet payment"_s, content).toUtf8(), htmlType);
}

ScriptedReply GatewayWalletPage::notFound()
{
    return ScriptedReply::raw(404, document(u"Wallet payment"_s, u"<p id=\"message\">No such wallet payment.</p>\n"_s)
                                       .toUtf8(),
                              htmlType);
}
