/*
 * Keeps named sets of JSON values in memory and mirrors each to its own file. A static registry
 * owns the open boxes, so callers opening the same name share one object, valid until closeAll()
 * or setDirectory(). put() changes memory and starts a timer whose timeout calls flush(), while
 * remove() flushes at once. Writes go through QSaveFile, so a failed one leaves the previous file
 * in place.
 */
#include "KeyValueBox.h"

#include "DebugLog.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
struct Boxes
{
    QString directory;
    std::map<QString, std::unique_ptr<KeyValueBox>> open;
};

Boxes &boxes()
{
    static Boxes b;
    return b;
}

constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto ownerOnlyDir = ownerOnly | QFileDevice::ExeOwner;

// The name becomes part of a file path, so a separator such as / must not get in.
bool validName(const QString &name)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(u"[A-Za-z0-9_.-]+"_s));
    return re.match(name).hasMatch() && name != u"."_s && name != u".."_s;
}
} // namespace

QString KeyValueBox::directory()
{
    if (boxes().directory.isEmpty())
        boxes().directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/boxes"_s;
    return boxes().directory;
}

void KeyValueBox::setDirectory(const QString &dir)
{
    // Open boxes hold full paths, so they are flushed to the old folder and dropped before the new
    // one takes effect.
    closeAll();
    boxes().directory = dir;
}

void KeyValueBox::closeAll()
{
    // Destroying a box stops its timer, so a pending put() would be lost without this flush.
    for (auto &[name, box] : boxes().open)
        box->flush();
    boxes().open.clear();
}

KeyValueBox *KeyValueBox::find(const QString &name)
{
    const auto it = boxes().open.find(name);
    return it == boxes().open.end() ? nullptr : it->second.get();
}

KeyValueBox *KeyValueBox::open(const QString &name, QString *error)
{
    if (auto *existing = find(name))
        return existing;
    if (!validName(name)) {
        if (error)
            *error = u"invalid box name"_s;
        return nullptr;
    }
    const QString dir = directory();
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = u"cannot create "_s + dir;
        return nullptr;
    }
    QFile::setPermissions(dir, ownerOnlyDir);
    std::unique_ptr<KeyValueBox> box(new KeyValueBox(name, dir + u'/' + name + u".json"_s));
    // A box that fails to load is not registered, so the next open() tries the file again.
    if (!box->load(error))
        return nullptr;
    auto *raw = box.get();
    boxes().open.emplace(name, std::move(box));
    return raw;
}

KeyValueBox *KeyValueBox::defaultBox(QString *error)
{
    return open(u"default"_s, error);
}

KeyValueBox::KeyValueBox(QString name, QString filePath)
    : m_name(std::move(name)), m_filePath(std::move(filePath))
{
    m_flushTimer.setSingleShot(true);
    // The timeout comes on a later pass of the event loop, so ten put() calls in a row cause one
    // write.
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, this, [this] {
        QString err;
        if (!flush(&err))
            debugPrint(u"Box "_s + m_name + u" flush failed: "_s + err);
    });
}

bool KeyValueBox::load(QString *error)
{
    QFile file(m_filePath);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    // Parsing without exceptions gives a discarded value for bad input. An empty file or a bare
    // [1] takes this branch and the box starts empty, while {} loads normally.
    if (parsed.is_discarded() || !parsed.is_object()) {
        // A damaged file is kept aside rather than silently overwritten.
        const QString aside = m_filePath + u".damaged"_s;
        // QFile::rename() does not overwrite, so an earlier damaged copy must go first; only the
        // latest is kept.
        QFile::remove(aside);
        file.close();
        QFile::rename(m_filePath, aside);
        debugPrint(u"Box "_s + m_name + u" was unreadable and was set aside"_s);
        return true;
    }
    m_values = std::move(parsed);
    return true;
}

std::optional<KeyValueBox::Json> KeyValueBox::get(const QString &key) const
{
    const auto it = m_values.find(key.toStdString());
    if (it == m_values.end())
        return std::nullopt;
    return *it;
}

std::optional<QString> KeyValueBox::getString(const QString &key) const
{
    const auto v = get(key);
    if (!v || !v->is_string())
        return std::nullopt;
    return QString::fromStdString(v->get<std::string>());
}

void KeyValueBox::put(const QString &key, Json value)
{
    m_values[key.toStdString()] = std::move(value);
    m_flushTimer.start();
}

bool KeyValueBox::remove(const QString &key, QString *error)
{
    m_values.erase(key.toStdString());
    m_flushTimer.stop();
    // If the write fails, the key is already gone from memory, and a later successful flush saves
    // that state.
    return flush(error);
}

bool KeyValueBox::flush(QString *error)
{
    m_flushTimer.stop();
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Narrowed before any value is written, so the temporary file is not open to other users
    // meanwhile.
    file.setPermissions(ownerOnly);
    const std::string text = m_values.dump();
    // QSaveFile remembers a write error and makes commit() fail, so the result is not checked
    // here.
    file.write(text.data(), qint64(text.size()));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QFile::setPermissions(m_filePath, ownerOnly);
    return true;
}
