#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

// The sample data under demo_service/data/, compiled in as resources under ":/demo/data/".
class SampleData
{
public:
    // The file parsed as JSON, read once; null (with a warning) when it is missing or not JSON.
    static const nlohmann::ordered_json &json(const QString &name);
    // The raw bytes of a file; empty when it is missing.
    static QByteArray bytes(const QString &name);
    static bool exists(const QString &name);

private:
    static QString resourcePath(const QString &name);
};
