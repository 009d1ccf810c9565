/*
 * Reads and writes the app's named settings and the sign-in credentials, and reports each outcome
 * through a callback. Plain settings go through three helpers that use the preferences store at
 * once, catch its exceptions as error text and put off only the answer. Credentials go to the
 * secure store, which calls back by itself, so saveUser and clearUser are chains in which each
 * step starts from the callback of the one before. The biometric opt-in links the two stores:
 * clearUser reads it to decide whether the secure store needs touching. signInDeviceId stands
 * apart and returns its value directly.
 */
#include "UserPreferences.h"

#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/SecureStore.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTimer>
#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Answers on the next turn of the event loop, like the secure store does, so
// callers see one behaviour whichever store serves them.
void later(std::function<void()> step)
{
    // The application object is the timer's context, so a step still waiting when it is destroyed
    // is dropped. With no application there is no event loop to wait for, and the step runs inside
    // the call.
    if (auto *app = QCoreApplication::instance())
        QTimer::singleShot(0, app, std::move(step));
    else
        step();
}

QString failureOf(const std::exception &e)
{
    // The fixed prefix keeps the text from being empty even when what() is, which matters because
    // an empty error means success.
    return u"preferences store error: "_s + QString::fromUtf8(e.what());
}

void answer(const UserPreferences::Done &done, QString error)
{
    if (done)
        later([done, error = std::move(error)] { done(error); });
}

} // namespace

QString UserPreferences::signInDeviceId()
{
    try {
        PreferencesStore &store = Platform::preferences();
        // Sixteen bytes written as hex make 32 characters, so a shorter value cannot be a whole id
        // and is replaced.
        if (const auto kept = store.getString(key(deviceIdKey)); kept && kept->size() >= 32)
            return *kept;
        // The bytes start uninitialised; generate() fills them all before toHex() reads them.
        QByteArray bytes(16, Qt::Uninitialized);
        QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
        const QString made = QString::fromLatin1(bytes.toHex());
        store.setString(key(deviceIdKey), made);
        return made;
    } catch (const std::exception &) {
        // Also reached when a new id was made but could not be stored. It is not returned then,
        // since the next call would make a different one.
        return {};
    }
}

void UserPreferences::readPreference(const char *name, TextDone done)
{
    // The store is read now and the result carried to the callback, so a write made in between
    // does not show in the answer.
    std::optional<QString> value;
    QString error;
    try {
        value = Platform::preferences().getString(key(name));
    } catch (const std::exception &e) {
        error = failureOf(e);
    }
    later([done = std::move(done), value = std::move(value), error = std::move(error)] {
        if (done)
            done(error.isEmpty() ? value : std::nullopt, error);
    });
}

void UserPreferences::writePreference(const char *name, const QString &value, Done done)
{
    QString error;
    try {
        Platform::preferences().setString(key(name), value);
    } catch (const std::exception &e) {
        error = failureOf(e);
    }
    answer(done, error);
}

void UserPreferences::removePreference(const char *name, Done done)
{
    QString error;
    try {
        Platform::preferences().remove(key(name));
    } catch (const std::exception &e) {
        error = failureOf(e);
    }
    answer(done, error);
}

void UserPreferences::getLanguageCode(TextDone done) const
{
    readPreference(languageCodeKey, std::move(done));
}

void UserPreferences::setLanguageCode(const QString &code, Done done) const
{
    writePreference(languageCodeKey, code, std::move(done));
}

void UserPreferences::getUserId(TextDone done)
{
    readPreference(userIdKey, std::move(done));
}

void UserPreferences::saveUserID(const QString &id, Done done)
{
    writePreference(userIdKey, id, std::move(done));
}

void UserPreferences::getUserEmailOrPhone(TextDone done)
{
    // Wrapped so that an empty callback is skipped; calling an empty std::function would throw.
    Platform::secureStore().read(key(credentialIdKey), [done = std::move(done)](std::optional<QString> v, QString e) {
        if (done)
            done(std::move(v), std::move(e));
    });
}

void UserPreferences::getUserPassword(TextDone done)
{
    Platform::secureStore().read(key(credentialPasswordKey),
                                 [done = std::move(done)](std::optional<QString> v, QString e) {
                                     if (done)
                                         done(std::move(v), std::move(e));
                                 });
}

void UserPreferences::saveUser(const QString &identifier, const QString &password, Done done)
{
    const auto unavailable = [](const QString &error) {
        return u"Biometric sign-in is not available: the secure store could not keep the credentials ("_s + error
               + u')';
    };
    // The password is captured by value because the caller's string may be gone when this callback
    // runs. If the identifier fails, nothing has been written and there is nothing to undo.
    Platform::secureStore().write(key(credentialIdKey), identifier, [password, done, unavailable](QString error) {
        if (!error.isEmpty()) {
            if (done)
                done(unavailable(error));
            return;
        }
        // Started only after the identifier is stored, so a failure here leaves just that one
        // entry to remove. The caller is then told the error of this write, not that of the
        // removal.
        Platform::secureStore().write(key(credentialPasswordKey), password, [done, unavailable](QString error) {
            if (error.isEmpty()) {
                if (done)
                    done({});
                return;
            }
            // An identifier without its password is of no use and should not linger.
            Platform::secureStore().remove(key(credentialIdKey), [done, unavailable, error](QString) {
                if (done)
                    done(unavailable(error));
            });
        });
    });
}

void UserPreferences::clearUser(Done done)
{
    // Shared because the steps run after clearUser has returned and each lambda holds its own copy
    // of the captures; all of them must see the same text.
    auto firstError = std::make_shared<QString>();
    const auto note = [firstError](const QString &error) {
        if (firstError->isEmpty() && !error.isEmpty())
            *firstError = error;
    };
    // The last step on both paths, and the one place where done is called. The opt-in goes after
    // the credentials, so that an interrupted run still finds "true" next time and tries them
    // again.
    const auto forgetOptIn = [note, firstError, done] {
        removePreference(bioMetricsKey, [note, firstError, done](QString error) {
            note(error);
            if (done)
                done(*firstError);
        });
    };
    // Credentials are written only once biometric sign-in is on; without it
    // the keyring holds none of them, and touching it would make the desktop
    // ask for its password for nothing.
    readPreference(bioMetricsKey, [note, forgetOptIn](std::optional<QString> optIn, QString readError) {
        // An absent opt-in also differs from "true" and takes the short way. A failed read does
        // not: credentials may exist, so their removal is attempted.
        if (readError.isEmpty() && optIn != u"true"_s)
            return forgetOptIn();
        // The error is noted without ending the chain, so the password is still removed when the
        // identifier could not be.
        Platform::secureStore().remove(key(credentialIdKey), [note, forgetOptIn](QString error) {
            note(error);
            Platform::secureStore().remove(key(credentialPasswordKey), [note, forgetOptIn](QString error) {
                note(error);
                forgetOptIn();
            });
        });
    });
}

void UserPreferences::getBioMetricsAvailable(TextDone done)
{
    readPreference(bioMetricsKey, std::move(done));
}

void UserPreferences::setBioMetricsAvailable(const QString &value, Done done)
{
    writePreference(bioMetricsKey, value, std::move(done));
}

void UserPreferences::getRoundTripDetails(TextDone done)
{
    readPreference(roundTripKey, std::move(done));
}

void UserPreferences::saveRoundTripDetails(const QString &json, Done done)
{
    writePreference(roundTripKey, json, std::move(done));
}

void UserPreferences::clearRoundTripDetails(Done done)
{
    removePreference(roundTripKey, std::move(done));
}
