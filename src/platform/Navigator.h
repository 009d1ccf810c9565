#pragma once

#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// A screen to build: its QML source and the properties it is created with.
struct RouteSpec
{
    QUrl source;
    QVariantMap properties;
    // Objects the screen's properties point at, kept alive with its entry.
    std::vector<std::shared_ptr<QObject>> keepAlive = {};

    // A page of the app's own: `path` under qrc:/qml/pages/.
    static RouteSpec page(const char *path, QVariantMap properties = {});
};

// The navigation stack: pages, and the dialogs and bottom sheets above them.
// C++ owns the stack; a QML StackView (NavigatorHost.qml) mirrors it through
// the signals. Without a view attached everything still works, so
// controllers and routes are testable without QML.
class Navigator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY stackChanged)
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
public:
    enum class Kind { Page, Dialog, Sheet };
    Q_ENUM(Kind)

    using ResultCallback = std::function<void(const QVariant &result)>;
    using RouteResolver = std::function<RouteSpec(const QString &name, const QVariant &arguments)>;

    struct Entry
    {
        int id = 0;
        QString name; // route name, or the source's file name for direct pushes
        QVariant arguments;
        RouteSpec screen;
        Kind kind = Kind::Page;
        bool viaRoute = false;
        bool dismissibleByBack = true;
        ResultCallback onResult;
        std::vector<std::shared_ptr<QObject>> retained;
        // Runs in place of the back step while this page is on top.
        std::function<void()> onBack;
    };

    static Navigator &instance();

    void setRouteResolver(RouteResolver resolver) { m_resolver = std::move(resolver); }
    RouteSpec resolve(const QString &name, const QVariant &arguments) const;

    // Named navigation, through the route table.
    int pushNamed(const QString &name, const QVariant &arguments = {}, ResultCallback onResult = {});
    int replaceNamed(const QString &name, const QVariant &arguments = {});
    int replaceAllNamed(const QString &name, const QVariant &arguments = {});
    // Pops until `keep` holds for the top page (or one page is left), then pushes.
    int pushNamedAndRemoveUntil(const QString &name, const std::function<bool(const Entry &)> &keep,
                                const QVariant &arguments = {});

    // Direct navigation to a page object.
    int push(const RouteSpec &page, ResultCallback onResult = {});
    int replaceAll(const RouteSpec &page);

    int showDialog(const RouteSpec &dialog, ResultCallback onResult = {}, bool dismissibleByBack = true);
    int showBottomSheet(const RouteSpec &sheet, ResultCallback onResult = {});

    // Pops the top entry with a result; a last page is never popped.
    bool pop(const QVariant &result = {});
    void popUntil(const std::function<bool(const Entry &)> &keep);
    void popUntilNamed(const QString &name);
    // Closes one entry wherever it stands (a dialog closing itself).
    bool close(int entryId, const QVariant &result = {});
    // The system back step: does nothing while the loading dialog or a system
    // (modal) dialog shows;
    // closes a showing snack bar first; else closes the
    // top dialog or sheet when it allows, else pops the top page if one lies below.
    // A page on top with a back handler of its own runs it instead of popping.
    Q_INVOKABLE void back(const QVariant &result = {});
    // Gives the page `entryId` its own back step (none: the usual one); false
    // when no page has that id.
    bool setBackHandler(int entryId, std::function<void()> handler);
    Q_INVOKABLE bool canPop() const;

    QString currentRoute() const;
    int depth() const { return int(m_entries.size()); }
    int topEntryId() const { return m_entries.empty() ? -1 : m_entries.back().id; }
    const Entry *top() const { return m_entries.empty() ? nullptr : &m_entries.back(); }
    const Entry *entry(int id) const;
    const Entry *topPage() const;
    QStringList routeNames() const;

    // For screens.
    Q_INVOKABLE QVariant argumentsOf(int entryId) const;
    Q_INVOKABLE void pushNamedFromQml(const QString &name, const QVariant &arguments = {}) { pushNamed(name, arguments); }
    Q_INVOKABLE void replaceAllNamedFromQml(const QString &name, const QVariant &arguments = {}) { replaceAllNamed(name, arguments); }
    Q_INVOKABLE void closeFromQml(int entryId, const QVariant &result = {}) { close(entryId, result); }

    // Keeps a controller alive for as long as the top entry's screen exists.
    void retainForTop(std::shared_ptr<QObject> object);

    // With a view attached, what an entry retained is released only when its
    // screen reports that it has been destroyed (after its exit transition).
    void setViewAttached(bool attached) { m_viewAttached = attached; }
    Q_INVOKABLE void screenDestroyed(int entryId);
    static constexpr int releaseDelayMs = 1000;

    // Empties the stack without results (tests).
    void clear();

signals:
    void pagePushed(int id, const QUrl &source, const QVariantMap &properties);
    // Pops pages until the one with id `newTopId` is on top.
    void pagesPopped(int newTopId);
    // Replaces the page `fromId` and everything above it (-1: the whole stack).
    void pagesReplaced(int fromId, int id, const QUrl &source, const QVariantMap &properties);
    void overlayOpened(int id, int kind, const QUrl &source, const QVariantMap &properties);
    void overlayClosed(int id);
    void stackChanged();

private:
    Navigator() = default;
    int add(Entry entry);
    Entry makeNamed(const QString &name, const QVariant &arguments) const;
    Entry makeDirect(const RouteSpec &screen, Kind kind) const;
    // Removes entries from index `from` to the top, telling the view and the registry.
    void removeFrom(std::size_t from, const QVariant &topResult, bool tellView);
    void finishRemoval(std::vector<Entry> removed, const QVariant &topResult);

    // Lets go of a batch of what gone screens held.
    void releaseHeld(quint64 batch);

    std::vector<Entry> m_entries;
    std::vector<Entry> m_awaitingDestroy;
    // What gone screens held, by batch, until its moment to go. Kept here
    // rather than in the queued call: a call still queued when the
    // application ends is destroyed under the event queue's lock, and a
    // controller destroyed there would wait for that lock for ever.
    std::map<quint64, std::vector<std::shared_ptr<QObject>>> m_releasing;
    quint64 m_nextBatch = 1;
    RouteResolver m_resolver;
    bool m_viewAttached = false;
    int m_nextId = 1;
};
