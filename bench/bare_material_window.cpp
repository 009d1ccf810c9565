// The start-up benchmark's baseline: a plain Material window in a program of
// its own, linking only Qt Quick and Quick Controls, so it loads none of the
// libraries the app links. It prints the same lines as the app's
// `--startup-report` (first frame, stamped with the monotonic clock when
// the frame reached the screen, then peak memory) and quits.

#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>
#include <atomic>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {
qint64 peakResidentKiB()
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
} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(u"Material"_s);
    QQmlApplicationEngine engine;
    engine.loadData(R"(import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
ApplicationWindow { width: 400; height: 800; visible: true
    header: ToolBar { Label { anchors.centerIn: parent; text: "Bare" } }
    Label { anchors.centerIn: parent; text: "Bare Material window" } })");
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;
    // Stamped on the thread that drew the frame, as the app stamps its own.
    std::atomic<bool> reported{false};
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&reported] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        if (reported.exchange(true))
            return;
        QTextStream out(stdout);
        out << "STARTUP first-frame " << QString::number(std::chrono::duration<double, std::milli>(now).count(), 'f', 3)
            << Qt::endl;
        QMetaObject::invokeMethod(qApp, [] {
            QTextStream out(stdout);
            out << "STARTUP peak-rss-kib " << peakResidentKiB() << Qt::endl;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }, Qt::QueuedConnection);
    }, Qt::DirectConnection);
    return QGuiApplication::exec();
}
