// Start-up of the real app against the local booking service, beside a bare
// Material window (a program of its own that links only Qt Quick and
// Controls) launched in alternation in the same run, so a loaded machine
// slows both alike: process start to the first frame, to the home page
// drawn, and peak memory there. Each pair gives a ratio; the medians of the
// ratios are the figures.
//
//   build/bench/bench_startup [pairs]     (needs a display: run under xvfb-run)

#include "DemoBookingService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
struct Run
{
    std::map<QString, double> ms; // milestone -> ms since the process was started
    qint64 peakKiB = 0;
    QString failure;
};

Run launch(const QString &program, const QStringList &arguments, const QString &origin)
{
    QTemporaryDir home;
    QProcess app;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, home.path() + u"/.config"_s);
    env.insert(u"XDG_DATA_HOME"_s, home.path() + u"/.local/share"_s);
    env.insert(u"XDG_CACHE_HOME"_s, home.path() + u"/.cache"_s);
    env.insert(u"BUS_SERVICE_ORIGIN"_s, origin);
    env.insert(u"QT_QUICK_CONTROLS_STYLE"_s, u"Material"_s);
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::SeparateChannels);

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
    QObject::connect(&app, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            run.failure = u"could not start "_s + program;
            loop.quit();
        }
    });
    bool timedOut = false;
    QTimer::singleShot(60000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    clock.start();
    app.start(program, arguments);
    loop.exec();
    if (app.state() != QProcess::NotRunning) {
        app.kill();
        app.waitForFinished();
    }
    if (run.failure.isEmpty() && timedOut)
        run.failure = program + u" did not finish within 60 s"_s;
    if (run.failure.isEmpty() && app.exitCode() != 0)
        run.failure = program + u" exited with "_s + QString::number(app.exitCode()) + u": "_s
                      + QString::fromUtf8(app.readAllStandardError()).trimmed().left(400);
    return run;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool has(const Run &run, const QString &milestone)
{
    return run.ms.count(milestone) > 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "No display: nothing can be measured. Run under xvfb-run.\n");
        return 2;
    }
    DemoBookingService service;
    if (!service.listen()) {
        std::fprintf(stderr, "The local booking service could not listen: the app's start cannot be measured.\n");
        return 2;
    }

    std::vector<double> bareFrame, appFrame, appHome, homeRatio, frameRatio, bareMiB, appMiB, memoryRatio;
    for (int i = 0; i < pairs; ++i) {
        const Run bare = launch(QStringLiteral(BUS_BARE_WINDOW_BINARY), {}, service.origin());
        const Run app = launch(QStringLiteral(BUS_APP_BINARY), {u"--startup-report"_s}, service.origin());
        for (const Run *run : {&bare, &app}) {
            if (!run->failure.isEmpty()) {
                std::fprintf(stderr, "Run %d: %s\n", i + 1, qPrintable(run->failure));
                return 2;
            }
        }
        if (!has(bare, u"first-frame"_s) || bare.peakKiB <= 0) {
            std::fprintf(stderr, "Run %d: the bare window reported no frame or no peak memory.\n", i + 1);
            return 2;
        }
        if (!has(app, u"first-frame"_s) || !has(app, u"home-shown"_s) || app.peakKiB <= 0) {
            std::fprintf(stderr, "Run %d: the app reported no first frame, no home page or no peak memory.\n", i + 1);
            return 2;
        }
        bareFrame.push_back(bare.ms.at(u"first-frame"_s));
        appFrame.push_back(app.ms.at(u"first-frame"_s));
        appHome.push_back(app.ms.at(u"home-shown"_s));
        frameRatio.push_back(appFrame.back() / bareFrame.back());
        homeRatio.push_back(appHome.back() / bareFrame.back());
        bareMiB.push_back(bare.peakKiB / 1024.0);
        appMiB.push_back(app.peakKiB / 1024.0);
        memoryRatio.push_back(appMiB.back() / bareMiB.back());
    }

    std::printf("pairs (bare window, then the app): %d; medians\n", pairs);
    std::printf("bare Material window, first frame:      %7.1f ms, peak %6.1f MiB\n", median(bareFrame),
                median(bareMiB));
    std::printf("app, first frame (start screen):        %7.1f ms  %.2fx the bare window\n", median(appFrame),
                median(frameRatio));
    std::printf("app, home page drawn:                   %7.1f ms  %.2fx the bare window (goal <= 1.15x)\n",
                median(appHome), median(homeRatio));
    std::printf("app, peak memory at the home page:      %7.1f MiB %.2fx the bare window (goal <= 1.15x)\n",
                median(appMiB), median(memoryRatio));
    return 0;
}
