/*
 * Builds snack bars and dialogs as plain data, hands them to MessageHost and runs the callbacks
 * when a dialog ends. Each dialog gets a token under which its buttons, content and finished
 * callback are kept; the QML side receives the button looks and the token, while the actions stay
 * here. A tap comes back through press() with the token and a button index, and callers use the
 * navigator entry id, which tokenOf() maps to the token. Both ways of closing end in the callback
 * set up by show(), which drops the records.
 */
#include "CtmAlertDialog.h"

#include "common/CtmColors.h"
#include "common/CtmStrings.h"
#include "platform/Connectivity.h"
#include "platform/DebugLog.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
const QUrl frameSource(u"qrc:/qml/platform/CtmDialogFrame.qml"_s);

QString styleName(CtmAlertDialog::Button::Style style)
{
    switch (style) {
    case CtmAlertDialog::Button::Style::Outlined:
        return u"outlined"_s;
    case CtmAlertDialog::Button::Style::Text:
        return u"text"_s;
    case CtmAlertDialog::Button::Style::Filled:
        break;
    }
    return u"filled"_s;
}

// Callbacks are run from Qt's event handling, which an exception must not pass through, so it is
// logged and dropped here. This also lets press() go on to the finished callback after an action
// that threw.
void runGuarded(const CtmAlertDialog::Action &action)
{
    if (!action)
        return;
    try {
        action();
    } catch (const std::exception &e) {
        debugPrint(u"A dialog action failed: "_s + QString::fromUtf8(e.what()));
    } catch (...) {
        debugPrint(u"A dialog action failed with an unknown error"_s);
    }
}

CtmAlertDialog::Button cancelButton(const QString &label, CtmAlertDialog::Action action)
{
    // A grey outline, but dark text: grey text on white reads as a button
    // that cannot be pressed.
    return {label, CtmAlertDialog::Button::Style::Outlined, CtmColors::appGrayColor(), CtmColors::blackColor(),
            false, true, std::move(action)};
}

// Like cancelButton(), this fills Button in the order of its fields: the first flag is bold, the
// second closesDialog. A field added in the middle of Button would shift the values in both.
CtmAlertDialog::Button filledButton(const QString &label, const QColor &color, CtmAlertDialog::Action action)
{
    return {label, CtmAlertDialog::Button::Style::Filled, color, CtmColors::appWhiteColor(), true, true,
            std::move(action)};
}
} // namespace

CtmAlertDialog &CtmAlertDialog::instance()
{
    static CtmAlertDialog dialogs;
    return dialogs;
}

void CtmAlertDialog::snackBar(const QString &title, const QString &message, const QColor &background,
                              const QString &icon)
{
    MessageHost::SnackBar bar;
    bar.kind = MessageHost::SnackBar::Kind::Alert;
    bar.title = title;
    bar.message = message;
    bar.icon = icon;
    bar.background = background;
    bar.textColor = CtmColors::appWhiteColor();
    // The reading time is asked for title and message together, so it counts both texts.
    bar.durationMs = MessageHost::readingTimeMs(title + u' ' + message);
    MessageHost::instance().showSnackBar(std::move(bar));
}

QString CtmAlertDialog::serverErrorTitle()
{
    return CtmStrings::_getStr(std::nullopt, u"Server Error :"_s, u"خطأ في الخادم:"_s);
}

QString CtmAlertDialog::biometricAuthenticationTitle()
{
    return CtmStrings::_getStr(std::nullopt, u"Biometric Authentication"_s, u"المصادقة البيومترية"_s);
}

void CtmAlertDialog::apiServerErrorAlertDialog(const QString &title, const QString &message)
{
    // The network state is read when the timer fires, not at the time of the call. The texts are
    // captured by value because the caller's strings may be gone by then.
    QTimer::singleShot(0, &instance(), [title, message] {
        // Without a way to watch the network the state is unknown: the
        // caller's texts are then the better guess.
        const bool offline = Platform::connectivity().state() == Connectivity::State::Offline;
        if (offline)
            snackBar(CtmStrings::keyNoInternet(), CtmStrings::keyCheckInternet(), CtmColors::appRedColor(),
                     u"wifi_off"_s);
        else
            snackBar(title, message, CtmColors::appRedColor(), u"error"_s);
    });
}

void CtmAlertDialog::fieldAlertDialog(const QString &title, const QString &message)
{
    snackBar(title, message, CtmColors::appRedColor(), {});
}

void CtmAlertDialog::successAlertDialog(const QString &title, const QString &message)
{
    snackBar(title, message, CtmColors::materialGreen(), u"check_circle"_s);
}

MessageHost::Dialog CtmAlertDialog::buildDialogBase(const QList<Button> &actions, const QString &message,
                                                    const QString &title, const QUrl &customContent,
                                                    const QVariantMap &customProperties, const QString &icon,
                                                    const QColor &iconColor)
{
    // Just the looks go to QML. The order here must match the list given to show(), since a tap is
    // reported as an index into that list: in a confirmation, 0 is cancel and 1 is confirm.
    QVariantList buttons;
    for (const auto &b : actions) {
        buttons.append(QVariantMap{
            {u"label"_s, b.label},
            {u"style"_s, styleName(b.style)},
            {u"color"_s, b.color},
            {u"textColor"_s, b.textColor},
            {u"bold"_s, b.bold},
        });
    }
    MessageHost::Dialog dialog;
    dialog.kind = u"custom"_s;
    // The frame draws title, message and buttons itself; the host dialog's
    // own title and button row stay empty.
    dialog.contentSource = frameSource;
    dialog.contentProperties = {
        {u"title"_s, title},
        {u"message"_s, customContent.isEmpty() ? message : QString()},
        {u"icon"_s, icon},
        {u"iconColor"_s, iconColor.isValid() ? iconColor : QColor(Qt::transparent)},
        {u"buttons"_s, buttons},
        {u"customSource"_s, customContent},
        {u"customProperties"_s, customProperties},
        {u"enterDuration"_s, 300},
    };
    return dialog;
}

int CtmAlertDialog::show(MessageHost::Dialog dialog, QList<Button> actions, Action finished)
{
    auto &self = instance();
    // The entry id is known only once showDialog() returns, but the frame needs a key in its
    // properties before that, hence a separate token. The record is stored first, with -1 as its
    // entry id, so that the token is already valid while the dialog is being opened.
    const int token = self.m_nextToken++;
    dialog.contentProperties.insert(u"token"_s, token);
    self.m_shown.insert(token, {-1, std::move(actions), dialog.contentProperties});
    self.m_finished.insert(token, std::move(finished));
    const int entryId = MessageHost::instance().showDialog(std::move(dialog), [token](const QVariant &) {
        auto &self = instance();
        // True while press() is closing this dialog. press() then runs the finished callback
        // itself, after the button's action; on any other close, such as the back step, it runs
        // here.
        const bool pressed = self.m_pressing.remove(token);
        const Action done = self.m_finished.take(token);
        self.m_shown.remove(token);
        if (!pressed)
            runGuarded(done);
    });
    // The dialog may have closed before showDialog() returned. Writing through operator[] without
    // this test would bring back a record that nothing removes again.
    if (self.m_shown.contains(token))
        self.m_shown[token].entryId = entryId;
    return entryId;
}

int CtmAlertDialog::showConfirmationDialog(const QString &title, const QString &message, const QString &confirmText,
                                           Action onConfirm, ConfirmationOptions options, Action finished)
{
    const QList<Button> buttons = {
        cancelButton(options.cancelText.value_or(CtmStrings::keyNo()), std::move(options.onCancel)),
        filledButton(confirmText, options.confirmBtnColor.value_or(CtmColors::appRedColor()), std::move(onConfirm)),
    };
    auto dialog = buildDialogBase(buttons, message, title);
    dialog.kind = u"confirmation"_s;
    // Replaces the 300 set by buildDialogBase(), as insert() overwrites an existing key.
    dialog.contentProperties.insert(u"enterDuration"_s, 200);
    return show(std::move(dialog), buttons, std::move(finished));
}

int CtmAlertDialog::showInfoDialog(const QString &title, const QString &message, const QString &buttonText,
                                   Action onConfirm, Action finished)
{
    const QList<Button> buttons = {
        filledButton(buttonText.isEmpty() ? CtmStrings::_getStr(std::nullopt, u"OK"_s, u"حسناً"_s) : buttonText, CtmColors::primaryColor(), std::move(onConfirm)),
    };
    auto dialog = buildDialogBase(buttons, message, title, {}, {}, u"info_outline"_s, CtmColors::primaryColor());
    dialog.kind = u"information"_s;
    return show(std::move(dialog), buttons, std::move(finished));
}

int CtmAlertDialog::showCustomDialog(QList<Button> actions, const QUrl &content, const QVariantMap &contentProperties,
                                     const QString &title, Action finished)
{
    // The frame reads the buttons' looks first; only afterwards is the list moved into show().
    auto dialog = buildDialogBase(actions, {}, title, content, contentProperties);
    dialog.contentProperties.insert(u"equalWidth"_s, false);
    return show(std::move(dialog), std::move(actions), std::move(finished));
}

int CtmAlertDialog::bioMetricDialog(Action onCancel, Action onConfirm)
{
    ConfirmationOptions options;
    options.cancelText = CtmStrings::_getStr(std::nullopt, u"Cancel"_s, u"إلغاء"_s);
    options.onCancel = std::move(onCancel);
    // No finished callback is passed, so a back step runs neither of the caller's two actions and
    // reports nothing.
    return showConfirmationDialog(
        biometricAuthenticationTitle(),
        CtmStrings::_getStr(std::nullopt,
                            u"Do you want add Fingerprint or Face Authentication?\nIt will be used in future login"_s,
                            u"هل تريد إضافة البصمة أو التعرف على الوجه؟\nسيُستخدم ذلك عند تسجيل الدخول لاحقاً"_s),
        CtmStrings::_getStr(std::nullopt, u"Add"_s, u"إضافة"_s), std::move(onConfirm), std::move(options));
}

std::optional<int> CtmAlertDialog::tokenOf(int entryId) const
{
    for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it) {
        if (it->entryId == entryId)
            return it.key();
    }
    return std::nullopt;
}

bool CtmAlertDialog::closeDialog(int entryId)
{
    // The token is not marked as pressed on this path, so no button action runs but the finished
    // callback does.
    return Navigator::instance().close(entryId);
}

bool CtmAlertDialog::pressButton(int entryId, int index)
{
    const auto token = instance().tokenOf(entryId);
    if (!token)
        return false;
    // value() returns a copy, which this reference keeps alive to the end of the function. True is
    // returned for an existing button, whether or not its action succeeds.
    const auto &buttons = instance().m_shown.value(*token).buttons;
    if (index < 0 || index >= buttons.size())
        return false;
    instance().press(*token, index);
    return true;
}

QVariantMap CtmAlertDialog::shownDialog(int entryId)
{
    const auto token = instance().tokenOf(entryId);
    return token ? instance().m_shown.value(*token).content : QVariantMap();
}

void CtmAlertDialog::press(int token, int index)
{
    const auto it = m_shown.constFind(token);
    // QML calls this directly, so a tap that arrives after the dialog has gone, or a wrong index,
    // ends here without effect.
    if (it == m_shown.cend() || index < 0 || index >= it->buttons.size())
        return;
    const Button button = it->buttons.at(index);
    // Such a button leaves the dialog open with its records in place, so it can be pressed again
    // and the finished callback still waits for the close.
    if (!button.closesDialog) {
        runGuarded(button.action);
        return;
    }
    // Closing removes the token's records, which would leave the iterator invalid. The button,
    // entry id and finished callback are therefore copied out before close() is called.
    const int entryId = it->entryId;
    const Action finished = m_finished.value(token);
    // Must be set before close(), or the closing callback would run the finished callback ahead of
    // the button's action.
    m_pressing.insert(token);
    Navigator::instance().close(entryId);
    m_pressing.remove(token);
    runGuarded(button.action);
    runGuarded(finished);
}
