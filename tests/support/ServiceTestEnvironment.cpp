/*
 * Sets the app's process-wide state afresh for one test and takes it apart again when the test is
 * done. The constructor starts the local service, then writes its origin into the deployment
 * settings; goOffline() and goOnline() later overwrite that one setting while the service itself
 * keeps running. Settings, stores and registries are shared by the whole process, so two of these
 * objects must not live at the same time.
 */
#include "ServiceTestEnvironment.h"

#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "models/LanguageModel.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/DeploymentSettings.h"
#include "platform/KeyValueBox.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/SecureStore.h"

#include <QStandardPaths>
#include <QTcpServer>

using namespace Qt::StringLiterals;

ServiceTestEnvironment::ServiceTestEnvironment() : m_service(std::make_unique<DemoBookingService>())
{
    QStandardPaths::setTestModeEnabled(true);
    m_service->setRecordingRequests(true);
    m_service->listen();
    DeploymentSettings::instance().reset();
    DeploymentSettings::instance().set(u"service_origin"_s, m_service->origin());
    Platform::setPreferences(std::make_unique<MemoryPreferencesStore>());
    Platform::setSecureStore(std::make_unique<MemorySecureStore>());
    // The directory is set before the box is opened, so that the box lands in the temporary
    // folder.
    KeyValueBox::setDirectory(m_boxes.path());
    KeyValueBox::open(u"local_save"_s);
    AppGlobals::reset();
    CtmStrings::setLanguageObject(LanguageModel());
    Navigator::instance().clear();
    ControllerRegistry::instance().clear();
    MessageHost::instance().closeSnackBar();
    MessageHost::instance().clearHistory();
    m_sink = DebugLog::addSink([this](const QString &line) { m_log << line; });
}

ServiceTestEnvironment::~ServiceTestEnvironment()
{
    // The sink writes to m_log through this object, so it has to go before the members are
    // destroyed.
    DebugLog::removeSink(m_sink);
    ControllerRegistry::instance().clear();
    Navigator::instance().clear();
    // The boxes are closed while m_boxes, a member destroyed after this body, still keeps their
    // folder.
    KeyValueBox::closeAll();
    DeploymentSettings::instance().reset();
}

bool ServiceTestEnvironment::logContains(const QString &text) const
{
    for (const auto &line : m_log) {
        if (line.contains(text))
            return true;
    }
    return false;
}

void ServiceTestEnvironment::goOffline()
{
    // A port that was free a moment ago: connections are refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    // Read before close(), since a server that no longer listens reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    DeploymentSettings::instance().set(u"service_origin"_s, u"http://127.0.0.1:%1/"_s.arg(port));
}

void ServiceTestEnvironment::goOnline()
{
    DeploymentSettings::instance().set(u"service_origin"_s, m_service->origin());
}
