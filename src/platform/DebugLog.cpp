/*
 * Sends each line to qDebug, then to the installed sinks in the order they were added.
 */
#include "DebugLog.h"

#include <QDebug>
#include <map>

namespace {
std::map<int, DebugLog::Sink> &sinks()
{
    static std::map<int, DebugLog::Sink> all;
    return all;
}
int nextSinkId = 1;
} // namespace

void DebugLog::print(const QString &line)
{
    qDebug().noquote() << line;
    // Copy first: a sink may remove itself while being called.
    const auto current = sinks();
    for (const auto &[id, sink] : current)
        sink(line);
}

int DebugLog::addSink(Sink sink)
{
    // Ids are not reused, so removing an old one twice cannot hit another sink.
    const int id = nextSinkId++;
    sinks().emplace(id, std::move(sink));
    return id;
}

void DebugLog::removeSink(int id)
{
    sinks().erase(id);
}
