#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// The local booking service's own binary in a process of its own, on a free
// port, for what one process cannot show of another: its memory, its
// descriptor limit, a start refused. The process ends with the object.
class ServiceProcess
{
public:
    struct Options
    {
        QString database;
        // The child's descriptor limit (setrlimit before exec); 0 keeps the test's.
        int openFilesLimit = 0;
        QStringList arguments;
    };

    explicit ServiceProcess(Options options);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess &) = delete;
    ServiceProcess &operator=(const ServiceProcess &) = delete;

    // Starts it and waits for its banner; false when it ended or did not say
    // it serves within the time (console() says why).
    bool start(int timeoutMs = 30000);
    // Starts it and waits for it to end; its exit code, -1 when it did not end.
    int runToEnd(int timeoutMs = 30000);
    void stop();

    QString origin() const { return m_origin; }
    quint16 port() const;
    // origin() followed by the API base path.
    QString apiBase() const;
    qint64 pid() const { return m_process.processId(); }
    // The resident memory of the process now, in KiB (0 when unknown).
    qint64 residentKiB() const;
    // What it printed so far.
    QByteArray console();

private:
    Options m_options;
    QProcess m_process;
    QByteArray m_console;
    QString m_origin;
};
