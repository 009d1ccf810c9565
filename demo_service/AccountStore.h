#pragma once

#include "RecordedRequest.h"

#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// A passenger account of the local booking service.
struct DemoAccount
{
    QString userId;
    QString email;
    QString mobile;
    QString password; // as typed at registration or the last change: never trimmed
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

    // An e-mail address (any letter case) or a mobile number.
    const DemoAccount *findByIdentifier(const QString &identifier) const;
    const DemoAccount *findById(const QString &userId) const;
    DemoAccount *findById(const QString &userId);

    // Adds an account; a free user id is given when it has none. Refuses
    // (none) an e-mail address or mobile number already taken.
    std::optional<QString> add(DemoAccount account);

    // The account whose e-mail (when `type` is "email") or mobile number is
    // `identifier` and whose password is exactly `password`, or none.
    const DemoAccount *authenticate(const QString &identifier, const QString &type, const QString &password) const;
    // A fresh random token for the account; earlier ones stay valid.
    QString issueToken(const QString &userId);
    void revokeToken(const QString &token);
    void revokeAll(const QString &userId);

    const DemoAccount *accountForToken(const QString &token) const;
    // The owner of the request's bearer token; none without a valid one.
    const DemoAccount *accountForRequest(const RecordedRequest &request) const;

    enum class PasswordChange { Changed, WrongOldPassword, Mismatch, Empty, NoAccount };
    PasswordChange changePassword(const QString &userId, const QString &oldPassword, const QString &password,
                                  const QString &repeated);

    void registerDevice(const DeviceRegistration &device);
    const QList<DeviceRegistration> &devices() const { return m_devices; }

    QList<DemoAccount> accounts() const { return m_accounts; }

private:
    QList<DemoAccount> m_accounts;
    QHash<QString, QString> m_tokens; // token -> user id
    QList<DeviceRegistration> m_devices;
    int m_nextUserId = 100;
};
