/*
 * Keeps the navigation stack as a vector of pages, dialogs and sheets and reports its changes
 * through signals that a view can mirror. Opening builds an entry, gives it an id in add() and
 * then emits; closing passes through removeFrom(), which cuts entries off the top, and
 * finishRemoval(), which releases controllers, emits stackChanged and runs the result callbacks.
 * With a view attached, objects held by a removed entry move to m_awaitingDestroy, then to
 * m_releasing once screenDestroyed() reports the screen gone, and are freed by a timer.
 */
#include "Navigator.h"

#include "ControllerRegistry.h"
#include "MessageHost.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>
#include <QTimer>
#include <QWindow>
#include <iterator>

namespace {
// Entries removed by clear(), whose screens let go of what they held as
// soon as they report.
QSet<int> &emptiedIds()
{
    static QSet<int> ids;
    return ids;
}
} // namespace

using namespace Qt::StringLiterals;

// The path is appended to the fixed prefix: page("Home.qml") gives qrc:/qml/pages/Home.qml.
RouteSpec RouteSpec::page(const char *path, QVariantMap properties)
{
    return {QUrl(u"qrc:/qml/pages/"_s + QLatin1StringView(path)), std::move(properties), {}};
}

Navigator &Navigator::instance()
{
    static Navigator navigator;
    return navigator;
}

// Without a resolver the result is an empty RouteSpec. The named pushes still add an entry for it,
// with the name and arguments set and an empty source, so the stack can be exercised without a
// route table.
RouteSpec Navigator::resolve(const QString &name, const QVariant &arguments) const
{
    if (m_resolver)
        return m_resolver(name, arguments);
    return {};
}

Navigator::Entry Navigator::makeNamed(const QString &name, const QVariant &arguments) const
{
    Entry e;
    e.name = name;
    e.arguments = arguments;
    e.screen = resolve(name, arguments);
    e.kind = Kind::Page;
    e.viaRoute = true;
    return e;
}

Navigator::Entry Navigator::makeDirect(const RouteSpec &screen, Kind kind) const
{
    Entry e;
    e.name = QFileInfo(screen.source.path()).completeBaseName();
    e.screen = screen;
    e.kind = kind;
    e.viaRoute = false;
    return e;
}

// Ids count up from 1 and are not reused, so a late report about a removed screen cannot hit a
// newer entry. The keepAlive objects move into `retained`, which leaves one list to hand over when
// the entry goes.
int Navigator::add(Entry entry)
{
    entry.id = m_nextId++;
    for (auto &object : entry.screen.keepAlive)
        entry.retained.push_back(std::move(object));
    entry.screen.keepAlive.clear();
    const int id = entry.id;
    m_entries.push_back(std::move(entry));
    return id;
}

// The pointer leads into m_entries: any push or removal may invalidate it, so copy what is needed
// before changing the stack. Null when no entry on the stack has the id.
const Navigator::Entry *Navigator::entry(int id) const
{
    for (const auto &e : m_entries) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

const Navigator::Entry *Navigator::topPage() const
{
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->kind == Kind::Page)
            return &*it;
    }
    return nullptr;
}

QString Navigator::currentRoute() const
{
    const Entry *page = topPage();
    return page ? page->name : QString();
}

QStringList Navigator::routeNames() const
{
    QStringList names;
    for (const auto &e : m_entries)
        names << e.name;
    return names;
}

QVariant Navigator::argumentsOf(int entryId) const
{
    const Entry *e = entry(entryId);
    return e ? e->arguments : QVariant();
}

// Counts pages only. With one page and a dialog above it this is false, yet pop() still closes the
// dialog, because it asks canPop() only when the top entry is itself a page.
bool Navigator::canPop() const
{
    int pages = 0;
    for (const auto &e : m_entries)
        pages += e.kind == Kind::Page;
    return pages > 1;
}

// The entries leave m_entries before any signal goes out, so a slot that asks for the top or the
// depth sees the stack as it is afterwards. An index at or past the end does nothing, which also
// covers an empty stack.
void Navigator::removeFrom(std::size_t from, const QVariant &topResult, bool tellView)
{
    if (from >= m_entries.size())
        return;
    std::vector<Entry> removed(std::make_move_iterator(m_entries.begin() + std::ptrdiff_t(from)),
                               std::make_move_iterator(m_entries.end()));
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(from), m_entries.end());
    // With tellView the view gets a single pagesPopped, after the overlays have closed from the
    // top down, naming the page now on top, or -1 for none. Without it the caller emits
    // pagesReplaced for the pages, and only the overlays are reported here, as that signal
    // concerns pages.
    if (tellView) {
        bool pagesGone = false;
        for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
            if (it->kind == Kind::Page)
                pagesGone = true;
            else
                emit overlayClosed(it->id);
        }
        if (pagesGone)
            emit pagesPopped(topPage() ? topPage()->id : -1);
    } else {
        for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
            if (it->kind != Kind::Page)
                emit overlayClosed(it->id);
        }
    }
    finishRemoval(std::move(removed), topResult);
}

// Works from the top down. Callbacks are moved out first and run last, after controllers are
// released and stackChanged has gone out, because a callback may navigate again and must find this
// removal complete.
void Navigator::finishRemoval(std::vector<Entry> removed, const QVariant &topResult)
{
    std::vector<ResultCallback> callbacks;
    std::vector<QVariant> results;
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        // True for everything except a page opened by route name: overlays and directly pushed
        // pages both count.
        const bool closeAndRemove = !it->viaRoute || it->kind != Kind::Page;
        ControllerRegistry::instance().releaseOwnedBy(it->id, closeAndRemove);
        if (it->onResult) {
            callbacks.push_back(std::move(it->onResult));
            // Only the topmost removed entry gets the caller's result; those below it get an empty
            // QVariant. Popping pages B and C with result 5 calls C's callback with 5, then B's
            // with nothing.
            results.push_back(it == removed.rbegin() ? topResult : QVariant());
        }
        // An attached view still has the screen, so the entry is parked until screenDestroyed().
        // Otherwise what it retained is let go with `removed`, after the callbacks have run.
        if (m_viewAttached && !it->retained.empty())
            m_awaitingDestroy.push_back(std::move(*it));
    }
    emit stackChanged();
    for (std::size_t i = 0; i < callbacks.size(); ++i)
        callbacks[i](results[i]);
}

int Navigator::pushNamed(const QString &name, const QVariant &arguments, ResultCallback onResult)
{
    Entry e = makeNamed(name, arguments);
    e.onResult = std::move(onResult);
    // Copied before the entry is moved into the stack, since the signal below needs its source and
    // properties.
    const RouteSpec screen = e.screen;
    const int id = add(std::move(e));
    emit pagePushed(id, screen.source, screen.properties);
    emit stackChanged();
    return id;
}

int Navigator::push(const RouteSpec &page, ResultCallback onResult)
{
    Entry e = makeDirect(page, Kind::Page);
    e.onResult = std::move(onResult);
    const int id = add(std::move(e));
    emit pagePushed(id, page.source, page.properties);
    emit stackChanged();
    return id;
}

// Takes the place of the top page and closes any dialog or sheet above it. On a stack without a
// page it is a plain push.
int Navigator::replaceNamed(const QString &name, const QVariant &arguments)
{
    const Entry *page = topPage();
    if (!page)
        return pushNamed(name, arguments);
    std::size_t index = 0;
    while (m_entries[index].id != page->id)
        ++index;
    // Copied now, because removeFrom() destroys the entry `page` points to.
    const int fromId = page->id;
    removeFrom(index, {}, false);
    Entry e = makeNamed(name, arguments);
    const RouteSpec screen = e.screen;
    const int id = add(std::move(e));
    emit pagesReplaced(fromId, id, screen.source, screen.properties);
    emit stackChanged();
    return id;
}

int Navigator::replaceAllNamed(const QString &name, const QVariant &arguments)
{
    // Result callbacks of the removed entries run inside this call, before the new entry is added.
    removeFrom(0, {}, false);
    Entry e = makeNamed(name, arguments);
    const RouteSpec screen = e.screen;
    const int id = add(std::move(e));
    emit pagesReplaced(-1, id, screen.source, screen.properties);
    emit stackChanged();
    return id;
}

int Navigator::replaceAll(const RouteSpec &page)
{
    removeFrom(0, {}, false);
    const int id = add(makeDirect(page, Kind::Page));
    emit pagesReplaced(-1, id, page.source, page.properties);
    emit stackChanged();
    return id;
}

// Looks down from the top for the nearest page that `keep` accepts and replaces what lies above
// it. On a stack A, B, dialog: keeping A gives from 1 and fromId B; keeping B gives from 2, where
// only the dialog is above. When no page is accepted, from stays 0 and the whole stack is
// replaced.
int Navigator::pushNamedAndRemoveUntil(const QString &name, const std::function<bool(const Entry &)> &keep,
                                       const QVariant &arguments)
{
    std::size_t from = 0;
    for (std::size_t i = m_entries.size(); i > 0; --i) {
        const Entry &e = m_entries[i - 1];
        if (e.kind == Kind::Page && keep(e)) {
            from = i;
            break;
        }
    }
    // Nothing lies above the kept page, or the stack is empty, so there is nothing to remove.
    if (from == m_entries.size())
        return pushNamed(name, arguments);
    // The lowest page being removed is where the view starts replacing. With from 0 the loop is
    // skipped and -1 stays, which pagesReplaced reads as the whole stack.
    int fromId = -1;
    for (std::size_t i = from; i < m_entries.size() && from > 0; ++i) {
        if (m_entries[i].kind == Kind::Page) {
            fromId = m_entries[i].id;
            break;
        }
    }
    if (from > 0 && fromId == -1) {
        // Only dialogs or sheets above the kept page: close them, then push.
        removeFrom(from, {}, true);
        return pushNamed(name, arguments);
    }
    removeFrom(from, {}, false);
    Entry e = makeNamed(name, arguments);
    const RouteSpec screen = e.screen;
    const int id = add(std::move(e));
    emit pagesReplaced(fromId, id, screen.source, screen.properties);
    emit stackChanged();
    return id;
}

int Navigator::showDialog(const RouteSpec &dialog, ResultCallback onResult, bool dismissibleByBack)
{
    Entry e = makeDirect(dialog, Kind::Dialog);
    e.onResult = std::move(onResult);
    e.dismissibleByBack = dismissibleByBack;
    const int id = add(std::move(e));
    emit overlayOpened(id, int(Kind::Dialog), dialog.source, dialog.properties);
    emit stackChanged();
    return id;
}

int Navigator::showBottomSheet(const RouteSpec &sheet, ResultCallback onResult)
{
    Entry e = makeDirect(sheet, Kind::Sheet);
    e.onResult = std::move(onResult);
    const int id = add(std::move(e));
    emit overlayOpened(id, int(Kind::Sheet), sheet.source, sheet.properties);
    emit stackChanged();
    return id;
}

bool Navigator::pop(const QVariant &result)
{
    if (m_entries.empty())
        return false;
    if (m_entries.back().kind == Kind::Page && !canPop())
        return false;
    removeFrom(m_entries.size() - 1, result, true);
    return true;
}

// Starting at 1 leaves the bottom entry standing when no page is accepted. Overlays above the
// accepted page close with it left on top, and the callbacks of all removed entries get an empty
// result.
void Navigator::popUntil(const std::function<bool(const Entry &)> &keep)
{
    std::size_t from = 1;
    for (std::size_t i = m_entries.size(); i > 0; --i) {
        if (m_entries[i - 1].kind == Kind::Page && keep(m_entries[i - 1])) {
            from = i;
            break;
        }
    }
    removeFrom(from, {}, true);
}

void Navigator::popUntilNamed(const QString &name)
{
    popUntil([&name](const Entry &e) { return e.name == name; });
}

// False when the id is unknown, when the entry is not on top, or when it is the last page; the
// stack is then unchanged.
bool Navigator::close(int entryId, const QVariant &result)
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].id != entryId)
            continue;
        if (i + 1 != m_entries.size() || (m_entries[i].kind == Kind::Page && !canPop()))
            return false; // only the top entry closes itself
        removeFrom(i, result, true);
        return true;
    }
    return false;
}

// One back step does one thing: each check that applies takes the step and returns, in the order
// loading dialog, system dialog, snack bar, overlay, the page's own handler, pop.
void Navigator::back(const QVariant &result)
{
    // The loading dialog stands for a payment step under way: back must not
    // take away the page that step reports to.
    if (MessageHost::instance().isLoadingVisible())
        return;
    // A system dialog (save, print) runs modally inside the handler of the
    // page that opened it: the back step closes that dialog, as Escape in it
    // would, and the page stays until the dialog's handler has returned.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // modalWindow() is asked only under a QGuiApplication; the cast fails when the program
        // runs with a plain QCoreApplication.
        if (QWindow *modal = QGuiApplication::modalWindow()) {
            modal->close();
            return;
        }
    }
    if (MessageHost::instance().isSnackBarOpen()) {
        MessageHost::instance().closeSnackBar();
        return;
    }
    if (m_entries.empty())
        return;
    const Entry &top = m_entries.back();
    // An overlay takes the step even when it may not be dismissed, so the page beneath never
    // moves.
    if (top.kind != Kind::Page) {
        if (top.dismissibleByBack)
            removeFrom(m_entries.size() - 1, result, true);
        return;
    }
    if (top.onBack) {
        // Copied: the handler may replace the stack, and this entry with it.
        const auto handler = top.onBack;
        handler();
        return;
    }
    if (canPop())
        removeFrom(m_entries.size() - 1, result, true);
}

// Finds the page anywhere in the stack, not just on top; back() consults the handler only once
// that page is on top. Ids of dialogs and sheets are refused.
bool Navigator::setBackHandler(int entryId, std::function<void()> handler)
{
    for (auto &e : m_entries) {
        if (e.id == entryId && e.kind == Kind::Page) {
            e.onBack = std::move(handler);
            return true;
        }
    }
    return false;
}

// The same object is held once however often it is passed. With an empty stack or a null pointer
// nothing is kept.
void Navigator::retainForTop(std::shared_ptr<QObject> object)
{
    if (m_entries.empty() || !object)
        return;
    auto &retained = m_entries.back().retained;
    for (const auto &r : retained) {
        if (r == object)
            return;
    }
    retained.push_back(std::move(object));
}

void Navigator::screenDestroyed(int entryId)
{
    // The screen's children and the bindings of a closing popup may still
    // read what it held while QML tears them down: let go a moment later.
    std::vector<std::shared_ptr<QObject>> held;
    for (auto &e : m_awaitingDestroy) {
        if (e.id == entryId)
            std::move(e.retained.begin(), e.retained.end(), std::back_inserter(held));
    }
    // The entries go only after their objects were moved to `held`, so erasing them frees none of
    // those objects here.
    std::erase_if(m_awaitingDestroy, [entryId](const Entry &e) { return e.id == entryId; });
    // An emptied stack has no closing popup left: its screens go at once.
    const int delay = emptiedIds().remove(entryId) ? 0 : releaseDelayMs;
    // Checked after the id was taken out of emptiedIds(), so a screen that held nothing leaves no
    // id behind.
    if (held.empty())
        return;
    // Still waiting when the application ends: they go before its event
    // queue is torn down.
    static const bool releasedAtExit = [] {
        qAddPostRoutine([] { Navigator::instance().m_releasing.clear(); });
        return true;
    }();
    Q_UNUSED(releasedAtExit);
    // The timer carries only this number, so screens destroyed shortly after one another are
    // released separately, each after its own delay.
    const quint64 batch = m_nextBatch++;
    m_releasing.emplace(batch, std::move(held));
    QTimer::singleShot(delay, this, [this, batch] { releaseHeld(batch); });
}

// A batch already cleared at exit gives an empty node and nothing happens. Otherwise the objects
// die as the node leaves scope, when the map no longer contains them and may be changed again.
void Navigator::releaseHeld(quint64 batch)
{
    // Moved out first: a controller going may close a screen of its own.
    auto node = m_releasing.extract(batch);
}

// Ids are noted before removeFrom(), since the entries leave m_entries there and a view may report
// screens while its signals run. Callbacks still run, each with an empty QVariant.
void Navigator::clear()
{
    // The view deletes the screens after this returns: each lets go of
    // what it held once it has reported, so no binding of a page on its way
    // out reads an object already gone.
    for (const auto &e : m_entries)
        emptiedIds().insert(e.id);
    for (const auto &e : m_awaitingDestroy)
        emptiedIds().insert(e.id);
    removeFrom(0, {}, true);
    // With no view attached no report is expected, so what waits for one is dropped here.
    if (!m_viewAttached) {
        m_awaitingDestroy.clear();
        emptiedIds().clear();
    }
}
