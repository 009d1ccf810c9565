#pragma once

#include "RecordedRequest.h"
#include "ScriptedReply.h"
#include "StoredChanges.h"
#include "StoredRecord.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// A stand-in for PayPal's sandbox under "/paypal/" on the local service's
// origin: a client-credentials token, payment creation with approval and
// execute links, an approval page that sends the payer back to the return or
// cancel address, execution and reading a payment back. Only a payment it executed as "approved"
// counts when the booking service checks a reported payment.
class FakePayPal
{
public:
    // Test-mode application credentials, the ones the "paymethods/paypal" record gives.
    static constexpr const char *clientId = "client_FAKE_paypal_0000";
    static constexpr const char *clientSecret = "secret_FAKE_paypal_0000";
    static constexpr const char *payerId = "DEMOPAYER01";

    struct Payment
    {
        QString id;
        QString approvalToken;
        QString total;
        QString currency;
        QString returnUrl;
        QString cancelUrl;
        QString state; // "created", "approved", "failed"
    };

    std::optional<ScriptedReply> handle(const RecordedRequest &request, const QString &origin);

    QList<Payment> payments() const { return m_payments.values(); }
    std::optional<Payment> payment(const QString &id) const;
    // The address the approval page's pay button leads to: the payment's
    // return address with "paymentId", "token" and "PayerID". Executing
    // needs that payer id, so a payment is paid only through this page.
    QString approve(const QString &id) const;
    // Makes the next execution answer with this state instead of "approved".
    void setNextExecutionState(const QString &state) { m_nextState = state; }
    bool paid(const QString &id, const QString &total, const QString &currency) const;
    int approvedCount() const;

    // Its records ("paypal_payments", "paypal_tokens" by their hashes, and
    // its counter), and back.
    void save(StoredTables &tables) const;
    void load(const StoredTables &tables);
    // The rows changed since the service last wrote them, and one row's record as it is now.
    StoredChanges &changes() const { return m_changes; }
    std::optional<StoredRecord> stored(const QString &table, const QString &id) const;

private:
    ScriptedReply token(const RecordedRequest &request);
    ScriptedReply create(const RecordedRequest &request, const QString &origin);
    ScriptedReply approvalPage(const RecordedRequest &request);
    ScriptedReply execute(const RecordedRequest &request, const QString &id);
    // A payment read back, as PayPal's payments API gives it.
    ScriptedReply lookUp(const RecordedRequest &request, const QString &id);
    bool authorised(const RecordedRequest &request) const;

    QMap<QString, Payment> m_payments;
    QList<QString> m_tokens; // the access tokens' SHA-256 hashes
    QString m_nextState;
    int m_next = 1;
    mutable StoredChanges m_changes;
};
