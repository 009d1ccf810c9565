/*
 * Signs a sample passenger in without the app's own sign-in steps: the account is looked up in the
 * service, a token is issued there, and the token and user id are then saved on the app's side.
 */
#include "TestSession.h"

#include "AccountStore.h"
#include "DemoBookingService.h"
#include "RequestRoadEndpoints.h"
#include "common/UserPreferences.h"
#include "local_store/DBHelper.h"

namespace TestSession {

QString signIn(DemoBookingService &service, const QString &identifier)
{
    const QString who = identifier.isEmpty() ? QString::fromLatin1(RequestRoadEndpoints::demoEmail) : identifier;
    const DemoAccount *account = service.accounts().findByIdentifier(who);
    // An unknown identifier ends here, before a token is issued or anything saved, so an earlier
    // session stays as it was.
    if (!account)
        return {};
    const QString userId = account->userId;
    const QString token = service.accounts().issueToken(userId);
    DBHelper::setStore(token);
    UserPreferences::saveUserID(userId);
    return token;
}

QString signInSecond(DemoBookingService &service)
{
    return signIn(service, QString::fromLatin1(AccountStore::secondEmail));
}

QString userIdOf(DemoBookingService &service, const QString &identifier)
{
    const DemoAccount *account = service.accounts().findByIdentifier(identifier);
    return account ? account->userId : QString();
}

} // namespace TestSession
