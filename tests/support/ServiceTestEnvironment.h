#pragma once

#include "DemoBookingService.h"

#include <QTemporaryDir>
#include <QStringList>
#include <memory>

// A fresh app environment for one test: the local booking service on a free
// port as the service origin, in-memory preferences and secure store, boxes
// in a temporary folder, the process-wide values at their start, the
// registry and navigator empty, and the debug log captured.
class ServiceTestEnvironment
{
public:
    ServiceTestEnvironment();
    ~ServiceTestEnvironment();

    DemoBookingService &service() { return *m_service; }
    const QStringList &log() const { return m_log; }
    bool logContains(const QString &text) const;
    QString boxDirectory() const { return m_boxes.path(); }

    // Points the app at an address where nothing listens.
    void goOffline();
    // Points it back at the local booking service.
    void goOnline();

private:
    std::unique_ptr<DemoBookingService> m_service;
    QTemporaryDir m_boxes;
    QStringList m_log;
    int m_sink = 0;
};
