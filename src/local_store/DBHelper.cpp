/*
 * Keeps the session token in a key-value box and ends the session by removing it. The token
 * functions go through openBox(), which logs a failure and returns null, and each decides what
 * that means for its caller. signOut() runs two steps in turn, the saved credentials and then
 * logout() for the token, and hands on one error text for both.
 */
#include "DBHelper.h"

#include "common/CtmStrings.h"
#include "common/UserPreferences.h"
#include "platform/DebugLog.h"
#include "platform/KeyValueBox.h"
#include "platform/MessageHost.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

using namespace Qt::StringLiterals;

DBHelper DBHelper::object;

namespace {

QString tokenKeyText()
{
    return QString::fromLatin1(DBHelper::tokenKey);
}

// Puts the step off to a later turn of the event loop, so a callback does not run inside the call
// that was given it. Without an application object there is no loop to wait for, and the step runs
// at once.
void storeLater(std::function<void()> step)
{
    if (auto *app = QCoreApplication::instance())
        QTimer::singleShot(0, app, std::move(step));
    else
        step();
}

} // namespace

KeyValueBox *DBHelper::openBox(QString *error)
{
    QString reason;
    auto *box = KeyValueBox::open(QString::fromLatin1(boxName), &reason);
    if (!box)
        debugPrint(u"Session box could not be opened: "_s + reason);
    if (error)
        *error = reason;
    return box;
}

std::optional<QString> DBHelper::getToken()
{
    auto *box = openBox();
    if (!box)
        return std::nullopt;
    return box->getString(tokenKeyText());
}

void DBHelper::setStore(const QString &token)
{
    auto *box = openBox();
    if (!box) {
        // The box said why; the token itself stays out of the log.
        debugPrint(u"Session token not stored"_s);
        return;
    }
    box->put(tokenKeyText(), token.toStdString());
}

void DBHelper::logout(Done done)
{
    QString error;
    if (auto *box = openBox(&error)) {
        if (!box->remove(tokenKeyText(), &error)) {
            // The old file still holds the token; without it the session
            // would come back at the next start. The box holds nothing else.
            if (QFile::remove(box->filePath()) || !QFile::exists(box->filePath())) {
                debugPrint(u"Logout: session box could not be rewritten and was deleted: "_s + error);
                // With the file gone the token is gone too, so the caller is told of success.
                error.clear();
            } else {
                error = u"Session box could not be rewritten: "_s + error;
            }
        }
    } else {
        error = u"Session box could not be opened: "_s + error;
    }
    if (!error.isEmpty())
        debugPrint(u"Logout: "_s + error);
    if (done)
        storeLater([done = std::move(done), error] { done(error); });
}

void DBHelper::signOut(Done done)
{
    UserPreferences::clearUser([done = std::move(done)](QString clearError) {
        if (!clearError.isEmpty())
            debugPrint(u"Sign-out: the saved credentials could not be removed: "_s + clearError);
        // Runs even when the credentials could not be cleared, so that failure does not keep the
        // token in place.
        object.logout([done, clearError](QString logoutError) {
            if (!done)
                return;
            if (clearError.isEmpty())
                return done(logoutError);
            // Reached only if clearing failed: errors "A" and "B" arrive as "A; B", and "A" alone
            // as it is.
            done(logoutError.isEmpty() ? clearError : clearError + u"; "_s + logoutError);
        });
    });
}

DBHelper::LoadingDialog DBHelper::loadingDialog()
{
    return LoadingDialog{CtmStrings::keyWaitForAFewSeconds()};
}

void DBHelper::LoadingDialog::show() const
{
    MessageHost::instance().showLoading(message);
}

void DBHelper::LoadingDialog::hide() const
{
    MessageHost::instance().hideLoading();
}
