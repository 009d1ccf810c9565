#pragma once

#include "EndpointCall.h"
#include "EndpointReply.h"
#include "PasswordWork.h"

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
    // Set for an endpoint whose password digests the service works out off
    // its request thread; `handler` then runs both halves at once.
    PasswordWork::Begin digestingBegin = nullptr;

    static Endpoint digesting(const QString &method, const QString &path, PasswordWork::Begin begin)
    {
        return {method, path, [begin](const EndpointCall &call) { return PasswordWork::answerNow(begin, call); },
                begin};
    }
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
