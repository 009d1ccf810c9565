/*
 * Runs the booking service binary as a child process and gives tests its address, console output
 * and memory use. The service is started with port 0, so its real address is known only from the
 * banner that start() waits for; port() and apiBase() depend on that. runToEnd() serves runs that
 * finish by themselves.
 */
#include "ServiceProcess.h"

#include "DemoBookingService.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <QProcessEnvironment>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

ServiceProcess::ServiceProcess(Options options)
    : m_options(std::move(options))
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments = {u"--port"_s, u"0"_s, u"--database"_s, m_options.database};
    arguments += m_options.arguments;
    m_process.setProgram(QString::fromUtf8(BUS_SERVICE_BINARY));
    m_process.setArguments(arguments);
    // Under AddressSanitizer freed memory waits in a quarantine of up to
    // 256 MiB before it is reused, so the service's resident memory would
    // grow by that whatever it keeps; the memory the tests measure is what
    // the service holds.
    auto environment = QProcessEnvironment::systemEnvironment();
    // Options already set are kept in front: "detect_leaks=1" becomes
    // "detect_leaks=1:quarantine_size_mb=0:" and so on.
    const QString sanitizer = environment.value(u"ASAN_OPTIONS"_s);
    environment.insert(u"ASAN_OPTIONS"_s, (sanitizer.isEmpty() ? QString() : sanitizer + u':')
                                              + u"quarantine_size_mb=0:thread_local_quarantine_size_kb=0"_s);
    m_process.setProcessEnvironment(environment);
    if (m_options.openFilesLimit > 0) {
        const rlim_t limit = rlim_t(m_options.openFilesLimit);
        // Runs in the child before the service binary is executed, so the test process keeps its
        // own limit.
        m_process.setChildProcessModifier([limit] {
            struct rlimit files = {limit, limit};
            ::setrlimit(RLIMIT_NOFILE, &files);
        });
    }
}

ServiceProcess::~ServiceProcess()
{
    stop();
}

bool ServiceProcess::start(int timeoutMs)
{
    m_process.start();
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    static const QRegularExpression banner(u"^Booking demo service at (\\S+)"_s, QRegularExpression::MultilineOption);
    QRegularExpressionMatch match;
    const bool serving = QTest::qWaitFor(
        [&] {
            match = banner.match(QString::fromUtf8(console()));
            // An early exit also ends the wait, so a service that fails at start does not cost the
            // whole time-out; the check below tells the two cases apart.
            return match.hasMatch() || m_process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    if (!serving || !match.hasMatch())
        return false;
    m_origin = match.captured(1);
    return true;
}

int ServiceProcess::runToEnd(int timeoutMs)
{
    m_process.start();
    if (!m_process.waitForFinished(timeoutMs))
        return -1;
    // Called for its effect: it moves the output still waiting in the process into m_console.
    console();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void ServiceProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    console();
}

quint16 ServiceProcess::port() const
{
    return quint16(QUrl(m_origin).port());
}

QString ServiceProcess::apiBase() const
{
    // No slash is added here: the path loses its first character and the origin is used as the
    // banner printed it.
    return m_origin + DemoBookingService::apiBasePath().mid(1);
}

qint64 ServiceProcess::residentKiB() const
{
    QFile status(u"/proc/%1/status"_s.arg(m_process.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line "VmRSS:    51200 kB" gives 51200. With no such line or no readable file the
        // result is 0.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// readAll() hands out each byte once, so the text is accumulated; start() can then match a banner
// that arrived in several pieces.
QByteArray ServiceProcess::console()
{
    m_console += m_process.readAll();
    return m_console;
}
