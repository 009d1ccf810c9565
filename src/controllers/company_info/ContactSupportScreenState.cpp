/*
 * Feeds a contact form from a SupportController it does not own, relaying its busy flags, copying
 * its profile into the prefilled fields and forwarding the inquiry. A controller has to be set
 * before start() or submit(), which otherwise do nothing. start() ends in setIdentity(), where one
 * prefilled signal covers all six identity fields. Replies come through callbacks that can outlive
 * this object, so they capture guarded pointers.
 */
#include "ContactSupportScreenState.h"

#include "SupportController.h"

#include "controllers/auth/AccountFieldRules.h"
#include "local_store/DBHelper.h"
#include "platform/Navigator.h"

using namespace Qt::StringLiterals;

ContactSupportScreenState::ContactSupportScreenState(QObject *parent) : QObject(parent)
{
}

SupportController *ContactSupportScreenState::controller() const
{
    return m_controller.data();
}

QObject *ContactSupportScreenState::controllerObject() const
{
    return m_controller.data();
}

void ContactSupportScreenState::setController(QObject *controller)
{
    // The cast gives null for an object of another type, so passing one detaches the current
    // controller just as null does.
    auto *support = qobject_cast<SupportController *>(controller);
    if (support == m_controller)
        return;
    // Without this the former controller's changes would keep raising signals here.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = support;
    if (support) {
        connect(support, &SupportController::isLoadingChanged, this, &ContactSupportScreenState::loadingChanged);
        connect(support, &SupportController::isSendingChanged, this, &ContactSupportScreenState::sendingChanged);
    }
    // The new controller may already be loading or sending, so both flags are announced at once
    // instead of at their next change.
    emit controllerChanged();
    emit loadingChanged();
    emit sendingChanged();
}

bool ContactSupportScreenState::loading() const
{
    return m_controller && m_controller->isLoading();
}

bool ContactSupportScreenState::sending() const
{
    return m_controller && m_controller->isSending();
}

ContactSupportScreenState::Identity ContactSupportScreenState::identityFrom(const QString &firstName,
                                                                           const QString &lastName,
                                                                           const QString &mobile,
                                                                           const QString &email)
{
    Identity identity;
    // "Ada" with an empty last name gives "Ada " and then "Ada"; two empty parts leave only the
    // space, which trims to "".
    identity.name = (firstName + u' ' + lastName).trimmed();
    identity.mobile = mobile;
    identity.email = email;
    // validate() returns an error text, so an empty result means the value passed and the field is
    // locked.
    identity.nameLocked = AccountFieldRules::validate(u"contactName"_s, identity.name).isEmpty();
    identity.mobileLocked = AccountFieldRules::validate(u"contactMobile"_s, mobile).isEmpty();
    identity.emailLocked = AccountFieldRules::validate(u"contactEmail"_s, email).isEmpty();
    return identity;
}

void ContactSupportScreenState::setIdentity(const Identity &identity)
{
    m_identity = identity;
    emit prefilled();
}

void ContactSupportScreenState::start()
{
    if (!m_controller)
        return;
    if (!DBHelper::getToken()) {
        m_controller->setIsLoading(false);
        return;
    }
    // Signed in: the identity comes from the profile, fetched each time the
    // form opens; a field is locked only when its value passes the form's rule.
    m_controller->setIsLoading(true);
    QPointer self(this);
    QPointer controller(m_controller);
    m_controller->profileInfoCTR([self, controller] {
        // The controller is checked before the form because its loading flag must be cleared even
        // when the form has gone.
        if (!controller)
            return;
        controller->setIsLoading(false);
        if (!self)
            return;
        // This also runs after a failed fetch, when the record is whatever the controller held
        // before; absent values become "".
        const auto &p = controller->profileInfo();
        self->setIdentity(identityFrom(p.first_name.value_or(QString()), p.last_name.value_or(QString()),
                                       p.login_mobile.value_or(QString()), p.login_email.value_or(QString())));
    });
}

bool ContactSupportScreenState::submit(const QString &mobile, const QString &subject, const QString &message,
                                       const QString &name, const QString &email, int formEntryId)
{
    if (!m_controller)
        return false;
    QPointer<ContactSupportScreenState> self(this);
    return m_controller->sendMessageToSupport(
        mobile.trimmed(), subject.trimmed(), message.trimmed(), name.trimmed(), email.trimmed(),
        [self, formEntryId](SupportController::InquiryOutcome outcome, const QString &text) {
            // Closing needs only the entry id, so an accepted inquiry closes the form's entry even
            // when this object no longer exists.
            if (outcome == SupportController::InquiryOutcome::Accepted) {
                Navigator::instance().close(formEntryId);
                return;
            }
            if (self)
                emit self->inquiryNotSent(text);
        });
}
