#pragma once

#include "platform/MessageHost.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>

// The app's passing messages and modal questions, drawn through MessageHost.
//
// Snack bars (bottom, floating, white title in bold over the message, 3 s):
// red accent for errors and alerts, green for success.
//
// Dialogs share one frame (qml/platform/CtmDialogFrame.qml, shown inside
// MessageDialog): an optional icon in a round badge, the title, the message
// or custom content, and a row of buttons in reading order. A tap outside
// never closes them; the back step closes them without running any action.
// A button first closes its dialog, then runs its action, so an action that
// opens the next dialog or page does so once this one is gone.
//
// In MessageHost::dialogHistory() these dialogs carry their texts in
// contentProperties: "title", "message", "buttons" (list of {"label",
// "style", "color", "textColor", "bold"}), "icon", "iconColor".
class CtmAlertDialog : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void()>;

    struct Button
    {
        enum class Style { Outlined, Filled, Text };
        QString label;
        Style style = Style::Filled;
        QColor color;                     // the fill, or the outline
        QColor textColor = Qt::white;
        bool bold = false;
        // Custom dialogs' buttons close their dialog only if they say so.
        bool closesDialog = true;
        Action action;
    };

    struct ConfirmationOptions
    {
        std::optional<QString> cancelText;     // default CtmStrings::keyNo
        std::optional<QColor> confirmBtnColor; // default CtmColors::appRedColor
        Action onCancel;
    };

    static CtmAlertDialog &instance();

    // The title of a server's refusal, "Server Error :", in the app language.
    static QString serverErrorTitle();
    // The title of the biometric sign-in offers, in the app language.
    static QString biometricAuthenticationTitle();

    // After the connectivity check: online (or unknown), a red snack bar with
    // these texts and an error sign; offline, the no-internet texts of the
    // moment and a Wi-Fi-off sign instead. Returns at once; the snack bar
    // shows on the next turn of the event loop.
    static void apiServerErrorAlertDialog(const QString &title, const QString &message);
    // A red snack bar, no icon.
    static void fieldAlertDialog(const QString &title, const QString &message);
    // A green snack bar with a check-in-circle sign.
    static void successAlertDialog(const QString &title, const QString &message);

    // Cancel (outlined, grey) then confirm (filled). `finished` runs once the
    // dialog has closed and the chosen action has run (or on back).
    // Returns the dialog's navigator entry id.
    static int showConfirmationDialog(const QString &title, const QString &message, const QString &confirmText,
                                      Action onConfirm, ConfirmationOptions options = {}, Action finished = {});
    // One filled button in the primary colour, an information sign.
    static int showInfoDialog(const QString &title, const QString &message, const QString &buttonText = {},
                              Action onConfirm = {}, Action finished = {});
    // The caller's content (a QML file and its properties) in place of the
    // message and the caller's buttons, which close the dialog only when
    // they say so (Button::closesDialog); closeDialog() closes it.
    static int showCustomDialog(QList<Button> actions, const QUrl &content, const QVariantMap &contentProperties,
                                const QString &title, Action finished = {});
    // The biometric sign-in offer, fixed texts: "Add" / "Cancel".
    static int bioMetricDialog(Action onCancel, Action onConfirm);

    // The frame every dialog above is built on, not yet shown. `icon` is a
    // Material icon name.
    static MessageHost::Dialog buildDialogBase(const QList<Button> &actions, const QString &message,
                                               const QString &title, const QUrl &customContent = {},
                                               const QVariantMap &customProperties = {}, const QString &icon = {},
                                               const QColor &iconColor = {});
    // Shows a dialog built by buildDialogBase with its buttons' actions.
    static int show(MessageHost::Dialog dialog, QList<Button> actions, Action finished = {});

    // A dialog built and not yet shown, with the actions of its buttons.
    struct Prepared
    {
        MessageHost::Dialog dialog;
        QList<Button> buttons;
    };
    static int show(Prepared prepared, Action finished = {})
    {
        return show(std::move(prepared.dialog), std::move(prepared.buttons), std::move(finished));
    }

    static bool closeDialog(int entryId);
    // What a tap on a button does (tests press through this).
    static bool pressButton(int entryId, int index);
    // The dialog's texts and buttons while it shows; empty once closed.
    static QVariantMap shownDialog(int entryId);

    // For the QML frame, which knows its dialog by the token it was given.
    Q_INVOKABLE void press(int token, int index);

private:
    CtmAlertDialog() = default;

    struct Shown
    {
        int entryId = -1;
        QList<Button> buttons;
        QVariantMap content;
    };
    QMap<int, Shown> m_shown; // by token
    QMap<int, Action> m_finished;
    QSet<int> m_pressing;
    int m_nextToken = 1;

    static void snackBar(const QString &title, const QString &message, const QColor &background,
                         const QString &icon);
    std::optional<int> tokenOf(int entryId) const;
};
