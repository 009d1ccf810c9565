#pragma once

#include "RecordedRequest.h"
#include "ScriptedReply.h"
#include "StoredChanges.h"
#include "StoredRecord.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// A stand-in for the card processor that pays unpaid bookings: payment
// intents created with the secret key, confirmed by the payment sheet's card
// form with the publishable key, and read back by their client secret. It
// answers under "/stripe/v1/" on the local service's origin. Only its own
// record of a succeeded intent makes a payment count: the booking service
// checks a reported payment against it.
class FakeCardProcessor
{
public:
    // Intents are created and read with a secret test key ("sk_test_..."),
    // confirmed and read by their client secret with a publishable one
    // ("pk_test_...").
    // Test cards, the same as the card gateway's (the README names them):
    // the first is paid, the second declined. The processor's own older
    // test number is paid too; any other number is refused as invalid.
    static constexpr const char *payingCard = "4111111111111111";
    static constexpr const char *otherPayingCard = "4242424242424242";
    static constexpr const char *decliningCard = "4000000000000002";

    struct Intent
    {
        QString id;
        // The hex SHA-256 of its client secret: the secret itself is handed
        // out once, at creation, and kept by nobody here.
        QString clientSecretDigest;
        qint64 amount = 0; // in the currency's smallest unit
        QString currency;
        QString status; // "requires_payment_method", "succeeded"
        QString declineCode;
    };

    // The reply when request belongs to the processor, else nothing.
    std::optional<ScriptedReply> handle(const RecordedRequest &request);

    QList<Intent> intents() const { return m_intents.values(); }
    std::optional<Intent> intent(const QString &id) const;
    static QString secretDigest(const QString &clientSecret);
    // Whether the processor holds a succeeded intent of this id for exactly this amount and currency.
    bool paid(const QString &id, qint64 amount, const QString &currency) const;
    // How many intents have succeeded.
    int succeededCount() const;

    // Its records ("card_intents" and its counter), and back; the scripted
    // confirmation answers are not records. An intent kept with its secret
    // in clear by an earlier version is kept by the secret's digest.
    void save(StoredTables &tables) const;
    void load(const StoredTables &tables);
    // The rows changed since the service last wrote them, and one row's record as it is now.
    StoredChanges &changes() const { return m_changes; }
    std::optional<StoredRecord> stored(const QString &table, const QString &id) const;

    // The next card confirmation is carried out and its answer lost (the
    // connection closes), or sent `delayMs` late: the charge stands either way.
    void loseNextConfirmationAnswer() { m_nextConfirmation = ScriptedReply::dropped(); }
    void delayNextConfirmationAnswer(int delayMs) { m_nextConfirmationDelayMs = delayMs; }

private:
    ScriptedReply create(const RecordedRequest &request);
    ScriptedReply retrieve(const RecordedRequest &request, const QString &id);
    ScriptedReply confirm(const RecordedRequest &request, const QString &id);

    QMap<QString, Intent> m_intents;
    int m_next = 1;
    std::optional<ScriptedReply> m_nextConfirmation;
    int m_nextConfirmationDelayMs = 0;
    mutable StoredChanges m_changes;
};
