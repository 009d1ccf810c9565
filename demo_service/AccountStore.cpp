#include "AccountStore.h"

#include "RequestRoadEndpoints.h"

#include <QRandomGenerator>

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
    if (account.userId.isEmpty() || findById(account.userId)) {
        while (findById(QString::number(m_nextUserId)))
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
