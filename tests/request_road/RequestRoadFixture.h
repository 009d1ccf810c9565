/*
 * Runs repository calls against a booking service inside the test process and hands each reply
 * back as a plain value. Environment::start() brings the service up and writes its address into
 * the process-wide settings, so it comes before the first request. reset() then puts scripts,
 * connectivity, language, messages, navigation and session back to a known state between tests.
 * await() turns a callback into a return value by spinning the event loop.
 */
#pragma once

// Shared set-up of the request-road tests: the local booking service on a
// free port, the app pointed at it, a signed-in session, in-memory platform
// stores, and a way to wait for one repository call.

#include "DemoBookingService.h"
#include "MultipartForm.h"
#include "RequestRoadEndpoints.h"

#include "common/AppGlobals.h"
#include "local_store/DBHelper.h"
#include "platform/Connectivity.h"
#include "platform/DeploymentSettings.h"
#include "platform/KeyValueBox.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "repository/HttpClient.h"
#include "repository/Repository.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

namespace RequestRoad {

using Op = std::function<void(QObject *, Repository::Callback)>;

constexpr int replyWaitMs = 10000;

// Waits (on the event loop) for the one callback of a repository operation.
inline std::optional<HttpResult> await(const Op &op)
{
    QObject context;
    std::optional<HttpResult> got;
    // An empty result means that no callback came within replyWaitMs, which is different from an
    // HttpResult that reports a failure.
    op(&context, [&got](HttpResult r) { got = std::move(r); });
    (void)QTest::qWaitFor([&got] { return got.has_value(); }, replyWaitMs);
    return got;
}

struct Environment
{
    QTemporaryDir boxes;
    DemoBookingService service;
    FakeConnectivity *connectivity = nullptr;
    MemoryPreferencesStore *preferences = nullptr;

    bool start()
    {
        service.setRecordingRequests(true);
        // Both checks come before any global is replaced, so a false return leaves Platform and
        // DeploymentSettings as they were.
        if (!boxes.isValid() || !service.listen())
            return false;
        KeyValueBox::setDirectory(boxes.path());
        auto prefs = std::make_unique<MemoryPreferencesStore>();
        // The raw pointer is taken before the move, because prefs is null afterwards and Platform
        // holds the object.
        preferences = prefs.get();
        Platform::setPreferences(std::move(prefs));
        auto net = std::make_unique<FakeConnectivity>();
        connectivity = net.get();
        Platform::setConnectivity(std::move(net));
        auto &settings = DeploymentSettings::instance();
        settings.reset();
        settings.set(QStringLiteral("service_origin"), service.origin());
        // Paths are joined without a separator, so origin() has to end in a slash.
        settings.set(QStringLiteral("public_ip_url"), service.origin() + QStringLiteral("ip"));
        settings.set(QStringLiteral("stripe_payment_intents_url"),
                     service.origin() + QStringLiteral("stripe/v1/payment_intents"));
        Navigator::instance().setRouteResolver(
            [](const QString &, const QVariant &) { return RouteSpec{QUrl(QStringLiteral("qrc:/x.qml")), {}}; });
        return true;
    }

    void signIn() { DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken)); }

    // Needs a successful start() first: connectivity is null until then and is dereferenced here.
    void reset()
    {
        service.clearScripts();
        service.clearRequests();
        connectivity->setState(Connectivity::State::Online);
        HttpClient::setTransferTimeoutMs(0);
        AppGlobals::setCurrentLanguageCode(QStringLiteral("en"));
        MessageHost::instance().closeSnackBar();
        MessageHost::instance().clearHistory();
        Navigator::instance().clear();
        Navigator::instance().pushNamed(QStringLiteral("/find_ticket"));
        signIn();
    }
};

} // namespace RequestRoad
