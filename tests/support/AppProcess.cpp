/*
 * Runs the app binary as a child process whose home and XDG folders lie in a temporary directory,
 * and keeps its merged output and exit code. Preferences and the service origin have to be set
 * before run(), because the child gets the environment as it stands at that moment and reads the
 * preferences at start.
 */
#include "AppProcess.h"

#include <QDir>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>

using namespace Qt::StringLiterals;

AppProcess::AppProcess() : m_env(QProcessEnvironment::systemEnvironment())
{
    m_env.insert(u"HOME"_s, m_home.path());
    m_env.insert(u"XDG_CONFIG_HOME"_s, m_home.path() + u"/.config"_s);
    m_env.insert(u"XDG_DATA_HOME"_s, m_home.path() + u"/.local/share"_s);
    m_env.insert(u"XDG_CACHE_HOME"_s, m_home.path() + u"/.cache"_s);
    m_env.insert(u"QT_QUICK_CONTROLS_STYLE"_s, u"Material"_s);
}

int AppProcess::run(const QStringList &arguments, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(m_env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(BUS_APP_BINARY), arguments);
    if (!p.waitForStarted()) {
        m_output = p.errorString();
        return -1;
    }
    // Waits with the event loop running, so a service hosted by the test
    // process keeps answering the app.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // A process that ended before the connections above were made has already emitted finished();
    // entering the loop then would wait out the whole time-out.
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    const bool finished = p.state() == QProcess::NotRunning;
    if (!finished) {
        p.kill();
        p.waitForFinished();
    }
    m_output = QString::fromUtf8(p.readAll());
    if (!finished || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

void AppProcess::setPreference(const QString &key, const QString &value)
{
    // The path has to lie under the XDG_CONFIG_HOME set in the constructor. The QSettings object
    // writes the file when it is destroyed on return, so the next run() finds the value.
    QSettings prefs(m_home.path() + u"/.config/BusBooking/bus-booking/preferences.ini"_s, QSettings::IniFormat);
    prefs.setValue(key, value);
}

void AppProcess::useService(const QString &origin)
{
    m_env.insert(u"BUS_SERVICE_ORIGIN"_s, origin);
}

QString testOutputDir(const QString &sub)
{
    const QString dir = QStringLiteral(BUS_TEST_OUTPUT_DIR) + (sub.isEmpty() ? QString() : u'/' + sub);
    QDir().mkpath(dir);
    return dir;
}
