/*
 * Chooses the client that checkout gets, reads its settings and supplies base behaviour that
 * answers without paying. create() consults one process-wide factory, which setFactory() replaces.
 * A new client needs initialize() before hasCredentials() can be true.
 */
#include "CardGatewayClient.h"

#include "platform/DeploymentSettings.h"
#include "services/HostedCardGatewayClient.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
CardGatewayClient::Factory &factory()
{
    // Built on first use, so setFactory() works even during static initialisation.
    static CardGatewayClient::Factory f;
    return f;
}
} // namespace

CardGatewayClient::CardGatewayClient(QObject *parent) : QObject(parent) {}

CardGatewayClient::~CardGatewayClient() = default;

std::shared_ptr<CardGatewayClient> CardGatewayClient::create()
{
    if (factory())
        return factory()();
    return std::make_shared<HostedCardGatewayClient>();
}

void CardGatewayClient::setFactory(Factory f)
{
    factory() = std::move(f);
}

CardGatewayClient::Environment CardGatewayClient::configuredEnvironment()
{
    const auto &settings = DeploymentSettings::instance();
    Environment environment;
    environment.baseUrl = QUrl(settings.value(u"gateway_merchant_api_url"_s).trimmed());
    environment.merchantPublicKey = settings.value(u"gateway_public_key"_s).trimmed();
    environment.apiPassword = settings.value(u"gateway_api_password"_s).trimmed();
    return environment;
}

void CardGatewayClient::initialize(const Environment &environment)
{
    // The first environment wins, even one with empty credentials, so initializedChanged is
    // emitted at most once.
    if (m_initialized)
        return;
    m_environment = environment;
    m_initialized = true;
    emit initializedChanged();
}

bool CardGatewayClient::hasCredentials() const
{
    return !m_environment.merchantPublicKey.isEmpty() && !m_environment.apiPassword.isEmpty();
}

void CardGatewayClient::startCardCheckout(const nlohmann::ordered_json &, Done done)
{
    // Answers from the event loop, never inside this call; if the client is destroyed first, done
    // is not called.
    QTimer::singleShot(0, this, [done = std::move(done)] { done(CardGatewayOutcome::nothing()); });
}

void CardGatewayClient::startWalletQr(const nlohmann::ordered_json &, Done done)
{
    QTimer::singleShot(0, this, [done = std::move(done)] { done(CardGatewayOutcome::nothing()); });
}

void CardGatewayClient::readOrder(const QString &, OrderRead done)
{
    // Answers before returning, unlike the two starts above; an empty callback is allowed.
    if (done)
        done(std::nullopt);
}
