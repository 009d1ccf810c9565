#pragma once

#include "platform/Connectivity.h"
#include "platform/Controller.h"

// Watches connectivity for the life of the app and shows a red banner while
// the device is offline. It remembers nothing: each event closes whatever
// snack bar shows and, when offline, shows the banner again.
class NetworkController : public Controller
{
    Q_OBJECT
public:
    using Controller::Controller;

    // One connectivity event. Unknown (no backend, or a backend that cannot
    // tell) is no event.
    void updateConnectionStatus(Connectivity::State state);

protected:
    void onInit() override;
    void onClose() override;

private:
    QMetaObject::Connection m_subscription;
};
