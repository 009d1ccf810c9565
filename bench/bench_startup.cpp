// Start-up of the real app against the local booking service, beside a bare
// Material window measured in the same run: process start to the first frame,
// to the home page drawn (after the start screen), and peak memory there.
//
//   build/bench/bench_startup [runs]     (needs a display: run under xvfb-run)

#include "DemoBookingService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
struct Run
{
    std::map<QString, double> ms; // milestone -> ms since the process was started
    qint64 peakKiB = 0;
};

Run launch(const QStringList &arguments, const QString &origin)
{
    QTemporaryDir home;
    QProcess app;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, home.path() + u"/.config"_s);
    env.insert(u"XDG_DATA_HOME"_s, home.path() + u"/.local/share"_s);
    env.insert(u"BUS_SERVICE_ORIGIN"_s, origin);
    env.insert(u"QT_QUICK_CONTROLS_STYLE"_s, u"Material"_s);
    app.setProcessEnvironment(env);

    Run run;
    QElapsedTimer clock;
    QEventLoop loop;
    QObject::connect(&app, &QProcess::readyReadStandardOutput, &loop, [&] {
        while (app.canReadLine()) {
            const QString line = QString::fromUtf8(app.readLine()).trimmed();
            if (!line.startsWith(u"STARTUP "_s))
                continue;
            const QStringList parts = line.mid(8).split(u' ');
            if (parts.first() == u"peak-rss-kib"_s)
                run.peakKiB = parts.value(1).toLongLong();
            else
                run.ms[parts.first()] = clock.nsecsElapsed() / 1e6;
        }
    });
    QObject::connect(&app, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    clock.start();
    app.start(QStringLiteral(BUS_APP_BINARY), arguments);
    loop.exec();
    if (app.state() != QProcess::NotRunning) {
        app.kill();
        app.waitForFinished();
    }
    return run;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    DemoBookingService service;
    if (!service.listen())
        return 1;

    std::vector<double> bareFrame, appFrame, appHome;
    qint64 barePeak = 0, appPeak = 0;
    for (int i = 0; i < runs; ++i) {
        const Run bare = launch({u"--bare-window"_s}, service.origin());
        const Run app = launch({u"--startup-report"_s}, service.origin());
        if (bare.ms.count(u"first-frame"_s))
            bareFrame.push_back(bare.ms.at(u"first-frame"_s));
        if (app.ms.count(u"first-frame"_s))
            appFrame.push_back(app.ms.at(u"first-frame"_s));
        if (app.ms.count(u"home-shown"_s))
            appHome.push_back(app.ms.at(u"home-shown"_s));
        barePeak = std::max(barePeak, bare.peakKiB);
        appPeak = std::max(appPeak, app.peakKiB);
    }

    QTextStream out(stdout);
    const double frame = median(appFrame), bareMs = median(bareFrame), home = median(appHome);
    out << "runs: " << runs << "\n";
    out << "bare Material window, first frame: " << bareMs << " ms (peak " << barePeak / 1024 << " MiB)\n";
    out << "app, first frame (start screen):   " << frame << " ms (" << (bareMs > 0 ? frame / bareMs : 0)
        << "x the bare window; goal <= 1.5x)\n";
    out << "app, home page drawn:              " << home << " ms (" << (home - frame)
        << " ms after the first frame; goal: before the 1500 ms fade ends)\n";
    out << "app, peak memory at the home page: " << appPeak / 1024 << " MiB\n";
    return appFrame.empty() || appHome.empty() ? 2 : 0;
}
