#pragma once

// Shared by the record tests: fixtures from tests/data/models and golden-file
// comparison that leaves the actual output beside the reference on mismatch.

#include <QFile>
#include <QString>
#include <QTest>
#include <QVariant>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace ModelTestUtil {

using Json = nlohmann::ordered_json;

inline QString dataPath(const QString &name)
{
    return QStringLiteral(BUS_TEST_DATA_DIR "/models/") + name;
}

inline Json loadJson(const QString &name)
{
    QFile file(dataPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    return Json::parse(file.readAll().toStdString(), nullptr, false);
}

// True when `actual` printed with two-space indents equals the reference file.
// Otherwise writes "<name without .json>.actual.json" beside it.
inline bool matchesGolden(const Json &actual, const QString &name)
{
    const QByteArray text = QByteArray::fromStdString(actual.dump(2)) + '\n';
    QFile reference(dataPath(name));
    if (reference.open(QIODevice::ReadOnly) && reference.readAll() == text)
        return true;
    QString actualName = name;
    actualName.replace(QStringLiteral(".json"), QStringLiteral(".actual.json"));
    QFile out(dataPath(actualName));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(text);
    qWarning("golden mismatch: compare %s with %s", qPrintable(dataPath(name)), qPrintable(out.fileName()));
    return false;
}

// The reply text as the service sent it; throws on text that is no JSON.
inline Json parse(const QByteArray &text)
{
    return Json::parse(text.toStdString());
}

// An absent value, as a data row's expected result.
inline const QVariant none;

inline QVariant toVariant(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

inline QVariant toVariant(const std::optional<qint64> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// The failure message when `decode` throws nlohmann's type_error, else nothing.
inline std::optional<QString> failureOf(const std::function<void()> &decode)
{
    try {
        decode();
    } catch (const Json::type_error &e) {
        return QString::fromStdString(e.what());
    }
    return std::nullopt;
}

// Fails the test unless `decode` is refused with a message that mentions
// `mentions`.
inline void expectRefusal(const std::function<void()> &decode, const QString &mentions)
{
    const auto failure = failureOf(decode);
    QVERIFY(failure);
    QVERIFY2(failure->contains(mentions), qPrintable(*failure));
}

} // namespace ModelTestUtil
