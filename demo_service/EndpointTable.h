#pragma once

#include "EndpointCall.h"
#include "EndpointReply.h"

#include <QList>
#include <QString>

#include <functional>

// One built-in endpoint of the local booking service.
struct Endpoint
{
    QString method;
    // Relative to the API base: the exact path with any query, or a prefix
    // ending in "/" that an id follows.
    QString path;
    std::function<EndpointReply(const EndpointCall &)> handler;
};

// The built-in endpoints; a new endpoint is one more row in EndpointTable.cpp.
class EndpointTable
{
public:
    static const QList<Endpoint> &rows();
    // The row that answers method and path, or null; id receives what follows a prefix row's path.
    static const Endpoint *find(const QString &method, const QString &path, QString *id = nullptr);
    // Whether path (relative, with query) is pattern itself, or, for a pattern
    // ending in "/", the pattern followed by a non-empty id (and any query).
    static bool matches(const QString &pattern, const QString &path, QString *id = nullptr);
};
