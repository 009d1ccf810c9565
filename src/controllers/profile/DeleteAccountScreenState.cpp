/*
 * Takes an account deletion from the chosen reason to the sign-in page. onDeletePressed checks the
 * choice and opens the confirmation dialog, confirmDeletion closes it and starts performDelete,
 * which reads the stored user id for deleteAs to send. Only a reply that reports success reaches
 * accepted, which clears the local data. m_dialogId (-1 without a dialog) and m_deleting are the
 * gates that keep a second dialog or a second deletion from starting.
 */
#include "DeleteAccountScreenState.h"

#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/RestApiStatus.h"
#include "common/UserPreferences.h"
#include "controllers/auth/SignInSession.h"
#include "controllers/booking/FindTicketController.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "repository/Repository.h"

#include <QPointer>

using namespace Qt::StringLiterals;

DeleteAccountScreenState::DeleteAccountScreenState(QObject *parent) : QObject(parent)
{
}

DeleteAccountScreenState::~DeleteAccountScreenState()
{
    // The dialog was given a plain pointer to this object as pageState, so it must not stay open
    // after the object is gone.
    if (m_dialogId >= 0)
        CtmAlertDialog::closeDialog(m_dialogId);
}

QStringList DeleteAccountScreenState::reasons()
{
    // The order matters: the position decides the reason_id sent, and Other has to stay at
    // otherIndex. Moving an entry changes what the service is told.
    return {CtmStrings::keyReasonNoTrips(),          CtmStrings::keyReasonComplexApp(),
            CtmStrings::keyReasonTooManyNotifications(), CtmStrings::keyReasonNoLongerNeedService(),
            CtmStrings::keyReasonSlowPerformance(),   CtmStrings::keyReasonOther()};
}

void DeleteAccountScreenState::select(int index)
{
    // Indexes 0 to 5 are accepted. As -1 is refused too, a reason once chosen can be changed but
    // not cleared.
    if (index < 0 || index > otherIndex || index == m_selected)
        return;
    m_selected = index;
    emit selectedIndexChanged();
}

void DeleteAccountScreenState::setConfirmed(bool confirmed)
{
    if (confirmed == m_confirmed)
        return;
    m_confirmed = confirmed;
    emit confirmedChanged();
}

void DeleteAccountScreenState::setDeleting(bool deleting)
{
    if (deleting == m_deleting)
        return;
    m_deleting = deleting;
    emit deletingChanged();
}

void DeleteAccountScreenState::showSnack(const QString &text)
{
    MessageHost::SnackBar bar;
    bar.message = text;
    MessageHost::instance().showSnackBar(bar);
}

QString DeleteAccountScreenState::reasonText(const QString &otherText) const
{
    if (m_selected < 0)
        return {};
    // A text of spaces alone trims to "", which onDeletePressed treats as an incomplete choice.
    if (m_selected == otherIndex)
        return otherText.trimmed();
    return reasons().value(m_selected);
}

bool DeleteAccountScreenState::onDeletePressed(const QString &otherText)
{
    if (m_deleting || m_dialogId >= 0)
        return false;
    if (m_selected < 0) {
        showSnack(CtmStrings::keySelectReason());
        return false;
    }
    const QString reason = reasonText(otherText);
    if (reason.isEmpty()) {
        showSnack(CtmStrings::keyPleaseSpecifyReason());
        return false;
    }
    QPointer self(this);
    // The dialog draws its own two buttons: the delete one follows the tick.
    m_dialogId = CtmAlertDialog::showCustomDialog(
        {}, QUrl(QString::fromLatin1(confirmationContent)),
        {{u"pageState"_s, QVariant::fromValue<QObject *>(this)}, {u"reasonText"_s, reason}},
        CtmStrings::keyConfirmAccountDeletion(), [self] {
            // Nothing else sets the id back to -1. Until this runs, onDeletePressed refuses to
            // open another dialog.
            if (self)
                self->m_dialogId = -1;
        });
    return true;
}

void DeleteAccountScreenState::cancelConfirmation()
{
    if (m_dialogId >= 0)
        CtmAlertDialog::closeDialog(m_dialogId);
}

bool DeleteAccountScreenState::confirmDeletion()
{
    // The open dialog is required as well as the tick, so a call that arrives after the dialog has
    // closed deletes nothing.
    if (!m_confirmed || m_dialogId < 0 || m_deleting)
        return false;
    CtmAlertDialog::closeDialog(m_dialogId);
    performDelete();
    return true;
}

void DeleteAccountScreenState::keepAccount()
{
    auto &nav = Navigator::instance();
    if (nav.canPop())
        nav.pop();
}

void DeleteAccountScreenState::performDelete()
{
    // Set before the id is read, because that read answers later and a second deletion must be
    // kept out during it too.
    setDeleting(true);
    MessageHost::instance().showLoading(CtmStrings::keyDeletingAccount());
    QPointer self(this);
    UserPreferences::getUserId([self](std::optional<QString> userId, QString error) {
        // The loading dialog belongs to the message host, not to this object, so it has to be
        // hidden even when the screen is gone.
        if (!self) {
            MessageHost::instance().hideLoading();
            return;
        }
        if (!error.isEmpty()) {
            debugPrint(u"Account deletion: the user id could not be read: "_s + error);
            MessageHost::instance().hideLoading();
            self->setDeleting(false);
            self->showSnack(CtmStrings::serverIssue());
            emit self->finished(false);
            return;
        }
        // A missing or empty id ends here with its own message, so deleteAs is never called
        // without one.
        if (!userId || userId->isEmpty()) {
            MessageHost::instance().hideLoading();
            self->setDeleting(false);
            self->showSnack(CtmStrings::profileDataNotFound());
            emit self->finished(false);
            return;
        }
        self->deleteAs(*userId);
    });
}

void DeleteAccountScreenState::deleteAs(const QString &userId)
{
    QPointer self(this);
    // The selection counts from 0 and the id from 1: the third reason, index 2, is sent as 3, and
    // Other, index 5, as 6.
    const nlohmann::ordered_json body{{"reason_id", m_selected + 1}};
    Repository::deleteAccountRep(userId, body, this, [self](HttpResult result) {
        MessageHost::instance().hideLoading();
        if (!self)
            return;
        // The one way out for a refused deletion: the flag is cleared first, so the passenger can
        // try again. It captures the guard by reference and is therefore only for use inside this
        // callback.
        const auto refuse = [&self](const QString &text) {
            self->setDeleting(false);
            self->showSnack(text);
            emit self->finished(false);
        };
        if (!result) {
            debugPrint(u"[API] Account deletion failed: "_s + result.errorDescription());
            return refuse(CtmStrings::serverIssue());
        }
        nlohmann::ordered_json reply;
        try {
            reply = RestApiStatus::decodeBody(*result, u"passangers/delete"_s);
        } catch (const std::exception &e) {
            debugPrint(u"[API] Account deletion: unreadable reply: "_s + QString::fromUtf8(e.what()));
            return refuse(CtmStrings::serverIssue());
        }
        // Success needs HTTP 200 and a "status" that is the string "success". A 200 reply of
        // {"status": "error", "message": "X"} is refused and shows X; without a usable message,
        // refusedText is shown. A reply that is not an object is refused as well.
        const auto status = reply.is_object() ? reply.find("status") : reply.end();
        const bool success = result->statusCode == 200 && reply.is_object() && status != reply.end()
                             && status->is_string() && status->get<std::string>() == "success";
        if (!success) {
            const auto message = reply.is_object() ? reply.find("message") : reply.end();
            const bool hasMessage = reply.is_object() && message != reply.end() && message->is_string()
                                    && !message->get<std::string>().empty();
            return refuse(hasMessage ? QString::fromStdString(message->get<std::string>())
                                     : QString::fromLatin1(refusedText));
        }
        self->accepted();
    });
}

void DeleteAccountScreenState::accepted()
{
    // Nothing of the deleted account stays in memory for whoever signs in next.
    SignInSession::forgetPassenger();
    // Only a search form that is already registered is cleared.
    auto &registry = ControllerRegistry::instance();
    if (registry.isRegistered<FindTicketController>()) {
        if (auto form = registry.find<FindTicketController>())
            form->clearAll();
    }
    QPointer self(this);
    DBHelper::signOut([self](const QString &error) {
        if (!error.isEmpty()) {
            // An error here does not end the flow: the warning is shown and the success dialog
            // still follows, since the service has already accepted the deletion.
            debugPrint(u"Account deletion: a store could not be cleared: "_s + error);
            CtmAlertDialog::fieldAlertDialog(CtmStrings::alert(), CtmStrings::keySavedSignInNotRemoved());
        }
        // The callback captures nothing, so it can still open the sign-in page after this object
        // is gone.
        CtmAlertDialog::showInfoDialog(CtmStrings::keyAccountDeleted(), CtmStrings::keyAccountDeletedSuccess(),
                                       CtmStrings::ok(), [] { Navigator::instance().replaceAllNamed(u"/login"_s); });
        if (!self)
            return;
        self->setDeleting(false);
        emit self->finished(true);
    });
}
