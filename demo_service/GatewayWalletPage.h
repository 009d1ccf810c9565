#pragma once

#include "FakeCardGateway.h"
#include "ScriptedReply.h"

// The small HTML page the local gateway serves for a wallet-QR order, in
// place of the passenger's wallet app: what the order asks for and, while it
// waits for the wallet, a Pay button that posts to "<page>/pay".
class GatewayWalletPage
{
public:
    enum class Outcome { Viewing, JustPaid, NotPayable };

    static ScriptedReply payment(const FakeCardGateway::Order &order, Outcome outcome);
    static ScriptedReply notFound();
};
