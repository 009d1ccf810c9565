#include "AccountStore.h"

#include "RequestRoadEndpoints.h"

#include <QRandomGenerator>

#include <algorithm>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

json textOrNull(const QString &value)
{
    return value.isEmpty() ? json(nullptr) : json(value.toStdString());
}

QString bearerToken(const RecordedRequest &request)
{
    const QByteArray auth = request.header("Authorization").trimmed();
    if (!auth.startsWith("Bearer "))
        return {};
    return QString::fromLatin1(auth.mid(7).trimmed());
}

} // namespace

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

AccountStore::AccountStore()
{
    DemoAccount demo;
    demo.userId = QString::fromLatin1(demoUserId);
    demo.email = QString::fromLatin1(RequestRoadEndpoints::demoEmail);
    demo.mobile = QString::fromLatin1(RequestRoadEndpoints::demoMobile);
    demo.password = QString::fromLatin1(RequestRoadEndpoints::demoPassword);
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
    second.password = QString::fromLatin1(secondPassword);
    second.slug = u"salma-nour"_s;
    second.firstName = u"Salma"_s;
    second.lastName = u"Nour"_s;
    second.city = u"Alexandria"_s;
    m_accounts.append(second);

    m_tokens.insert(QString::fromLatin1(RequestRoadEndpoints::demoToken), demo.userId);
}

AccountStore &AccountStore::shared()
{
    static AccountStore store;
    return store;
}

const DemoAccount *AccountStore::findByIdentifier(const QString &identifier) const
{
    if (identifier.isEmpty())
        return nullptr;
    for (const auto &account : m_accounts) {
        if (account.email.compare(identifier, Qt::CaseInsensitive) == 0 || account.mobile == identifier)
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

std::optional<QString> AccountStore::add(DemoAccount account)
{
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
        while (taken(QString::number(m_nextUserId)))
            ++m_nextUserId;
        account.userId = QString::number(m_nextUserId++);
    }
    m_accounts.append(account);
    return account.userId;
}

const DemoAccount *AccountStore::authenticate(const QString &identifier, const QString &type,
                                              const QString &password) const
{
    if (identifier.isEmpty() || password.isEmpty())
        return nullptr;
    for (const auto &account : m_accounts) {
        const bool named = type == u"email" ? account.email.compare(identifier, Qt::CaseInsensitive) == 0
                                            : account.mobile == identifier;
        if (named && account.password == password)
            return &account;
    }
    return nullptr;
}

QString AccountStore::issueToken(const QString &userId)
{
    if (!findById(userId))
        return {};
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    const QString token = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    m_tokens.insert(token, userId);
    return token;
}

void AccountStore::revokeToken(const QString &token)
{
    m_tokens.remove(token);
}

void AccountStore::revokeAll(const QString &userId)
{
    m_tokens.removeIf([&userId](const auto &entry) { return entry.value() == userId; });
}

const DemoAccount *AccountStore::accountForToken(const QString &token) const
{
    if (token.isEmpty())
        return nullptr;
    const auto found = m_tokens.constFind(token);
    return found == m_tokens.constEnd() ? nullptr : findById(*found);
}

const DemoAccount *AccountStore::accountForRequest(const RecordedRequest &request) const
{
    return accountForToken(bearerToken(request));
}

AccountStore::PasswordChange AccountStore::changePassword(const QString &userId, const QString &oldPassword,
                                                          const QString &password, const QString &repeated)
{
    DemoAccount *account = findById(userId);
    if (!account)
        return PasswordChange::NoAccount;
    if (password.isEmpty())
        return PasswordChange::Empty;
    if (account->password != oldPassword)
        return PasswordChange::WrongOldPassword;
    if (password != repeated)
        return PasswordChange::Mismatch;
    account->password = password;
    return PasswordChange::Changed;
}

void AccountStore::registerDevice(const DeviceRegistration &device)
{
    for (auto &known : m_devices) {
        if (known.deviceToken == device.deviceToken) {
            known = device;
            return;
        }
    }
    m_devices.append(device);
}

AccountStore::ProfileUpdate AccountStore::updateProfile(const QString &userId, const ProfileChanges &changes)
{
    DemoAccount *account = findById(userId);
    if (!account)
        return ProfileUpdate::NoAccount;
    if (changes.mobile) {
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
    apply(account->mobile, changes.mobile);
    apply(account->address, changes.address);
    apply(account->city, changes.city);
    apply(account->zipCode, changes.zipCode);
    return ProfileUpdate::Updated;
}

QByteArray AccountStore::photoType(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return "image/jpeg";
    if (bytes.startsWith(QByteArray("\x89PNG\r\n\x1A\n", 8)))
        return "image/png";
    return {};
}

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
    m_photos.removeIf([&userId](const auto &entry) { return entry.value().userId == userId; });
    m_photos.insert(path, {userId, bytes, type});
    account->image = origin + path;
    return path;
}

const DemoPhoto *AccountStore::photo(const QString &path) const
{
    const auto found = m_photos.constFind(path);
    return found == m_photos.constEnd() ? nullptr : &*found;
}

bool AccountStore::remove(const QString &userId, int reasonId)
{
    const auto found = std::find_if(m_accounts.begin(), m_accounts.end(),
                                    [&userId](const DemoAccount &account) { return account.userId == userId; });
    if (found == m_accounts.end())
        return false;
    m_deleted.append({userId, found->email, reasonId});
    m_accounts.erase(found);
    revokeAll(userId);
    m_devices.removeIf([&userId](const DeviceRegistration &device) { return device.userId == userId; });
    m_photos.removeIf([&userId](const auto &entry) { return entry.value().userId == userId; });
    m_recoveries.removeIf([&userId](const auto &entry) { return entry.value().userId == userId; });
    return true;
}

std::optional<AccountStore::Recovery> AccountStore::startRecovery(const QString &email)
{
    const DemoAccount *account = findByIdentifier(email);
    if (!account || account->email.compare(email, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString userId = account->userId;
    m_recoveries.removeIf([&userId](const auto &entry) { return entry.value().userId == userId; });
    auto *random = QRandomGenerator::global();
    Recovery recovery;
    recovery.code = u"%1"_s.arg(int(random->bounded(10000)), 4, 10, QChar(u'0'));
    recovery.slug = QString::number(random->generate64(), 16) + QString::number(random->generate64(), 16);
    m_recoveries.insert(recovery.slug, {userId, recovery.code});
    if (m_onRecovery)
        m_onRecovery(account->email, recovery.code);
    return recovery;
}

std::optional<QString> AccountStore::latestRecoveryCode(const QString &email) const
{
    const DemoAccount *account = findByIdentifier(email);
    if (!account)
        return std::nullopt;
    for (const auto &pending : m_recoveries) {
        if (pending.userId == account->userId)
            return pending.code;
    }
    return std::nullopt;
}

AccountStore::Reset AccountStore::checkRecovery(const QString &slug, const QString &code) const
{
    const auto found = m_recoveries.constFind(slug);
    if (slug.isEmpty() || found == m_recoveries.constEnd())
        return Reset::UnknownSlug;
    return found->code == code ? Reset::Valid : Reset::WrongCode;
}

void AccountStore::finishRecovery(const QString &slug, const QString &password)
{
    const auto found = m_recoveries.find(slug);
    if (found == m_recoveries.end())
        return;
    if (DemoAccount *account = findById(found->userId))
        account->password = password;
    m_recoveries.erase(found);
}
