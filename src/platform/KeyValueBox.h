#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <nlohmann/json.hpp>
#include <optional>

// A file-backed key-value box opened by name. Reads and writes go to the
// in-memory copy; the file (JSON, owner-only, replaced atomically) follows.
class KeyValueBox : public QObject
{
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    // Opens (or returns the already open) box of that name. The default box
    // has the name "default".
    static KeyValueBox *open(const QString &name, QString *error = nullptr);
    static KeyValueBox *defaultBox(QString *error = nullptr);
    static KeyValueBox *find(const QString &name);
    // Folder of the box files; the app's private data folder unless set.
    static QString directory();
    static void setDirectory(const QString &dir);
    // Closes every open box, flushing first (tests use it to simulate a restart).
    static void closeAll();

    QString name() const { return m_name; }
    QString filePath() const { return m_filePath; }

    std::optional<Json> get(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    // Writes into memory and starts a flush; does not wait for it.
    void put(const QString &key, Json value);
    // Removes and flushes before returning; false when the file write failed.
    bool remove(const QString &key, QString *error = nullptr);
    bool flush(QString *error = nullptr);

private:
    KeyValueBox(QString name, QString filePath);
    bool load(QString *error);

    QString m_name;
    QString m_filePath;
    Json m_values = Json::object();
    QTimer m_flushTimer;
};
