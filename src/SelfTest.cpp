/*
 * Checks the app's QML in two passes and reports through the exit code: first each file is
 * compiled alone, then each named route is opened in the real window. Many QML errors appear only
 * as log messages, so a message handler gathers them throughout the run and they are added to the
 * failures at the end.
 */
#include "SelfTest.h"

#include "platform/Navigator.h"
#include "RouteGenerator.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTextStream>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
QStringList problems;
QtMessageHandler previousHandler = nullptr;

// Keeps warnings and worse that mention a QML file or come from a qt.qml category; the category
// may be null, hence the fallback. All messages still go on to the earlier handler.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool fromQml = message.contains(u"qrc:/"_s) || message.contains(u".qml"_s)
                         || QByteArray(context.category ? context.category : "").startsWith("qt.qml");
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml)
        problems << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

// Runs the event loop instead of sleeping, since pages load, animate and are released through
// events.
void waitFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
} // namespace

QStringList SelfTest::qmlFiles()
{
    QStringList files;
    QDirIterator it(u":/qml"_s, {u"*.qml"_s}, QDir::Files, QDirIterator::Subdirectories);
    // The iterator gives ":/qml/Main.qml"; with the prefix it becomes "qrc:/qml/Main.qml", which a
    // QUrl can load.
    while (it.hasNext())
        files << u"qrc"_s + it.next();
    files.sort();
    return files;
}

int SelfTest::run(QQmlEngine &engine)
{
    previousHandler = qInstallMessageHandler(collect);
    QTextStream out(stdout);
    int failed = 0;

    // Every file must compile.
    for (const QString &file : qmlFiles()) {
        QQmlComponent component(&engine, QUrl(file));
        if (component.isError()) {
            ++failed;
            out << "FAIL " << file << "\n";
            for (const auto &e : component.errors())
                out << "  " << e.toString() << "\n";
        }
    }

    // Every named route must build inside the real window.
    auto *appEngine = qobject_cast<QQmlApplicationEngine *>(&engine);
    // With a plain QQmlEngine only the compile pass runs.
    if (appEngine) {
        Navigator::instance().setViewAttached(true);
        appEngine->load(QUrl(u"qrc:/qml/Main.qml"_s));
        if (appEngine->rootObjects().isEmpty()) {
            ++failed;
            out << "FAIL qrc:/qml/Main.qml did not load\n";
        } else {
            for (const QString &route : RouteGenerator::routeNames()) {
                Navigator::instance().replaceAllNamed(route);
                waitFor(150);
            }
            // Each page opened a second time over itself, then left: the
            // first one is torn down while the second holds what it read, so
            // a binding that outlives its page says so here.
            for (const QString &route : RouteGenerator::routeNames()) {
                Navigator::instance().replaceAllNamed(route);
                waitFor(100);
                Navigator::instance().pushNamed(route);
                waitFor(100);
                Navigator::instance().replaceAllNamed(route);
                waitFor(100);
            }
            // Tries the error page and also pushes out the last route's page, so its teardown is
            // watched too.
            Navigator::instance().replaceAllNamed(u"/no-such-route"_s);
            // Long enough for the pages left behind to be released.
            waitFor(Navigator::releaseDelayMs + 300);
        }
    }

    // Read only after the last wait, so late messages count. One broken file and two messages make
    // 3 problems, yet the exit code is 1.
    for (const QString &p : std::as_const(problems)) {
        ++failed;
        out << "QML problem: " << p << "\n";
    }
    out << (failed ? "self-test failed: " : "self-test passed: ") << qmlFiles().size() << " QML files, "
        << RouteGenerator::routeNames().size() << " routes, " << failed << " problems\n";
    out.flush();
    qInstallMessageHandler(previousHandler);
    return failed ? 1 : 0;
}
