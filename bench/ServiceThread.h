#pragma once

#include <QString>
#include <QThread>
#include <functional>
#include <memory>

class DemoBookingService;

// The local booking service on a thread of its own, as a real service is on
// a machine of its own: its answers (the database, the JSON it writes) then
// cost the measured page nothing on the thread that draws it.
class ServiceThread
{
public:
    ServiceThread();
    ~ServiceThread();
    ServiceThread(const ServiceThread &) = delete;
    ServiceThread &operator=(const ServiceThread &) = delete;

    // Starts the service and runs `setUp` on its thread (scripted replies,
    // say) before any request can reach it. False when it could not listen.
    bool start(const std::function<void(DemoBookingService &)> &setUp = {});
    QString origin() const { return m_origin; }

private:
    QThread m_thread;
    // Lives on the service's thread: what is asked of the service runs there.
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<DemoBookingService> m_service;
    QString m_origin;
};
