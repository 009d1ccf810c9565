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

QStringList StartupReport::loadedLibraries()
{
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int slash = line.lastIndexOf('/');
        if (slash < 0)
            continue;
        const QString name = QString::fromUtf8(line.mid(slash + 1));
        if (name.contains(u".so"_s) && !names.contains(name))
            names << name;
    }
    names.sort();
    return names;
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
            awaitSettledStack();
            return;
        }
        if (m_settledAwaitingFrame) {
            m_settledAwaitingFrame = false;
            report(u"home-settled"_s);
            report(u"peak-rss-kib "_s + QString::number(peakResidentKiB()));
            report(u"libraries "_s + loadedLibraries().join(u' '));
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

// The page stack's transition to the home page still runs when the page's
// first frame is drawn; the page is wholly shown once the stack is idle.
void StartupReport::awaitSettledStack()
{
    QObject *stack = m_window->findChild<QObject *>(u"navigatorHost"_s);
    if (stack && stack->property("busy").toBool()) {
        connect(stack, SIGNAL(busyChanged()), this, SLOT(onStackBusyChanged()));
        return;
    }
    m_settledAwaitingFrame = true;
    m_window->update();
}

void StartupReport::onStackBusyChanged()
{
    QObject *stack = sender();
    if (!stack || stack->property("busy").toBool())
        return;
    disconnect(stack, SIGNAL(busyChanged()), this, SLOT(onStackBusyChanged()));
    m_settledAwaitingFrame = true;
    m_window->update();
}
