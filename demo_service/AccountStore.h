#pragma once

#include "RecordedRequest.h"
#include "StoredChanges.h"
#include "StoredRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class ServiceDatabase;

// A passenger account of the local booking service.
struct DemoAccount
{
    QString userId;
    QString email;
    QString mobile;
    // The password as a salted PBKDF2 digest, never the password itself:
    // "pbkdf2-sha256$<iterations>$<salt>$<key>", salt and key in base64.
    QString passwordDigest;
    QString slug;
    QString status = QStringLiteral("1");
    QString firstName;
    QString lastName;
    QString idNumber;
    QString idType;
    QString address;
    QString countryId;
    QString city;
    QString zipCode;
    QString image; // address of the profile picture; empty for none

    // The profile record the service answers: fourteen texts, an empty value
    // as null.
    nlohmann::ordered_json profileJson() const;

    // The password as typed at registration or the last change: never trimmed.
    void setPassword(const QString &password);
    bool hasPassword(const QString &password) const;
};

// A profile photo the service keeps, served under its "uploads/" address.
struct DemoPhoto
{
    QString userId;
    QByteArray bytes;
    QByteArray contentType;
};

// What a profile update may change; an absent member is left as it is.
struct ProfileChanges
{
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> mobile;
    std::optional<QString> address;
    std::optional<QString> city;
    std::optional<QString> zipCode;
};

// An account that was deleted, kept so that tests can read why.
struct DeletedAccount
{
    QString userId;
    QString email;
    int reasonId = 0;
};

// A device that asked for pushes for an account.
struct DeviceRegistration
{
    QString userId;
    QString deviceToken;
    QString deviceType;
};

// The accounts of the local booking service and the session tokens it has
// issued. A token names exactly one account; a request's passenger is the
// owner of the token in its "Authorization: Bearer ..." header, never a
// user id the request itself claims.
//
// Sign-in, sign-up, password recovery, password change, profile update and
// deletion all read and change this one list, so a password set by any of
// them is the one the next sign-in checks.
//
// Passwords are kept as salted slow digests and tokens as their SHA-256
// hashes: a token is known only to whoever it was issued to.
//
// It starts with two sample passengers. The first one's standing session
// (RequestRoadEndpoints::demoToken) is issued from the start, so the app
// and the tests can act for a signed-in passenger without a sign-in first.
class AccountStore
{
public:
    AccountStore();

    // The store of handlers called outside a running service.
    static AccountStore &shared();

    static constexpr auto secondEmail = "second@example.com";
    static constexpr auto secondMobile = "01000000002";
    static constexpr auto secondPassword = "other-secret 9";
    static constexpr auto demoUserId = "58";
    static constexpr auto secondUserId = "61";

    // An e-mail address (any letter case) or a mobile number, in any of
    // their spellings (see normalisedEmail/normalisedMobile).
    const DemoAccount *findByIdentifier(const QString &identifier) const;
    // One spelling of each, so that one address or number names one account
    // however it is typed: an e-mail without blanks around it, in lower
    // case; an Egyptian mobile number as its 11 national digits ("+20 100
    // 000 0002", "0020...", "20..." and " 0100-000-0002" are all
    // "01000000002"). Other text is only trimmed.
    static QString normalisedEmail(const QString &email);
    static QString normalisedMobile(const QString &mobile);
    const DemoAccount *findById(const QString &userId) const;
    DemoAccount *findById(const QString &userId);

    // Adds an account (its e-mail address and mobile number normalised); a
    // free user id is given when it has none. Refuses (none) an e-mail
    // address or mobile number already taken, in any spelling.
    std::optional<QString> add(DemoAccount account);

    // The account whose e-mail (when `type` is "email") or mobile number is
    // `identifier` and whose password is exactly `password`, or none.
    const DemoAccount *authenticate(const QString &identifier, const QString &type, const QString &password) const;

    // Sign-in with limits on guessing that never lock the owner out.
    //
    // By address: past signInFreeFailures wrong passwords in a row (a typo
    // or two), each makes the next attempt wait, from the same client
    // address for the same account and from that address for any account:
    // signInFirstDelaySeconds after the first, doubling with each further
    // one up to signInMaxDelaySeconds.
    //
    // By account, whatever the address or the spelling of its e-mail or
    // number: past accountFreeFailures wrong passwords, each makes every
    // sign-in of the account wait, accountFirstDelaySeconds doubling up to
    // accountMaxDelaySeconds; a guesser who changes address each try gets
    // no more.
    //
    // The owner's way in: a device the account signed in from before (an
    // opaque id the app keeps and sends) is held to a budget of its own
    // (the address schedule, counted for that device), and to neither the
    // address's nor the account's, so the owner signs in on their own
    // phone while someone guesses, even from the same address. A new
    // device waits for the account's delay.
    //
    // An attempt made while it must wait is refused before any password
    // digest is worked out. A right password clears the address's count for
    // the account (not the address's own, which another account's right
    // password would otherwise reset), and the account's count when it came
    // from a new device (one from a known device leaves it: the owner
    // signing in now and then hands a guesser no fresh budget).
    static constexpr int signInFreeFailures = 3;
    static constexpr int signInFirstDelaySeconds = 1;
    static constexpr int signInMaxDelaySeconds = 30;
    static constexpr int accountFreeFailures = 10;
    static constexpr int accountFirstDelaySeconds = 2;
    static constexpr int accountMaxDelaySeconds = 15 * 60;
    // Devices remembered per account, the latest ones.
    static constexpr int knownDevicesPerAccount = 10;
    // Wrong passwords older than this are forgotten.
    static constexpr int signInForgetSeconds = 3600;
    // The wait after that many wrong passwords in a row (by address or device).
    static int signInDelaySeconds(int failures);
    // The account's wait after that many wrong passwords, from anywhere.
    static int accountDelaySeconds(int failures);
    // The seconds an attempt on that identifier from that address (and
    // device, when it sends one) must still wait, 0 when it may try.
    int signInWait(const QString &identifier, const QString &type, const QString &address,
                   const QString &deviceId = {}) const;
    // As authenticate(), counting a wrong password against the address and
    // the account, or against the known device; none while it must wait.
    // A right one remembers the device.
    const DemoAccount *signIn(const QString &identifier, const QString &type, const QString &password,
                              const QString &address, const QString &deviceId = {});
    // The sign-in in three steps, so that the slow digest can be worked out
    // off the request thread: begin (none when there is no such account, or
    // it must wait; the attempt counts as a wrong one from now, so that
    // attempts under way at once get no more than one after another),
    // passwordMatches on any thread, then finish with its outcome.
    struct PendingSignIn
    {
        QString userId;
        QString passwordDigest;
        QString address;
        QString deviceId;
        bool knownDevice = false;
        // The address's wrong passwords before this attempt counted as one.
        int addressFailures = 0;
        QDateTime addressLastFailure;
    };
    std::optional<PendingSignIn> beginSignIn(const QString &identifier, const QString &type, const QString &address,
                                             const QString &deviceId);
    static bool passwordMatches(const QString &passwordDigest, const QString &password);
    // A fresh salted digest of the password, as DemoAccount::setPassword keeps; on any thread.
    static QString newPasswordDigest(const QString &password);
    const DemoAccount *finishSignIn(const PendingSignIn &pending, bool matched);
    // Whether the account signed in from that device before.
    bool isKnownDevice(const QString &userId, const QString &deviceId) const;
    // Sign-ups: at most signUpsPerAddress from one address in signUpWindowSeconds.
    static constexpr int signUpsPerAddress = 20;
    static constexpr int signUpWindowSeconds = 3600;
    // The seconds before that address may sign up again, 0 when it may now.
    int signUpWait(const QString &address);
    void signedUp(const QString &address);
    // How many password digests sign-in has worked out.
    int passwordChecks() const { return m_passwordChecks; }
    // A fresh random token for the account; earlier ones stay valid.
    QString issueToken(const QString &userId);
    // A session token lasts this long after its last use (the standing
    // demo session excepted); expired ones are dropped from the file.
    static constexpr int sessionDays = 30;
    // Its last use is noted at most this often, so that reading with a
    // token does not write.
    static constexpr int sessionTouchSeconds = 24 * 3600;
    // Drops every expired session; how many went.
    int pruneSessions();
    qsizetype sessionCount() const { return m_tokens.size(); }
    void revokeToken(const QString &token);
    void revokeAll(const QString &userId);

    const DemoAccount *accountForToken(const QString &token) const;
    // The owner of the request's bearer token; none without a valid one.
    const DemoAccount *accountForRequest(const RecordedRequest &request) const;

    enum class PasswordChange { Changed, WrongOldPassword, Mismatch, Empty, NoAccount };
    PasswordChange changePassword(const QString &userId, const QString &oldPassword, const QString &password,
                                  const QString &repeated);
    // The account's password digest becomes `digest` (worked out off the
    // request thread), only while it is still `was`, the one the old
    // password was checked against: false when the account went or its
    // password changed meanwhile.
    bool replacePasswordDigest(const QString &userId, const QString &was, const QString &digest);

    enum class ProfileUpdate { Updated, MobileTaken, NoAccount };
    // Applies the changes; refuses a mobile number another account holds.
    ProfileUpdate updateProfile(const QString &userId, const ProfileChanges &changes);

    // Profile photos: JPEG or PNG (told by their first bytes, whatever the
    // part's name or content type says) up to maxPhotoBytes.
    static constexpr qsizetype maxPhotoBytes = 2 * 1024 * 1024;
    // "image/jpeg", "image/png", or empty for anything else.
    static QByteArray photoType(const QByteArray &bytes);
    // Keeps the photo as the account's own and points its "image" at
    // `origin` + the returned path ("uploads/passengers/<id>/<n>.jpg").
    QString storePhoto(const QString &userId, const QByteArray &bytes, const QString &origin);
    // The photo kept under that path (relative to the origin), or none;
    // with a database its bytes are read from the file now.
    std::optional<DemoPhoto> photo(const QString &path) const;
    // Points the accounts' photos, kept under an earlier origin (the port of
    // an earlier run), at this one.
    void servePhotosFrom(const QString &origin);

    // Removes the account with its sessions, devices, photos and pending
    // recovery codes. False when there is no such account.
    bool remove(const QString &userId, int reasonId);
    const QList<DeletedAccount> &deleted() const { return m_deleted; }

    // Password recovery: a new code and slug for the account of that
    // e-mail address, voiding its earlier ones (none for an unknown one, or
    // while recoveryLimit() refuses it). A code is kept only as a digest
    // keyed with the service's secret (setRecoveryKey), lasts
    // recoverySeconds and allows recoveryTries wrong codes; the last wrong
    // one ends the recovery. An account is sent at most recoveryCodesPerHour
    // codes an hour, and after recoveryWrongCodesPerDay wrong codes in a
    // day, across all its codes, no code of it is checked, nor a new one
    // sent, until the day is over. The counts live in memory.
    struct Recovery
    {
        QString slug;
        QString code;
    };
    std::optional<Recovery> startRecovery(const QString &email);
    // Told of every recovery code as it is made: the mail the passenger would get.
    using RecoveryMail = std::function<void(const QString &email, const QString &code)>;
    void setOnRecovery(RecoveryMail mail) { m_onRecovery = std::move(mail); }
    static constexpr int recoverySeconds = 15 * 60;
    static constexpr int recoveryTries = 5;
    static constexpr int recoveryCodesPerHour = 3;
    static constexpr int recoveryWrongCodesPerDay = 10;
    enum class RecoveryLimit { None, CodesAsked, WrongCodes };
    // Whether the account of that address may be sent a code now; the
    // seconds until it may when not.
    RecoveryLimit recoveryLimit(const QString &email, int *seconds);
    // The HMAC-SHA256 key of the recovery digests: a secret of the service
    // kept outside its database. A new key voids the pending codes.
    void setRecoveryKey(const QByteArray &key);
    static constexpr auto recoveryDigestScheme = "hmac-sha256$";
    // Whether a recovery of that address waits for its code.
    bool hasPendingRecovery(const QString &email) const;
    enum class Reset { Valid, UnknownSlug, WrongCode, NoTriesLeft, Expired, TooManyWrongCodes };
    // Checks the code; a wrong one uses up a try.
    Reset checkRecovery(const QString &slug, const QString &code);
    // Sets the password of the recovery's account, uses the recovery up and
    // ends every session of the account.
    void finishRecovery(const QString &slug, const QString &password);
    // The same with the new password's digest already worked out; false when
    // the recovery was used up or its account went meanwhile.
    bool finishRecoveryWithDigest(const QString &slug, const QString &passwordDigest);
    // The time recoveries and sign-in locks are measured against; the wall clock by default.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    void registerDevice(const DeviceRegistration &device);
    const QList<DeviceRegistration> &devices() const { return m_devices; }

    QList<DemoAccount> accounts() const { return m_accounts; }

    // The iterations of a new password digest: slow enough that guessing
    // passwords from a stolen file is costly, quick enough for a sign-in.
    static constexpr int passwordIterations = 20000;
    // The hex SHA-256 of a session token, as it is kept.
    static QString tokenHash(const QString &token);

    // Its records ("accounts", "sessions", "devices", "recoveries",
    // "deleted_accounts", "uploads" and its counters), and back. Loading
    // replaces everything it keeps; the recovery mail hook and the clock stay.
    void save(StoredTables &tables) const;
    void load(const StoredTables &tables);
    // The rows changed since the service last wrote them, and one row's record as it is now.
    StoredChanges &changes() const { return m_changes; }
    std::optional<StoredRecord> stored(const QString &table, const QString &id) const;
    // From now on the photos are those of the database's "uploads" table,
    // their bytes read when one is asked for: only the ones changed since
    // the last write are held, until written(). load() then reads no photo.
    void readFrom(const ServiceDatabase *database);
    void written();

private:
    struct Session
    {
        QString userId;
        QDateTime lastUsed;
    };
    bool expired(const QString &hash, const Session &session, const QDateTime &now) const;
    void revokeWhere(const std::function<bool(const QString &hash, const Session &session)> &which);
    void accountChanged(const QString &userId) const;
    // The account's photos, `kept` the one its image names (the one in the file).
    void dropPhotos(const QString &userId, const QString &kept);
    void dropRecoveries(const QString &userId);
    QList<DemoAccount> m_accounts;
    mutable QHash<QString, Session> m_tokens; // token hash -> its session
    QDateTime m_lastPruned;
    mutable StoredChanges m_changes;
    QList<DeviceRegistration> m_devices;
    // By path: every photo without a database; with one, those not yet written.
    QHash<QString, DemoPhoto> m_photos;
    QSet<QString> m_droppedPhotos; // in the file still, gone from the store
    const ServiceDatabase *m_database = nullptr;
    struct PendingRecovery
    {
        QString userId;
        QString codeDigest; // recoveryDigestScheme and the hex HMAC of the slug and the code
        QDateTime expires;
        int triesLeft = recoveryTries;
    };
    struct SignInFailures
    {
        int count = 0;
        QDateTime last;
    };
    int waitOf(const QString &key, int (*delay)(int)) const;
    void failed(const QString &key);
    void unfailed(const PendingSignIn &pending);
    void forgetOldFailures();
    QString recoveryDigest(const QString &slug, const QString &code) const;
    // The account that identifier and type name, or null.
    const DemoAccount *named(const QString &identifier, const QString &type) const;
    QHash<QString, PendingRecovery> m_recoveries; // by slug
    QList<DeletedAccount> m_deleted;
    RecoveryMail m_onRecovery;
    QByteArray m_recoveryKey;
    // By user id, in memory only: the codes sent in the last hour and the
    // wrong codes of the last day.
    QHash<QString, QList<QDateTime>> m_recoveryCodesAsked;
    QHash<QString, QList<QDateTime>> m_wrongRecoveryCodes;
    // Wrong passwords in a row, by "address" and by "user id|address"; kept
    // in memory only, a restart forgives them.
    QHash<QString, SignInFailures> m_signInFailures;
    // By user id, in memory only: the SHA-256 of the devices it signed in from, latest last.
    QHash<QString, QStringList> m_knownDevices;
    QHash<QString, QList<QDateTime>> m_signUps; // by address
    int m_passwordChecks = 0;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };
    int m_nextUserId = 100;
    int m_nextPhoto = 1;
};
