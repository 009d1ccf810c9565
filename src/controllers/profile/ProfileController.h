#pragma once

#include "models/ProfileInfoModel.h"
#include "platform/Controller.h"

#include <QString>
#include <QVariantMap>
#include <functional>

// The signed-in passenger's profile for the whole app, and the password
// change. Registered to be created on first use; being first registered is
// what fetches the profile.
//
// A fetch that got no readable reply (no connection, a body that is not
// JSON) leaves isLoaded false and loadFailed true, never a fetch that looks
// as if it were still running: a screen that needs the profile calls
// ensureLoaded() when it opens, which fetches again. reset() forgets the
// passenger (sign-out, or another passenger signing in): nothing of theirs
// stays, and a reply still on its way for them is dropped.
class ProfileController : public Controller
{
    Q_OBJECT
    // The record's fourteen keys, null for the absent ones.
    Q_PROPERTY(QVariantMap profileInfo READ profileInfoMap NOTIFY profileInfoChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorStatus READ errorStatus NOTIFY errorStatusChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadFailedChanged)
public:
    using Done = std::function<void()>;
    using PasswordDone = std::function<void(bool changed)>;

    static constexpr auto passwordChangedText = "Password Changed Successfully";
    static constexpr auto passwordFailedText = "Failed to change password";

    using Controller::Controller;

    const ProfileInfoModel &profileInfo() const { return m_profile; }
    QVariantMap profileInfoMap() const;
    bool isLoaded() const { return m_isLoaded; }
    bool isLoading() const { return m_isLoading; }
    const QString &errorStatus() const { return m_errorStatus; }
    bool loadFailed() const { return m_loadFailed; }

    // Fetches the profile. `done` runs when this fetch has ended, also when
    // a reset made its answer moot.
    void profileInfoCTR(Done done = {});
    Q_INVOKABLE void refresh() { profileInfoCTR(); }
    // Fetches unless a profile answer is in or a fetch is running.
    Q_INVOKABLE void ensureLoaded();

    // Sends the three texts exactly as typed (a password is never trimmed).
    // Shows "Success" or "Error" with the service's message; a request that
    // got no readable reply shows "Error" with the reason. `done` gets
    // whether the service accepted the change.
    void changePassword(const QString &oldPassword, const QString &password, const QString &repeated,
                        PasswordDone done = {});
    // For screens: the same, answered by passwordChangeFinished().
    Q_INVOKABLE void requestPasswordChange(const QString &oldPassword, const QString &password,
                                           const QString &repeated);

    // Back to the empty record with nothing loaded.
    Q_INVOKABLE void reset();
    // Forgets the passenger in the registered controller, when there is one,
    // and, when `refetch`, fetches the profile of the session now stored.
    static void resetRegistered(bool refetch);

signals:
    void profileInfoChanged();
    void isLoadedChanged();
    void isLoadingChanged();
    void errorStatusChanged();
    void loadFailedChanged();
    // A fetch has ended (loaded, refused or failed).
    void profileFinished();
    void passwordChangeFinished(bool changed);

protected:
    void onInit() override;

private:
    void setProfile(ProfileInfoModel profile);
    void setIsLoaded(bool loaded);
    void setIsLoading(bool loading);
    void setErrorStatus(const QString &status);
    void setLoadFailed(bool failed);
    void endLoading();

    ProfileInfoModel m_profile;
    bool m_isLoaded = false;
    bool m_isLoading = false;
    QString m_errorStatus;
    bool m_loadFailed = false;
    // The latest fetch and password change; an older one's reply is stale.
    quint64 m_fetchSeq = 0;
    int m_fetchesRunning = 0;
    int m_passwordChanges = 0;
};
