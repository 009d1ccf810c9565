#pragma once

#include "Navigator.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <functional>

// Passing messages and dialogs requested from C++ and drawn by QML
// (SnackBarHost.qml, MessageDialog.qml, LoadingOverlay.qml). Tests read what
// was requested from the histories.
class MessageHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap snackBar READ snackBar NOTIFY snackBarChanged)
    Q_PROPERTY(bool snackBarOpen READ isSnackBarOpen NOTIFY snackBarChanged)
    Q_PROPERTY(bool loadingVisible READ isLoadingVisible NOTIFY loadingChanged)
    Q_PROPERTY(QString loadingMessage READ loadingMessage NOTIFY loadingChanged)
public:
    struct SnackBar
    {
        // Alert: the app's coloured snack bars with an icon; Titled: the
        // routing layer's plain one with a title; Plain: a text alone.
        enum class Kind { Alert, Titled, Plain };
        Kind kind = Kind::Plain;
        QString title;
        QString message;
        QString icon; // a Material icon name, empty for none
        QColor background = QColor(0xFF323232);
        QColor textColor = Qt::white;
        bool atTop = false;
        int margin = 0;
        int durationMs = 4000;
        bool dismissible = true;
        QString actionLabel;
        std::function<void()> action;
    };

    struct DialogButton
    {
        QString label;
        std::function<void()> action;
        bool primary = false;
    };

    struct Dialog
    {
        QString kind; // e.g. "confirmation", "information", "custom"
        QString title;
        QString message;
        QString icon;
        QList<DialogButton> buttons;
        bool dismissibleByBack = true;
        // Custom content drawn inside the dialog, when set.
        QUrl contentSource;
        QVariantMap contentProperties;
    };

    static MessageHost &instance();

    void showSnackBar(SnackBar snackBar);
    // How long a snack bar with this text stays: long enough to be read,
    // at least 4 s, longer for a longer text, at most 10 s.
    static int readingTimeMs(const QString &text);
    bool isSnackBarOpen() const { return m_open; }
    Q_INVOKABLE void closeSnackBar();
    Q_INVOKABLE void triggerSnackBarAction();
    QVariantMap snackBar() const;

    // Opens a modal dialog as an entry of the navigation stack; a tap outside
    // never closes it. Returns its entry id.
    int showDialog(Dialog dialog, Navigator::ResultCallback onClosed = {});
    Q_INVOKABLE QVariantMap dialog(int entryId) const;
    // Closes the dialog first, then runs the button's action.
    Q_INVOKABLE void pressDialogButton(int entryId, int index);

    int showBottomSheet(const RouteSpec &sheet, Navigator::ResultCallback onResult = {});

    // The modal loading dialog: neither a tap outside nor back closes it.
    void showLoading(const QString &message);
    void hideLoading();
    bool isLoadingVisible() const { return m_loadingVisible; }
    QString loadingMessage() const { return m_loadingMessage; }

    const QList<SnackBar> &snackBarHistory() const { return m_snackHistory; }
    const QList<Dialog> &dialogHistory() const { return m_dialogHistory; }
    void clearHistory();

signals:
    void snackBarChanged();
    void loadingChanged();

private:
    MessageHost();

    SnackBar m_current;
    bool m_open = false;
    QTimer m_snackTimer;
    QMap<int, Dialog> m_dialogs;
    int m_nextDialogKey = 1;
    QList<SnackBar> m_snackHistory;
    QList<Dialog> m_dialogHistory;
    bool m_loadingVisible = false;
    QString m_loadingMessage;
};
