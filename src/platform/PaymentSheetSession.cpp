/*
 * Drives a card form for one payment intent over HTTP. load() fetches the amount and currency for
 * the pay label; pay() checks the typed fields, posts them to the intent's confirm address and
 * ends in either paidChanged or an error text. Both take the intent's id from the client secret
 * and report failures through setError(), while m_busy and m_paid keep a second payment from
 * starting.
 */
#include "PaymentSheetSession.h"

#include "common/AppGlobals.h"
#include "common/MoneyText.h"
#include "common/RestApiStatus.h"
#include "repository/HttpClient.h"

#include <QHttpMultiPart>

#include <QLocale>
#include <QRegularExpression>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Asked anew at each call, so a label follows the language in force when it is read. Any code
// other than "ar" gets English.
bool sessionInArabic()
{
    return AppGlobals::currentLanguageCode() == u"ar";
}

QString sessionText(const QString &english, const QString &arabicText)
{
    return sessionInArabic() ? arabicText : english;
}

// Keys and values are percent-encoded beforehand because QUrlQuery leaves a "+" as it is, and a
// form decoder reads that as a space. The key card[number] goes out as card%5Bnumber%5D.
QString formEncoded(const QList<QPair<QString, QString>> &fields)
{
    QUrlQuery query;
    for (const auto &[key, value] : fields)
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(key)), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return query.toString(QUrl::FullyEncoded);
}

// Reads the text from a body such as {"error": {"message": "Declined"}}. Any other shape gives an
// empty string, which tells the callers to show their own wording.
QString errorMessage(const Json &body)
{
    // Each key is checked before it is read: operator[] on a const Json has undefined behaviour
    // for a missing key.
    if (!body.is_object() || !body.contains("error") || !body["error"].is_object())
        return {};
    const Json &error = body["error"];
    return error.contains("message") && error["message"].is_string()
               ? QString::fromStdString(error["message"].get<std::string>())
               : QString();
}

} // namespace

PaymentSheetSession::PaymentSheetSession(QString intentsUrl, QString key, QString clientSecret, QString merchantName,
                                         bool darkStyle)
    : m_intentsUrl(std::move(intentsUrl)), m_key(std::move(key)), m_clientSecret(std::move(clientSecret)),
      m_merchantName(std::move(merchantName)), m_darkStyle(darkStyle)
{
}

QString PaymentSheetSession::cardNumberLabel() const
{
    return sessionText(u"Card number"_s, u"رقم البطاقة"_s);
}

QString PaymentSheetSession::expiryLabel() const
{
    return sessionText(u"Expiry (MM/YY)"_s, u"تاريخ الانتهاء (شهر/سنة)"_s);
}

QString PaymentSheetSession::cvcLabel() const
{
    return sessionText(u"CVC"_s, u"رمز الأمان"_s);
}

// The amount is empty until load() has succeeded, so the label is the bare verb until then.
QString PaymentSheetSession::payLabel() const
{
    return m_amountText.isEmpty() ? sessionText(u"Pay"_s, u"ادفع"_s)
                                  : sessionText(u"Pay "_s, u"ادفع "_s) + m_amountText;
}

QString PaymentSheetSession::closeLabel() const
{
    return sessionText(u"Close"_s, u"إغلاق"_s);
}

// The part before "_secret_": pi_12ab_secret_9xY gives pi_12ab. The whole string has to fit the
// pattern, else the result is empty.
QString PaymentSheetSession::intentId(const QString &clientSecret)
{
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(u"(pi_[A-Za-z0-9_]+?)_secret_[A-Za-z0-9]+"_s));
    const auto match = shape.match(clientSecret);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Spaces and slashes are dropped before matching, so "12 / 27" and "1227" both give "12/27". The
// month needs two digits from 01 to 12: "4/27" and "13/27" give an empty string, which pay()
// treats as incomplete.
QString PaymentSheetSession::normalisedExpiry(const QString &typed)
{
    QString digits = typed;
    digits.remove(QRegularExpression(u"[\\s/]"_s));
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(u"(0[1-9]|1[0-2])(\\d{2})"_s));
    const auto match = shape.match(digits);
    return match.hasMatch() ? match.captured(1) + u'/' + match.captured(2) : QString();
}

void PaymentSheetSession::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

// An unchanged text sends no signal. pay() clears the text before it posts, so the same refusal
// twice in a row is still announced twice.
void PaymentSheetSession::setError(const QString &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

void PaymentSheetSession::load()
{
    QUrl url(m_intentsUrl + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(intentId(m_clientSecret))));
    url.setQuery(QUrlQuery{{u"client_secret"_s, m_clientSecret}});
    HttpClient::Request request;
    request.url = url;
    request.headers = {{u"Authorization"_s, u"Bearer "_s + m_key}};
    HttpClient::instance().send(std::move(request), this, [this](HttpResult result) {
        if (!result)
            return setError(RestApiStatus::friendlyError(result.error()));
        try {
            const Json body = RestApiStatus::decodeBody(*result, u"payment intent"_s);
            // Types are checked along with presence, so the reads below cannot throw on a wrong
            // type. A body that fails shows the server's message if it has one.
            if (result->statusCode != 200 || !body.is_object() || !body.contains("amount")
                || !body["amount"].is_number_integer() || !body.contains("currency") || !body["currency"].is_string()) {
                const QString message = errorMessage(body);
                return setError(message.isEmpty() ? sessionText(u"This payment cannot be shown."_s, u"لا يمكن عرض هذا الدفع."_s) : message);
            }
            const qint64 minor = body["amount"].get<qint64>();
            const QString currency = QString::fromStdString(body["currency"].get<std::string>()).toUpper();
            // Amounts come in the currency's smallest unit.
            m_amountText = MoneyText::format(double(minor) / 100.0, AppGlobals::currentLanguageCode(), currency);
            emit amountTextChanged();
        } catch (const std::exception &e) {
            // Caught here because the callback has no caller that could handle it, and Qt does not
            // support exceptions passing through its event loop.
            setError(RestApiStatus::friendlyError(e));
        }
    });
}

void PaymentSheetSession::pay(const QString &cardNumber, const QString &expiry, const QString &cvc)
{
    // A second press while a request is under way, or after success, posts nothing.
    if (m_busy || m_paid)
        return;
    QString number = cardNumber;
    // Spaces and hyphens are allowed as typed: "1234 5678-9012 3456" becomes 16 digits, within the
    // 12 to 19 accepted below.
    number.remove(QRegularExpression(u"[\\s-]"_s));
    const QString exp = normalisedExpiry(expiry);
    static const QRegularExpression numberShape(QRegularExpression::anchoredPattern(u"\\d{12,19}"_s));
    static const QRegularExpression cvcShape(QRegularExpression::anchoredPattern(u"\\d{3,4}"_s));
    // Only the form of the fields is judged here. A misfit is answered without a request and
    // without turning busy.
    if (!numberShape.match(number).hasMatch() || exp.isEmpty() || !cvcShape.match(cvc.trimmed()).hasMatch()) {
        setError(sessionText(u"Your card's details are incomplete."_s, u"بيانات البطاقة غير مكتملة."_s));
        return;
    }
    setError({});
    setBusy(true);
    HttpClient::Request request;
    request.method = "POST";
    request.url = QUrl(m_intentsUrl + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(intentId(m_clientSecret)))
                       + u"/confirm"_s);
    request.headers = {{u"Authorization"_s, u"Bearer "_s + m_key},
                       {u"Content-Type"_s, u"application/x-www-form-urlencoded"_s}};
    request.body = formEncoded({{u"client_secret"_s, m_clientSecret},
                                {u"card[number]"_s, number},
                                {u"card[exp]"_s, exp},
                                {u"card[cvc]"_s, cvc.trimmed()}})
                       .toUtf8();
    HttpClient::instance().send(std::move(request), this, [this](HttpResult result) {
        // Comes before every return below, so the form can be used again after any failure.
        setBusy(false);
        if (!result)
            return setError(RestApiStatus::friendlyError(result.error()));
        try {
            const Json body = RestApiStatus::decodeBody(*result, u"payment"_s);
            // Status 200 alone is not enough: a confirmed request whose intent has another status
            // is reported as not paid.
            const bool succeeded = result->statusCode == 200 && body.is_object() && body.contains("status")
                                   && body["status"] == "succeeded";
            if (!succeeded) {
                const QString message = errorMessage(body);
                return setError(message.isEmpty() ? sessionText(u"The payment did not go through."_s, u"لم يتم الدفع."_s) : message);
            }
            // Set before the signal so that slots already see the paid state; nothing here sets it
            // back, which keeps pay() closed from now on.
            m_paid = true;
            emit paidChanged();
        } catch (const std::exception &e) {
            setError(RestApiStatus::friendlyError(e));
        }
    });
}
