#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

// One request as the local booking service received it.
struct RecordedRequest
{
    QString method; // upper case: "GET", "POST", ...
    // Relative to the API base, with the query ("localize/strings?app=true");
    // a path outside the API base keeps its leading "/".
    QString path;
    // In the order received, names spelt as the client sent them.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The client's address ("127.0.0.1"); empty for a request made in the process.
    QString peer = {};

    // The first value of the header, its name compared without regard to case;
    // empty when it was not sent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // No request of the app nests its JSON more than a few levels.
    static constexpr int maxJsonDepth = 64;

    // The body as JSON; a discarded value when it is not JSON or nests
    // deeper than maxJsonDepth.
    nlohmann::ordered_json json() const;
};
