/*
 * Builds the HTML answer for a wallet order from the order as it stands and an Outcome that says
 * what the caller has just done. payment() picks the language from the order, lists its id, amount
 * and status, then adds either a message or the Pay form, and document() wraps that in a full
 * page. Nothing is kept or changed here; paying is up to whoever handles the form's post.
 */
#include "GatewayWalletPage.h"

using namespace Qt::StringLiterals;

namespace {

constexpr auto htmlType = "text/html; charset=utf-8";

// The page speaks the order's language: the session's, which is the app's.
struct Words
{
    // English unless set, which notFound() relies on: it has no order to take a language from.
    bool arabic = false;
    QString in(const QString &english, const QString &arabicText) const { return arabic ? arabicText : english; }
    // Figures in the reader's digits: Arabic-Indic on the Arabic page.
    QString figures(QString text) const
    {
        if (!arabic)
            return text;
        for (QChar &c : text) {
            // Shifts a digit by its distance from '0': '7' becomes U+0667. Signs and decimal
            // points stay as they are.
            if (c >= u'0' && c <= u'9')
                c = QChar(char16_t(0x0660 + (c.unicode() - u'0')));
        }
        return text;
    }
    // The order's state in the page's words; the gateway's own answers keep its codes.
    QString status(FakeCardGateway::Status status) const
    {
        using S = FakeCardGateway::Status;
        switch (status) {
        case S::Initiated: return in(u"Initiated"_s, u"بدأ"_s);
        case S::AwaitingChallenge: return in(u"Authenticating"_s, u"جارٍ التحقق"_s);
        case S::AwaitingWallet: return in(u"Pending"_s, u"في انتظار الدفع"_s);
        case S::Paid: return in(u"Paid"_s, u"مدفوع"_s);
        case S::Failed: return in(u"Failed"_s, u"فشل"_s);
        case S::Cancelled: return in(u"Cancelled"_s, u"ملغى"_s);
        case S::Expired: return in(u"Expired"_s, u"انتهت صلاحيته"_s);
        case S::Refunded: return in(u"Refunded"_s, u"مسترد"_s);
        }
        // Reached only by a value outside the cases above. The switch has no default, so a
        // compiler can warn about a state added later.
        return in(u"Initiated"_s, u"بدأ"_s);
    }
};

// Escapes the title but not the content, which has to come as finished HTML. One arg() call fills
// all four places in a single pass, so a "%1" inside the content is left alone.
QString document(const Words &words, const QString &content)
{
    const QString title = words.in(u"Wallet payment"_s, u"الدفع بالمحفظة"_s);
    return u"<!DOCTYPE html>\n<html lang=\"%3\" dir=\"%4\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>%1</title>"
           "<style>body{font-family:sans-serif;max-width:28em;margin:3em auto;padding:0 1em}"
           "button{font-size:1.2em;padding:.5em 2em}</style></head>"
           "<body><h1>%1</h1>\n%2</body></html>\n"_s.arg(title.toHtmlEscaped(), content,
                                                         words.arabic ? u"ar"_s : u"en"_s,
                                                         words.arabic ? u"rtl"_s : u"ltr"_s);
}

} // namespace

ScriptedReply GatewayWalletPage::payment(const FakeCardGateway::Order &order, Outcome outcome)
{
    // Any tag that begins with "ar" counts, so "ar" and "ar-EG" both give the Arabic page.
    const Words words{order.language.startsWith(u"ar"_s)};
    const QString id = order.orderId.toHtmlEscaped();
    const QString currency = (words.arabic && order.currency == u"EGP"_s ? u"ج.م"_s : order.currency).toHtmlEscaped();
    QString content = u"<p>%5 <code id=\"order\">%1</code></p>\n"
                      "<p>%6 <strong id=\"amount\">%2 %3</strong></p>\n"
                      "<p>%7 <strong id=\"status\">%4</strong></p>\n"_s
                          .arg(id, words.figures(QString::number(order.amount)), currency,
                               words.status(order.status).toHtmlEscaped(),
                               words.in(u"Order"_s, u"الطلب"_s), words.in(u"Amount"_s, u"المبلغ"_s),
                               words.in(u"Status"_s, u"الحالة"_s));
    int status = 200;
    switch (outcome) {
    case Outcome::JustPaid:
        content += u"<p id=\"message\">%1</p>\n"_s.arg(
            words.in(u"Paid. You can go back to the app."_s, u"تم الدفع. يمكنك العودة إلى التطبيق."_s));
        break;
    case Outcome::NotPayable:
        // A 409 tells a client the payment was refused, while the page still shows the order and
        // its status.
        status = 409;
        content += u"<p id=\"message\">%1</p>\n"_s.arg(
            words.in(u"This order is not waiting for a wallet payment."_s, u"هذا الطلب لا ينتظر دفعًا بالمحفظة."_s));
        break;
    case Outcome::Viewing:
        // The button is offered only while the order waits for the wallet; for 250 EGP it reads
        // "Pay 250 EGP". In other states the page explains itself and is still a 200.
        if (order.status == FakeCardGateway::Status::AwaitingWallet) {
            content += u"<form method=\"post\" action=\"%1/pay\">"
                       "<button id=\"pay\" type=\"submit\">%4 %2 %3</button></form>\n"_s
                           .arg(FakeCardGateway::walletPagePath(order.orderId).toHtmlEscaped(),
                                words.figures(QString::number(order.amount)), currency,
                                words.in(u"Pay"_s, u"ادفع"_s));
        } else {
            content += u"<p id=\"message\">%1</p>\n"_s.arg(
                words.in(u"Nothing to pay: the order is not waiting for the wallet."_s,
                         u"لا شيء للدفع: الطلب لا ينتظر المحفظة."_s));
        }
        break;
    }
    return ScriptedReply::raw(status, document(words, content).toUtf8(), htmlType);
}

ScriptedReply GatewayWalletPage::notFound()
{
    return ScriptedReply::raw(404, document(Words{}, u"<p id=\"message\">No such wallet payment.</p>\n"_s).toUtf8(),
                              htmlType);
}
