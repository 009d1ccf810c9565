#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs the real app binary in a private home folder, so a test never reads
// or leaves preferences, boxes or keychain entries of its own machine.
class AppProcess
{
public:
    AppProcess();
    QProcessEnvironment &environment() { return m_env; }
    // Runs to the end (or kills it after timeoutMs); returns the exit code, -1 on a crash or time-out.
    int run(const QStringList &arguments, int timeoutMs = 60000);
    QString output() const { return m_output; }
    QString home() const { return m_home.path(); }
    // A preference as the app will find it at start.
    void setPreference(const QString &key, const QString &value);
    void useService(const QString &origin);

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    QString m_output;
};

QString testOutputDir(const QString &sub = {});
