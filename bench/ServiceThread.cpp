/*
 * Runs a DemoBookingService on its own thread by sending each call through a context object that
 * lives there, with the caller blocked until it has finished.
 */
#include "ServiceThread.h"

#include "DemoBookingService.h"

#include <QMetaObject>

ServiceThread::ServiceThread() : m_context(std::make_unique<QObject>())
{
    m_thread.setObjectName(QStringLiteral("booking service"));
    m_context->moveToThread(&m_thread);
}

ServiceThread::~ServiceThread()
{
    // Without a running thread the blocking call below would never return.
    if (m_thread.isRunning()) {
        // The service's sockets and database belong to its thread: it ends there.
        QMetaObject::invokeMethod(m_context.get(), [this] { m_service.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
}

bool ServiceThread::start(const std::function<void(DemoBookingService &)> &setUp)
{
    m_thread.start();
    bool listening = false;
    // Blocking here lets the lambda fill the caller's locals and m_origin before start() returns.
    QMetaObject::invokeMethod(
        m_context.get(),
        [&] {
            m_service = std::make_unique<DemoBookingService>();
            listening = m_service->listen();
            if (listening) {
                m_origin = m_service->origin();
                if (setUp)
                    setUp(*m_service);
            }
        },
        Qt::BlockingQueuedConnection);
    return listening;
}
