/*
 * Holds the state of snack bars, dialogs and the loading message for the views to read. Snack bars
 * and loading are plain state announced by signals. A dialog is stored under a key of its own,
 * which its view uses to fetch the content through dialog() and to report presses. The navigator's
 * entry id is a second number, kept with the dialog because closing needs it.
 */
#include "MessageHost.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QUrl dialogSource(u"qrc:/qml/platform/MessageDialog.qml"_s);

QString kindName(MessageHost::SnackBar::Kind kind)
{
    switch (kind) {
    case MessageHost::SnackBar::Kind::Alert:
        return u"alert"_s;
    case MessageHost::SnackBar::Kind::Titled:
        return u"titled"_s;
    case MessageHost::SnackBar::Kind::Plain:
        break;
    }
    return u"plain"_s;
}
} // namespace

MessageHost &MessageHost::instance()
{
    static MessageHost host;
    return host;
}

MessageHost::MessageHost()
{
    m_snackTimer.setSingleShot(true);
    connect(&m_snackTimer, &QTimer::timeout, this, &MessageHost::closeSnackBar);
}

int MessageHost::readingTimeMs(const QString &text)
{
    constexpr int shortest = 4000;
    constexpr qsizetype shortText = 60;
    constexpr int perCharacter = 60;
    // 100 characters give 4000 + 40 * 60 = 6400 ms; from 160 characters on, the cap of 10000
    // holds.
    const qsizetype more = qMax<qsizetype>(0, text.trimmed().size() - shortText);
    return int(qMin<qsizetype>(10000, shortest + more * perCharacter));
}

void MessageHost::showSnackBar(SnackBar snackBar)
{
    // One rule on every road: a bar stays at least as long as its text takes
    // to read, whatever its caller asked for (a standing banner stays).
    if (snackBar.durationMs > 0) {
        const QString text = snackBar.title.isEmpty() ? snackBar.message : snackBar.title + u' ' + snackBar.message;
        // With 100 characters of text, a bar asked for 3000 ms stays 6400 ms, and one asked for
        // 8000 keeps its 8000.
        snackBar.durationMs = std::max(snackBar.durationMs, readingTimeMs(text));
    }
    m_snackHistory.append(snackBar);
    m_current = std::move(snackBar);
    m_open = true;
    // A new bar replaces the current one at once, so the timer must restart or stop here, or the
    // old bar's timeout would close the new one.
    if (m_current.durationMs > 0)
        m_snackTimer.start(m_current.durationMs);
    else
        m_snackTimer.stop();
    emit snackBarChanged();
}

void MessageHost::closeSnackBar()
{
    if (!m_open)
        return;
    m_snackTimer.stop();
    m_open = false;
    m_current = {};
    emit snackBarChanged();
}

void MessageHost::triggerSnackBarAction()
{
    // closeSnackBar() clears m_current, so the action is copied first. It runs last, so a bar it
    // shows is not closed again. With no bar open it is empty.
    const auto action = m_current.action;
    closeSnackBar();
    if (action)
        action();
}

QVariantMap MessageHost::snackBar() const
{
    if (!m_open)
        return {};
    return {
        {u"kind"_s, kindName(m_current.kind)},
        {u"title"_s, m_current.title},
        {u"message"_s, m_current.message},
        {u"icon"_s, m_current.icon},
        {u"background"_s, m_current.background},
        {u"textColor"_s, m_current.textColor},
        {u"atTop"_s, m_current.atTop},
        {u"margin"_s, m_current.margin},
        {u"dismissible"_s, m_current.dismissible},
        {u"actionLabel"_s, m_current.actionLabel},
    };
}

int MessageHost::showDialog(Dialog dialog, Navigator::ResultCallback onClosed)
{
    m_dialogHistory.append(dialog);
    const bool byBack = dialog.dismissibleByBack;
    // The view asks for the content by this key while the navigator is
    // still adding the entry, before its id is known here.
    const int id = m_nextDialogKey++;
    m_dialogs.insert(id, dialog);
    const int entryId = Navigator::instance().showDialog(
        {dialogSource, {{u"dialogKey"_s, id}}},
        [this, id, onClosed = std::move(onClosed)](const QVariant &result) {
            // The content goes before the caller's callback runs, so that callback no longer finds
            // this dialog under its key.
            m_dialogs.remove(id);
            if (onClosed)
                onClosed(result);
        },
        byBack);
    m_dialogs[id].contentProperties.insert(u"__entryId"_s, entryId);
    return entryId;
}

QVariantMap MessageHost::dialog(int dialogKey) const
{
    const auto it = m_dialogs.constFind(dialogKey);
    if (it == m_dialogs.cend())
        return {};
    QStringList labels;
    QVariantList primary;
    // The two lists run in parallel: a position in them is the index pressDialogButton() takes.
    for (const auto &b : it->buttons) {
        labels << b.label;
        primary << b.primary;
    }
    QVariantMap content = it->contentProperties;
    // Taken out of the copy so that the content's own properties do not include it. It reads 0
    // until showDialog() has stored it.
    const int entryId = content.take(u"__entryId"_s).toInt();
    return {
        {u"entryId"_s, entryId},
        {u"kind"_s, it->kind},
        {u"title"_s, it->title},
        {u"message"_s, it->message},
        {u"icon"_s, it->icon},
        {u"buttons"_s, labels},
        {u"primary"_s, primary},
        {u"contentSource"_s, it->contentSource},
        {u"contentProperties"_s, content},
    };
}

void MessageHost::pressDialogButton(int dialogKey, int index)
{
    const auto it = m_dialogs.constFind(dialogKey);
    if (it == m_dialogs.cend() || index < 0 || index >= it->buttons.size())
        return;
    // Action and entry id are copied out before closing, since the close can run the callback that
    // removes this entry.
    const auto action = it->buttons.at(index).action;
    const int entryId = it->contentProperties.value(u"__entryId"_s).toInt();
    Navigator::instance().close(entryId);
    if (action)
        action();
}

int MessageHost::showBottomSheet(const RouteSpec &sheet, Navigator::ResultCallback onResult)
{
    // Sheets go straight to the navigator; they get no dialog key and no place in the history.
    return Navigator::instance().showBottomSheet(sheet, std::move(onResult));
}

void MessageHost::showLoading(const QString &message)
{
    // This is a flag, not a count: one hideLoading() ends any number of showLoading() calls.
    m_loadingVisible = true;
    m_loadingMessage = message;
    emit loadingChanged();
}

void MessageHost::hideLoading()
{
    if (!m_loadingVisible)
        return;
    m_loadingVisible = false;
    emit loadingChanged();
}

void MessageHost::clearHistory()
{
    // Only the records go; a bar or dialog still open keeps its state.
    m_snackHistory.clear();
    m_dialogHistory.clear();
}
