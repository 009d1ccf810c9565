/*
 * Checks the new password and its repetition against the shared field rules, then hands all three
 * values to the registered ProfileController and turns its answer into navigation and a signal.
 * The busy flag and the loading dialog both cover the request, from just before the call until its
 * callback.
 */
#include "ChangePasswordPageState.h"

#include "ProfileController.h"

#include "common/CtmStrings.h"
#include "controllers/auth/AccountFieldRules.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QPointer>

using namespace Qt::StringLiterals;

ChangePasswordPageState::ChangePasswordPageState(QObject *parent) : QObject(parent)
{
}

ChangePasswordPageState::~ChangePasswordPageState() = default;

void ChangePasswordPageState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

QString ChangePasswordPageState::newPasswordProblem(const QString &password)
{
    return AccountFieldRules::validate(u"password"_s, password);
}

QString ChangePasswordPageState::repeatedProblem(const QString &repeated, const QString &password)
{
    return AccountFieldRules::validate(u"repeatPassword"_s, repeated, password);
}

bool ChangePasswordPageState::submit(const QString &oldPassword, const QString &password, const QString &repeated)
{
    // Both checks run again here, so a caller that skipped them still sends nothing. The old
    // password is passed on unchecked.
    if (m_busy || !newPasswordProblem(password).isEmpty() || !repeatedProblem(repeated, password).isEmpty())
        return false;
    m_old = oldPassword;
    m_new = password;
    m_repeated = repeated;
    setBusy(true);
    MessageHost::instance().showLoading(CtmStrings::loading());
    // Registering one here also fetches the profile, as any first registration does.
    m_profile = ControllerRegistry::instance().putIfAbsent<ProfileController>(
        [] { return std::make_shared<ProfileController>(); });
    // Replacing the pages may destroy this one, so the pointer is tested after the navigation and
    // before the members are touched.
    QPointer self(this);
    m_profile->changePassword(oldPassword, password, repeated, [self](bool changed) {
        MessageHost::instance().hideLoading();
        if (changed)
            Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        if (!self)
            return;
        self->setBusy(false);
        emit self->finished(changed);
    });
    return true;
}
