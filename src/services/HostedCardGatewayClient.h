#pragma once

#include "services/CardGatewayClient.h"

#include <QUrl>
#include <memory>

class HostedCardCheckout;

// The card gateway's client of this app: it opens a checkout session with
// the gateway (the merchant's credentials in the request's Basic
// authorisation only), then shows the gateway's own page above the current
// screen: the hosted card form with its 3-D Secure step, or the wallet's QR
// page, at the environment's merchant API address. A call started while
// another has not answered is refused.
class HostedCardGatewayClient : public CardGatewayClient
{
    Q_OBJECT
public:
    using CardGatewayClient::CardGatewayClient;
    ~HostedCardGatewayClient() override;

    void startCardCheckout(const nlohmann::ordered_json &options, Done done) override;
    void startWalletQr(const nlohmann::ordered_json &options, Done done) override;
    void readOrder(const QString &orderId, OrderRead done) override;

    static QUrl cardPage();
    static QUrl walletPage();

private:
    void start(const nlohmann::ordered_json &options, bool wallet, Done given);
    QByteArray authorization() const;

    // One call at a time: from its start until it has answered.
    bool m_callOpen = false;
    // The open call's page state, kept here and not only by the page's entry:
    // a stack replaced under it (a notification tapped) must not take the
    // gateway's answers with it. Let go when the next call starts.
    std::shared_ptr<HostedCardCheckout> m_page;
};
