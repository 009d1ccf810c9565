#pragma once

#include "services/CardGatewayClient.h"

#include <QList>
#include <QTimer>
#include <deque>
#include <optional>

// A card-gateway client for controller tests: answers each checkout with the
// next scripted outcome on the next turn of the event loop, or holds the call
// (a scripted "nothing yet") until answerHeld(). Records the options it got.
class ScriptedCardGatewayClient : public CardGatewayClient
{
public:
    using CardGatewayClient::CardGatewayClient;

    std::deque<std::optional<CardGatewayOutcome>> script;
    QList<nlohmann::ordered_json> cardCalls;
    QList<nlohmann::ordered_json> walletCalls;
    void startCardCheckout(const nlohmann::ordered_json &options, Done done) override
    {
        cardCalls.append(options);
        answer(std::move(done));
    }
    void startWalletQr(const nlohmann::ordered_json &options, Done done) override
    {
        walletCalls.append(options);
        answer(std::move(done));
    }

    bool isHolding() const { return bool(m_held); }
    // Answers the held call, as a gateway that answers late.
    void answerHeld(CardGatewayOutcome outcome)
    {
        if (auto done = std::exchange(m_held, {}))
            done(std::move(outcome));
    }

private:
    void answer(Done done)
    {
        if (script.empty() || !script.front()) {
            if (!script.empty())
                script.pop_front();
            m_held = std::move(done);
            return;
        }
        CardGatewayOutcome outcome = *script.front();
        script.pop_front();
        QTimer::singleShot(0, this, [done = std::move(done), outcome]() { done(outcome); });
    }

    Done m_held;
};
