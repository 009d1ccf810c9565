#include "StartupReport.h"

#include "platform/Navigator.h"

#include <QCoreApplication>
#include <QFile>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
void report(const QString &line)
{
    QTextStream out(stdout);
    out << "STARTUP " << line << Qt::endl;
}
} // namespace

qint64 StartupReport::peakResidentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

StartupReport::StartupReport(QQuickWindow *window, QObject *parent) : QObject(parent), m_window(window)
{
    connect(window, &QQuickWindow::frameSwapped, this, [this] {
        if (!m_firstFrame) {
            m_firstFrame = true;
            report(u"first-frame"_s);
        }
        if (m_homeAwaitingFrame) {
            m_homeAwaitingFrame = false;
            report(u"home-shown"_s);
            report(u"peak-rss-kib "_s + QString::number(peakResidentKiB()));
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
    });
    connect(&Navigator::instance(), &Navigator::stackChanged, this, [this] {
        if (Navigator::instance().currentRoute() == u"/find_ticket"_s && !m_homeAwaitingFrame) {
            m_homeAwaitingFrame = true;
            m_window->update();
        }
    });
}
