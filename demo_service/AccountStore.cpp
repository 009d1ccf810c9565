/*
 * Keeps the passengers' accounts in memory with what hangs on them: sessions, devices, password
 * recoveries, photos, deletions and the counts of failed sign-ins. Methods that alter stored data
 * note the table and row id in m_changes; stored() renders such a row, or nothing once it is gone,
 * while save() and load() carry the whole state. Accounts are found by walking m_accounts, and the
 * pointers handed out lead into that list, so they hold only until an account is added or removed.
 * A sign-in goes from beginSignIn() through a slow digest, which may run elsewhere, to
 * finishSignIn(). Tokens, device ids and recovery codes are held as hashes, and each wait or
 * expiry is measured against m_now().
 */
#include "AccountStore.h"

#include "RequestRoadEndpoints.h"
#include "ServiceDatabase.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

// The store keeps an unset field as an empty string; the profile shows it as null.
json textOrNull(const QString &value)
{
    return value.isEmpty() ? json(nullptr) : json(value.toStdString());
}

// The scheme is matched with its exact case and one blank: "bearer x" gives an empty token, which
// accountForToken() refuses.
QString bearerToken(const RecordedRequest &request)
{
    const QByteArray auth = request.header("Authorization").trimmed();
    if (!auth.startsWith("Bearer "))
        return {};
    return QString::fromLatin1(auth.mid(7).trimmed());
}

QString textOf(const json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                       : QString();
}

// First part of each stored digest. hasPassword() refuses any other scheme, so the two prepared
// digests below have to begin with the same word.
const QString digestScheme = u"pbkdf2-sha256"_s;

// The sample passengers' documented passwords, digested once with salts of
// their own, so that a new service does not spend a slow digest on each.
constexpr auto demoPasswordDigest =
    "pbkdf2-sha256$20000$+O8cJHTGgxnsFT6J15/xlA==$+6KxoRcZL32rsWRx3EjTWDu2x4qfrujJxDuda5DiN1I=";
constexpr auto secondPasswordDigest =
    "pbkdf2-sha256$20000$UiBjkx/LLseyPpjVrFmRpw==$EvvoOv2QC4CGVMHVROEfmpFYmpDZhfeQRaBxmbqWxv8=";

// The 32 bytes asked for are the full width of SHA-256. Password bytes are UTF-8, so changing the
// encoding would lock out passengers with non-ASCII passwords.
QByteArray derivedKey(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
}

// The form kept in storage, with the password digest in it; replies use profileJson() instead.
// accountOf() reads the same keys back, so a new field has to be added to both or it is lost at
// the next load.
json accountJson(const DemoAccount &account)
{
    return {{"user_id", account.userId.toStdString()},
            {"email", account.email.toStdString()},
            {"mobile", account.mobile.toStdString()},
            {"password_digest", account.passwordDigest.toStdString()},
            {"slug", account.slug.toStdString()},
            {"status", account.status.toStdString()},
            {"first_name", account.firstName.toStdString()},
            {"last_name", account.lastName.toStdString()},
            {"id_number", account.idNumber.toStdString()},
            {"id_type", account.idType.toStdString()},
            {"address", account.address.toStdString()},
            {"country_id", account.countryId.toStdString()},
            {"city", account.city.toStdString()},
            {"zip_code", account.zipCode.toStdString()},
            {"image", account.image.toStdString()}};
}

DemoAccount accountOf(const json &record)
{
    DemoAccount account;
    account.userId = textOf(record, "user_id");
    account.email = textOf(record, "email");
    account.mobile = textOf(record, "mobile");
    account.passwordDigest = textOf(record, "password_digest");
    account.slug = textOf(record, "slug");
    account.status = textOf(record, "status");
    account.firstName = textOf(record, "first_name");
    account.lastName = textOf(record, "last_name");
    account.idNumber = textOf(record, "id_number");
    account.idType = textOf(record, "id_type");
    account.address = textOf(record, "address");
    account.countryId = textOf(record, "country_id");
    account.city = textOf(record, "city");
    account.zipCode = textOf(record, "zip_code");
    account.image = textOf(record, "image");
    return account;
}

} // namespace

void DemoAccount::setPassword(const QString &password)
{
    passwordDigest = AccountStore::newPasswordDigest(password);
}

// Reads scheme$iterations$salt$key. The iteration count comes from the digest itself, so raising
// passwordIterations leaves older digests checkable.
bool DemoAccount::hasPassword(const QString &password) const
{
    const QStringList parts = passwordDigest.split(u'$');
    // Base64 never contains '$', so a well-formed digest splits into exactly four parts. An empty
    // or otherwise shaped digest matches no password.
    if (parts.size() != 4 || parts.at(0) != digestScheme)
        return false;
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    if (!ok || iterations < 1)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts.at(3).toLatin1());
    const QByteArray actual = derivedKey(password, salt, iterations);
    // Compared in full whatever differs first.
    if (expected.size() != actual.size())
        return false;
    // Each differing bit is kept by the OR, so the loop takes as long for a mismatch in the first
    // byte as in the last: 0x41 ^ 0x41 adds 0, 0x41 ^ 0x43 leaves 2 set.
    char difference = 0;
    for (qsizetype i = 0; i < actual.size(); ++i)
        difference |= char(actual.at(i) ^ expected.at(i));
    return difference == 0;
}

// What the passenger may see of the account: the digest is left out, and e-mail and mobile go
// under their login_ names.
json DemoAccount::profileJson() const
{
    return {
        {"user_id", textOrNull(userId)},       {"login_email", textOrNull(email)},
        {"login_mobile", textOrNull(mobile)},  {"slug", textOrNull(slug)},
        {"status", textOrNull(status)},        {"first_name", textOrNull(firstName)},
        {"last_name", textOrNull(lastName)},   {"id_number", textOrNull(idNumber)},
        {"id_type", textOrNull(idType)},       {"address", textOrNull(address)},
        {"country_id", textOrNull(countryId)}, {"city", textOrNull(city)},
        {"zip_code", textOrNull(zipCode)},     {"image", textOrNull(image)},
    };
}

// Starts with two sample accounts and one standing session. load() replaces the accounts and
// sessions with those from its tables.
AccountStore::AccountStore()
    : m_recoveryKey(32, Qt::Uninitialized)
{
    // Until the service gives it the key it keeps beside its file: codes of
    // a store in memory alone need no key that outlives it.
    QRandomGenerator::system()->generate(m_recoveryKey.begin(), m_recoveryKey.end());
    DemoAccount demo;
    demo.userId = QString::fromLatin1(demoUserId);
    demo.email = QString::fromLatin1(RequestRoadEndpoints::demoEmail);
    demo.mobile = QString::fromLatin1(RequestRoadEndpoints::demoMobile);
    demo.passwordDigest = QString::fromLatin1(demoPasswordDigest);
    demo.slug = u"demo-passenger"_s;
    demo.firstName = u"Demo"_s;
    demo.lastName = u"Passenger"_s;
    demo.address = u"12 Tahrir Square, Cairo"_s;
    demo.countryId = u"63"_s;
    demo.city = u"Cairo"_s;
    m_accounts.append(demo);

    DemoAccount second;
    second.userId = QString::fromLatin1(secondUserId);
    second.email = QString::fromLatin1(secondEmail);
    second.mobile = QString::fromLatin1(secondMobile);
    second.passwordDigest = QString::fromLatin1(secondPasswordDigest);
    second.slug = u"salma-nour"_s;
    second.firstName = u"Salma"_s;
    second.lastName = u"Nour"_s;
    second.city = u"Alexandria"_s;
    m_accounts.append(second);

    // Inserted by its hash like an issued token; expired() exempts this one, so the sample session
    // does not run out.
    m_tokens.insert(tokenHash(QString::fromLatin1(RequestRoadEndpoints::demoToken)), {demo.userId, m_now()});
}

// One store for the process, built on first use.
AccountStore &AccountStore::shared()
{
    static AccountStore store;
    return store;
}

QString AccountStore::normalisedEmail(const QString &email)
{
    return email.trimmed().toLower();
}

// Brings the spellings of one number to one form, so that lookups and the uniqueness check can
// compare plain strings. "+20 101-234-5678" becomes "+201012345678" and then "01012345678".
QString AccountStore::normalisedMobile(const QString &mobile)
{
    QString digits;
    for (const QChar c : mobile) {
        // isDigit() also accepts digits of other scripts; digitValue() turns them into ASCII, so
        // Arabic-Indic and Latin spellings compare equal.
        if (c.isDigit())
            digits += QChar(u'0' + c.digitValue());
        else if (c == u'+' && digits.isEmpty())
            digits += c;
        else if (!c.isSpace() && c != u'-' && c != u'(' && c != u')' && c != u'.')
            return mobile.trimmed(); // not a phone number's spelling
    }
    for (const QString &country : {u"+20"_s, u"0020"_s, u"20"_s}) {
        // Asks for exactly ten digits after the country code, the first of them 1, so that other
        // numbers beginning with 20 are left alone. For "+201012345678" the sizes are 13 == 3 + 10
        // and the digit at 3 is '1'.
        if (digits.startsWith(country) && digits.size() == country.size() + 10 && digits.at(country.size()) == u'1')
            return u'0' + digits.mid(country.size());
    }
    // Text made of separators alone leaves no digits and is returned trimmed.
    return digits.isEmpty() ? mobile.trimmed() : digits;
}

// Tries the identifier as e-mail and as mobile at once; named() is the strict form that looks at
// one kind only.
const DemoAccount *AccountStore::findByIdentifier(const QString &identifier) const
{
    // Without this a blank identifier would match an account that has no e-mail or no mobile
    // number.
    if (identifier.trimmed().isEmpty())
        return nullptr;
    const QString email = normalisedEmail(identifier);
    const QString mobile = normalisedMobile(identifier);
    for (const auto &account : m_accounts) {
        if (normalisedEmail(account.email) == email || normalisedMobile(account.mobile) == mobile)
            return &account;
    }
    return nullptr;
}

const DemoAccount *AccountStore::findById(const QString &userId) const
{
    for (const auto &account : m_accounts) {
        if (account.userId == userId)
            return &account;
    }
    return nullptr;
}

DemoAccount *AccountStore::findById(const QString &userId)
{
    for (auto &account : m_accounts) {
        if (account.userId == userId)
            return &account;
    }
    return nullptr;
}

// Adds an account and returns the id it ended up with, or nullopt if its e-mail or mobile belongs
// to another. The id asked for is kept only if it is free, so callers have to use the returned
// one.
std::optional<QString> AccountStore::add(DemoAccount account)
{
    account.email = normalisedEmail(account.email);
    account.mobile = normalisedMobile(account.mobile);
    // Empty values are skipped, so accounts may lack an e-mail or a mobile number without clashing
    // with each other.
    if ((!account.email.isEmpty() && findByIdentifier(account.email))
        || (!account.mobile.isEmpty() && findByIdentifier(account.mobile)))
        return std::nullopt;
    // A deleted account's id is never given again: what the app still holds
    // under it must not become another passenger's.
    const auto taken = [this](const QString &id) {
        return findById(id) || std::any_of(m_deleted.cbegin(), m_deleted.cend(),
                                           [&id](const DeletedAccount &gone) { return gone.userId == id; });
    };
    if (account.userId.isEmpty() || taken(account.userId)) {
        // Ids supplied by callers do not move the counter, so it has to step over them. With the
        // counter at 100 and 100 taken, the account gets 101 and the counter goes to 102.
        while (taken(QString::number(m_nextUserId)))
            ++m_nextUserId;
        account.userId = QString::number(m_nextUserId++);
    }
    m_accounts.append(account);
    accountChanged(account.userId);
    // The counter is stored too, so that numbering goes on from there after a restart.
    m_changes.row(QString::fromLatin1(StoredCounters::table), u"accounts.next_user_id"_s);
    return account.userId;
}

// Looks at the e-mail or the mobile number according to type; any type but "email" means mobile.
const DemoAccount *AccountStore::named(const QString &identifier, const QString &type) const
{
    if (identifier.trimmed().isEmpty())
        return nullptr;
    const QString wanted = type == u"email" ? normalisedEmail(identifier) : normalisedMobile(identifier);
    for (const auto &account : m_accounts) {
        const bool named = type == u"email" ? normalisedEmail(account.email) == wanted
                                            : normalisedMobile(account.mobile) == wanted;
        if (named)
            return &account;
    }
    return nullptr;
}

// Checks the password without counting failures or waiting; signIn() is the path that does both.
// The digest is worked out on the calling thread.
const DemoAccount *AccountStore::authenticate(const QString &identifier, const QString &type,
                                              const QString &password) const
{
    if (password.isEmpty())
        return nullptr;
    const DemoAccount *account = named(identifier, type);
    return account && account->hasPassword(password) ? account : nullptr;
}

// The wait after a number of wrong passwords: none up to signInFreeFailures, then the first delay,
// doubled with each further failure up to the maximum. Three failures past the free ones run the
// loop twice and give four times the first delay, if the cap allows.
int AccountStore::signInDelaySeconds(int failures)
{
    if (failures <= signInFreeFailures)
        return 0;
    int delay = signInFirstDelaySeconds;
    // The loop also ends once the cap is reached, which keeps a large count from overflowing the
    // int by doubling.
    for (int n = signInFreeFailures + 1; n < failures && delay < signInMaxDelaySeconds; ++n)
        delay *= 2;
    return std::min(delay, signInMaxDelaySeconds);
}

// The same curve with limits of its own, for failures counted against an account from all
// addresses together.
int AccountStore::accountDelaySeconds(int failures)
{
    if (failures <= accountFreeFailures)
        return 0;
    int delay = accountFirstDelaySeconds;
    for (int n = accountFreeFailures + 1; n < failures && delay < accountMaxDelaySeconds; ++n)
        delay *= 2;
    return std::min(delay, accountMaxDelaySeconds);
}

// Seconds left before the next attempt under this key; the caller passes the curve that fits the
// kind of key.
int AccountStore::waitOf(const QString &key, int (*delay)(int)) const
{
    const auto found = m_signInFailures.constFind(key);
    if (found == m_signInFailures.constEnd() || !found->last.isValid()
        || found->last.secsTo(m_now()) >= signInForgetSeconds)
        return 0;
    const qint64 ms = m_now().msecsTo(found->last.addSecs(delay(found->count)));
    // Rounded up, so that a client waiting the announced time is not early: 1 ms left gives 1
    // second and 1001 ms gives 2.
    return ms > 0 ? int((ms + 999) / 1000) : 0;
}

void AccountStore::failed(const QString &key)
{
    // Swept before the reference below is taken, as removing entries could invalidate it.
    forgetOldFailures();
    SignInFailures &failures = m_signInFailures[key];
    // A stale entry may still be in the map, because the sweep leaves small maps alone; its count
    // starts over.
    if (failures.last.isValid() && failures.last.secsTo(m_now()) >= signInForgetSeconds)
        failures.count = 0;
    ++failures.count;
    failures.last = m_now();
}

// A right password takes back the wrong one its attempt was counted as.
void AccountStore::unfailed(const PendingSignIn &pending)
{
    const auto found = m_signInFailures.find(pending.address);
    if (found == m_signInFailures.end())
        return;
    // As it was, unless another attempt counted since.
    if (found->count == pending.addressFailures + 1)
        found->last = pending.addressLastFailure;
    if (--found->count <= 0)
        m_signInFailures.erase(found);
}

// A guesser from ever new addresses leaves a count for each: those
// forgotten anyway are dropped before they pile up.
void AccountStore::forgetOldFailures()
{
    // Below this size the map is not walked, so an ordinary failure stays cheap.
    constexpr qsizetype sweepPast = 4096;
    if (m_signInFailures.size() < sweepPast)
        return;
    const QDateTime now = m_now();
    m_signInFailures.removeIf([&now](const auto &entry) {
        return !entry.value().last.isValid() || entry.value().last.secsTo(now) >= signInForgetSeconds;
    });
}

namespace {

// The failure counts share one map, told apart by key: the bare address, "id|address",
// "account|id" and "device|id|hash". finishRecoveryWithDigest() relies on the "id|" prefix to
// clear an account's pairs.
QString pairKey(const QString &userId, const QString &address)
{
    return userId + u'|' + address;
}

QString accountKey(const QString &userId)
{
    return u"account|"_s + userId;
}

// Only this hash goes into the keys and the list of known devices, not the id the phone sent.
QString deviceHash(const QString &deviceId)
{
    return QString::fromLatin1(QCryptographicHash::hash(deviceId.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString deviceKey(const QString &userId, const QString &deviceId)
{
    return u"device|"_s + userId + u'|' + deviceHash(deviceId);
}

} // namespace

bool AccountStore::isKnownDevice(const QString &userId, const QString &deviceId) const
{
    // Too short to be the app's own random id: a guess, not a device.
    constexpr qsizetype shortestDeviceId = 16;
    if (deviceId.size() < shortestDeviceId)
        return false;
    // Known means that an earlier sign-in to this very account succeeded with the same device id;
    // another account's device does not count.
    return m_knownDevices.value(userId).contains(deviceHash(deviceId));
}

// Seconds to wait before this sign-in may be tried, 0 if at once. It counts nothing itself.
int AccountStore::signInWait(const QString &identifier, const QString &type, const QString &address,
                             const QString &deviceId) const
{
    const DemoAccount *account = named(identifier, type);
    // A known device answers only for its own failures. Wrong guesses made elsewhere raise the
    // address and account counts, and those must not keep the owner out.
    if (account && isKnownDevice(account->userId, deviceId))
        return waitOf(deviceKey(account->userId, deviceId), &signInDelaySeconds);
    const int own = waitOf(address, &signInDelaySeconds);
    // An unknown name has no account counts, but guesses at names still slow their address down.
    if (!account)
        return own;
    // The longest of three waits holds: the address for any account, the address for this account,
    // and this account from anywhere. The last one catches guesses spread over many addresses.
    return std::max({own, waitOf(pairKey(account->userId, address), &signInDelaySeconds),
                     waitOf(accountKey(account->userId), &accountDelaySeconds)});
}

// The whole sign-in in one call, with the digest worked out on the calling thread.
const DemoAccount *AccountStore::signIn(const QString &identifier, const QString &type, const QString &password,
                                        const QString &address, const QString &deviceId)
{
    // Refused before beginSignIn(), so an empty password is not counted as a failure.
    if (password.isEmpty())
        return nullptr;
    const auto pending = beginSignIn(identifier, type, address, deviceId);
    if (!pending)
        return nullptr;
    return finishSignIn(*pending, passwordMatches(pending->passwordDigest, password));
}

// First half of a sign-in. It counts the attempt as failed before the password is checked:
// otherwise many attempts sent at once would all pass signInWait() while their digests were still
// being worked out. The caller checks the password against pending.passwordDigest and passes the
// outcome to finishSignIn().
std::optional<AccountStore::PendingSignIn> AccountStore::beginSignIn(const QString &identifier, const QString &type,
                                                                     const QString &address, const QString &deviceId)
{
    // Checked here as well, since signIn() comes straight here without asking for the wait.
    if (signInWait(identifier, type, address, deviceId) > 0)
        return std::nullopt;
    const DemoAccount *account = named(identifier, type);
    if (!account) {
        // Guessing names costs as much as guessing passwords.
        failed(address);
        return std::nullopt;
    }
    ++m_passwordChecks;
    PendingSignIn pending;
    pending.userId = account->userId;
    pending.passwordDigest = account->passwordDigest;
    pending.address = address;
    pending.deviceId = deviceId;
    pending.knownDevice = isKnownDevice(account->userId, deviceId);
    // Remembered in pending, because the list of known devices may change before finishSignIn(),
    // which has to take back the same counts that were raised here.
    if (pending.knownDevice) {
        failed(deviceKey(pending.userId, deviceId));
    } else {
        // Taken before failed() raises the count, so that unfailed() can restore it.
        const SignInFailures before = m_signInFailures.value(address);
        pending.addressFailures = before.count;
        pending.addressLastFailure = before.last;
        failed(address);
        failed(pairKey(pending.userId, address));
        failed(accountKey(pending.userId));
    }
    return pending;
}

// A fresh random salt each time, so two accounts with the same password get different digests. The
// result has the four parts that hasPassword() splits.
QString AccountStore::newPasswordDigest(const QString &password)
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const int iterations = passwordIterations;
    return u"%1$%2$%3$%4"_s.arg(digestScheme)
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(derivedKey(password, salt, iterations).toBase64()));
}

// Static and free of store state: it needs only the two strings, so the check can run apart from
// the account it belongs to.
bool AccountStore::passwordMatches(const QString &passwordDigest, const QString &password)
{
    DemoAccount account;
    account.passwordDigest = passwordDigest;
    return !password.isEmpty() && account.hasPassword(password);
}

// Second half of a sign-in. A null result leaves the counts that beginSignIn() raised; a match
// clears them and makes the device known. It issues no token: the caller does that.
const DemoAccount *AccountStore::finishSignIn(const PendingSignIn &pending, bool matched)
{
    const DemoAccount *account = findById(pending.userId);
    // Gone, or its password changed, while the digest was worked out.
    if (!matched || !account || account->passwordDigest != pending.passwordDigest)
        return nullptr;
    const QString &userId = pending.userId;
    // For a known device the address was not counted, so there is nothing to take back.
    if (!pending.knownDevice)
        unfailed(pending);
    m_signInFailures.remove(pairKey(userId, pending.address));
    // The owner signing in on their phone does not hand a guesser elsewhere a fresh budget.
    if (!pending.knownDevice)
        m_signInFailures.remove(accountKey(userId));
    // A sign-in without a device id is valid but leaves no device to recognise later.
    if (!pending.deviceId.isEmpty()) {
        m_signInFailures.remove(deviceKey(userId, pending.deviceId));
        QStringList &devices = m_knownDevices[userId];
        // Removed and appended again, so the list runs from the longest unused to the latest
        // device and appears once per device.
        devices.removeAll(deviceHash(pending.deviceId));
        devices.append(deviceHash(pending.deviceId));
        // Over the limit the device whose last sign-in lies furthest back goes first; it then
        // counts as unknown.
        while (devices.size() > knownDevicesPerAccount)
            devices.removeFirst();
    }
    return account;
}

// Seconds until this address may create another account, 0 if now. It only asks: signedUp() has to
// be called for a sign-up that counts.
int AccountStore::signUpWait(const QString &address)
{
    auto &times = m_signUps[address];
    const QDateTime now = m_now();
    times.removeIf([&](const QDateTime &time) { return !time.isValid() || time.secsTo(now) >= signUpWindowSeconds; });
    if (times.size() < signUpsPerAddress) {
        // Looking the address up with [] created an entry; an empty one is removed again, so that
        // mere questions do not fill the map.
        if (times.isEmpty())
            m_signUps.remove(address);
        return 0;
    }
    // The wait ends when enough old sign-ups leave the window. With a limit of 3 and 4 times
    // listed, at(1) is the one whose leaving brings the count down to 2. At least 1 is returned,
    // as 0 would mean free to go.
    return int(std::max<qint64>(1, now.secsTo(times.at(times.size() - signUpsPerAddress).addSecs(signUpWindowSeconds))));
}

void AccountStore::signedUp(const QString &address)
{
    m_signUps[address].append(m_now());
}

// Returns the token in clear and keeps its hash, so it cannot be read back later. An unknown user
// gets an empty string, which is no valid token.
QString AccountStore::issueToken(const QString &userId)
{
    if (!findById(userId))
        return {};
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    // 24 bytes give 32 characters, and the URL alphabet without padding can stand in a header as
    // it is.
    const QString token = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QString hash = tokenHash(token);
    m_tokens.insert(hash, {userId, m_now()});
    m_changes.row(u"sessions"_s, hash);
    // A sign-in is the moment the table grows, so it is then that the expired go.
    if (!m_lastPruned.isValid() || m_lastPruned.secsTo(m_now()) >= 3600)
        pruneSessions();
    return token;
}

// Counted from the last use, not from the sign-in, so a session in use goes on. A session without
// a valid time counts as expired.
bool AccountStore::expired(const QString &hash, const Session &session, const QDateTime &now) const
{
    // Worked out once, since the function runs for each session in a sweep.
    static const QString standing = tokenHash(QString::fromLatin1(RequestRoadEndpoints::demoToken));
    return hash != standing && (!session.lastUsed.isValid() || session.lastUsed.addDays(sessionDays) <= now);
}

int AccountStore::pruneSessions()
{
    const QDateTime now = m_now();
    m_lastPruned = now;
    const qsizetype before = m_tokens.size();
    revokeWhere([this, &now](const QString &hash, const Session &session) { return expired(hash, session, now); });
    return int(before - m_tokens.size());
}

// Each removed session is noted by its hash before the erase, while the iterator's key can still
// be read.
void AccountStore::revokeWhere(const std::function<bool(const QString &, const Session &)> &which)
{
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        if (which(it.key(), *it)) {
            m_changes.row(u"sessions"_s, it.key());
            it = m_tokens.erase(it);
        } else {
            ++it;
        }
    }
}

void AccountStore::revokeToken(const QString &token)
{
    const QString hash = tokenHash(token);
    // Noted only if something was removed: an unknown token changes nothing.
    if (m_tokens.remove(hash))
        m_changes.row(u"sessions"_s, hash);
}

void AccountStore::revokeAll(const QString &userId)
{
    revokeWhere([&userId](const QString &, const Session &session) { return session.userId == userId; });
}

// Null for an empty, unknown or expired token, and also when the session's account no longer
// exists. Although const, it moves the session's last use forward.
const DemoAccount *AccountStore::accountForToken(const QString &token) const
{
    if (token.isEmpty())
        return nullptr;
    const QString hash = tokenHash(token);
    const auto found = m_tokens.find(hash);
    if (found == m_tokens.end())
        return nullptr;
    const QDateTime now = m_now();
    if (expired(hash, *found, now))
        return nullptr;
    // The last use is written only after sessionTouchSeconds, so that a run of requests does not
    // mark the row as changed each time.
    if (found->lastUsed.secsTo(now) >= sessionTouchSeconds) {
        found->lastUsed = now;
        m_changes.row(u"sessions"_s, hash);
    }
    return findById(found->userId);
}

const DemoAccount *AccountStore::accountForRequest(const RecordedRequest &request) const
{
    return accountForToken(bearerToken(request));
}

// The whole change in one call, with both digests on the calling thread. The order of the checks
// decides which refusal is given when several apply: a wrong old password comes before a mismatch.
AccountStore::PasswordChange AccountStore::changePassword(const QString &userId, const QString &oldPassword,
                                                          const QString &password, const QString &repeated)
{
    DemoAccount *account = findById(userId);
    if (!account)
        return PasswordChange::NoAccount;
    if (password.isEmpty())
        return PasswordChange::Empty;
    if (!account->hasPassword(oldPassword))
        return PasswordChange::WrongOldPassword;
    if (password != repeated)
        return PasswordChange::Mismatch;
    account->setPassword(password);
    accountChanged(userId);
    return PasswordChange::Changed;
}

// Replaces the digest only if it is still the one the caller checked. Of two changes begun from
// the same old digest the second finds another one and gets false, so it cannot overwrite the
// first.
bool AccountStore::replacePasswordDigest(const QString &userId, const QString &was, const QString &digest)
{
    DemoAccount *account = findById(userId);
    if (!account || account->passwordDigest != was)
        return false;
    account->passwordDigest = digest;
    accountChanged(userId);
    return true;
}

void AccountStore::registerDevice(const DeviceRegistration &device)
{
    for (auto &known : m_devices) {
        // The token identifies the device: registering it again replaces its owner and type, so a
        // phone that changes hands has one entry, under the latest passenger.
        if (known.deviceToken == device.deviceToken) {
            known = device;
            m_changes.row(u"devices"_s, device.deviceToken);
            return;
        }
    }
    m_devices.append(device);
    m_changes.row(u"devices"_s, device.deviceToken);
}

AccountStore::ProfileUpdate AccountStore::updateProfile(const QString &userId, const ProfileChanges &changes)
{
    DemoAccount *account = findById(userId);
    if (!account)
        return ProfileUpdate::NoAccount;
    if (changes.mobile) {
        // Checked before any field is written, so a taken number leaves the account unchanged.
        // Finding the account itself is fine: a passenger may send their own number again.
        const DemoAccount *holder = findByIdentifier(*changes.mobile);
        if (holder && holder->userId != userId)
            return ProfileUpdate::MobileTaken;
    }
    const auto apply = [](QString &field, const std::optional<QString> &value) {
        if (value)
            field = *value;
    };
    apply(account->firstName, changes.firstName);
    apply(account->lastName, changes.lastName);
    // Stored normalised, unlike the other fields, which are kept as given.
    if (changes.mobile)
        account->mobile = normalisedMobile(*changes.mobile);
    apply(account->address, changes.address);
    apply(account->city, changes.city);
    apply(account->zipCode, changes.zipCode);
    accountChanged(userId);
    return ProfileUpdate::Updated;
}

// Recognises the image by its first bytes, and an empty result means neither type. Extensions and
// stored content types are derived from this answer.
QByteArray AccountStore::photoType(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return "image/jpeg";
    // The length is given because the whole eight-byte signature has to match, not just the
    // letters PNG.
    if (bytes.startsWith(QByteArray("\x89PNG\r\n\x1A\n", 8)))
        return "image/png";
    return {};
}

// Replaces the account's photo and returns its path without the origin, or an empty string if the
// account is missing or the bytes are no JPEG or PNG. The origin has to end in a slash, since the
// path is appended directly and later read back from the address.
QString AccountStore::storePhoto(const QString &userId, const QByteArray &bytes, const QString &origin)
{
    DemoAccount *account = findById(userId);
    const QByteArray type = photoType(bytes);
    if (!account || type.isEmpty())
        return {};
    // A new name each time, so an image cache never shows the old photo.
    const QString path = u"uploads/passengers/%1/%2.%3"_s.arg(userId)
                             .arg(m_nextPhoto++)
                             .arg(type == "image/png" ? u"png"_s : u"jpg"_s);
    // Before the insert, because dropPhotos() removes all photos of this user, the new one
    // included. mid(1) takes off the leading slash: "/uploads/passengers/7/3.png" becomes the key
    // "uploads/passengers/7/3.png".
    dropPhotos(userId, QUrl(account->image).path().mid(1));
    m_photos.insert(path, {userId, bytes, type});
    m_droppedPhotos.remove(path);
    m_changes.row(u"uploads"_s, path);
    m_changes.row(QString::fromLatin1(StoredCounters::table), u"accounts.next_photo"_s);
    account->image = origin + path;
    accountChanged(userId);
    return path;
}

// Memory comes first, as it holds photos not yet written; then the database. A photo dropped here
// may still have its row there, so the dropped paths are checked before reading it.
std::optional<DemoPhoto> AccountStore::photo(const QString &path) const
{
    if (const auto found = m_photos.constFind(path); found != m_photos.constEnd())
        return *found;
    if (!m_database || m_droppedPhotos.contains(path) || !path.startsWith(u"uploads/"))
        return std::nullopt;
    const auto row = m_database->row(u"uploads"_s, path);
    if (!row)
        return std::nullopt;
    const json record = row->json();
    return DemoPhoto{textOf(record, "user_id"), row->bytes, textOf(record, "content_type").toLatin1()};
}

// Moves the accounts' image addresses to a new origin, for instance when the service comes up on
// another port. The path stays, and an address whose photo is not the store's own is left alone.
void AccountStore::servePhotosFrom(const QString &origin)
{
    for (DemoAccount &account : m_accounts) {
        if (account.image.isEmpty() || account.image.startsWith(origin))
            continue;
        const QString path = QUrl(account.image).path().mid(1);
        // With a database the photos stay in it: an account's own photo is
        // the one its image names.
        if (m_photos.contains(path) || (m_database && path.startsWith(u"uploads/passengers/"))) {
            account.image = origin + path;
            accountChanged(account.userId);
        }
    }
}

// Deletes the account and what belongs to it. userId must not refer to the account's own field,
// since it is still used after the erase.
bool AccountStore::remove(const QString &userId, int reasonId)
{
    const auto found = std::find_if(m_accounts.begin(), m_accounts.end(),
                                    [&userId](const DemoAccount &account) { return account.userId == userId; });
    if (found == m_accounts.end())
        return false;
    m_deleted.append({userId, found->email, reasonId});
    // The row id is the index in m_deleted. It stays right because entries are only appended while
    // the store runs.
    m_changes.row(u"deleted_accounts"_s, QString::number(m_deleted.size() - 1));
    // Read before the erase, which invalidates found.
    const QString photoPath = QUrl(found->image).path().mid(1);
    m_accounts.erase(found);
    // After the erase stored() finds no such account, which is how the row shows as gone.
    accountChanged(userId);
    revokeAll(userId);
    // Noted before the removal, because the tokens that name the rows are lost with it.
    for (const DeviceRegistration &device : std::as_const(m_devices)) {
        if (device.userId == userId)
            m_changes.row(u"devices"_s, device.deviceToken);
    }
    m_devices.removeIf([&userId](const DeviceRegistration &device) { return device.userId == userId; });
    dropPhotos(userId, photoPath);
    dropRecoveries(userId);
    return true;
}

// Keyed with the service's own secret, kept outside the database: the file
// alone gives no way to try the 10,000 codes against a digest.
QString AccountStore::recoveryDigest(const QString &slug, const QString &code) const
{
    // The slug is part of what is hashed, so the same code under two slugs gives different
    // digests. The scheme in front lets load() tell these digests from others.
    return QLatin1StringView(recoveryDigestScheme)
        + QString::fromLatin1(QMessageAuthenticationCode::hash((slug + u':' + code).toUtf8(), m_recoveryKey,
                                                               QCryptographicHash::Sha256)
                                  .toHex());
}

void AccountStore::setRecoveryKey(const QByteArray &key)
{
    // An empty key is ignored and the random one stays. Setting the key already in use keeps the
    // pending codes, while a different one drops them, so a stored key belongs in place before
    // load().
    if (key.isEmpty() || key == m_recoveryKey)
        return;
    m_recoveryKey = key;
    // Codes digested with another key can no longer be checked: asked again.
    m_recoveries.clear();
}

namespace {

// The times within the window, oldest first; older ones are dropped.
QList<QDateTime> &within(QList<QDateTime> &times, const QDateTime &now, int windowSeconds)
{
    times.removeIf([&](const QDateTime &time) { return !time.isValid() || time.secsTo(now) >= windowSeconds; });
    return times;
}

} // namespace

AccountStore::RecoveryLimit AccountStore::recoveryLimit(const QString &email, int *seconds)
{
    *seconds = 0;
    // An unknown e-mail reports no limit, so this call alone does not show whether the account
    // exists.
    const DemoAccount *account = findByIdentifier(email);
    if (!account)
        return RecoveryLimit::None;
    const QDateTime now = m_now();
    const auto &wrong = within(m_wrongRecoveryCodes[account->userId], now, 24 * 3600);
    // The wait runs until the count falls below the limit. For a limit of 5 with 7 entries that is
    // when at(2) ages out, leaving 4.
    if (wrong.size() >= recoveryWrongCodesPerDay) {
        *seconds = int(now.secsTo(wrong.at(wrong.size() - recoveryWrongCodesPerDay).addSecs(24 * 3600)));
        return RecoveryLimit::WrongCodes;
    }
    const auto &asked = within(m_recoveryCodesAsked[account->userId], now, 3600);
    if (asked.size() >= recoveryCodesPerHour) {
        *seconds = int(now.secsTo(asked.at(asked.size() - recoveryCodesPerHour).addSecs(3600)));
        return RecoveryLimit::CodesAsked;
    }
    return RecoveryLimit::None;
}

std::optional<AccountStore::Recovery> AccountStore::startRecovery(const QString &email)
{
    const DemoAccount *account = findByIdentifier(email);
    // The lookup also finds accounts by mobile number; the comparison makes sure that only the
    // account's e-mail starts a recovery.
    if (!account || account->email.compare(email, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    int wait = 0;
    // Asked again here, so that the limits hold even if the caller did not call recoveryLimit()
    // first.
    if (recoveryLimit(email, &wait) != RecoveryLimit::None)
        return std::nullopt;
    const QString userId = account->userId;
    // A new code voids the earlier ones.
    dropRecoveries(userId);
    m_recoveryCodesAsked[userId].append(m_now());
    auto *random = QRandomGenerator::system();
    Recovery recovery;
    // Padded to four digits: 42 becomes "0042". The code is a string throughout, as a number would
    // lose the zeros.
    recovery.code = u"%1"_s.arg(int(random->bounded(10000)), 4, 10, QChar(u'0'));
    // Two 64-bit numbers, each padded to 16 hex digits, give a slug of 32 characters.
    recovery.slug = u"%1%2"_s.arg(random->generate64(), 16, 16, QChar(u'0')).arg(random->generate64(), 16, 16, QChar(u'0'));
    m_recoveries.insert(recovery.slug, {userId, recoveryDigest(recovery.slug, recovery.code),
                                        m_now().addSecs(recoverySeconds), recoveryTries});
    m_changes.row(u"recoveries"_s, recovery.slug);
    // The code leaves in clear through this callback and the return value only; the store keeps
    // the digest.
    if (m_onRecovery)
        m_onRecovery(account->email, recovery.code);
    return recovery;
}

// An expired recovery may still be in the map until it is checked or replaced, hence the look at
// the time.
bool AccountStore::hasPendingRecovery(const QString &email) const
{
    const DemoAccount *account = findByIdentifier(email);
    if (!account)
        return false;
    const QDateTime now = m_now();
    return std::any_of(m_recoveries.cbegin(), m_recoveries.cend(), [&](const PendingRecovery &pending) {
        return pending.userId == account->userId && pending.expires > now;
    });
}

// Checks a code and uses up a try if it is wrong. Valid changes nothing: the recovery stays until
// finishRecovery() takes it, so a code can be checked first and the password set afterwards.
AccountStore::Reset AccountStore::checkRecovery(const QString &slug, const QString &code)
{
    const auto found = m_recoveries.find(slug);
    if (slug.isEmpty() || found == m_recoveries.end())
        return Reset::UnknownSlug;
    // Noted up front, since several of the ways out below erase the recovery or lower its tries.
    m_changes.row(u"recoveries"_s, slug);
    if (!found->expires.isValid() || found->expires <= m_now()) {
        m_recoveries.erase(found);
        return Reset::Expired;
    }
    // Copied, because found may be erased before the function ends.
    const QString userId = found->userId;
    // Counted per account over a day, not per code, so asking for a new code does not bring fresh
    // guesses.
    auto &wrong = within(m_wrongRecoveryCodes[userId], m_now(), 24 * 3600);
    // The day's wrong codes are used up: not even the right one is checked.
    if (wrong.size() >= recoveryWrongCodesPerDay) {
        m_recoveries.erase(found);
        return Reset::TooManyWrongCodes;
    }
    const QByteArray expected = found->codeDigest.toLatin1();
    const QByteArray given = recoveryDigest(slug, code).toLatin1();
    // Starts at 1 for differing lengths, and the OR can only add bits, so such a pair can never
    // compare equal.
    char difference = expected.size() == given.size() ? 0 : 1;
    for (qsizetype i = 0; i < std::min(expected.size(), given.size()); ++i)
        difference |= char(expected.at(i) ^ given.at(i));
    if (difference == 0)
        return Reset::Valid;
    wrong.append(m_now());
    if (wrong.size() >= recoveryWrongCodesPerDay) {
        m_recoveries.erase(found);
        return Reset::TooManyWrongCodes;
    }
    // With 3 tries left, two wrong codes answer WrongCode and the third NoTriesLeft, which voids
    // the code.
    if (--found->triesLeft > 0)
        return Reset::WrongCode;
    m_recoveries.erase(found);
    return Reset::NoTriesLeft;
}

void AccountStore::finishRecovery(const QString &slug, const QString &password)
{
    finishRecoveryWithDigest(slug, newPasswordDigest(password));
}

// Sets the new password for a recovery whose code checkRecovery() has already found valid; neither
// the code nor the expiry is looked at here. Taking a ready digest lets the slow work be done
// before the call.
bool AccountStore::finishRecoveryWithDigest(const QString &slug, const QString &passwordDigest)
{
    const auto found = m_recoveries.find(slug);
    if (found == m_recoveries.end())
        return false;
    const QString userId = found->userId;
    // Erased before anything else, so a slug sets a password once at most; a second call returns
    // false.
    m_recoveries.erase(found);
    m_changes.row(u"recoveries"_s, slug);
    DemoAccount *account = findById(userId);
    if (!account)
        return false;
    account->passwordDigest = passwordDigest;
    accountChanged(userId);
    // Whoever signed in with the old password is signed out.
    revokeAll(userId);
    const QString ofAccount = userId + u'|';
    // The failures were counted against the old password, so the passenger starts afresh. The bar
    // in the prefix keeps account 1 from matching the keys of account 10.
    m_signInFailures.removeIf([&ofAccount](const auto &entry) { return entry.key().startsWith(ofAccount); });
    m_signInFailures.remove(accountKey(userId));
    return true;
}

// The store keeps the pointer and does not own it, so the database has to outlive its use here.
// Photos held in memory are given up in favour of those in the file.
void AccountStore::readFrom(const ServiceDatabase *database)
{
    m_database = database;
    written();
}

// To be called once the changes are in the database: the photos in memory are dropped and read
// from there afterwards. Earlier, a new photo would be lost. Without a database memory is the only
// copy, so it stays.
void AccountStore::written()
{
    if (!m_database)
        return;
    m_photos.clear();
    m_droppedPhotos.clear();
}

// A plain hash is enough for a token, unlike a password: 24 random bytes cannot be guessed from
// it.
QString AccountStore::tokenHash(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

void AccountStore::accountChanged(const QString &userId) const
{
    m_changes.row(u"accounts"_s, userId);
}

void AccountStore::dropPhotos(const QString &userId, const QString &kept)
{
    // After written() the photo is no longer in m_photos, so the loop below would miss it. kept is
    // the path of the photo in the database; marking it as dropped hides the row until the file is
    // brought up to date.
    if (m_database && kept.startsWith(u"uploads/")) {
        m_droppedPhotos.insert(kept);
        m_changes.row(u"uploads"_s, kept);
    }
    for (auto it = m_photos.begin(); it != m_photos.end();) {
        if (it->userId == userId) {
            m_changes.row(u"uploads"_s, it.key());
            it = m_photos.erase(it);
        } else {
            ++it;
        }
    }
}

void AccountStore::dropRecoveries(const QString &userId)
{
    for (auto it = m_recoveries.begin(); it != m_recoveries.end();) {
        if (it->userId == userId) {
            m_changes.row(u"recoveries"_s, it.key());
            it = m_recoveries.erase(it);
        } else {
            ++it;
        }
    }
}

// The present state of one row, in the form load() reads. Nothing comes back for a row that does
// not exist any more, so a noted change can stand for a write or a removal.
std::optional<StoredRecord> AccountStore::stored(const QString &table, const QString &id) const
{
    if (table == u"accounts") {
        const DemoAccount *account = findById(id);
        return account ? std::optional(StoredRecord::of(id, accountJson(*account))) : std::nullopt;
    }
    if (table == u"sessions") {
        const auto found = m_tokens.constFind(id);
        if (found == m_tokens.constEnd())
            return std::nullopt;
        // load() parses this time with the same format, so the two have to change together; the
        // same goes for the recoveries' expiry, which carries milliseconds.
        return StoredRecord::of(id, {{"user_id", found->userId.toStdString()},
                                     {"last_used", found->lastUsed.toString(Qt::ISODate).toStdString()}});
    }
    if (table == u"devices") {
        for (const DeviceRegistration &device : m_devices) {
            if (device.deviceToken == id) {
                return StoredRecord::of(id, {{"user_id", device.userId.toStdString()},
                                             {"device_token", device.deviceToken.toStdString()},
                                             {"device_type", device.deviceType.toStdString()}});
            }
        }
        return std::nullopt;
    }
    if (table == u"recoveries") {
        const auto it = m_recoveries.constFind(id);
        if (it == m_recoveries.constEnd())
            return std::nullopt;
        return StoredRecord::of(id, {{"user_id", it->userId.toStdString()},
                                     {"code_digest", it->codeDigest.toStdString()},
                                     {"expires", it->expires.toString(Qt::ISODateWithMs).toStdString()},
                                     {"tries_left", it->triesLeft}});
    }
    if (table == u"deleted_accounts") {
        bool isIndex = false;
        const qsizetype i = id.toLongLong(&isIndex);
        if (!isIndex || i < 0 || i >= m_deleted.size())
            return std::nullopt;
        const DeletedAccount &gone = m_deleted.at(i);
        return StoredRecord::of(id, {{"user_id", gone.userId.toStdString()},
                                     {"email", gone.email.toStdString()},
                                     {"reason_id", gone.reasonId}});
    }
    if (table == u"uploads") {
        const auto it = m_photos.constFind(id);
        if (it == m_photos.constEnd()) {
            // With a database a photo missing from memory may simply be unread, so its row is
            // handed on, unless it was dropped.
            if (!m_database || m_droppedPhotos.contains(id))
                return std::nullopt;
            return m_database->row(table, id);
        }
        return StoredRecord::of(id, {{"user_id", it->userId.toStdString()},
                                     {"content_type", it->contentType.toStdString()}},
                                it->bytes);
    }
    if (table == QLatin1StringView(StoredCounters::table)) {
        if (id == u"accounts.next_user_id")
            return StoredRecord::of(id, m_nextUserId);
        if (id == u"accounts.next_photo")
            return StoredRecord::of(id, m_nextPhoto);
    }
    return std::nullopt;
}

// Writes the whole state, each row by way of stored(), so that single rows and full saves have one
// format. Failure counts, sign-up times and known devices have no table and last only as long as
// the store.
void AccountStore::save(StoredTables &tables) const
{
    const auto put = [this, &tables](const QString &table, const QString &id) {
        if (auto record = stored(table, id))
            tables[table].append(std::move(*record));
    };
    for (const DemoAccount &account : m_accounts)
        put(u"accounts"_s, account.userId);
    for (auto it = m_tokens.constBegin(); it != m_tokens.constEnd(); ++it)
        put(u"sessions"_s, it.key());
    for (const DeviceRegistration &device : m_devices)
        put(u"devices"_s, device.deviceToken);
    for (auto it = m_recoveries.constBegin(); it != m_recoveries.constEnd(); ++it)
        put(u"recoveries"_s, it.key());
    for (qsizetype i = 0; i < m_deleted.size(); ++i)
        put(u"deleted_accounts"_s, QString::number(i));
    if (m_database) {
        // The photos in the file, as this store now has them.
        QSet<QString> listed;
        // A photo in memory replaces the file's row, a dropped one is left out, and the rest pass
        // through unchanged.
        for (StoredRecord &record : m_database->lastRows(u"uploads"_s)) {
            listed.insert(record.id);
            if (m_photos.contains(record.id))
                put(u"uploads"_s, record.id);
            else if (!m_droppedPhotos.contains(record.id))
                tables[u"uploads"_s].append(std::move(record));
        }
        // Photos not yet in the file. Without the listed set one that is in both places would be
        // saved twice.
        for (auto it = m_photos.constBegin(); it != m_photos.constEnd(); ++it) {
            if (!listed.contains(it.key()))
                put(u"uploads"_s, it.key());
        }
    } else {
        for (auto it = m_photos.constBegin(); it != m_photos.constEnd(); ++it)
            put(u"uploads"_s, it.key());
    }
    StoredCounters::put(tables, u"accounts.next_user_id"_s, m_nextUserId);
    StoredCounters::put(tables, u"accounts.next_photo"_s, m_nextPhoto);
}

// Replaces the stored state with that of the tables. A missing table loads as empty, which also
// removes the sample accounts set up by the constructor.
void AccountStore::load(const StoredTables &tables)
{
    m_accounts.clear();
    for (const StoredRecord &record : tables.value(u"accounts"_s)) {
        DemoAccount account = accountOf(record.json());
        // An account without an id could be neither looked up nor saved under a row of its own.
        if (!account.userId.isEmpty())
            m_accounts.append(std::move(account));
    }
    m_tokens.clear();
    for (const StoredRecord &record : tables.value(u"sessions"_s)) {
        const json session = record.json();
        // A session kept before sessions expired counts from now.
        const QString used = textOf(session, "last_used");
        m_tokens.insert(record.id, {textOf(session, "user_id"),
                                    used.isEmpty() ? m_now() : QDateTime::fromString(used, Qt::ISODate)});
        // Noted so that the time just given gets stored; otherwise the session would count from
        // now again at each start.
        if (used.isEmpty())
            m_changes.row(u"sessions"_s, record.id);
    }
    m_devices.clear();
    for (const StoredRecord &record : tables.value(u"devices"_s)) {
        const json device = record.json();
        m_devices.append({textOf(device, "user_id"), textOf(device, "device_token"), textOf(device, "device_type")});
    }
    m_recoveries.clear();
    for (const StoredRecord &record : tables.value(u"recoveries"_s)) {
        const json recovery = record.json();
        const QString digest = textOf(recovery, "code_digest");
        // A code kept in clear or with an unkeyed digest by an earlier
        // version is not taken over: its passenger asks again.
        if (!digest.startsWith(QLatin1StringView(recoveryDigestScheme))) {
            m_changes.row(u"recoveries"_s, record.id);
            continue;
        }
        const auto tries = recovery.is_object() ? recovery.find("tries_left") : recovery.end();
        // The tries are held within 0 and recoveryTries, and a missing count becomes 0, so a
        // damaged row cannot grant extra guesses. An unreadable expiry gives an invalid time,
        // which checkRecovery() treats as expired.
        m_recoveries.insert(record.id, {textOf(recovery, "user_id"), digest,
                                        QDateTime::fromString(textOf(recovery, "expires"), Qt::ISODateWithMs),
                                        tries != recovery.end() && tries->is_number_integer()
                                            ? std::clamp(tries->get<int>(), 0, int(recoveryTries))
                                            : 0});
    }
    m_deleted.clear();
    for (const StoredRecord &record : tables.value(u"deleted_accounts"_s)) {
        const json gone = record.json();
        const auto reason = gone.is_object() ? gone.find("reason_id") : gone.end();
        // Appended even without a usable reason, with 0 instead, since leaving one out would shift
        // the index of the entries after it.
        m_deleted.append({textOf(gone, "user_id"), textOf(gone, "email"),
                          reason != gone.end() && reason->is_number_integer() ? reason->get<int>() : 0});
    }
    m_photos.clear();
    m_droppedPhotos.clear();
    // With a database the photos are read when asked for, never at start.
    for (const StoredRecord &record : m_database ? QList<StoredRecord>() : tables.value(u"uploads"_s)) {
        const json photo = record.json();
        m_photos.insert(record.id, {textOf(photo, "user_id"), record.bytes, textOf(photo, "content_type").toLatin1()});
    }
    // Used when no counter is stored: ids then start at 100, and add() still steps over those in
    // use.
    m_nextUserId = int(StoredCounters::get(tables, u"accounts.next_user_id"_s, 100));
    m_nextPhoto = int(StoredCounters::get(tables, u"accounts.next_photo"_s, 1));
    // Last, when the sessions are in place: those that ran out while the service was down go at
    // once and are noted as changes.
    pruneSessions();
}
