#pragma once

#include <QString>
#include <functional>

// The app's only diagnostics channel: lines go to qDebug and to any sink a
// test installs, so exact log lines can be asserted. Never pass a secret here.
class DebugLog
{
public:
    using Sink = std::function<void(const QString &)>;

    static void print(const QString &line);
    static int addSink(Sink sink);
    static void removeSink(int id);
};

inline void debugPrint(const QString &line) { DebugLog::print(line); }
