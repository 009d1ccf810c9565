// Start-up of the real app against the local booking service, beside a bare
// Material window (a program of its own that links only Qt Quick and
// Controls) launched in alternation in the same run, so a loaded machine
// slows both alike: process start to the first frame, to the home page's
// first frame, to the home page as the passenger sees it (the page stack's
// transition over, the texts, countries and locations of the start's
// requests in use and drawn), and peak memory then. Each milestone is the
// moment its frame reached the screen, as the program stamps it (the
// machine's monotonic clock), not when its line is read here. Each pair
// gives a ratio; the medians of the ratios are the figures, each goal row
// says met or NOT met, and the exit status is 1 when one is not met.
//
// Each launch gets a fresh home, so every cache (Qt's compiled QML, the
// software rasteriser's compiled shaders) starts empty, as at a first start.
// With --warm each program keeps one home for all its launches, after one
// launch that is not counted, as at every later start.
//
//   build/bench/bench_startup [pairs] [--warm]     (needs a display: run under xvfb-run)

#include "DemoBookingService.h"

#include <QCoreApplication>
#include <chrono>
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

double monotonicMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(now).count();
}

// `homePath` empty: a fresh home for this launch.
Run launch(const QString &program, const QStringList &arguments, const QString &origin,
           const QString &homePath = {})
{
    QTemporaryDir fresh;
    const QString home = homePath.isEmpty() ? fresh.path() : homePath;
    QProcess app;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    env.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
    env.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
    env.insert(u"BUS_SERVICE_ORIGIN"_s, origin);
    env.insert(u"QT_QUICK_CONTROLS_STYLE"_s, u"Material"_s);
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::SeparateChannels);

    Run run;
    double startedMs = 0;
    QEventLoop loop;
    QObject::connect(&app, &QProcess::readyReadStandardOutput, &loop, [&] {
        while (app.canReadLine()) {
            const QString line = QString::fromUtf8(app.readLine()).trimmed();
            if (!line.startsWith(u"STARTUP "_s))
                continue;
            const QStringList parts = line.mid(8).split(u' ');
            if (parts.first() == u"peak-rss-kib"_s) {
                run.peakKiB = parts.value(1).toLongLong();
            } else if (parts.first() != u"libraries"_s && !parts.first().startsWith(u"requests-"_s)) {
                bool stamped = false;
                const double at = parts.value(1).toDouble(&stamped);
                run.ms[parts.first()] = (stamped ? at : monotonicMs()) - startedMs;
            }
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
    startedMs = monotonicMs();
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
    const QStringList args = QCoreApplication::arguments().mid(1);
    const bool warm = args.contains(u"--warm"_s);
    int pairs = 9;
    for (const QString &arg : args) {
        if (arg != u"--warm"_s)
            pairs = std::max(1, arg.toInt());
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "No display: nothing can be measured. Run under xvfb-run.\n");
        return 2;
    }
    DemoBookingService service;
    if (!service.listen()) {
        std::fprintf(stderr, "The local booking service could not listen: the app's start cannot be measured.\n");
        return 2;
    }

    QTemporaryDir bareHomeDir, appHomeDir;
    const QString bareHomePath = warm ? bareHomeDir.path() : QString();
    const QString appHomePath = warm ? appHomeDir.path() : QString();
    if (warm) {
        const Run bare = launch(QStringLiteral(BUS_BARE_WINDOW_BINARY), {}, service.origin(), bareHomePath);
        const Run app = launch(QStringLiteral(BUS_APP_BINARY), {u"--startup-report"_s}, service.origin(), appHomePath);
        for (const Run *run : {&bare, &app}) {
            if (!run->failure.isEmpty()) {
                std::fprintf(stderr, "Warming launch: %s\n", qPrintable(run->failure));
                return 2;
            }
        }
    }

    std::vector<double> bareFrame, appFrame, appHome, appSettled, homeRatio, settledRatio, frameRatio, bareMiB, appMiB,
        memoryRatio;
    for (int i = 0; i < pairs; ++i) {
        const Run bare = launch(QStringLiteral(BUS_BARE_WINDOW_BINARY), {}, service.origin(), bareHomePath);
        const Run app = launch(QStringLiteral(BUS_APP_BINARY), {u"--startup-report"_s}, service.origin(), appHomePath);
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
        if (!has(app, u"first-frame"_s) || !has(app, u"home-shown"_s) || !has(app, u"home-settled"_s)
            || app.peakKiB <= 0) {
            std::fprintf(stderr, "Run %d: the app reported no first frame, no home page or no peak memory.\n", i + 1);
            return 2;
        }
        bareFrame.push_back(bare.ms.at(u"first-frame"_s));
        appFrame.push_back(app.ms.at(u"first-frame"_s));
        appHome.push_back(app.ms.at(u"home-shown"_s));
        appSettled.push_back(app.ms.at(u"home-settled"_s));
        frameRatio.push_back(appFrame.back() / bareFrame.back());
        homeRatio.push_back(appHome.back() / bareFrame.back());
        settledRatio.push_back(appSettled.back() / bareFrame.back());
        bareMiB.push_back(bare.peakKiB / 1024.0);
        appMiB.push_back(app.peakKiB / 1024.0);
        memoryRatio.push_back(appMiB.back() / bareMiB.back());
    }

    const double goal = 1.15;
    const auto verdict = [goal](double ratio) { return ratio <= goal ? "met" : "NOT met"; };
    const double wall = median(settledRatio);
    const double memory = median(memoryRatio);
    std::printf("pairs (bare window, then the app): %d, %s; medians\n", pairs,
                warm ? "caches kept from launch to launch" : "empty caches at each launch");
    std::printf("bare Material window, first frame:      %7.1f ms, peak %6.1f MiB\n", median(bareFrame),
                median(bareMiB));
    std::printf("app, first frame:                       %7.1f ms  %.2fx the bare window\n", median(appFrame),
                median(frameRatio));
    std::printf("app, home page's first frame:           %7.1f ms  %.2fx the bare window\n", median(appHome),
                median(homeRatio));
    std::printf("app, home page as the passenger sees it: %6.1f ms  %.2fx the bare window (goal <= %.2fx): %s\n",
                median(appSettled), wall, goal, verdict(wall));
    std::printf("app, peak memory at the home page:      %7.1f MiB %.2fx the bare window (goal <= %.2fx): %s\n",
                median(appMiB), memory, goal, verdict(memory));
    std::printf("ratios of the pairs, home page as seen: min %.2fx, max %.2fx\n",
                *std::min_element(settledRatio.begin(), settledRatio.end()),
                *std::max_element(settledRatio.begin(), settledRatio.end()));
    return wall <= goal && memory <= goal ? 0 : 1;
}
