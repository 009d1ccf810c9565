#pragma once

#include "models/OnlinePaymentModel.h"
#include "platform/Controller.h"
#include "repository/HttpClient.h"

#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class OnlinePaymentController;

// Paying an unpaid booking through PayPal: the sale order, PayPal's token,
// the payment's creation with its approval and execute addresses, and its
// execution once the payer has approved it. The payment options and the
// gateways' records are loaded when the controller is registered, by the
// same loaders the payment controller uses, into records of its own.
// PayPal's credentials and tokens stay in this object's memory.
class OnlineRePaymentController : public Controller
{
    Q_OBJECT
    Q_PROPERTY(QString approvalUrl READ approvalUrl NOTIFY approvalUrlChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QVariantList paymentOptions READ paymentOptions NOTIFY paymentOptionsChanged)
public:
    using Json = nlohmann::ordered_json;
    // The token, or why there is none.
    using TokenDone = std::function<void(std::optional<QString> token, QString error)>;
    using MapDone = std::function<void(Json reply, QString error)>;

    explicit OnlineRePaymentController(QObject *parent = nullptr);
    ~OnlineRePaymentController() override;

    // Builds the order for `price` in `currency`, gets a token and creates
    // the payment. A failure shows a ten-second snack bar with its text and
    // changes nothing else. `done` runs when it has ended either way, with
    // whether a payment with an approval address was created.
    void initPaypal(const QString &price, const QString &currency, std::function<void(bool created)> done = {});
    Json getOrderParams() const;
    // From PayPal's application credentials of the PayPal record.
    void getAccessToken(TokenDone done);
    // {"executeUrl", "approvalUrl"}, or an empty object when the reply has no links.
    void createPaypalPayment(const Json &order, const QString &token, MapDone done);
    // The decoded reply of a 200, else an empty object; a transport failure gives its text.
    void executePayment(const QUrl &executeUrl, const QString &payerId, const QString &token, MapDone done);
    // The payment of that execute address read back from PayPal: the decoded
    // reply of a 200 that names the payment's "state"; anything else (no
    // answer, another status, an unreadable reply) gives why it could not be read.
    void lookUpPayment(const QUrl &executeUrl, const QString &token, MapDone done);

    const QString &approvalUrl() const { return m_approvalUrl; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &executeUrl() const { return m_executeUrl; }
    const std::optional<QString> &accessToken() const { return m_accessToken; }
    const QString &price() const { return m_price; }
    const QString &currency() const { return m_currency; }
    const QVariantMap &defaultCurrency() const { return m_defaultCurrency; }
    const QString &returnURL() const { return m_returnURL; }
    const QString &cancelURL() const { return m_cancelURL; }

    QString errorMessage() const;
    QVariantList paymentOptions() const;
    const OnlinePaymentModel &paypalModel() const;
    const OnlinePaymentModel &stripeModel() const;
    const OnlinePaymentModel &flutterWaveModel() const;
    OnlinePaymentController &gateways() { return *m_gateways; }

signals:
    void approvalUrlChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void paymentOptionsChanged();

protected:
    void onInit() override;

private:
    static QString textAt(const Json &object, const char *key);

    std::unique_ptr<OnlinePaymentController> m_gateways;
    QString m_price = QStringLiteral("0");
    QString m_currency;
    std::optional<QString> m_accessToken;
    QString m_approvalUrl;
    std::optional<QString> m_executeUrl;
    bool m_isLoading = true;
    QVariantMap m_defaultCurrency;
    QString m_returnURL;
    QString m_cancelURL;
};
