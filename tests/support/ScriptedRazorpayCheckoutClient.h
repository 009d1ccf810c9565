#pragma once

#include "services/RazorpayCheckoutClient.h"

#include <QList>
#include <QString>
#include <deque>
#include <utility>

// A Razorpay checkout client for controller tests: each open records its
// options and reports the next scripted event with its response, as the
// gateway's checkout would when the passenger finishes there.
class ScriptedRazorpayCheckoutClient : public RazorpayCheckoutClient
{
public:
    using RazorpayCheckoutClient::RazorpayCheckoutClient;

    std::deque<std::pair<QString, nlohmann::ordered_json>> script;
    QList<nlohmann::ordered_json> opened;
    // Whether the last scripted event found its handler.
    bool lastDelivered = false;

    void open(const nlohmann::ordered_json &options) override
    {
        opened.append(options);
        if (script.empty())
            return;
        auto [event, response] = std::move(script.front());
        script.pop_front();
        lastDelivered = deliver(event, response);
    }
};
