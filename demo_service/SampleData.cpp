/*
 * Reads bundled sample files from the resources by name and keeps each parsed JSON document for
 * the rest of the run.
 */
#include "SampleData.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <map>

using namespace Qt::StringLiterals;

const nlohmann::ordered_json &SampleData::json(const QString &name)
{
    // std::map keeps references stable while later files are added.
    static std::map<QString, nlohmann::ordered_json> cache;
    if (const auto found = cache.find(name); found != cache.end())
        return found->second;

    // A missing file gives empty bytes, which do not parse, so it takes the same path as broken
    // JSON.
    const QByteArray text = bytes(name);
    auto parsed = nlohmann::ordered_json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (parsed.is_discarded()) {
        qWarning().noquote() << "Sample data" << name << "is missing or not JSON";
        // The null is cached too, so each bad name warns once.
        parsed = nullptr;
    }
    return cache.emplace(name, std::move(parsed)).first->second;
}

QByteArray SampleData::bytes(const QString &name)
{
    QFile file(resourcePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool SampleData::exists(const QString &name)
{
    return QFileInfo(resourcePath(name)).isFile();
}

QString SampleData::resourcePath(const QString &name)
{
    return u":/demo/data/"_s + name;
}
