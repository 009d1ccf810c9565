#include "StartupReport.h"

#include "controllers/booking/BookingController.h"
#include "controllers/settings/SettingController.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"
#include "repository/HttpClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {
void report(const QString &line)
{
    QTextStream out(stdout);
    out << "STARTUP " << line << Qt::endl;
}

bool onHomePage()
{
    return Navigator::instance().currentRoute() == u"/find_ticket"_s;
}

bool isImage(const QObject *item)
{
    for (const QMetaObject *type = item->metaObject(); type; type = type->superClass()) {
        if (qstrcmp(type->className(), "QQuickImageBase") == 0)
            return true;
    }
    return false;
}

// A shown picture (an offer's, an icon) still on its way.
bool pictureLoading(const QQuickItem *item)
{
    if (!item->isVisible())
        return false;
    constexpr int loading = 2; // QQuickImageBase::Loading
    if (isImage(item) && item->property("status").toInt() == loading)
        return true;
    const auto children = item->childItems();
    return std::any_of(children.cbegin(), children.cend(), [](const QQuickItem *child) { return pictureLoading(child); });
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

double StartupReport::monotonicMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(now).count();
}

// A milestone is the first frame whose scene was taken from the items
// (synchronised) after the state it marks was reached: a frame already on
// its way when the state changed does not show it.
StartupReport::StartupReport(QQuickWindow *window, QObject *parent) : QObject(parent), m_window(window)
{
    connect(window, &QQuickWindow::afterSynchronizing, this, [this] {
        int wanted = Wanted;
        m_home.compare_exchange_strong(wanted, Synchronised);
        wanted = Wanted;
        m_settled.compare_exchange_strong(wanted, Synchronised);
    }, Qt::DirectConnection);
    connect(window, &QQuickWindow::frameSwapped, this, [this] {
        const double at = monotonicMs();
        if (!m_firstFrame.exchange(true))
            milestone("first-frame", at);
        int synchronised = Synchronised;
        if (m_home.compare_exchange_strong(synchronised, Reported))
            milestone("home-shown", at);
        synchronised = Synchronised;
        if (m_settled.compare_exchange_strong(synchronised, Reported))
            milestone("home-settled", at);
    }, Qt::DirectConnection);

    connect(&Navigator::instance(), &Navigator::stackChanged, this, [this] {
        if (!onHomePage())
            return;
        int waiting = Waiting;
        if (m_home.compare_exchange_strong(waiting, Wanted))
            m_window->update();
        watchStack();
        checkSettled();
    });
    if (auto settings = ControllerRegistry::instance().find<SettingController>())
        connect(settings.get(), &SettingController::startLoadedChanged, this, &StartupReport::checkSettled);
    if (auto booking = ControllerRegistry::instance().find<BookingController>())
        connect(booking.get(), &BookingController::offersLoadingChanged, this, &StartupReport::checkSettled);
    // A picture that has come is drawn in a new frame: each frame asks again.
    connect(window, &QQuickWindow::frameSwapped, this, &StartupReport::checkSettled, Qt::QueuedConnection);
}

void StartupReport::watchStack()
{
    if (m_stack)
        return;
    m_stack = m_window->findChild<QObject *>(u"navigatorHost"_s);
    if (m_stack)
        connect(m_stack, SIGNAL(busyChanged()), this, SLOT(checkSettled()));
}

// The home page as the passenger sees it: on top, the stack's transition
// over, what the start's requests brought (texts, countries, locations,
// offers) in use, and its pictures come.
void StartupReport::checkSettled()
{
    if (m_settled.load() != Waiting || !onHomePage())
        return;
    if (m_stack && m_stack->property("busy").toBool())
        return;
    const auto settings = ControllerRegistry::instance().find<SettingController>();
    if (settings && !settings->startLoaded())
        return;
    const auto booking = ControllerRegistry::instance().find<BookingController>();
    if (booking && booking->offersLoading())
        return;
    if (pictureLoading(m_window->contentItem()))
        return;
    m_settled.store(Wanted);
    m_window->update();
}

// Called on the thread that renders: the line is written there, at once;
// what follows the last one (memory, libraries, quitting) on the main thread.
void StartupReport::milestone(const char *name, double atMs)
{
    report(QString::fromLatin1(name) + u' ' + QString::number(atMs, 'f', 3));
    if (qstrcmp(name, "home-settled") != 0)
        return;
    QMetaObject::invokeMethod(this, [this] {
        report(u"peak-rss-kib "_s + QString::number(peakResidentKiB()));
        report(u"libraries "_s + loadedLibraries().join(u' '));
        // Whatever the home page still asks for comes within moments of
        // its frame: the report waits that long and counts it.
        const quint64 sent = HttpClient::requestsSent();
        report(u"requests-before-home-settled "_s + QString::number(sent));
        QTimer::singleShot(afterSettledMs, this, [sent] {
            report(u"requests-after-home-settled "_s + QString::number(HttpClient::requestsSent() - sent));
            QCoreApplication::quit();
        });
    }, Qt::QueuedConnection);
}
