#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

// What a card-gateway call ends in: the gateway's order reply (absent when
// the client gives none), or an error of the client itself.
struct CardGatewayOutcome
{
    enum class ErrorKind {
        None,
        Platform, // the client or the gateway refused: `code` and `message` say why
        Socket,   // the gateway could not be reached
        // Asked again and again, the gateway never said how the order stands:
        // it may have been paid. `code` is the order's id.
        Unsettled,
        // The page left its road (its pages replaced) and the order had not
        // settled when its watch ended: the service settles it from the
        // gateway's record. `code` is the order's id.
        Left,
        Other,
    };

    std::optional<nlohmann::ordered_json> reply;
    ErrorKind error = ErrorKind::None;
    QString code;
    QString message;

    static CardGatewayOutcome of(nlohmann::ordered_json reply) { return {std::move(reply), ErrorKind::None, {}, {}}; }
    static CardGatewayOutcome nothing() { return {}; }
    static CardGatewayOutcome failure(ErrorKind kind, QString code, QString message)
    {
        return {std::nullopt, kind, std::move(code), std::move(message)};
    }
    bool failed() const { return error != ErrorKind::None; }
};

// The card gateway's client as checkout pays through it. There is no Debian
// module for the gateway, so this is our own small layer: the seat page
// creates one, initialises it from the deployment settings and hands it to
// checkout. The merchant credentials are secrets: they are held in memory
// only, never logged, never stored, and never shown.
//
// Paying: a card checkout (the gateway's own card page with its 3-D Secure
// step) or a wallet payment by QR code (its own QR page). Card data is typed
// only on the gateway's pages and goes only to the gateway: nothing of it
// reaches the app's controllers, records or log. A call answers exactly
// once, whenever the gateway's page ends, also after the caller stopped
// waiting; the caller judges a late answer itself. This base class cannot
// pay: it answers with no reply.
//
// Options, as JSON: "amount" (a number), "currency", "callbackUrl",
// "returnUrl", "customerEmail", "language" ("en" or "ar-EG"), "appearance"
// ({"primaryColor"}), "merchantReferenceId"; the wallet also "firstName",
// "lastName", "paymentMethod" ("MeezaQR"), "merchantName" and "qrSettings"
// ({"phone", "title", "loadingTitle", "scanToFinish", "doNotClose",
// "noNotificationReceived", "scanToInitiate"}). A passenger who closes a
// page gets {"detailedResponseCode": "Payment cancelled"} once the gateway
// has said the order is not paid; an order paid all the same answers as paid.
class CardGatewayClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool initialized READ isInitialized NOTIFY initializedChanged)
public:
    struct Environment
    {
        // The gateway's merchant API address (its production environment).
        QUrl baseUrl;
        QString merchantPublicKey;
        QString apiPassword;
    };

    using Factory = std::function<std::shared_ptr<CardGatewayClient>()>;
    using Done = std::function<void(CardGatewayOutcome)>;

    explicit CardGatewayClient(QObject *parent = nullptr);
    ~CardGatewayClient() override;

    // A new client, not yet initialised: the one that pays on the gateway's
    // own pages. Tests put a double in place with setFactory (an empty
    // factory restores the default).
    static std::shared_ptr<CardGatewayClient> create();
    static void setFactory(Factory factory);

    // The production environment from the deployment settings
    // ("gateway_merchant_api_url", "gateway_public_key",
    // "gateway_api_password"); the credentials ship empty.
    static Environment configuredEnvironment();

    // Takes the environment only while not yet initialised, then counts as
    // initialised; a second call changes nothing.
    virtual void initialize(const Environment &environment);
    bool isInitialized() const { return m_initialized; }
    const QUrl &baseUrl() const { return m_environment.baseUrl; }
    // Both credentials present (a client initialised from empty settings
    // cannot pay).
    bool hasCredentials() const;

    virtual void startCardCheckout(const nlohmann::ordered_json &options, Done done);
    virtual void startWalletQr(const nlohmann::ordered_json &options, Done done);
    // The gateway's record of an order ({"order": {"status", ...}}), read
    // again, e.g. after a restart; none when it cannot be read. This base
    // class reads nothing.
    using OrderRead = std::function<void(std::optional<nlohmann::ordered_json> order)>;
    virtual void readOrder(const QString &orderId, OrderRead done);

protected:
    // For the paying road built on this client.
    const Environment &environment() const { return m_environment; }

signals:
    void initializedChanged();
    // The open call's order exists at the gateway: its id, and when its
    // session ends (after that it can take no money).
    void orderOpened(const QString &orderId, const QDateTime &sessionEnds);

private:
    Environment m_environment;
    bool m_initialized = false;
};
